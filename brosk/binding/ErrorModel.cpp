// How the runtime's three kinds of error state are read, how an error becomes the
// session's error text and a log line, and how the runtime's fatal error is reported.
#include <algorithm>
#include <cwchar>
#include <mutex>

#include "dorvex/Errors.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// True when one of the listed numbers (pointers to 16-bit values) equals the number.
bool IsListed(const CPtrArray* numbers, WORD number) {
    // A null list matches nothing and null entries are skipped; every other entry is read as a
    // WORD.
    if (numbers == nullptr) return false;
    return std::any_of(numbers->begin(), numbers->end(), [number](void* entry) {
        return entry != nullptr && *static_cast<const WORD*>(entry) == number;
    });
}

}  // namespace

// Done under the error lock so GetErrorText on another thread never copies half a message; the
// text goes into the fixed SG_ERROR_TEXT_CHARS buffer.
void CSgCom25::SetErrorText(const CString& message) {
    std::lock_guard lock(DorvexErrorLock());
    CopyText(m_szErrorText, SG_ERROR_TEXT_CHARS, message);
}

// Always returns 0, so a wrapper can end with return ReportError(...) as its failure value; the
// message lands in both the error text and the level-1 log.
int CSgCom25::ReportError(CStdioFile* log, const CString& method, const CString& message) {
    SetErrorText(message);
    TraceLog(1, m_sClassName, method, message, log);
    return 0;
}

void CSgCom25::ClearErrors() {
    std::lock_guard lock(DorvexErrorLock());
    m_nLastDorvexErrorNumber = 0;
    m_sLastDorvexErrorText.Empty();
    m_szErrorText[0] = L'\0';
}

CString CSgCom25::GetErrorText() const {
    std::lock_guard lock(DorvexErrorLock());
    return CString(m_szErrorText);
}

namespace {

// The steps that every error reader takes once it knows an error is set: number and
// text into the session, the text into the log, the text freed and the error reset.
// False, with the failing step's row logged, when a step fails.
template <typename Reset>
bool TakeRuntimeError(CSgCom25& manager, CSgCom25* session, CStdioFile* log, const wchar_t* method,
                      const DorvexErrorHandle* source, UINT resetRow, Reset&& reset, WORD* number) {
    // Each failing step logs its own catalogue row (133 number, 134 text, 135 free, or the
    // caller's reset row) and stops, so the later steps, the reset included, are skipped and the
    // error stays set.
    const auto fail = [&](UINT row) {
        session->TraceLog(1, session->m_sClassName, method, ResText(row), log);
        return false;
    };
    if (!manager.DVXAPIDorvexErrorNumber(session, log, source, number)) return fail(133);
    session->m_nLastDorvexErrorNumber = *number;
    char* text = nullptr;
    if (!manager.DVXAPIDorvexErrorTextAlloc(session, log, source, &text)) return fail(134);
    session->m_sLastDorvexErrorText = FromAnsi(text);
    session->TraceLog(1, session->m_sClassName, method, session->m_sLastDorvexErrorText, log);
    if (!manager.DVXAPIDorvexFree(session, log, text)) return fail(135);
    if (!reset()) return fail(resetRow);
    return true;
}

}  // namespace

// Returns 1 when the global error was set or could not be read, and 0 when none is set; found
// becomes 1 only when the taken number is in errorNumbers.
int CSgCom25::GetError(int* found, CPtrArray* errorNumbers, CStdioFile* log) {
    static const wchar_t* const kMethod = L"GetError()";
    std::lock_guard lock(DorvexErrorLock());
    if (found) *found = 0;
    int isSet = 0;
    if (!DVXAPIDorvexIsErrorSet(this, log, &isSet)) {
        TraceLog(1, m_sClassName, kMethod, ResText(132), log);
        return 1;
    }
    if (!isSet) return 0;
    WORD number = 0;
    // The global error handle is per thread, so this reset clears only the calling thread's error.
    const auto reset = [&] { return DVXAPIDorvexResetError(this, GlobalErrorHandle(), log); };
    if (!TakeRuntimeError(*this, this, log, kMethod, GlobalErrorHandle(), 136, reset, &number)) return 1;
    if (found && IsListed(errorNumbers, number)) *found = 1;
    return 1;
}

// This is the opposite convention to GetError: it returns 1 only when the channel has no error,
// and 0 when one was taken or any step failed.
int CSgCom25::GetCHError(int* found, CPtrArray* errorNumbers, int channel, CStdioFile* log) {
    static const wchar_t* const kMethod = L"GetCHError()";
    std::lock_guard lock(DorvexErrorLock());
    if (found) *found = 0;
    int isSet = 0;
    if (!DVXAPICHIsErrorSet(this, log, channel, &isSet)) {
        TraceLog(1, m_sClassName, kMethod, ResText(150), log);
        return 0;
    }
    if (!isSet) return 1;
    // Puts the channel's error handle into the thread's current handle, which TakeRuntimeError
    // reads next, so this step must come first.
    if (!DVXAPICHErrorHandle(this, log, channel)) {
        TraceLog(1, m_sClassName, kMethod, ResText(137), log);
        return 0;
    }
    WORD number = 0;
    const auto reset = [&] { return DVXAPICHResetError(this, log, channel); };
    if (!TakeRuntimeError(*this, this, log, kMethod, CurrentErrorHandle(), 138, reset, &number)) return 0;
    if (found && IsListed(errorNumbers, number)) *found = 1;
    return 0;
}

// Reads the varcoding error of session's channel through this object's wrappers. It returns 1 when
// an error was set or a step failed, and 0 when none is set.
int CSgCom25::GetVCError(CSgCom25* session, CStdioFile* log, int channel) {
    static const wchar_t* const kMethod = L"GetVCError()";
    std::lock_guard lock(DorvexErrorLock());
    int isSet = 0;
    if (!DVXAPIVCIsErrorSet(session, log, &isSet, channel)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(162), log);
        return 1;
    }
    if (!isSet) return 0;
    if (!DVXAPIVCErrorHandle(session, log, channel)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(163), log);
        return 1;
    }
    WORD number = 0;
    const auto reset = [&] { return DVXAPIDorvexResetError(session, CurrentErrorHandle(), log); };
    // The result is ignored, so a set varcoding error gives 1 even when taking it failed.
    TakeRuntimeError(*this, session, log, kMethod, CurrentErrorHandle(), 164, reset, &number);
    return 1;
}

int CSgCom25::CheckForDorvexError(CSgCom25* session, CString wrapper, CString runtimeFunction, int channel,
                                  CStdioFile* log) {
    std::lock_guard lock(DorvexErrorLock());
    // The channel is asked first, so a channel index without an open channel fails.
    if (session->GetCHError(nullptr, nullptr, channel, log) == 0 || session->GetError(nullptr, nullptr, log) == 1) {
        // Returns 0 through ReportError, with catalogue text @22395 filled with the runtime
        // function, the wrapper and the last runtime error text.
        return session->ReportError(log, L"CheckForDorvexError()",
                                    TranslateText(CString(L"@22395"), runtimeFunction, wrapper,
                                                  session->m_sLastDorvexErrorText));
    }
    return 1;
}

int CSgCom25::ReportErrorState(CStdioFile* log, const CString& method, const CString& runtimeFunction) {
    std::lock_guard lock(DorvexErrorLock());
    // Only the global error is read: none set gives 1, and one set gives 0 with its text reported.
    if (GetError(nullptr, nullptr, log) == 0) return 1;
    return ReportError(log, method, TranslateText(CString(L"@22394"), runtimeFunction, m_sLastDorvexErrorText));
}

int CSgCom25::JudgeWrapperCall(CStdioFile* log, const WrapperShape& shape, long result) {
    int passed = 1;
    switch (shape.check) {
        case CheckKind::Plain:
            break;
        case CheckKind::Status:
            passed = CheckForDorvexError(this, shape.method, shape.runtimeName, shape.channel, log);
            break;
        case CheckKind::ErrorState:
            passed = ReportErrorState(log, shape.method, shape.runtimeName);
            break;
        case CheckKind::Handle:
            // A zero handle without a pending runtime error counts as success.
            passed = result != 0 ? CheckForDorvexError(this, shape.method, shape.runtimeName, shape.channel, log)
                                 : ReportErrorState(log, shape.method, shape.runtimeName);
            break;
        case CheckKind::Varcoding:
            // A pending varcoding error fails the call before the channel and global errors are
            // read; its text stands in the log and m_sLastDorvexErrorText, not in the error text.
            if (GetVCError(this, log, shape.channel) != 0) return 0;
            passed = CheckForDorvexError(this, shape.method, shape.runtimeName, shape.channel, log);
            break;
    }
    if (!passed) return 0;
    return shape.needsResult && result == 0 ? 0 : 1;
}

void CSgCom25::ReportUnknownException(CStdioFile* log, const WrapperShape& shape) {
    ReportError(log, shape.method, ResText(79, shape.unknownName ? shape.unknownName : shape.runtimeName));
}

int CSgCom25::RefuseOversizedAnswer(CStdioFile* log, const CString& method, int capacity) {
    // Returns ReportError's 0, with the capacity written as a decimal number into catalogue row
    // 214.
    return ReportError(log, method, ResText(214, FormatText(L"%d", capacity)));
}

void CSgCom25::ReportGuardedMethodFailure(CStdioFile* log, const CString& className, const CString& method,
                                          const CString& qualifiedName) {
    TraceLog(1, className, method, ResText(263, qualifiedName), log);
}

int CSgCom25::HandleDorvexFatalError(CSgCom25* session, DorvexFatalErrorRecord error, CString wrapper,
                                     CString runtimeFunction, CStdioFile* log) {
    const CString texts[] = {
        ResText(73, runtimeFunction),
        ResText(74, FormatText(L"%d", error.m_nParam1)),
        ResText(75, FormatText(L"%d", error.m_nParam2)),
        ResText(76, error.m_sErrorText),
        ResText(77, error.m_sFileName),
        ResText(78, FormatText(L"%d", error.m_nLine)),
    };
    session->TraceLog(1, session->m_sClassName, wrapper, texts[0], log);
    // The first text is logged as a headline and the other five each on their own line behind " ->
    // "; the error text joins all six into one sentence.
    for (int i = 1; i < 6; ++i) session->TraceLog(1, session->m_sClassName, wrapper, CString(L" -> ") + texts[i], log);
    session->SetErrorText(FormatText(L"%s! %s; %s; %s; %s; %s.", texts[0].GetString(), texts[1].GetString(),
                                     texts[2].GetString(), texts[3].GetString(), texts[4].GetString(),
                                     texts[5].GetString()));
    return 1;
}

int CSgCom25::CheckForRepeat(CSgCom25* session, int /*unused*/, RepeatRecord* repeat) {
    // With no repeat record nothing is tolerated; otherwise it returns 1 only when the number of
    // the last taken runtime error is among the tolerated ones.
    if (repeat == nullptr) return 0;
    return IsListed(&repeat->m_ToleratedErrors, session->m_nLastDorvexErrorNumber) ? 1 : 0;
}

// Turns the runtime's fatal-error callback into a thrown DorvexFatalError, so control leaves the
// runtime call through this exception instead of returning. The ANSI texts are converted first.
void OnDorvexFatalError(std::int32_t first, std::int32_t second, const char* text, const char* file,
                        std::int32_t line) {
    DorvexFatalError error;
    error.m_nParam1 = first;
    error.m_nParam2 = second;
    error.m_sErrorText = FromAnsi(text);
    error.m_sFileName = FromAnsi(file);
    error.m_nLine = line;
    throw error;
}
