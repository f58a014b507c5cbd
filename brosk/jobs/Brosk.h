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
#include "common/PartNumberEntry.h"
#include "common/DorvexFatalError.h"
#include "common/ConfigCRC8Data.h"
#include "common/ConfigZKBData.h"
#include "brosk/jobs/BroskExport.h"
#include "common/JobState.h"
#include "brosk/jobs/ComParameter.h"
#include "brosk/jobs/DiagData.h"
#include "brosk/jobs/RepeatRecord.h"
#include "brosk/jobs/ResponseArray.h"
#include "brosk/jobs/XMLData.h"
#include "brosk/binding/SgCom25.h"

extern "C" {

// ---- Session ----------------------------------------------------------------------------
// backendFlag is handed to the back-end client whenever the coding run fetches a key.
BROSK_API CSgCom25* BroskCreateSgCom(CString* propertyFile, CString* dataDirectory, CString* fileSection,
                                     CString* runtimeSection, CStdioFile* log, int creationValue, int backendFlag);
BROSK_API int BroskDestroySgCom(CSgCom25* session);   // 0 always
// Lends the program's job state to the library's gate to the ECU, which refuses every
// request that could change the ECU once the state says the job may do so no more. The state
// stays the program's and must outlive every later call; null takes it back.
BROSK_API void BroskLendJobState(const CJobState* state);

// ---- What the program reads of a session -------------------------------------------------
// The session's last message ("" for no session); valid until the session's next failure.
BROSK_API const wchar_t* BroskGetErrorText(const CSgCom25* session);
// The number of the runtime error that the session met last; 0 when none.
BROSK_API int BroskGetLastDorvexErrorNumber(const CSgCom25* session);

// ---- Runtime start and stop -------------------------------------------------------------
// interfaceListMode 0: one attempt; otherwise the interface list is prepared for the slave
// firmware and the communication layer is tried up to five times.
BROSK_API int BroskInitDorvex(CSgCom25* session, CStdioFile* log, int interfaceListMode);
BROSK_API int BroskDestroyDorvex(CSgCom25* session, CStdioFile* log);
// Closes the channel and then stops the runtime; 1 at once when the runtime does not run.
BROSK_API int BroskCloseCon(CSgCom25* session, int channel, CStdioFile* log);

// ---- ECU channel ----------------------------------------------------------------------------
// Starts the runtime when needed and opens the channel on the resource of the pin and the
// driver type; initType 1 or 2 is tried the other way once when the ECU refuses it. The
// two unused arguments are not read.
BROSK_API int BroskInitSg(CSgCom25* session, CString* ecuName, ComParameterArray* parameters, WORD pin,
                          int initType, int channel, CStdioFile* log, int interfaceListMode, int unused,
                          int driverType, const void* unusedPointer);
BROSK_API int BroskOpenCannel(CSgCom25* session, CString* ecuName, WORD pin, int initType,
                              ComParameterArray* parameters, int channel, CStdioFile* log, int driverType);
// 1 also when the index holds no channel.
BROSK_API int BroskCloseCh(CSgCom25* session, int channel, CStdioFile* log);
BROSK_API int BroskSetComParameter(CSgCom25* session, CComParameter* parameter, int channel, CStdioFile* log);
// The parameter's value in the channel, 0 on failure.
BROSK_API int BroskGetComParameter(CSgCom25* session, const CString& name, int channel, CStdioFile* log);
BROSK_API int BroskSelectVariant(CSgCom25* session, CStdioFile* log, int channel, const CString& variant);
// Log every parameter of the set with its value in the channel; 1 always.
BROSK_API int BroskReadComParameterKW2C2N(CSgCom25* session, int channel, CStdioFile* log);
BROSK_API int BroskReadComParameterKW2CANN(CSgCom25* session, int channel, CStdioFile* log);

// ---- Flashing and bus monitoring (the program calls none of them) ------------------------
// Flashes the flash-ware file of each entry (PartNumberEntry pointers, read only) by the flash
// key of its part number and ZGS; 1 when every entry was flashed (also for an empty list).
// The last argument is not read.
BROSK_API int BroskDoFlashing(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* entries,
                              const CString& unused);
// The progress (percent) of the flash coding that runs on another thread; 0, with the
// output unchanged, while none runs.
BROSK_API int BroskGetFlashDownloadProgress(CSgCom25* session, int channel, CStdioFile* log, float* progress);
// Starts the bus monitor of the session (a CSgCom25*) on a thread of its own and returns 1
// at once. CAN frames 0x4F0 and 0x4F1 go as message 0x1789 to the window that the session's
// m_pMonitorWindow points to; closing the channel stops the monitor.
BROSK_API int BroskDoMonitoring(void* session);

// ---- ECU identification and description -------------------------------------------------------
// Buffers: part number 14, short id 4, diagnostic version 4, manufacturing date 5, software
// version 5 wide characters. substitution (ECU long name, part number) is read only when
// applySubstitution is set.
BROSK_API int BroskReadIdBlockFromSG(CSgCom25* session, wchar_t* partNumber, wchar_t* shortId,
                                     wchar_t* diagVersion, wchar_t* manufacturingDate, wchar_t* swVersion,
                                     CStringArray* substitution, int applySubstitution, int channel,
                                     CStdioFile* log);
// Buffers of 255 wide characters each.
BROSK_API int BroskGetBUSInfo(CSgCom25* session, wchar_t* connector, wchar_t* gateway, wchar_t* member,
                              int channel, CStdioFile* log);
// Guarded. Buffers of chars wide characters each (the closing zero included): the description
// file's path grows with the workshop's folders. Where a text does not fit, nothing is written
// and 0 is returned; with needed, silently, telling there the size to ask again with; without
// it, with a message naming the text that did not fit.
BROSK_API int BroskGetCBFInfo(CSgCom25* session, wchar_t* fileName, wchar_t* cbfVersion, wchar_t* sgmlVersion,
                              int chars, int* needed, int channel, CStdioFile* log);
// Buffers of 255 wide characters each.
BROSK_API int BroskGetGPDVersion(CSgCom25* session, wchar_t* version, int channel, CStdioFile* log);
BROSK_API int BroskGetProtocolName(CSgCom25* session, wchar_t* name, int channel, CStdioFile* log);

// ---- ECU description (CBF) and coding (CCF) files of the running runtime --------------------
BROSK_API int BroskAddCBFFile(CSgCom25* session, const CString& file, CStdioFile* log);
BROSK_API int BroskRemoveCBFFile(CSgCom25* session, const CString& file, CStdioFile* log);
BROSK_API int BroskAddCCFFile(CSgCom25* session, const CString& file, CStdioFile* log);
BROSK_API int BroskRemoveCCFFile(CSgCom25* session, const CString& file, CStdioFile* log);
BROSK_API int BroskLogCBFFiles(CSgCom25* session, CStdioFile* log);

// ---- Named diagnostic jobs and raw requests -------------------------------------------------
// Runs the named job once, or - with a time-out and a list of tolerated runtime error numbers
// (pointers to 16-bit values) - again after the retry delay until the time-out has passed.
// The runtime's fatal error reaches the caller.
BROSK_API int BroskDoJob(CSgCom25* session, CString* service, PrepPresArray* preparations,
                         PrepPresArray* presentations, int retryDelay, int timeout, CPtrArray* tolerated, int channel,
                         CStdioFile* log);
// The request's bytes (data, length) sent; every answer message collected into the three
// blocks until one that is not a refusal. 1 when no message was refused and the last was
// of a known kind. The runtime's fatal error reaches the caller, as for the other three.
BROSK_API int BroskExecDiagService_Response_New(CSgCom25* session, DiagData* request, ResponseArray* response,
                                                int dumpLevel, int channel, CStdioFile* log);
// request: element 0 points to the mode byte, the others to the request bytes; one message.
BROSK_API int BroskExecDiagService_Response(CSgCom25* session, CPtrArray* request, ResponseArray* response,
                                            int dumpLevel, int channel, CStdioFile* log);
BROSK_API int BroskExecDiagService(CSgCom25* session, BYTE* request, int length, int dumpLevel, int channel,
                                   CStdioFile* log);
// The answer's payload bytes keep their index in the message; those beyond responseSize are dropped.
BROSK_API int BroskExecDiagService_FPS(CSgCom25* session, BYTE* request, int length, BYTE* response,
                                       int responseSize, int dumpLevel, int channel, CStdioFile* log);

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
// 1, with a whole record. An allocation that fails throws std::bad_alloc and hands out no
// record: one without its buffer would be written through a null pointer by its user.
BROSK_API int BroskAllocData(DiagData** out);
BROSK_API int BroskDestroyData(DiagData** inout);              // *inout becomes null
BROSK_API int BroskDestroyPrepPresArray(PrepPresArray* list);  // the list keeps its entries

// ---- Communication parameters -------------------------------------------------------------
BROSK_API CComParameter* BroskCreateComParameter(CString& name, int value, int kind);
BROSK_API int BroskDestroyComParameter(CComParameter* parameter);   // null allowed; 1 always

// ---- Variant coding --------------------------------------------------------------------------
// Codes the ECU: the coding file is loaded, the part numbers taken over, the coding model
// read, the default strings and meanings that the part numbers select set and written
// between the job groups (JobGroup), the CRC record and XML tree filled when given, and
// every part number must be used (without a repeat rule). 1 exactly when an attempt
// succeeded; a repeated attempt takes back what the failed one added to the records.
// The texts are copied; unused1, unused2 and unusedText are not read.
BROSK_API int BroskDoVarcoding(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* partNumbers,
                               CString* ccfFile, CString* unusedText, CPtrArray* before, CPtrArray* after,
                               CString* variant, int unused1, int unused2, int perDomain, RepeatRecord* repeat,
                               ConfigCRC8Data* crc, ConfigZKBData* key, XMLData* tree, int nameOption,
                               CPtrArray* onlyDomains, CPtrArray* leftOutDomains);
// Logs the coding strings ("CodeString: ...") of the domains the part numbers select.
BROSK_API int BroskDoVarcodingUpload(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* partNumbers,
                                     CString* ccfFile, CString* unusedText, CPtrArray* before, CPtrArray* after,
                                     CString* variant, int unused1, int unused2, int perDomain);
// The varcoding mode of a channel; the DVXAPI forms are guarded.
BROSK_API int BroskInitVarcoding(CSgCom25* session, int channel, CStdioFile* log);
BROSK_API int BroskExitVarcoding(CSgCom25* session, int channel, CStdioFile* log);
BROSK_API int BroskDVXAPIVCInit(CSgCom25* session, int channel, CStdioFile* log);
BROSK_API int BroskDVXAPIVCExit(CSgCom25* session, int channel, CStdioFile* log);
// A text fragment's value into a fresh record (type 17).
BROSK_API int BroskGetVarcodeFragmentValue(CSgCom25* session, const CString& fragment, int channel, CStdioFile* log,
                                           DiagData* value);
// Sets a text fragment (type 17) or chooses a choice by name (type 18) and codes the ECU. Guarded.
BROSK_API int BroskSetVarcodeFragmentValue(CSgCom25* session, const CString& fragment, int channel, CStdioFile* log,
                                           DiagData* value);

// ---- Records of the variant coding ----------------------------------------------------------
// Made and released by the library only. The makers answer null after an exception, the
// releasers 1 (a null record is no error); each catches every exception and logs it.
BROSK_API ConfigCRC8Data* BroskCreateConfigCRC8Data(CSgCom25* session, int channel, CStdioFile* log);
BROSK_API int BroskDestroyConfigCRC8Data(CSgCom25* session, ConfigCRC8Data* record, int channel, CStdioFile* log);
// The third argument is not read; the variant is the one selected on the session's channel.
BROSK_API ConfigZKBData* BroskCreateConfigZKBData(CSgCom25* session, CString* fin, CString* unused,
                                                  CString* seedService, CString* keyService, CString* ecuName,
                                                  int channel, CStdioFile* log);
BROSK_API int BroskDestroyConfigZKBData(CSgCom25* session, ConfigZKBData* record, int channel, CStdioFile* log);
BROSK_API int BroskSetZKBSeed(ConfigZKBData* record, CString* seed);   // 1 always
BROSK_API int BroskSetZKBKey(ConfigZKBData* record, CString* key);     // 1 always
BROSK_API XMLData* BroskCreateXMLData(CSgCom25* session, int channel, CStdioFile* log);
BROSK_API int BroskDestroyXMLData(CSgCom25* session, XMLData* document, int channel, CStdioFile* log);
// Appends a part number and its ZGS to the list, with the priority count + 1 and both
// elements marked written. The unused argument is not read.
BROSK_API int BroskCreateXML_SW_PartNumber(CSgCom25* session, XML_SW_PartNumber_List* list,
                                           const CString& numberElement, const CString& zgsElement,
                                           const CString& partNumber, const CString& zgs, int unused,
                                           CStdioFile* log);

}  // extern "C"
