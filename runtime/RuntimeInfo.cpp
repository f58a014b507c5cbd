// What the session can tell of the runtime library itself.
#include "dorvex/Lifecycle.h"
#include "runtime/DorvexWrapper.h"
#include "runtime/ResString.h"
#include "runtime/RuntimeText.h"

int CSgCom25::GetDORVEXLibVersion(CSgCom25* session, wchar_t* version, wchar_t* date, CStdioFile* log) {
    static const wchar_t* const kMethod = L"GetDORVEXLibVersion()";
    // Capacity of each of the caller's two buffers.
    constexpr std::size_t kVersionChars = 255;
    // Guarantees that the runtime's version text fits the local buffer, and so fits each caller
    // buffer of 255 wide characters.
    static_assert(kVersionChars >= DORVEX_VERSION_TEXT_SIZE);

    int number = 0;
    if (!DVXAPICNGetDORVEXLibraryVersion(session, log, &number)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(129), log);
        return 0;
    }
    char text[kVersionChars] = {};
    char* buffer = text;
    if (!DVXAPICNVersionNumberToVersionString(session, log, number, &buffer)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(130), log);
        return 0;
    }
    // The last byte is terminated so that FromAnsi stops inside the buffer, even if the runtime
    // filled all 255 bytes.
    text[kVersionChars - 1] = '\0';
    CopyText(version, kVersionChars, FromAnsi(text));
    const char* compiled = nullptr;
    // A failure here returns 0 with version already written into the caller's buffer.
    if (!DVXAPICNGetDORVEXLibraryCompilationDate(session, log, &compiled)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(131), log);
        return 0;
    }
    CopyText(date, kVersionChars, FromAnsi(compiled));
    return 1;
}
