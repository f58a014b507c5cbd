#pragma once
// The exported interface of the ECU communication library: every way into the library.
// Per-ECU exports take the ECU session made by BroskCreateSgCom first. Results are 1
// for success and 0 for failure unless said otherwise; a failing export leaves its
// message in the log and in the session's error text (CSgCom25::m_szErrorText).
//
// The runtime's fatal error (DorvexFatalError) reaches the caller of an export that
// does not guard against it; guarded exports turn every exception into a log line and 0.
#include "afx/Collections.h"
#include "afx/StdioFile.h"
#include "common/DorvexFatalError.h"
#include "ecujobs/BroskExport.h"
#include "ecujobs/ComParameter.h"
#include "ecujobs/DiagData.h"
#include "ecujobs/RepeatRecord.h"
#include "runtime/SgCom25.h"

extern "C" {

// ---- Session ----------------------------------------------------------------------------
// backendFlag is handed to the back-end client whenever the coding run fetches a key.
BROSK_API CSgCom25* BroskCreateSgCom(CString* propertyFile, CString* dataDirectory, CString* fileSection,
                                     CString* runtimeSection, CStdioFile* log, int creationValue, int backendFlag);
BROSK_API int BroskDestroySgCom(CSgCom25* session);   // 0 always

// ---- Runtime start and stop -------------------------------------------------------------
// interfaceListMode 0: one attempt; otherwise the interface list is prepared for the slave
// firmware and the communication layer is tried up to five times.
BROSK_API int BroskInitDorvex(CSgCom25* session, CStdioFile* log, int interfaceListMode);
BROSK_API int BroskDestroyDorvex(CSgCom25* session, CStdioFile* log);

// ---- Errors -----------------------------------------------------------------------------
// 1 when the session's last runtime error number is one of the record's tolerated errors.
BROSK_API int BroskCheckForRepeat(CSgCom25* session, int unused, RepeatRecord* repeat);

// ---- Interface card, cable and ignition -------------------------------------------------
BROSK_API int BroskGetCardHandle(CSgCom25* session, CStdioFile* log);
// hardwareName: 1024 wide characters.
BROSK_API int BroskGetCardId(CSgCom25* session, wchar_t* hardwareName, CStdioFile* log);
// bootName: 1024 wide characters.
BROSK_API int BroskGetCardBootName(CSgCom25* session, CStdioFile* log, wchar_t* bootName);
// Runs on the library's own object, which has no runtime of its own.
BROSK_API int BroskGetCableID(WORD* cableId, CStdioFile* log);
BROSK_API int BroskGetMoreDorvexResources(CSgCom25* session, CStdioFile* log);
BROSK_API int BroskGetMoreDorvexTLResources(CSgCom25* session, CStdioFile* log);
BROSK_API int BroskClearECUErrors(CSgCom25* session, CStdioFile* log, int channel);
// *ignitionOn is 1 while the ignition is on; the result is 0 when the runtime reports an error.
BROSK_API int BroskIsIgnitionOn(CSgCom25* session, CStdioFile* log, int* ignitionOn);

// ---- Runtime information -----------------------------------------------------------------
// version, date: 255 wide characters each.
BROSK_API int BroskGetDORVEXLibVersion(CSgCom25* session, wchar_t* version, wchar_t* date, CStdioFile* log);
// Guarded. *result is the runtime's own answer; the part number is "A" and the runtime's
// text, the ZGS at least three digits.
BROSK_API int BroskDVXAPICMGetVariantPartNumber(CSgCom25* session, CStdioFile* log, int channel, int* result,
                                                CString* partNumber, CString* zgs);

// ---- Diagnostic data records -------------------------------------------------------------
// 1, or 0 when the record's buffer cannot be had (the record is made all the same).
BROSK_API int BroskAllocData(DiagData** out);
BROSK_API int BroskDestroyData(DiagData** inout);              // *inout becomes null
BROSK_API int BroskDestroyPrepPresArray(PrepPresArray* list);  // the list keeps its entries

// ---- Communication parameters -------------------------------------------------------------
BROSK_API CComParameter* BroskCreateComParameter(CString& name, int value, int kind);
BROSK_API int BroskDestroyComParameter(CComParameter* parameter);   // null allowed; 1 always

}  // extern "C"
