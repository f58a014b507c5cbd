// Wrappers of the description data that a named job and the variant selection use: the
// runtime list of an ECU's variants and the string preparation of a diagnostic service.
#include "dorvex/Description.h"
#include "dorvex/Services.h"
#include "brosk/binding/DataBytes.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"

int CSgCom25::DVXAPIDorvexANewList(CSgCom25* session, CStdioFile* log, DorvexList* list) {
    // The runtime's answer is of no interest: a list made anew is always usable.
    const WrapperShape shape{L"DVXAPIDorvexANewList()", L"DorvexANewList", CheckKind::Plain};
    return CallDorvex(session, log, shape, [&] { DorvexANewList(list); });
}

int CSgCom25::DVXAPIDIListVariants(CSgCom25* session, CStdioFile* log, std::uint32_t* errorHandle, DorvexList* list,
                                   std::uint32_t ecuHandle) {
    static const wchar_t* const kMethod = L"DVXAPIDIListVariants()";
    if (ecuHandle == 0) return session->ReportError(log, kMethod, ResText(223));
    // No error reader: the variant selection reports a failure itself.
    const WrapperShape shape{kMethod, L"DIListVariants", CheckKind::Plain, Guard::None, 0, true};
    return CallDorvex(session, log, shape, [&] { return DIListVariants(ecuHandle, list, errorHandle); });
}

int CSgCom25::DVXAPIDMDiagServiceIOSetStringPrepParam(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                      int channel, int index, DiagData* record) {
    const WrapperShape shape{L"DVXAPIDMDiagServiceIOSetStringPrepParam()", L"DMDiagServiceIOSetStringPrepParam",
                             CheckKind::Status, Guard::CatchAndPass, channel};
    const std::string text = BlockText(record->data, DIAG_DATA_BUFFER_BYTES);
    return CallDorvex(session, log, shape, [&] { DMDiagServiceIOSetStringPrepParam(io, index, text.c_str()); });
}
