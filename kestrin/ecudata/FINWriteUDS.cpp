// The vehicle identification number written into a UDS ECU after its coding: the writer of
// the ECU's family, chosen by ECU variant name, runs its steps (session, unlock job, status
// text, VIN, odometer values, FIN WORM counter) in the family's order.
#include <array>
#include <span>

#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/ecudata/FINWriteTargets.h"
#include "kestrin/ecudata/VariantTable.h"
#include "kestrin/ecudata/SingleResultJob.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/Clock.h"

namespace {

// A VIN has 17 characters; a longer text is not written at all: cut, it would be another VIN.
constexpr int kVinLength = 17;
// This is the same row the KWP WriteFIN logs for a too-long FIN; a shorter VIN is not refused here
// and goes out as it is.
constexpr int kVinTooLongRow = 1962;
// Both odometer values travel as the single value byte of a ByteWrite request, so they must stay
// within 0 to 255.
constexpr BYTE kOdometerLimitKm = 250;
constexpr BYTE kOdometerValueKm = 0;
// WriteFinWormCounter writes this through the ignition cycles counter and then reads it back.
constexpr BYTE kFinWormCounter = 101;

// Builds the request 0x2E high low value with an expected answer of 3 bytes; ByteWrite(0x01, 0x04,
// 250) gives 2E 01 04 FA.
UDSService ByteWrite(BYTE high, BYTE low, BYTE value) { return {{0x2E, high, low, value}, 3}; }

// The writers' steps.
enum class Step {
    Status,        // the status text of the write
    Unlock,        // the family's security job
    Extended,      // the extended session
    Vin,           // the VIN
    Limit,         // the odometer limit
    Odometer,      // the odometer value
    ComParameter,  // CP_CS_SUG
    Wait,          // 5000 ms
    Counter,       // the FIN WORM counter written and read back: its read is the result
};

// What a failed VIN write does to the writer.
enum class VinFailure {
    Ends,          // status text and line, the writer gives 0
    GoesOn,        // status text and line, the writer goes on
    LineOnly,      // only the line, the writer goes on
};

// RunFINWriter executes steps[0] to steps[stepCount - 1] in order, so a writer's order is simply
// its list.
struct FINWriter {
    const wchar_t* method;
    // Unlisted slots are value-initialized to Step::Status but never run, because only stepCount
    // entries are visited; stepCount must stay at most 8.
    std::array<Step, 8> steps;
    int stepCount;
    VinFailure vinFailure;
    int comParameter;          // the CP_CS_SUG value of the ComParameter step
    const wchar_t* unlockJob;  // null: the command line's pre-service text
};

// A failed VIN write ends this writer, while limit and odometer failures are only logged.
constexpr FINWriter kWriterUDS{L"WriteFINUDS()", {Step::Status, Step::Vin, Step::Limit, Step::Odometer}, 4,
                               VinFailure::Ends, 0, nullptr};
// Like kWriterUDS, except that a failed VIN write is only logged, and the limit and odometer still
// follow.
constexpr FINWriter kWriterBMS{L"WriteFINUDS_BMS()", {Step::Status, Step::Vin, Step::Limit, Step::Odometer}, 4,
                               VinFailure::LineOnly, 0, nullptr};
// The odometer comes before the limit, and the VIN is last with a 5 s pause after it; a failed VIN
// still reaches the pause and gives 1.
constexpr FINWriter kWriterMCM{L"WriteFINUDS_MCM()",
                               {Step::Status, Step::Odometer, Step::Limit, Step::Vin, Step::Wait}, 5,
                               VinFailure::GoesOn, 0, nullptr};
// CP_CS_SUG 5, the extended session and the pre-service unlock all come before the VIN; the final
// Counter step makes the counter read-back the writer's result.
constexpr FINWriter kWriterHVAC{L"WriteFINUDS_HVAC()",
                                {Step::ComParameter, Step::Extended, Step::Unlock, Step::Status, Step::Vin,
                                 Step::Counter}, 6, VinFailure::Ends, 5, nullptr};
// The extended session comes first, then the named unlock job; any failure before the VIN ends the
// writer with 0.
constexpr FINWriter kWriterCPC302T{L"WriteFINUDS_CPC302T()",
                                   {Step::Extended, Step::Unlock, Step::Status, Step::Vin, Step::Limit,
                                    Step::Odometer}, 6, VinFailure::Ends, 0, L"DJ_SecurityAccess_Level_AS"};
// Uses its named unlock job without an extended session; a failed VIN write goes on to the limit
// and odometer.
constexpr FINWriter kWriterCPC501T{L"WriteFINUDS_CPC501T()",
                                   {Step::Unlock, Step::Status, Step::Vin, Step::Limit, Step::Odometer}, 5,
                                   VinFailure::GoesOn, 0, L"DJ_SecurityAccess_Config_AS"};
// CP_CS_SUG 12 comes first, so a failed ComParameter ends the writer before any status text.
constexpr FINWriter kWriterBM{L"WriteFINUDS_BM()",
                              {Step::ComParameter, Step::Status, Step::Vin, Step::Limit, Step::Odometer}, 5,
                              VinFailure::GoesOn, 12, nullptr};

// The FIN WORM counter set to 101 and read back; 1 when the read succeeded, whatever it read.
int WriteFinWormCounter(CDCFlashData& engine, const EngineMethod& method, int channel, CStdioFile* log) {
    // A failed write only logs 1264 and the read still runs, so the result rests on the read
    // alone: a counter other than 101 still gives 1.
    method.WriteRow(1370);
    if (!engine.UDSWriteIgnitionCyclesCounter(channel, kFinWormCounter, log)) method.WriteRow(1264);
    method.WriteRow(1257);
    int counter = 0;
    if (!engine.UDSReadIgnitionCyclesCounter(channel, &counter, log)) {
        method.WriteRow(1258);
        return 0;
    }
    method.WriteRow(1371, FormatText(L"%d", counter));
    return 1;
}

int RunFINWriter(CDCFlashData& engine, const FINWriter& writer, CSgCom25* session, int channel) {
    CKestrinApp* app = KestrinApp();
    CStdioFile* log = &app->m_LogFile;
    const EngineMethod method(engine, engine.m_strDCFlashClassName, writer.method);
    // PassOn lets an exception leave the writer; through WriteFIN it reaches a frame with
    // OnException::ReturnZero.
    return method.Frame(OnException::PassOn, [&] {
        for (const Step step : std::span(writer.steps.data(), writer.stepCount)) {
            switch (step) {
                case Step::Status: method.Show(EngineMethod::Text(L"@92936")); break;
                case Step::Unlock: {
                    method.Write(EngineMethod::Text(L"@18587"));
                    const CString job = writer.unlockJob != nullptr ? CString(writer.unlockJob) : app->m_sPreService;
                    JobResult result;
                    // A failed unlock job writes its line and ends the writer with 0, so no later
                    // step runs.
                    if (!RunSingleResultJob(method, job.GetString(), channel, &result, {session})) {
                        method.Write(EngineMethod::Text(L"@62984"));
                        return 0;
                    }
                    break;
                }
                case Step::Extended:
                    // A failure ends the writer with row 34314, before the unlock that follows
                    // this step in every recipe that uses it.
                    if (!engine.UDSSessionControl(channel, 0x03, log)) {
                        method.WriteRow(34314);
                        return 0;
                    }
                    break;
                case Step::Vin:
                    method.Write(EngineMethod::Text(L"@66257", app->m_sVin));
                    if (!engine.UDSWriteVINCurrent(app->m_sVin, channel, log)) {
                        const CString failed = EngineMethod::Text(L"@66240");
                        if (writer.vinFailure != VinFailure::LineOnly) method.Show(failed);
                        method.Write(failed);
                        // Only Ends stops here; under GoesOn and LineOnly, a failed VIN still lets
                        // the writer reach its final 1.
                        if (writer.vinFailure == VinFailure::Ends) return 0;
                    }
                    break;
                case Step::Limit:
                    method.WriteRow(1366, FormatText(L"%d", kOdometerLimitKm));
                    if (!engine.UDSWriteVINOdometerLimit(channel, kOdometerLimitKm, log)) method.WriteRow(1367);
                    break;
                case Step::Odometer:
                    method.WriteRow(1368, FormatText(L"%d", kOdometerValueKm));
                    if (!engine.UDSWriteVINOdometerValue(channel, kOdometerValueKm, log)) method.WriteRow(1369);
                    break;
                case Step::ComParameter:
                    if (!engine.SetComParameter(session, channel, log, L"CP_CS_SUG", writer.comParameter, 3)) return 0;
                    break;
                case Step::Wait: Sleep(5000); break;
                // Returns at once with the counter's result, so any step listed after Counter
                // would never run.
                case Step::Counter: return WriteFinWormCounter(engine, method, channel, log);
            }
        }
        // Reached with 1 even when the limit or odometer writes failed, or the VIN write failed
        // under GoesOn or LineOnly.
        return 1;
    });
}

}  // namespace

// An ECU missing from kFINTargets gives 1 with nothing written. Only TCM04B gets CP_CS_SUG 10
// before its writer, and a failure there gives 0. An exception the writer passes on ends in this
// ReturnZero frame.
int CDCFlashData::WriteFIN(CSgCom25* session, int channel) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteFIN()");
    return method.Frame(OnException::ReturnZero, [&] {
        const FINTarget* target = FindVariant(kFINTargets, app->m_sEcuName);
        if (target == nullptr) return 1;
        if (IsEcu(target->ecu, L"TCM04B") && !SetComParameter(session, channel, &app->m_LogFile, L"CP_CS_SUG", 10, 3)) {
            return 0;
        }
        const int result = (this->*(target->writer))(session, channel);
        // For example, a failed VIN write makes kUDS return 0: ICUC01T then gives 0, while CTP01T
        // gives 1.
        return target->resultPassedOn ? result : 1;
    });
}

int CDCFlashData::WriteFINUDS(CSgCom25* session, int channel) {
    return RunFINWriter(*this, kWriterUDS, session, channel);
}
int CDCFlashData::WriteFINUDS_BMS(CSgCom25* session, int channel) {
    return RunFINWriter(*this, kWriterBMS, session, channel);
}
int CDCFlashData::WriteFINUDS_MCM(CSgCom25* session, int channel) {
    return RunFINWriter(*this, kWriterMCM, session, channel);
}
int CDCFlashData::WriteFINUDS_HVAC(CSgCom25* session, int channel) {
    return RunFINWriter(*this, kWriterHVAC, session, channel);
}
int CDCFlashData::WriteFINUDS_CPC302T(CSgCom25* session, int channel) {
    return RunFINWriter(*this, kWriterCPC302T, session, channel);
}
int CDCFlashData::WriteFINUDS_CPC501T(CSgCom25* session, int channel) {
    return RunFINWriter(*this, kWriterCPC501T, session, channel);
}
int CDCFlashData::WriteFINUDS_BM(CSgCom25* session, int channel) {
    return RunFINWriter(*this, kWriterBM, session, channel);
}

// Only a VIN longer than 17 is refused. Each character is cut to its low byte and appended to 0x2E
// 0xF1 0xA0, so a 17-character VIN makes a 20-byte request and an empty one a 3-byte request. The
// request goes out on the app's m_pSession.
int CCommonData::UDSWriteVINCurrent(const CString& vin, int channel, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSWriteVINCurrent()", log);
    return method.Frame(OnException::PassOn, [&] {
        if (vin.GetLength() > kVinLength) {
            method.WriteRow(kVinTooLongRow, vin);
            return 0;
        }
        UDSService service{{0x2E, 0xF1, 0xA0}, 3};
        for (int i = 0; i < vin.GetLength(); ++i) service.request.push_back(static_cast<BYTE>(vin[i] & 0xFF));
        return UDSRequest(method, KestrinApp()->m_pSession, channel, service);
    });
}

// The limit goes to identifier 0x01 0x04; UDSWriteVINOdometerValue uses 0x01 0x03 in the same
// request shape.
int CCommonData::UDSWriteVINOdometerLimit(int channel, BYTE value, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSWriteVINOdometerLimit()", log);
    return method.Frame(OnException::PassOn, [&] {
        return UDSRequest(method, KestrinApp()->m_pSession, channel, ByteWrite(0x01, 0x04, value));
    });
}

int CCommonData::UDSWriteVINOdometerValue(int channel, BYTE value, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSWriteVINOdometerValue()", log);
    return method.Frame(OnException::PassOn, [&] {
        return UDSRequest(method, KestrinApp()->m_pSession, channel, ByteWrite(0x01, 0x03, value));
    });
}

// Writes identifier 0x02 0xCE, the one UDSReadIgnitionCyclesCounter reads, so the read-back in
// WriteFinWormCounter sees this value.
int CCommonData::UDSWriteIgnitionCyclesCounter(int channel, BYTE value, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSWriteIgnitionCyclesCounter()", log);
    return method.Frame(OnException::PassOn, [&] {
        return UDSRequest(method, KestrinApp()->m_pSession, channel, ByteWrite(0x02, 0xCE, value));
    });
}

// Expects a 4-byte answer and takes byte 3, so the value read is always 0 to 255.
int CCommonData::UDSReadIgnitionCyclesCounter(int channel, int* value, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSReadIgnitionCyclesCounter()", log);
    return method.Frame(OnException::PassOn, [&] {
        return UDSRequest(method, KestrinApp()->m_pSession, channel, {{0x22, 0x02, 0xCE}, 4},
                          [&](std::span<const BYTE> answer, int) { *value = answer[3]; });
    });
}
