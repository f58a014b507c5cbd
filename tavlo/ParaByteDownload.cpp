// The download of the parameter-byte records to an older ECU, in passes: the whole download
// is planned first, then the plan is sent.
#include "tavlo/C25Com.h"
#include "tavlo/DownloadPlan.h"
#include "tavlo/EcuUnit.h"
#include "tavlo/InitJob.h"
#include "tavlo/ParaByte.h"
#include "tavlo/ParaByteRecords.h"
#include "tavlo/TavloRows.h"

// The checksum is logged in decimal, then its low 16 bits as hex with the low byte first: 4660
// gives "1234" and is shown as "34 12". The line is kept in m_sMessage.
void CParaByte::LogChecksum(CC25Com& com, int checksum) {
    const CString hex = FormatText(L"%04X", checksum & 0xFFFF);
    m_sMessage = com.LabelOf(54920) + FormatText(L"%d", checksum) + L" =>> " + hex.Right(2) + L" " + hex.Left(2);
    com.WriteLog(m_sMessage, 1);
}

// Logs where the records of a PID ended, keeping the line in m_sMessage.
void CParaByte::LogRecordsEnded(CC25Com& com, const CString& pid) {
    m_sMessage = com.LabelOf(54912) + L"PID " + pid;
    com.WriteLog(m_sMessage, 1);
}

// Runs the pass's raw service and the init job in the order the plan chose. Because of &&, a
// failed first step skips the second. An empty init job counts as success, and a report result of
// 0 is failure.
bool CParaByte::OpenForPass(CC25Com& com, int channel, const CString& service, const CString& initJob,
                            bool initialisationFirst) {
    const auto rawService = [&] { return com.RunRawService(channel, service); };
    const auto initialisation = [&] {
        if (initJob.IsEmpty()) return true;
        const std::optional<InitService> init = SplitInitJob(initJob);
        return init && com.DoServiceWithReport(channel, init->name, init->parameter) != 0;
    };
    if (initialisationFirst) return initialisation() && rawService();
    return rawService() && initialisation();
}

bool CParaByte::RunDownload(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                            const CString& preService, const CString& postService, int firmware, int driverType,
                            int baudRate) {
    return RunPasses(com, channel, ecuName, initJob, preService, postService, firmware, driverType, baudRate,
                     std::nullopt);
}

// The test value is cut to its low byte before planning: 300 becomes 44.
bool CParaByte::RunDownloadTest(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                                const CString& preService, const CString& postService, int testValue, int firmware,
                                int driverType, int baudRate) {
    return RunPasses(com, channel, ecuName, initJob, preService, postService, firmware, driverType, baudRate,
                     ByteOf(testValue));
}

// Plans all passes first. Each pass is then logged, its connection opened if none is open, the
// pass opened, its messages sent and the post service run. The first failure returns false,
// leaving the remaining passes unsent.
bool CParaByte::RunPasses(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                          const CString& preService, const CString& postService, int firmware, int driverType,
                          int baudRate, std::optional<BYTE> testValue) {
    const bool test = testValue.has_value();
    const CString separator = TavloRow(1004);
    // Every pass is laid out before the first one is sent: records that cannot go out whole
    // stop the download before the ECU has taken any of them.
    const std::optional<DownloadPlan> plan = PlanDownload(com, ecuName, preService, testValue);
    // A failed plan stops the download before any connection is made.
    if (!plan) return false;
    // A malformed init job is refused here, before the first pass, instead of in OpenForPass after
    // earlier passes reached the ECU.
    if (!initJob.IsEmpty() && !SplitInitJob(initJob)) {
        com.WriteLog(TavloRowText(955, {initJob}), 1);
        return false;
    }

    for (const PlannedPass& pass : plan->passes) {
        com.WriteLog(separator, 1);
        // The group is logged only outside test mode.
        if (!test) com.WriteLog(com.LabelOf(11096) + pass.grp, 1);
        com.WriteLog(com.Label(L"PID") + pass.pid, 1);
        com.WriteLog(com.Label(L"ModeByte") + FormatText(L"%d", pass.mode), 1);

        // A channel of 0 means no connection: one is started with the vehicle's pin and the given
        // firmware, driver type and baud rate.
        if (channel == 0) channel = com.StartConnection(ecuName, com.m_nPin, firmware, driverType, baudRate);
        {
            // A pass goes to the ECU whole, from its opening to its last message.
            CEcuUnit unit(com);
            if (!OpenForPass(com, channel, pass.service, initJob, plan->initialisationFirst)) {
                return false;
            }
            // Each message's notes are logged before its bytes go out, so the log names the
            // message even when sending it fails.
            for (const PlannedMessage& message : pass.messages) {
                if (message.recordsEnded) LogRecordsEnded(com, *message.recordsEnded);
                if (message.checksum) LogChecksum(com, *message.checksum);
                if (message.cutNote) com.WriteLog(*message.cutNote, 1);
                if (!com.SendCollectionMessage(channel, message.bytes.data(), static_cast<int>(message.bytes.size()))) {
                    return false;
                }
            }
        }
        // Runs after the unit's scope has closed. A failure here stops the remaining passes.
        if (!com.DoDiagServiceWait(channel, postService)) return false;
        // Without a connection per pass, the same channel serves the next pass.
        if (plan->connectionPerPass) com.CloseChannel(&channel);
    }
    com.WriteLog(separator, 1);
    return true;
}
