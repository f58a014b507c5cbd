// Wrappers of the ECU's coding descriptions: varcode handles of domains, their fragments,
// the fragments' preparations with their choice items and enumeration values. The caller
// opens and closes the handles; each wrapper is judged by the varcoding check of its slot.
#include "dorvex/Description.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// The unknown-exception text names the wrapper itself: its method name without "()".
WrapperShape DiShape(const wchar_t* method, const wchar_t* runtimeName, const wchar_t* ownName, int channel,
                     Guard guard = Guard::Catch) {
    // Every wrapper of the file uses the Varcoding check and, unless the caller picks another
    // guard, Guard::Catch. The false flag and the own name fill the last two fields of the shape.
    return WrapperShape{method, runtimeName, CheckKind::Varcoding, guard, channel, false, ownName};
}

// A text of the description, emptied first; a null text reads "(null)".
void Convert(const char* text, CString* output) {
    // A null text becomes "(null)". Any other text is widened and passed to FormatText as an
    // argument, so a "%" in it is not read as a format.
    output->Empty();
    *output = text ? FormatText(L"%s", FromAnsi(text).GetString()) : CString(L"(null)");
}

}  // namespace

int CSgCom25::DVXAPIDIGetVarCodeHandle(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t ecu,
                                       CString domain, std::uint32_t* varcode) {
    // The domain name is narrowed before the call, so the lambda passes a c_str that lives for the
    // whole call.
    const std::string narrow = Narrow(domain);
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIGetVarCodeHandle()", L"DIGetVarCodeHandle", L"DVXAPIDIGetVarCodeHandle", channel),
                      [&] { *varcode = DIGetVarCodeHandle(ecu, narrow.c_str(), GlobalErrorHandle()); });
}

int CSgCom25::DVXAPIDIGetNumberOfVarCodeFrags(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t varcode,
                                              int* count) {
    // The fragment count of a varcode handle, read into the caller's int.
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIGetNumberOfVarCodeFrags()", L"DIGetNumberOfVarCodeFrags",
                              L"DVXAPIDIGetNumberOfVarCodeFrags", channel),
                      [&] { *count = DIGetNumberOfVarCodeFrags(varcode); });
}

int CSgCom25::DVXAPIDIFreeVarCodeHandle(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t varcode) {
    // Releases a varcode handle. Opening and freeing are left to the caller, as are the fragment
    // opens and closes below.
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIFreeVarCodeHandle()", L"DIFreeVarCodeHandle", L"DVXAPIDIFreeVarCodeHandle", channel),
                      [&] { DIFreeVarCodeHandle(varcode); });
}

int CSgCom25::DVXAPIDIOpenVarCodeFrag(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t /*ecu*/,
                                      std::uint32_t varcode, int index, std::uint32_t* fragment) {
    // The ECU handle is taken but not passed on. The fragment is opened from the varcode handle
    // and the index alone, with the global error handle.
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIOpenVarCodeFrag()", L"DIOpenVarCodeFrag", L"DVXAPIDIOpenVarCodeFrag", channel),
                      [&] { *fragment = DIOpenVarCodeFrag(varcode, index, GlobalErrorHandle()); });
}

int CSgCom25::DVXAPIDICloseVarCodeFrag(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment) {
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDICloseVarCodeFrag()", L"DICloseVarCodeFrag", L"DVXAPIDICloseVarCodeFrag", channel),
                      [&] { DICloseVarCodeFrag(fragment); });
}

int CSgCom25::DVXAPIDIGetVarCodeFragName(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                         CString* name) {
    // The second argument of the name call is passed as null. The text goes through Convert, so a
    // null name reads "(null)".
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIGetVarCodeFragName()", L"DIGetVarCodeFragName", L"DVXAPIDIGetVarCodeFragName", channel),
                      [&] { Convert(DIGetVarCodeFragName(fragment, nullptr), name); });
}

int CSgCom25::DVXAPIDIGetVarCodeFragQualifier(CSgCom25* session, int channel, CStdioFile* log,
                                              std::uint32_t fragment, CString* qualifier) {
    // The qualifier also goes through Convert, which empties the caller's string first.
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIGetVarCodeFragQualifier()", L"DIGetVarCodeFragQualifier",
                              L"DVXAPIDIGetVarCodeFragQualifier", channel),
                      [&] { Convert(DIGetVarCodeFragQualifier(fragment), qualifier); });
}

int CSgCom25::DVXAPIDIGetVCFPreparation(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t ecu,
                                        std::uint32_t fragment, std::uint32_t* preparation) {
    // The preparation of a fragment needs both the ECU and the fragment handle, and reports into
    // the global error handle.
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIGetVCFPreparation()", L"DIGetVCFPreparation", L"DVXAPIDIGetVCFPreparation", channel),
                      [&] { *preparation = DIGetVCFPreparation(ecu, fragment, GlobalErrorHandle()); });
}

int CSgCom25::DVXAPIDIGetPreparationType(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t preparation,
                                         int* type) {
    // The preparation's type, as the runtime's number, goes into the caller's int.
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIGetPreparationType()", L"DIGetPreparationType", L"DVXAPIDIGetPreparationType", channel),
                      [&] { *type = DIGetPreparationType(preparation); });
}

int CSgCom25::DVXAPIDIDiagServiceClosePreparation(CSgCom25* session, int channel, CStdioFile* log,
                                                  std::uint32_t preparation) {
    // Closes a preparation got from DVXAPIDIGetVCFPreparation.
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIDiagServiceClosePreparation()", L"DIDiagServiceClosePreparation",
                              L"DVXAPIDIDiagServiceClosePreparation", channel),
                      [&] { DIDiagServiceClosePreparation(preparation); });
}

int CSgCom25::DVXAPIDIVCFPreparationNumberOfChoiceItems(CSgCom25* session, int channel, CStdioFile* log,
                                                        std::uint32_t preparation, std::int16_t* count) {
    // The choice count is a 16-bit value; DVXAPIDIVCFPreparationGetItemByIndex reads one item per
    // index.
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIVCFPreparationNumberOfChoiceItems()", L"DIVCFPreparationNumberOfChoiceItems",
                              L"DVXAPIDIVCFPreparationNumberOfChoiceItems", channel),
                      [&] { *count = DIVCFPreparationNumberOfChoiceItems(preparation); });
}

int CSgCom25::DVXAPIDIVCFPreparationGetItemByIndex(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t ecu,
                                                   std::uint32_t preparation, int index, CString* item) {
    // Each item text goes through Convert, so a missing item reads "(null)" rather than an empty
    // string.
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIVCFPreparationGetItemByIndex()", L"DIVCFPreparationGetItemByIndex",
                              L"DVXAPIDIVCFPreparationGetItemByIndex", channel),
                      [&] { Convert(DIVCFPreparationGetItemByIndex(ecu, preparation, index), item); });
}

int CSgCom25::DVXAPIDIPreparationGetEnumerationEntry(CSgCom25* session, int channel, CStdioFile* log,
                                                     std::uint32_t ecu, std::uint32_t preparation, int index,
                                                     int* value) {
    *value = 0;
    // The output was zeroed before this call, so a call that fails or never writes an entry leaves
    // 0 for the caller. This is the only wrapper here with Guard::PassFatal instead of
    // Guard::Catch.
    return CallDorvex(session, log,
                      DiShape(L"DVXAPIDIPreparationGetEnumerationEntry()", L"DIPreparationGetEnumerationEntry",
                              L"DVXAPIDIPreparationGetEnumerationEntry", channel, Guard::PassFatal),
                      [&] {
                          std::int32_t entry = 0;
                          const char* name = nullptr;
                          const char* description = nullptr;
                          // The index is cut to 16 bits: for example, 70000 arrives as 4464. Name
                          // and description are read into locals and dropped; only the entry
                          // number reaches the caller.
                          DIPreparationGetEnumerationEntry(ecu, preparation, static_cast<std::uint16_t>(index), &entry,
                                                           &name, &description);
                          *value = entry;
                      });
}
