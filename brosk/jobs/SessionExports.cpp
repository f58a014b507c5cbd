// Exports of the session, its runtime, card, cable and ignition: each forwards to the
// library's manager object with the caller's arguments unchanged.
#include "brosk/jobs/Brosk.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/GuardedMethod.h"

extern "C" {

// The back-end flag is stored on the application object before the session is made; CreateSgCom
// itself receives only the other six arguments, unchanged.
CSgCom25* BroskCreateSgCom(CString* propertyFile, CString* dataDirectory, CString* fileSection,
                           CString* runtimeSection, CStdioFile* log, int creationValue, int backendFlag) {
    BroskApp().m_nBackendFlag = backendFlag;
    return Manager().CreateSgCom(propertyFile, dataDirectory, fileSection, runtimeSection, log, creationValue);
}

int BroskDestroySgCom(CSgCom25* session) { return Manager().DestroySgCom(session); }

// Only the pointer is stored, not a copy of the state, so the caller keeps ownership and the
// object must outlive every later use of m_pJobState.
void BroskLendJobState(const CJobState* state) { BroskApp().m_pJobState = state; }

// A null session yields an empty string rather than null. A non-null result points into the
// session's own buffer and is valid only while that session exists.
const wchar_t* BroskGetErrorText(const CSgCom25* session) { return session ? session->m_szErrorText : L""; }

// A null session yields 0. Otherwise the stored number is cast to int.
int BroskGetLastDorvexErrorNumber(const CSgCom25* session) {
    return session ? static_cast<int>(session->m_nLastDorvexErrorNumber) : 0;
}

int BroskInitDorvex(CSgCom25* session, CStdioFile* log, int interfaceListMode) {
    return Manager().InitDorvex(session, log, interfaceListMode);
}

int BroskDestroyDorvex(CSgCom25* session, CStdioFile* log) { return Manager().DestroyDorvex(session, log); }

// The argument named unused is passed through unchanged.
int BroskCheckForRepeat(CSgCom25* session, int unused, RepeatRecord* repeat) {
    return Manager().CheckForRepeat(session, unused, repeat);
}

int BroskGetCardHandle(CSgCom25* session, CStdioFile* log) { return Manager().GetCardHandle(session, log); }

int BroskGetCardId(CSgCom25* session, wchar_t* hardwareName, CStdioFile* log) {
    return Manager().GetCardId(session, hardwareName, log);
}

int BroskGetCardBootName(CSgCom25* session, CStdioFile* log, wchar_t* bootName) {
    return Manager().GetCardBootName(session, log, bootName);
}

int BroskGetCableID(WORD* cableId, CStdioFile* log) { return Manager().GetCableID(cableId, log); }

int BroskGetMoreDorvexResources(CSgCom25* session, CStdioFile* log) {
    return Manager().GetMoreDorvexResources(session, log);
}

int BroskGetMoreDorvexTLResources(CSgCom25* session, CStdioFile* log) {
    return Manager().GetMoreDorvexTLResources(session, log);
}

int BroskClearECUErrors(CSgCom25* session, CStdioFile* log, int channel) {
    return Manager().ClearECUErrors(session, log, channel);
}

int BroskIsIgnitionOn(CSgCom25* session, CStdioFile* log, int* ignitionOn) {
    return Manager().IsIgnitionOn(session, log, ignitionOn);
}

int BroskGetDORVEXLibVersion(CSgCom25* session, wchar_t* version, wchar_t* date, CStdioFile* log) {
    return Manager().GetDORVEXLibVersion(session, version, date, log);
}

int BroskDVXAPICMGetVariantPartNumber(CSgCom25* session, CStdioFile* log, int channel, int* result,
                                      CString* partNumber, CString* zgs) {
    static const wchar_t* const kMethod = L"BroskDVXAPICMGetVariantPartNumber()";
    // Unlike the other exports, this call runs inside GuardedMethod. An exception from the manager
    // is caught and reported under the class text "Global", with the method name serving as both
    // plain and qualified name, and the export then returns 0.
    return GuardedMethod(session, log, L"Global", kMethod, kMethod, 0, [&] {
        return Manager().DVXAPICMGetVariantPartNumber(session, log, channel, result, partNumber, zgs);
    });
}

}  // extern "C"
