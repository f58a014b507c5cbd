#pragma once
// The exported functions of the download library Tavlo (plain C names). Every export
// but CreateCom and the two thesaurus entries takes first the handle that CreateCom
// returned; after DeleteCom the handle is valid for no export.
#include <atomic>
#include <cstdint>

#include "afx/Collections.h"
#include "afx/StdioFile.h"
#include "afx/Types.h"
#include "common/JobState.h"
#include "tavlo/TavloExport.h"
#include "tavlo/TavloFixedReads.h"

// The library's application object, as the caller holds it.
using TavloHandle = std::intptr_t;
// What CreateCom returns when it made no communication object; no handle.
inline constexpr TavloHandle kTavloNoHandle = 2233;


extern "C" {

// The thesaurus library's text of `id` in the buffer (1024 wide characters); handed on
// unchanged to the thesaurus library.
TAVLO_API wchar_t* GetThesaurusString(int hThesaurus, wchar_t* buffer, int id);

// The text laid out as the label of a log line, in place; handed on unchanged to the
// thesaurus library.
TAVLO_API wchar_t* FormatToC1W(int hThesaurus, wchar_t* text);

// Creates the job's communication object. The status window is read once; substitution
// points to two texts (ECU variant name, part number). 2233 when the thesaurus handle is 0.
TAVLO_API TavloHandle CreateCom(const std::atomic<HWND>* statusWindow, const CString* ecuName,
                                const CString* iniPath, const CString* modPath, const int* thesaurus,
                                CStdioFile* log, const CString* substitution, BYTE substitute,
                                const CPtrArray* comParameters);
// The runtime library's version text and compilation date (at most 255 bytes) into the buffers.
TAVLO_API BOOL COMGetDORVEXLibVersion(TavloHandle handle, char* version, char* date);
TAVLO_API int WriteLogFile(TavloHandle handle, LPCWSTR text, const int* level);
// Loads the runtime's files and opens the ECU channel: the channel, 0 on failure.
TAVLO_API int OpenChannel(TavloHandle handle, const int* pin, int firmware, int driverType, int baudRate);
// Reads the ECU's identification; the part number stays in the object and is returned
// by address ("----------" when none was read). Buffers of 4, 4 and 5 characters.
TAVLO_API const CString* QZSachnummerlesen(TavloHandle handle, const int* channel, wchar_t* diagVersion,
                                           wchar_t* shortId, wchar_t* manufacturing);
// Finds, checks and reads the parameter source file of the VIN; the pattern becomes the found path.
TAVLO_API int FindData(TavloHandle handle, CString* pattern, const CString* vin);
// The number of parameter-byte records of the ECU's part number, 0 = no valid data.
TAVLO_API int PrepareData(TavloHandle handle);
// Sends the prepared records pass by pass; false at the first pass that fails, and before the
// next pass once the lent log refused a line.
TAVLO_API bool Download(TavloHandle handle, const int* channel, const CString* initJob, const CString* preService,
                        const CString* postService, int firmware, int driverType, int baudRate);
// The download's test twin: the same passes, sending the test value in place of the
// parameter bytes.
TAVLO_API bool DownloadTest(TavloHandle handle, const int* channel, const CString* initJob,
                            const CString* preService, const CString* postService, int testValue, int firmware,
                            int driverType, int baudRate);
TAVLO_API bool EcuReset(TavloHandle handle, const int* channel, LPCWSTR firstByte, LPCWSTR secondByte,
                        const CString* ecuName, const CString* serviceName, const CString* initJob,
                        const CString* preService, const CString* postService);
// 0 while the ignition of the channel's interface is on, non-zero while it is off.
TAVLO_API int CheckIgnition(TavloHandle handle, const int* channel);
// Closes the channel and stops the runtime; the caller's channel becomes 0.
TAVLO_API bool CloseChannel(TavloHandle handle, int* channel);
TAVLO_API bool DeleteCom(TavloHandle handle);
// Lends the program's job state to the library's gate to the ECU, which refuses every request
// once the state says the job may change the ECU no more (a stop lets a download group that
// has begun finish). The state stays the program's and must outlive every later call; null
// takes it back.
TAVLO_API void TavloLendJobState(const CJobState* state);

}
