// The configuration checkers of the dispatch table: settings of one frame. A setting names
// the array the channel opens with, how the ECU is prepared, how its CRCs are read and which
// DIDs are ignored or left out.
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/parametrization/ConfigurationCheck.h"

namespace {

// RunCheck reads this as two independent steps. Anything but UnlockJob opens the extended session,
// and anything but ExtendedSession runs the unlock job. ExtendedSessionThenUnlockJob therefore
// does both, the session first.
enum class Preparation { ExtendedSession, UnlockJob, ExtendedSessionThenUnlockJob };

// Whole: the ECU's CRC over all included domains against the application CRC; PerDomain:
// the ECU's CRC of each domain; ReadBack: the CRC over each domain's coding read back. The
// per-domain forms compare with the payload CRC of the coding and write the domain report.
enum class CrcRead { Whole, PerDomain, ReadBack };

// One row per checked ECU, bound by a public method below.
struct CheckSetting {
    const wchar_t* name;
    CheckArray array;
    Preparation preparation;
    CrcRead read;
    // Passed only to PerDomainReport, so it has no effect on a Whole read.
    DidList ignored;
    // Applied to the record by LeaveOut before the CRCs are read, for every kind of read.
    DidList leftOut;
};

// Plain string arrays, converted into DidList when the settings below take them.
constexpr std::wstring_view kCgw04tIgnored[] = {L"A01C", L"A023", L"A00B", L"A01D"};
constexpr std::wstring_view kTcmIgnored[] = {L"B010"};
constexpr std::wstring_view kIppcLeftOut[] = {L"1F10"};
constexpr std::wstring_view kTcm05tIgnored[] = {L"A100"};
constexpr std::wstring_view kCpc501tIgnored[] = {L"0213", L"0263", L"029C", L"0212"};

using enum CheckArray;
using enum Preparation;
using enum CrcRead;

// The only setting that opens with the Engine array and compares one CRC over all included
// domains.
constexpr CheckSetting kEngineEcu{L"CheckConfigurationCRC_ECU()", Engine, ExtendedSession, Whole, {}, {}};
constexpr CheckSetting kCgw{L"CheckConfigurationCRC_CGW()", Own, UnlockJob, PerDomain, {}, {}};
constexpr CheckSetting kCgw04t{L"CheckConfigurationCRC_CGW04T()", Own, UnlockJob, PerDomain, kCgw04tIgnored, {}};
constexpr CheckSetting kTcm{L"CheckConfigurationCRC_TCM()", Own, UnlockJob, PerDomain, kTcmIgnored, {}};
constexpr CheckSetting kIppc{L"CheckConfigurationCRC_IPPC()", Own, UnlockJob, PerDomain, {}, kIppcLeftOut};
constexpr CheckSetting kCtp01t{L"CheckConfiguration_CTP()", Own, ExtendedSession, ReadBack, {}, {}};
constexpr CheckSetting kTcm05t{L"CheckConfiguration_TCM05T()", Own, ExtendedSession, ReadBack, kTcm05tIgnored, {}};
constexpr CheckSetting kSmux{L"CheckConfigurationCRC_SMUX()", Own, ExtendedSession, PerDomain, {}, {}};
constexpr CheckSetting kMpc02t{L"CheckConfigurationCRC_MPC02T()", Own, UnlockJob, PerDomain, {}, {}};
constexpr CheckSetting kEis02t{L"CheckConfigurationCRC_EIS02T()", Own, ExtendedSessionThenUnlockJob, ReadBack, {}, {}};
constexpr CheckSetting kCpc501t{L"CheckConfigurationCRC_CPC501T()", Own, ExtendedSession, ReadBack, kCpc501tIgnored, {}};

// Each kind of read fills the same record the caller passes in and returns nonzero on success.
int ReadCrcs(CDCFlashData& engine, CrcRead read, int channel, CStdioFile* log, ConfigCRC8Data* record) {
    switch (read) {
    case Whole: return engine.UDSCalculateConfigurationCRC(channel, log, record);
    case PerDomain: return engine.UDSCalculateConfigurationCRC_SingleDomain(channel, log, record);
    case ReadBack: return engine.UDSCalculateConfigurationCRC_SingleDomain_CodeString(channel, log, record);
    }
    // Reached only for a value outside the three enumerators, which counts as a failed read.
    return 0;
}

// The fixed order is: connect, open the channel, prepare, mark the left-out DIDs, read, judge,
// close. Every early return of 0 ends the check through the frame's Run.
int RunCheck(CDCFlashData& engine, const CheckSetting& setting, const CheckArguments& arguments) {
    ConfigurationCheck check(engine, setting.name, arguments);
    const EngineMethod& method = check.Method();
    return check.Run([&] {
        check.ShowConnecting();
        if (!check.OpenChannel(setting.array)) return 0;
        if (setting.preparation != UnlockJob && !check.ExtendedSession(Announce::Yes)) return 0;
        if (setting.preparation != ExtendedSession && !check.UnlockJob()) return 0;
        // The engine's own record, shared with ReadCrcs and the report below.
        ConfigCRC8Data* record = engine.m_pConfigCRC8Data;
        check.LeaveOut(*record, setting.leftOut);
        method.ShowAndWriteRow(1360);
        // A failed read closes the channel through CloseAfterFailure and gives no verdict.
        if (!ReadCrcs(engine, setting.read, arguments.channel, method.LogFile(), record)) {
            method.ShowAndWriteRow(1361);
            check.CloseAfterFailure();
            return 0;
        }
        bool passed = true;
        if (setting.read == Whole) {
            // Logs the ECU's CRC as two hex digits, for example 0x5A as "5A".
            method.WriteRow(1362, FormatText(L"%02X", record->m_nCRCEcu));
            passed = record->m_nCRCComputed == record->m_nCRCEcu;
        } else {
            passed = check.PerDomainReport(*record, setting.ignored);
        }
        // The channel closes before the verdict; a failed close returns 0 even when the CRCs
        // matched.
        if (!check.CloseChannel()) return 0;
        return check.Verdict(passed);
    });
}

}  // namespace

// Each public check only binds its setting and passes its arguments through unchanged.
int CDCFlashData::CheckConfigurationCRC_ECU(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                            int channel) {
    return RunCheck(*this, kEngineEcu, {session, pin, initType, ecuName, driverType, channel});
}

int CDCFlashData::CheckConfigurationCRC_CGW(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                            int channel) {
    return RunCheck(*this, kCgw, {session, pin, initType, ecuName, driverType, channel});
}

int CDCFlashData::CheckConfigurationCRC_CGW04T(CSgCom25* session, int pin, int initType, CString ecuName,
                                               int driverType, int channel) {
    return RunCheck(*this, kCgw04t, {session, pin, initType, ecuName, driverType, channel});
}

int CDCFlashData::CheckConfigurationCRC_TCM(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                            int channel) {
    return RunCheck(*this, kTcm, {session, pin, initType, ecuName, driverType, channel});
}

int CDCFlashData::CheckConfigurationCRC_IPPC(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                             int channel) {
    return RunCheck(*this, kIppc, {session, pin, initType, ecuName, driverType, channel});
}

int CDCFlashData::CheckConfiguration_CTP(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                         int channel) {
    return RunCheck(*this, kCtp01t, {session, pin, initType, ecuName, driverType, channel});
}

int CDCFlashData::CheckConfiguration_TCM05T(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                            int channel) {
    return RunCheck(*this, kTcm05t, {session, pin, initType, ecuName, driverType, channel});
}

int CDCFlashData::CheckConfigurationCRC_SMUX(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                             int channel) {
    return RunCheck(*this, kSmux, {session, pin, initType, ecuName, driverType, channel});
}

int CDCFlashData::CheckConfigurationCRC_MPC02T(CSgCom25* session, int pin, int initType, CString ecuName,
                                               int driverType, int channel) {
    return RunCheck(*this, kMpc02t, {session, pin, initType, ecuName, driverType, channel});
}

int CDCFlashData::CheckConfigurationCRC_EIS02T(CSgCom25* session, int pin, int initType, CString ecuName,
                                               int driverType, int channel) {
    // The only setting that both opens the extended session and runs the unlock job.
    return RunCheck(*this, kEis02t, {session, pin, initType, ecuName, driverType, channel});
}

int CDCFlashData::CheckConfigurationCRC_CPC501T(CSgCom25* session, int pin, int initType, CString ecuName,
                                                int driverType, int channel) {
    return RunCheck(*this, kCpc501t, {session, pin, initType, ecuName, driverType, channel});
}
