// Exports of the ECU's identification, its description and the description files.
#include "brosk/jobs/Brosk.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/GuardedMethod.h"

extern "C" {

// Forwards straight to the application's manager with no guard, so the runtime's fatal error
// reaches the caller.
int BroskReadIdBlockFromSG(CSgCom25* session, wchar_t* partNumber, wchar_t* shortId, wchar_t* diagVersion,
                           wchar_t* manufacturingDate, wchar_t* swVersion, CStringArray* substitution,
                           int applySubstitution, int channel, CStdioFile* log) {
    return Manager().ReadIdBlock(session, partNumber, shortId, diagVersion, manufacturingDate, swVersion,
                                 substitution, applySubstitution, channel, log);
}

// The manager fills the three output buffers; no buffer sizes go with them, unlike
// BroskGetCBFInfo, which passes chars and needed.
int BroskGetBUSInfo(CSgCom25* session, wchar_t* connector, wchar_t* gateway, wchar_t* member, int channel,
                    CStdioFile* log) {
    return Manager().GetBUSInfo(session, connector, gateway, member, channel, log);
}

// The one export in this file wrapped in GuardedMethod, under the class name "Global" with the
// export's own name as method; the others call the manager directly.
int BroskGetCBFInfo(CSgCom25* session, wchar_t* fileName, wchar_t* cbfVersion, wchar_t* sgmlVersion, int chars,
                    int* needed, int channel, CStdioFile* log) {
    static const wchar_t* const kMethod = L"BroskGetCBFInfo()";
    return GuardedMethod(session, log, L"Global", kMethod, kMethod, 0, [&] {
        return Manager().GetCBFInfo(session, fileName, cbfVersion, sgmlVersion, chars, needed, channel, log);
    });
}

int BroskGetGPDVersion(CSgCom25* session, wchar_t* version, int channel, CStdioFile* log) {
    return Manager().GetGPDVersion(session, version, channel, log);
}

int BroskGetProtocolName(CSgCom25* session, wchar_t* name, int channel, CStdioFile* log) {
    return Manager().GetProtocolName(session, name, channel, log);
}

int BroskAddCBFFile(CSgCom25* session, const CString& file, CStdioFile* log) {
    return Manager().AddCBFFile(session, file, log);
}

int BroskRemoveCBFFile(CSgCom25* session, const CString& file, CStdioFile* log) {
    return Manager().RemoveCBFFile(session, file, log);
}

int BroskAddCCFFile(CSgCom25* session, const CString& file, CStdioFile* log) {
    return Manager().AddCCFFile(session, file, log);
}

int BroskRemoveCCFFile(CSgCom25* session, const CString& file, CStdioFile* log) {
    return Manager().RemoveCCFFile(session, file, log);
}

int BroskLogCBFFiles(CSgCom25* session, CStdioFile* log) { return Manager().LogCBFFiles(session, log); }

}  // extern "C"
