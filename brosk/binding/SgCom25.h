#pragma once
// The ECU session of the ECU communication library, and the manager object on which
// every method of the library runs. A session is a CSgCom25 made by CreateSgCom; the
// manager is the one CSgCom25 inside the library's application object. Methods that
// take a session as their first argument work on that session only; the manager
// keeps just the log file, the property-file path and the data directory of the
// session created last.
//
// This header does not include the runtime's headers: the program sees sessions
// through it and must not reach the runtime.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "afx/Collections.h"
#include "afx/StdioFile.h"
#include "common/ConfigCRC8Data.h"
#include "common/ConfigZKBData.h"
#include "common/DorvexFatalError.h"
#include "common/Properties.h"
#include "brosk/jobs/BroskExport.h"
#include "brosk/jobs/ComParameter.h"
#include "brosk/jobs/DiagData.h"
#include "brosk/jobs/RepeatRecord.h"
#include "brosk/jobs/ResponseArray.h"
#include "brosk/jobs/XMLData.h"

struct DorvexList;
struct DorvexECUIDBlock;
struct DorvexCanFrame;
struct DorvexKLineEvent;
struct RuntimeRequest;
struct RuntimeMessage;
struct WrapperShape;

constexpr int SG_CHANNEL_SLOTS = 100;
constexpr int SG_ERROR_TEXT_CHARS = 1024;
// Paths a description-file list holds before its closing null entry.
constexpr int SG_MAX_FILE_LIST = 1023;
// Wide characters of the callers' buffers of the information calls.
constexpr int SG_INFO_TEXT_CHARS = 255;
// Bytes of the buffer into which a description text of the runtime is copied.
constexpr int SG_DESCRIPTION_TEXT_BYTES = 10000;

class CSgCom25 {
public:
    // The runtime's fatal error as the guarded operations receive it.
    using DorvexFatalErrorRecord = DorvexFatalError;

    // Not polymorphic: nothing derives from it, and the program reads a session's
    // fields without needing the library's type information.
    CSgCom25();
    ~CSgCom25();
    CSgCom25(const CSgCom25&) = delete;
    CSgCom25& operator=(const CSgCom25&) = delete;

    // ---- Session and manager --------------------------------------------------------
    BROSK_API CSgCom25* CreateSgCom(CString* propertyFile, CString* dataDirectory, CString* fileSection,
                                    CString* runtimeSection, CStdioFile* log, int creationValue);
    // A session whose bus monitor still runs is stopped and left to the monitor, which
    // frees it as it ends: no monitor ever runs on a freed session.
    BROSK_API int DestroySgCom(CSgCom25* session);
    // These three run on the session itself and fill its file lists.
    int Get_DriverPath_Files(CString pattern, CStdioFile* log);
    int Get_GBF_Files(CString pattern, CStdioFile* log);
    int Get_CBF_Files(CString directory, CStdioFile* log);

    // ---- Error model and trace log --------------------------------------------------
    // Run on the session: its debug level decides.
    int TraceLog(int level, const CString& className, const CString& method, const CString& text, CStdioFile* log);
    // [FILES] DebugLevel of the session, and whether a line of the level is written: a caller
    // forms a costly text only when it is.
    int TraceLevel();
    bool TraceShows(int level);
    int GetError(int* found, CPtrArray* errorNumbers, CStdioFile* log);
    int GetCHError(int* found, CPtrArray* errorNumbers, int channel, CStdioFile* log);
    int GetVCError(CSgCom25* session, CStdioFile* log, int channel);
    int CheckForDorvexError(CSgCom25* session, CString wrapper, CString runtimeFunction, int channel, CStdioFile* log);
    int HandleDorvexFatalError(CSgCom25* session, DorvexFatalErrorRecord error, CString wrapper,
                               CString runtimeFunction, CStdioFile* log);
    int WriteDebugText(CString text);
    int CheckForRepeat(CSgCom25* session, int unused, RepeatRecord* repeat);
    // Data of the ECU or the runtime that does not fit the block meant for it: the
    // message (row 214 with the block's size) becomes the error text and is logged; 0.
    int RefuseOversizedAnswer(CStdioFile* log, const CString& method, int capacity);

    // Common steps of every runtime wrapper (see brosk/binding/DorvexWrapper.h).
    int JudgeWrapperCall(CStdioFile* log, const WrapperShape& shape, long result);
    void ReportUnknownException(CStdioFile* log, const WrapperShape& shape);
    int ReportErrorState(CStdioFile* log, const CString& method, const CString& runtimeFunction);
    void ReportGuardedMethodFailure(CStdioFile* log, const CString& className, const CString& method,
                                    const CString& qualifiedName);
    // The session's error text becomes the message (cut to fit); thread-safe.
    void SetErrorText(const CString& message);
    // The message becomes the error text and is logged at level 1 under the method; 0.
    int ReportError(CStdioFile* log, const CString& method, const CString& message);
    // Forgets the last runtime error (number and text) and the error text; thread-safe.
    void ClearErrors();
    CString GetErrorText() const;
    // A value of the session's property file; "ERROR" when missing.
    CString GetProperty(const CString& section, const CString& key);

    // ---- Runtime start and stop -----------------------------------------------------
    int InitDorvex(CSgCom25* session, CStdioFile* log, int interfaceListMode);
    int DVXAPIDorvexConstruct(CSgCom25* session, CStdioFile* log);
    int ConstructDorvexCom(CSgCom25* session, CStdioFile* log, int interfaceListMode);
    BROSK_API int DestroyDorvex(CSgCom25* session, CStdioFile* log);
    BROSK_API int CloseConnection(CSgCom25* session, int channel, CStdioFile* log);

    // ---- ECU channel ----------------------------------------------------------------
    // The last two arguments are not read.
    BROSK_API int InitSg(CSgCom25* session, CString* ecuName, ComParameterArray* parameters, WORD pin, int initType,
                         int channel, CStdioFile* log, int interfaceListMode, int unused, int driverType,
                         const void* unusedPointer);
    BROSK_API int OpenCannel(CSgCom25* session, CString* ecuName, WORD pin, int initType,
                             ComParameterArray* parameters, int channel, CStdioFile* log, int driverType);
    int OpenChannelSg(CSgCom25* session, CString* ecuName, WORD pin, int initType, ComParameterArray* parameters,
                      int channel, CStdioFile* log, int driverType);
    BROSK_API int CloseChannel(CSgCom25* session, int channel, CStdioFile* log);
    BROSK_API int SetComParameter(CSgCom25* session, CComParameter* parameter, int channel, CStdioFile* log);
    int GetComParameter(CSgCom25* session, CString name, int channel, CStdioFile* log);
    int SelectVariant(CSgCom25* session, CStdioFile* log, int channel, CString variant);

    // ---- ECU identification and runtime information ---------------------------------
    // Buffers: part number 14, short id 4, diagnostic version 4, date 5, software version
    // 5 wide characters. substitution: ECU long name and part number (used when apply is set).
    BROSK_API int ReadIdBlock(CSgCom25* session, wchar_t* partNumber, wchar_t* shortId, wchar_t* diagVersion,
                              wchar_t* manufacturingDate, wchar_t* swVersion, CStringArray* substitution,
                              int applySubstitution, int channel, CStdioFile* log);
    int ModifyQZSachnummer(CSgCom25* session, CString* partNumber, CStringArray* substitution, int channel,
                           CStdioFile* log);
    // Buffers of SG_INFO_TEXT_CHARS wide characters each.
    int GetBUSInfo(CSgCom25* session, wchar_t* connector, wchar_t* gateway, wchar_t* member, int channel,
                   CStdioFile* log);
    // Buffers of chars wide characters each (the closing zero included). Where a text does not
    // fit, nothing is written and the call fails: with needed, silently, telling there the
    // size that fits all three; without it, with a message naming the text and its size.
    int GetCBFInfo(CSgCom25* session, wchar_t* fileName, wchar_t* cbfVersion, wchar_t* sgmlVersion, int chars,
                   int* needed, int channel, CStdioFile* log);
    // Buffers of SG_INFO_TEXT_CHARS wide characters each.
    int GetGPDVersion(CSgCom25* session, wchar_t* version, int channel, CStdioFile* log);
    int GetProtocolName(CSgCom25* session, wchar_t* name, int channel, CStdioFile* log);

    // ---- ECU description files --------------------------------------------------------
    int AddCCFFile(CSgCom25* session, CString file, CStdioFile* log);
    int AddCBFFile(CSgCom25* session, CString file, CStdioFile* log);
    int RemoveCCFFile(CSgCom25* session, CString file, CStdioFile* log);
    int RemoveCBFFile(CSgCom25* session, CString file, CStdioFile* log);
    int LogCBFFiles(CSgCom25* session, CStdioFile* log);
    int OpenCCFByName(CSgCom25* session, CStdioFile* log, CString name, std::uint32_t* ccf);
    int GetCCFFileInformation(CSgCom25* session, CStdioFile* log, CString name);

    // ---- Named diagnostic jobs --------------------------------------------------------
    // tolerated: elements point to unsigned 16-bit runtime error numbers.
    BROSK_API int DoJob(CSgCom25* session, CString* service, PrepPresArray* preparations,
                        PrepPresArray* presentations, int retryDelay, int timeout, CPtrArray* tolerated, int channel,
                        CStdioFile* log);

    // ---- Variant coding -----------------------------------------------------------------
    // Codes the ECU with the coding file and the vehicle's part numbers between the two job
    // groups; 1 when an attempt succeeded and the coding file was removed again.
    int DoVarcoding(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* partNumbers, CString ccfFile,
                    CString unusedText, CPtrArray* before, CPtrArray* after, CString variant, int unused1,
                    int unused2, int perDomain, RepeatRecord* repeat, ConfigCRC8Data* crc, ConfigZKBData* key,
                    XMLData* tree, int nameOption, CPtrArray* onlyDomains, CPtrArray* leftOutDomains);
    // Logs the coding strings of the domains that the part numbers select.
    int DoVarcodingUpload(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* partNumbers, CString ccfFile,
                          CString unusedText, CPtrArray* before, CPtrArray* after, CString variant, int unused1,
                          int unused2, int perDomain);
    int GetVarcodeFragmentValue(CSgCom25* session, CString fragment, int channel, CStdioFile* log, DiagData* value);
    int SetVarcodeFragmentValue(CSgCom25* session, CString fragment, int channel, CStdioFile* log, DiagData* value);

    // ---- Raw diagnostic requests ------------------------------------------------------
    int ExecDiagService_Response_New(CSgCom25* session, DiagData* request, ResponseArray* response, int dumpLevel,
                                     int channel, CStdioFile* log);
    // request: element 0 points to the mode byte, the others to the request bytes.
    int ExecDiagService_Response(CSgCom25* session, CPtrArray* request, ResponseArray* response, int dumpLevel,
                                 int channel, CStdioFile* log);
    int ExecDiagService(CSgCom25* session, const BYTE* request, int length, int dumpLevel, int channel,
                        CStdioFile* log);
    int ExecDiagService(CSgCom25* session, const BYTE* request, int length, BYTE* response, int responseSize,
                        int dumpLevel, int channel, CStdioFile* log);

    // ---- Interface card, cable and ignition -----------------------------------------
    BROSK_API int GetCardHandle(CSgCom25* session, CStdioFile* log);
    BROSK_API int GetCardId(CSgCom25* session, wchar_t* hardwareName, CStdioFile* log);
    int GetCardBootName(CSgCom25* session, CStdioFile* log, wchar_t* bootName);
    int GetHardwareName(CStdioFile* log, wchar_t* name);
    int GetMoreDorvexTLResources(CSgCom25* session, CStdioFile* log);
    int GetMoreDorvexResources(CSgCom25* session, CStdioFile* log);
    int ClearECUErrors(CSgCom25* session, CStdioFile* log, int channel);
    int GetCableID(WORD* cableId, CStdioFile* log);
    int CheckCable(CStdioFile* log);
    BROSK_API int IsIgnitionOn(CSgCom25* session, CStdioFile* log, int* ignitionOn);

    // ---- Runtime information --------------------------------------------------------
    int GetDORVEXLibVersion(CSgCom25* session, wchar_t* version, wchar_t* date, CStdioFile* log);

    // ---- Diagnostic data records ----------------------------------------------------
    // A whole record (its zero-filled buffer with it); 1. An allocation that fails throws
    // std::bad_alloc and hands out nothing.
    int AllocData(DiagData** out);
    int DestroyData(DiagData** inout);
    int DestroyPrepPresArray(PrepPresArray* list);

    // ---- Wrappers: runtime and channel error state ----------------------------------
    int DVXAPIDorvexIsErrorSet(CSgCom25* session, CStdioFile* log, int* isSet);
    int DVXAPIDorvexErrorNumber(CSgCom25* session, CStdioFile* log, const std::uint32_t* source, WORD* number);
    int DVXAPIDorvexErrorTextAlloc(CSgCom25* session, CStdioFile* log, const std::uint32_t* source, char** text);
    int DVXAPIDorvexFree(CSgCom25* session, CStdioFile* log, void* memory);
    int DVXAPIDorvexResetError(CSgCom25* session, const std::uint32_t* source, CStdioFile* log);
    int DVXAPICHIsErrorSet(CSgCom25* session, CStdioFile* log, int channel, int* isSet);
    int DVXAPICHErrorHandle(CSgCom25* session, CStdioFile* log, int channel);
    int DVXAPICHResetError(CSgCom25* session, CStdioFile* log, int channel);
    int DVXAPIVCIsErrorSet(CSgCom25* session, CStdioFile* log, int* isSet, int channel);
    int DVXAPIVCErrorHandle(CSgCom25* session, CStdioFile* log, int channel);

    // ---- Wrappers: teardown and further resources -----------------------------------
    int DVXAPIDorvexDestruct(CSgCom25* session, CStdioFile* log);
    int DVXAPIDorvexComDestruct(CSgCom25* session, CStdioFile* log);
    int DVXAPICMGetMoreDorvexResources(CSgCom25* session, CStdioFile* log);
    int DVXAPICMGetMoreDorvexTLResources(CSgCom25* session, CStdioFile* log);

    // ---- Wrappers: ECU resources ----------------------------------------------------
    int DVXAPICMLockResources(CSgCom25* session, CStdioFile* log);
    int DVXAPICMUnlockResources(CSgCom25* session, CStdioFile* log);
    int DVXAPICMGetNumberOfAvailableEcuResources(CSgCom25* session, CStdioFile* log, CString name, WORD* count);
    int DVXAPICMGetAvailableEcuResource(CSgCom25* session, CStdioFile* log, CString name, int index,
                                        std::uint32_t* resource);
    int DVXAPIRMGetResourceNumber(CSgCom25* session, CStdioFile* log, std::uint32_t resource, WORD* number);
    int DVXAPIRMGetResourceCode(CSgCom25* session, CStdioFile* log, std::uint32_t resource, int* code);

    // ---- Wrappers: ECU channel ------------------------------------------------------
    int DVXAPICMOpenChannel(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t resource, CString name);
    int DVXAPICMInitChannel(CSgCom25* session, CStdioFile* log, int channel);
    int DVXAPICMExitChannel(CSgCom25* session, CStdioFile* log, int channel);
    int DVXAPICMCloseChannel(CSgCom25* session, CStdioFile* log, int channel);
    int DVXAPICCGetComParameter(CSgCom25* session, CStdioFile* log, int channel, CString name, int* value);
    int DVXAPICCSetComParameter(CSgCom25* session, CStdioFile* log, int channel, CString name, int value, int kind);
    int DVXAPICHBusInfo(CSgCom25* session, CStdioFile* log, int channel, int* connector, int* gateway, int* member);
    int DVXAPICHECUHandle(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t* ecuHandle);

    // ---- Wrappers: ECU variant of a channel -----------------------------------------
    int DVXAPICMGetVariantName(CSgCom25* session, CStdioFile* log, int channel, CString* name);
    int DVXAPICMGetVariantPartNumber(CSgCom25* session, CStdioFile* log, int channel, int* result,
                                     CString* partNumber, CString* zgs);
    int DVXAPICMSelectVariant(CSgCom25* session, CStdioFile* log, int channel, CString variant);
    int CheckVariant(CSgCom25* session, CStdioFile* log, DorvexList* list, CString variant);

    // ---- Wrappers: interface card and cable -----------------------------------------
    int DVXAPIRMLockCardList(CSgCom25* session, CStdioFile* log, DorvexList** list);
    int DVXAPIGetCard(CSgCom25* session, CStdioFile* log, DorvexList* list);
    int DVXAPIRMUnlockCardList(CSgCom25* session, CStdioFile* log);
    int DVXAPIRMGetCardID(CSgCom25* session, CStdioFile* log);
    int DVXAPIRMGetCardBootName(CSgCom25* session, CStdioFile* log, CString* name);
    int DVXAPIRMGetCardFirmwareVersion(CSgCom25* session, CStdioFile* log, WORD* version);
    int DVXAPIRMGetCardFirmwareRevision(CSgCom25* session, CStdioFile* log, WORD* revision);
    int DVXAPIRMGetHardwareName(CSgCom25* session, CStdioFile* log, CString* name);
    int DVXAPISIGetCableType(CSgCom25* session, CStdioFile* log, WORD* cableType);

    // ---- Wrappers: runtime library version ------------------------------------------
    int DVXAPICNGetDORVEXLibraryVersion(CSgCom25* session, CStdioFile* log, int* versionNumber);
    // *buffer is the caller's buffer of at least DORVEX_VERSION_TEXT_SIZE bytes.
    int DVXAPICNVersionNumberToVersionString(CSgCom25* session, CStdioFile* log, int versionNumber, char** buffer);
    int DVXAPICNGetDORVEXLibraryCompilationDate(CSgCom25* session, CStdioFile* log, const char** date);

    // ---- Wrappers: collection messages of a raw request -----------------------------
    int DVXAPIFillRequest(CSgCom25* session, CStdioFile* log, RuntimeRequest* request, WORD length, BYTE mode,
                          const BYTE* data);
    int DVXAPICCCachedSendCollectionMessage(CSgCom25* session, CStdioFile* log, int channel,
                                            RuntimeRequest* request, int option);
    int DVXAPICCCollectMessageStart(CSgCom25* session, CStdioFile* log, int channel);
    int DVXAPICCCollectMessage(CSgCom25* session, CStdioFile* log, int channel, RuntimeMessage* message, int* flag);
    int DVXAPICCCollectMessageEnd(CSgCom25* session, CStdioFile* log, int channel);

    // ---- Wrappers: bus monitoring ---------------------------------------------------
    int DVXAPIMONOpenMonitoring(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t* monitor);
    int DVXAPIMONGetCANMonitoringData(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t monitor,
                                      DorvexCanFrame** frames);
    int DVXAPIMONFreeCANMonitoringData(CSgCom25* session, CStdioFile* log, int channel, DorvexCanFrame* frames);
    int DVXAPIMONCloseMonitoring(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t monitor);
    int DVXAPIMONLowLevelReadKLineMonitoring(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t monitor,
                                             DorvexKLineEvent** buffer, int size, WORD* count);

    // ---- Bus monitoring on its own thread ----------------------------------------------
    // The thread procedure; its parameter is the session. 1 when a K-line monitor ended
    // normally or the bus needs no monitor, else 0.
    static std::uint32_t DoMonitoring(void* session);
    int RunCANHSMonitoring(CSgCom25* session, int channel, CStdioFile* log);
    int RunKLINEMonitoring(CSgCom25* session, int channel, CStdioFile* log);

    // ---- Flashing ---------------------------------------------------------------------
    // entries: PartNumberEntry pointers; each one's flash-ware file is flashed by its flash key.
    int DoFlashing(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* entries);

    // ---- Wrappers: flashing (session, channel index, log first) -------------------------
    int DVXAPIDMFlashAddCFFs(CSgCom25* session, int channel, CString file, CStdioFile* log);
    int DVXAPIDMFlashRemoveCFFs(CSgCom25* session, int channel, CString file, CStdioFile* log);
    int DVXAPIDMFlashInit(CSgCom25* session, int channel, CStdioFile* log);
    int DVXAPIDMFlashExit(CSgCom25* session, int channel, CStdioFile* log);
    int DVXAPIDMFlashGetNumberOfAreas(CSgCom25* session, int channel, CStdioFile* log, int* count);
    int DVXAPIDMFlashGetAreaName(CSgCom25* session, int channel, CStdioFile* log, int area, CString* name);
    int DVXAPIDMFlashGetAreaHandleByIndex(CSgCom25* session, int channel, CStdioFile* log, int area,
                                          std::uint32_t* areaHandle);
    int DVXAPIDMFlashAreaNumberOfMeanings(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t areaHandle,
                                          int* count);
    int DVXAPIDMFlashAreaGetMeaning(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t areaHandle,
                                    int meaning, CString* name);
    int DVXAPIDMFlashAreaMeaningGetFlashKeyByIndex(CSgCom25* session, int channel, CStdioFile* log,
                                                   std::uint32_t areaHandle, int meaning, CString* flashKey);
    int DVXAPIDMFlashGetPriorityByFlashKey(CSgCom25* session, int channel, CStdioFile* log, CString flashKey,
                                           int* priority);
    // The meaning of the area is named by its flash key.
    int DVXAPIDMFlashAreaMeaningGetNumberOfSegments(CSgCom25* session, int channel, CStdioFile* log,
                                                    std::uint32_t areaHandle, CString flashKey, int* count);
    int DVXAPIDMFlashAreaMeaningGetSegmentInfo(CSgCom25* session, int channel, CStdioFile* log,
                                               std::uint32_t areaHandle, CString flashKey, int segment,
                                               std::uint32_t* start, std::uint32_t* length);
    int DVXAPIDMFlashSetMeaningByFlashKey(CSgCom25* session, int channel, CStdioFile* log, CString flashKey);
    // Runs until the coding has ended; meanwhile another thread may ask the progress.
    int DVXAPIDMFlashDoCoding(CSgCom25* session, int channel, CStdioFile* log);
    // 0 at once while no coding of the session runs.
    int DVXAPIDMFlashGetDownloadProgress(CSgCom25* session, int channel, CStdioFile* log, float* progress);

    // ---- Wrappers: fault memory and identification block ----------------------------
    int DVXAPIDMClearErrors(CSgCom25* session, CStdioFile* log, int channel);
    int DVXAPIDMReadECUIDBlock(CSgCom25* session, CStdioFile* log, int channel, const DorvexECUIDBlock** block);
    int DVXAPIDMFreeECUIDBlock(CSgCom25* session, CStdioFile* log, int channel, const DorvexECUIDBlock** block);

    // ---- Wrappers: description data of a variant and job string parameters ------------
    int DVXAPIDorvexANewList(CSgCom25* session, CStdioFile* log, DorvexList* list);
    int DVXAPIDIListVariants(CSgCom25* session, CStdioFile* log, std::uint32_t* errorHandle, DorvexList* list,
                             std::uint32_t ecuHandle);
    int DVXAPIDMDiagServiceIOSetStringPrepParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                                int index, DiagData* record);

    // ---- Wrappers: diagnostic-service IO object ---------------------------------------
    int DVXAPIDMCreateDiagServiceIO(CSgCom25* session, CStdioFile* log, int channel, CString service,
                                    std::uint32_t* io);
    int DVXAPIDMDeleteDiagServiceIO(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel);
    int DVXAPIDMDiagServiceIOGetNumberOfPrepParams(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                                   WORD* count);
    int DVXAPIDMDiagServiceIOGetPrepParamType(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                              int index, int* type);
    int DVXAPIDMDiagServiceIOGetPrepParamNumberOfChoices(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                         int channel, int index, WORD* count);
    int DVXAPIDMDiagServiceIOGetPrepParamChoiceName(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                    int channel, int index, int choice, CString* name);
    int DVXAPIDMDiagServiceIOSetChoicePrepParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                                int index, int choice);
    int DVXAPIDMDiagServiceIOSetULongPrepParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                               int index, DiagData* record);
    int DVXAPIDMDiagServiceIOSetUWordPrepParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                               int index, DiagData* record);
    int DVXAPIDMDiagServiceIOGetPrepParamDumpLength(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                    int channel, int index, int* length);
    int DVXAPIDMDiagServiceIOSetDumpPrepParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                              int index, DiagData* record);
    int DVXAPIDMDiagServiceIOGetNumberOfPresParams(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                                   WORD* count);
    int DVXAPIDMDiagServiceIOGetPresParamType(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                              int index, int* type);
    // The value readers write into the start of the record's data, least significant byte first.
    int DVXAPIDMDiagServiceIOGetULongPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                               int index, DiagData* record);
    int DVXAPIDMDiagServiceIOGetUWordPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                               int index, DiagData* record);
    int DVXAPIDMDiagServiceIOGetUBytePresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                               int index, DiagData* record);
    int DVXAPIDMDiagServiceIOGetBoolPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                              int index, DiagData* record);
    int DVXAPIDMDiagServiceIOGetFloatPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                               int index, DiagData* record);
    int DVXAPIDMDiagServiceIOGetStringPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                                int index, DiagData* record);
    int DVXAPIDMDiagServiceIOGetPresParamDumpLength(CSgCom25* session, CStdioFile* log, std::uint32_t io,
                                                    int channel, int index, DiagData* record);
    int DVXAPIDMDiagServiceIOGetDumpPresParam(CSgCom25* session, CStdioFile* log, std::uint32_t io, int channel,
                                              int index, DiagData* record);

    // ---- Wrappers: description files ----------------------------------------------------
    int DVXAPIVCRemoveCCF_Files(CSgCom25* session, CStdioFile* log, CString file);
    int DVXAPIDIRemoveCBF_Files(CSgCom25* session, CStdioFile* log, CString file);
    int DVXAPIDIGetNumberOfCCF_Files(CSgCom25* session, CStdioFile* log, int* count);
    int DVXAPIDIGetNameAndPathOfCCF_FileByIndex(CSgCom25* session, CStdioFile* log, CString* name, int index);
    int DVXAPIDIOpenCCF(CSgCom25* session, CStdioFile* log, int index, std::uint32_t* ccf);
    int DVXAPIDICloseCCF(CSgCom25* session, CStdioFile* log, std::uint32_t ccf);
    int DVXAPIDIGetCCFName(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text);
    int DVXAPIDIGetCCFTrafoArguments(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text);
    int DVXAPIDIGetCCFDescription(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text);
    int DVXAPIDIGetCCFVarCodeAuthor(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text);
    int DVXAPIDIGetCCFVarCodeDate(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text);
    int DVXAPIDIGetCCFVarCodeVersion(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text);
    int DVXAPIDIGetCCFTrafoVersionString(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text);
    int DVXAPIDIGetCCFVersionString(CSgCom25* session, CStdioFile* log, std::uint32_t ccf, CString* text);

    // ---- Wrappers: the ECU description of a channel -------------------------------------
    // buffer: SG_DESCRIPTION_TEXT_BYTES bytes; a text that does not fit fails the call.
    int DVXAPIDIECUGetFileName(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t ecuHandle, char* buffer);
    int DVXAPIDIGetCBFVersionString(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t ecuHandle,
                                    char* buffer);
    int DVXAPIDIGetECUDescriptionDataVersion(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t ecuHandle,
                                             int* version);
    int DVXAPIDIGetGPDVersionString(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t ecuHandle,
                                    const char** text);
    int DVXAPIDIGetProtocolName(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t ecuHandle,
                                const char** text);
    int DVXAPIDIGetECULongName(CSgCom25* session, CStdioFile* log, int channel, std::uint32_t ecuHandle,
                               CString* name);

    // ---- Wrappers: variant coding on a channel slot --------------------------------------
    // All take the session, the channel slot (whose varcoding handle they pass) and the log.
    int DVXAPIVCInit(CSgCom25* session, int channel, CStdioFile* log);
    int DVXAPIVCExit(CSgCom25* session, int channel, CStdioFile* log);
    int DVXAPIVCGetNumberOfFragments(CSgCom25* session, int channel, CStdioFile* log, int* count);
    int DVXAPIVCGetFragmentHandleByIndex(CSgCom25* session, int channel, CStdioFile* log, int index,
                                         std::uint32_t* fragment);
    int DVXAPIVCGetFragmentHandle(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t* fragment,
                                  CString name);
    int DVXAPIVCGetFragmentName(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment, CString* name);
    int DVXAPIVCGetDomainNameOfFragment(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                        CString* domain);
    int DVXAPIVCGetByteAndBitPosByFragmentHandle(CSgCom25* session, int channel, CStdioFile* log,
                                                 std::uint32_t fragment, WORD* bytePosition, BYTE* bitPosition,
                                                 WORD* third);
    int DVXAPIVCGetFragmentAccessLevel(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                       WORD* first, WORD* second);
    int DVXAPIVCGetFragmentParamType(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                     int* type);
    int DVXAPIVCGetFragmentNumberOfMeanings(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                            int* count);
    // t1 fragment text, q1 part-number flag, t2 part number, q2 version flag, q3 part
    // version, t3 a further text, t4 the meaning's name.
    int DVXAPIVCGetFragmentMeaningInformationByIndex(CSgCom25* session, int channel, CStdioFile* log, int meaning,
                                                     std::uint32_t fragment, CString* t1, std::int16_t* q1,
                                                     CString* t2, std::int16_t* q2, std::int32_t* q3, CString* t3,
                                                     CString* t4);
    int DVXAPIVCGetFragmentMeaningAccessLevelByIndex(CSgCom25* session, int channel, CStdioFile* log, int meaning,
                                                     std::uint32_t fragment, WORD* level);
    int DVXAPIVCCanSetFragmentMeaningByPartNumberAndPartVersion(CSgCom25* session, int channel, CStdioFile* log,
                                                                CString partNumber, int* answer);
    int DVXAPIVCSetFragmentMeaningByPartNumberAndPartVersion(CSgCom25* session, int channel, CStdioFile* log,
                                                             CString partNumber, std::int32_t partVersion);
    int DVXAPIVCGetNumberOfDefaultStrings(CSgCom25* session, int channel, CStdioFile* log, CString domain, int* count);
    // t1 name, q1 part-number flag, t2 part number, q2 version flag, q3 part version, t3 a
    // further text; *block receives a copy that the caller frees with delete[].
    int DVXAPIVCGetDefaultStringInformationByIndex(CSgCom25* session, int channel, CStdioFile* log, CString domain,
                                                   int index, CString* t1, std::int16_t* q1, CString* t2,
                                                   std::int16_t* q2, std::int32_t* q3, CString* t3, BYTE** block,
                                                   std::int32_t* size);
    int DVXAPIVCGetDefaultStringAccessLevelByIndex(CSgCom25* session, int channel, CStdioFile* log, int index,
                                                   CString domain, WORD* level);
    int DVXAPIVCSetDefaultStringByPartNumberAndPartVersion(CSgCom25* session, int channel, CStdioFile* log,
                                                           CString partNumber, std::int32_t partVersion);
    int DVXAPIVCEnableReadCodingStringFromECU(CSgCom25* session, int channel, CStdioFile* log, int flag);
    // The bytes stay the runtime's.
    int DVXAPIVCCurrentCodingString(CSgCom25* session, int channel, CStdioFile* log, CString domain,
                                    const BYTE** bytes);
    int DVXAPIVCCurrentCodingStringLength(CSgCom25* session, int channel, CStdioFile* log, CString domain, int* length);
    int DVXAPIVCDoCoding(CSgCom25* session, int channel, CStdioFile* log);
    int DVXAPIVCGetFragmentChoiceValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                       int* value);
    int DVXAPIVCGetFragmentChoiceName(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                      int choice, CString* name);
    int DVXAPIVCGetFragmentDumpValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                     CString* hex);
    int DVXAPIVCGetFragmentULongValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                      std::uint32_t* value);
    int DVXAPIVCGetFragmentFloatValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                      float* value);
    int DVXAPIVCGetFragmentStringValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                       CString* value);
    int DVXAPIVCGetFragmentUnit(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                CString* unit);
    int DVXAPIVCGetDIVarcodeFragHandle(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                       std::uint32_t* description);
    int DVXAPIVCReadFragmentStringValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                        int type, DiagData* record);
    int DVXAPIVCSetFragmentStringValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                       DiagData* record);
    int DVXAPIVCSetFragmentChoiceValue(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                       DiagData* record);

    // ---- Wrappers: the coding descriptions of an ECU ------------------------------------
    int DVXAPIDIGetVarCodeHandle(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t ecu, CString domain,
                                 std::uint32_t* varcode);
    int DVXAPIDIGetNumberOfVarCodeFrags(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t varcode,
                                        int* count);
    int DVXAPIDIFreeVarCodeHandle(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t varcode);
    // The ECU handle is not used.
    int DVXAPIDIOpenVarCodeFrag(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t ecu,
                                std::uint32_t varcode, int index, std::uint32_t* fragment);
    int DVXAPIDICloseVarCodeFrag(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment);
    // A fragment without a name or qualifier gives "(null)".
    int DVXAPIDIGetVarCodeFragName(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                   CString* name);
    int DVXAPIDIGetVarCodeFragQualifier(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t fragment,
                                        CString* qualifier);
    int DVXAPIDIGetVCFPreparation(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t ecu,
                                  std::uint32_t fragment, std::uint32_t* preparation);
    int DVXAPIDIGetPreparationType(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t preparation,
                                   int* type);
    int DVXAPIDIDiagServiceClosePreparation(CSgCom25* session, int channel, CStdioFile* log,
                                            std::uint32_t preparation);
    int DVXAPIDIVCFPreparationNumberOfChoiceItems(CSgCom25* session, int channel, CStdioFile* log,
                                                  std::uint32_t preparation, std::int16_t* count);
    int DVXAPIDIVCFPreparationGetItemByIndex(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t ecu,
                                             std::uint32_t preparation, int index, CString* item);
    int DVXAPIDIPreparationGetEnumerationEntry(CSgCom25* session, int channel, CStdioFile* log, std::uint32_t ecu,
                                               std::uint32_t preparation, int index, int* value);

    // Handles of a channel slot; an index outside the slots reads as no channel.
    static bool IsChannelIndex(int channel) { return channel >= 0 && channel < SG_CHANNEL_SLOTS; }
    std::uint32_t ChannelHandleAt(int channel) const { return IsChannelIndex(channel) ? m_hChannel[channel] : 0; }
    std::uint32_t VarcodingHandleAt(int channel) const { return IsChannelIndex(channel) ? m_hVarcoding[channel] : 0; }

    // The description-file lists as the runtime takes them: null-terminated.
    const char* const* GbfFileList();
    const char* const* CbfFileList();
    const char* DriverPath() const { return m_sDriverPath.empty() ? nullptr : m_sDriverPath.c_str(); }
    const std::vector<std::string>& GbfFiles() const { return m_GbfFiles; }
    const std::vector<std::string>& CbfFiles() const { return m_CbfFiles; }

    // ---- The session record ---------------------------------------------------------
    std::uint32_t m_hVarcoding[SG_CHANNEL_SLOTS] = {};   // varcoding handle per channel index
    std::uint32_t m_hChannel[SG_CHANNEL_SLOTS] = {};     // channel handle per channel index
    CString m_sChannelVariant[SG_CHANNEL_SLOTS];         // ECU variant name per channel index
    std::uint32_t m_hCard = 0;                           // interface card; 0 = none
    int m_nDriverValue = 0;
    int m_nSpare = 0;
    std::atomic<int> m_bDorvexStarted{0};                // runtime and communication layer constructed
    int m_nCardId = 0;
    WORD m_nCableId = 0;
    wchar_t m_szErrorText[SG_ERROR_TEXT_CHARS] = {};     // the last composed error message
    CString m_sLastDorvexErrorText;
    CString m_sFileSection;                              // property-file section of the file settings
    CString m_sDorvexSection;                            // property-file section of the runtime settings
    // 0 no monitor; kMonitorRunning while one runs; kMonitorOwnsSession once the session
    // was destroyed under it (the monitor then frees it as it ends).
    static constexpr int kMonitorRunning = 1;
    static constexpr int kMonitorOwnsSession = 2;
    std::atomic<int> m_bMonitoringRunning{0};
    HWND* m_pMonitorWindow = nullptr;                    // read when a bus frame is forwarded
    CProperties m_Properties;
    std::mutex m_PropertiesLock;                         // readers on two threads take turns
    static constexpr int kTraceLevelUnread = -1;
    std::atomic<int> m_nTraceLevel{kTraceLevelUnread};   // [FILES] DebugLevel, read at the first log line
    CStdioFile* m_pLogFile = nullptr;                    // manager only
    std::atomic<int> m_bFlashCodingRunning{0};
    WORD m_nLastDorvexErrorNumber = 0;
    CString m_sPropertyFile;                             // manager only
    CString m_sDataDirectory;                            // manager only
    WORD m_nPin = 0;
    int m_nCbfFileCount = 0;
    int m_nGbfFileCount = 0;
    CString m_sClassName;
    std::atomic<int> m_bStopMonitoring{0};

private:
    // Frees what the session holds and the session itself.
    static void FreeSession(CSgCom25* session);
    // Appends every match of the pattern to the list, each with its log line.
    void AddDescriptionFiles(const CString& pattern, bool skipFolders, std::vector<std::string>& list,
                             const wchar_t* method, const wchar_t* message, CStdioFile* log);

    std::vector<std::string> m_GbfFiles;     // full paths, ANSI
    std::vector<std::string> m_CbfFiles;
    std::string m_sDriverPath;
    std::vector<const char*> m_GbfFileTable;
    std::vector<const char*> m_CbfFileTable;
};

// The runtime's callbacks.
void OnDorvexFatalError(std::int32_t first, std::int32_t second, const char* text, const char* file,
                        std::int32_t line);
void DebugOutput(const char* format, std::va_list args);
void DebugChannelOutput(std::int32_t channel, const char* format, std::va_list args);

// The name of a driver-type code; buffer of SG_INFO_TEXT_CHARS wide characters.
void DriverTypeToName(std::uint32_t code, wchar_t* buffer);

// Character filters and the message pump.
void ReplaceNonAsciiChars(wchar_t* text);
void ReplaceNonAsciiInString(CString& text);
int PumpMessages();
