#pragma once
// The parameter-byte records of the ECU's part number: parsed from the source lines,
// checked for their bit layout, normalised into one record per byte, and downloaded.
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
    static void FormatValue(ParaByteRecord& record);

    bool RunDownload(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                     const CString& preService, const CString& postService, int firmware, int driverType,
                     int baudRate);
    bool SendPidList(CC25Com& com, int channel, int& position);
    bool SendPidListAbs(CC25Com& com, int channel, int& position, const CString& ecuName);

    // The test download: the passes of RunDownload, each sending the test value in place of
    // the parameter bytes.
    bool RunDownloadTest(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                         const CString& preService, const CString& postService, int testValue, int firmware,
                         int driverType, int baudRate);
    bool SendPidListTest(CC25Com& com, int channel, int& position, BYTE testValue, const CString& ecuName);
    bool SendPidListAbsTest(CC25Com& com, int channel, int& position, const CString& ecuName, BYTE testValue);

private:
    // The passes of both downloads; a test value makes it the test download.
    bool RunPasses(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                   const CString& preService, const CString& postService, int firmware, int driverType,
                   int baudRate, std::optional<BYTE> testValue);
    bool SendGroup(CC25Com& com, int channel, int& position, const CString& ecuName, std::optional<BYTE> testValue);
    bool SendMessage(CC25Com& com, int channel, int& position, const CString& ecuName,
                     std::optional<BYTE> testValue);
    void LogTable(CC25Com& com, bool withOrg);
    // Opens the ECU for a pass: the raw service of the pass's PID and the initialisation job.
    bool OpenForPass(CC25Com& com, int channel, const ParaByteRecord& first, const CString& ecuName,
                     const CString& initJob, const CString& preService, bool initialisationFirst);
    // Logs the checksum line of a group or message.
    void LogChecksum(CC25Com& com, int checksum);
    // Logs that the records ended before a message was full.
    void LogRecordsEnded(CC25Com& com, const ParaByteRecord& last);

    CString m_sMessage;
};
