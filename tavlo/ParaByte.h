#pragma once
// The parameter-byte records of the ECU's part number: parsed from the source lines,
// checked for their bit layout, normalised into one record per byte, and downloaded as
// the download plan lays them out.
#include <optional>

#include "afx/CString.h"
#include "afx/Types.h"

class CC25Com;
struct ParaByteRecord;

class CParaByte {
public:
    CParaByte() = default;
    virtual ~CParaByte() = default;
    CParaByte(const CParaByte&) = delete;
    CParaByte& operator=(const CParaByte&) = delete;

    int ParseLines(CC25Com& com, const CString& partNumber);
    int BuildByteList(CC25Com& com);

    // The download, and the test download that sends the test value in place of the
    // parameter bytes.
    bool RunDownload(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                     const CString& preService, const CString& postService, int firmware, int driverType,
                     int baudRate);
    bool RunDownloadTest(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                         const CString& preService, const CString& postService, int testValue, int firmware,
                         int driverType, int baudRate);

private:
    // The passes of both downloads; a test value makes it the test download.
    bool RunPasses(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                   const CString& preService, const CString& postService, int firmware, int driverType,
                   int baudRate, std::optional<BYTE> testValue);
    void LogTable(CC25Com& com, bool withOrg);
    // Opens the ECU for a pass: the pass's raw service and the initialisation job.
    bool OpenForPass(CC25Com& com, int channel, const CString& service, const CString& initJob,
                     bool initialisationFirst);
    // Logs the checksum line of a group or message.
    void LogChecksum(CC25Com& com, int checksum);
    // Logs that the records ended before a message was full.
    void LogRecordsEnded(CC25Com& com, const CString& pid);

    CString m_sMessage;
};
