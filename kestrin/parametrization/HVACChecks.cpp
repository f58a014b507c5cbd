// The configuration checks of the air-conditioning ECUs: the pieces of the check frame, with
// the sub-station steps, resets and waits of these ECUs on top. HVAC (HVAC301B, HVAC201B):
// two checksums per present sub-station, a reset, the parameter download into each present
// sub-station and a reset. HVAC-NG (HVAC501B): the per-domain CRC report and its verdict,
// the unlock job, one checksum per present sub-station and a reset.
#include <array>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/parametrization/ConfigurationCheck.h"
#include "win32/Clock.h"

namespace {

constexpr int kSubStations = 8;
constexpr BYTE kHardReset = 1;
constexpr DWORD kAfterHardResetMs = 3000;

enum SubStationStep { kChecksum1, kChecksum2, kDownload, kNextGenerationChecksum, kSteps };

struct StepRows {
    int start;    // "Die Checksumme 1 wird an Substation 0 berechnet." ...
    int failed;   // "Die Checksumme 1 an Substation 0 konnte nicht berechnet werden." ...
};

// The texts of each step by sub-station address.
constexpr std::array<std::array<StepRows, kSteps>, kSubStations> kStepRows{{
    {{{1384, 1385}, {1386, 1387}, {1417, 1418}, {34681, 34682}}},
    {{{1389, 1390}, {1391, 1392}, {1419, 1420}, {34683, 34684}}},
    {{{1393, 1394}, {1395, 1396}, {1421, 1422}, {34685, 34686}}},
    {{{1397, 1398}, {1399, 1400}, {1423, 1424}, {34687, 34688}}},
    {{{1401, 1402}, {1403, 1404}, {1425, 1426}, {34689, 34690}}},
    {{{1405, 1406}, {1407, 1408}, {1427, 1428}, {34691, 34692}}},
    {{{1409, 1410}, {1411, 1412}, {1429, 1430}, {34693, 34694}}},
    {{{1413, 1414}, {1415, 1416}, {1431, 1432}, {34695, 34696}}},
}};

// Each address has its own rows, the failure row right after the start row.
constexpr bool RowsDistinctAndPaired() {
    for (std::size_t a = 0; a < kStepRows.size(); ++a) {
        for (std::size_t s = 0; s < kSteps; ++s) {
            if (kStepRows[a][s].failed != kStepRows[a][s].start + 1) return false;
            for (std::size_t b = 0; b < kStepRows.size(); ++b) {
                for (std::size_t t = 0; t < kSteps; ++t) {
                    if ((a != b || s != t) && kStepRows[a][s].start == kStepRows[b][t].start) return false;
                }
            }
        }
    }
    return true;
}
static_assert(RowsDistinctAndPaired(), "each sub-station step has its own pair of rows");

bool Present(BYTE mask, int address) { return (mask >> address & 1) != 0; }

// Shows and logs the step's start, runs it and, when it fails, shows and logs its failure.
template <typename Run>
bool SubStationStepDone(const EngineMethod& method, int address, SubStationStep step, Run run) {
    const StepRows& rows = kStepRows[static_cast<std::size_t>(address)][step];
    method.ShowAndWriteRow(rows.start);
    if (run()) return true;
    method.ShowAndWriteRow(rows.failed);
    return false;
}

// The opening of both checks: "@11095" shown only, the channel on the engine's own array,
// the extended session without its announcing line.
bool Open(ConfigurationCheck& check) {
    check.ShowConnecting(false);
    return check.OpenChannel(CheckArray::Engine) && check.ExtendedSession(Announce::No);
}

// "@12672" and the hard reset; when it fails, "@66249" and the channel closed.
bool Reset(CDCFlashData& engine, ConfigurationCheck& check) {
    check.ShowAndWrite(L"@12672");
    if (engine.UDSResetECU(check.Arguments().channel, kHardReset, check.Method().LogFile())) return true;
    check.ShowAndWrite(L"@66249");
    check.CloseAfterFailure();
    return false;
}

// The last wait after a reset and the close that decides the check.
int WaitAndClose(ConfigurationCheck& check) {
    Sleep(kAfterHardResetMs);
    return check.CloseChannel() ? 1 : 0;
}

int Failed(ConfigurationCheck& check) {
    check.CloseAfterFailure();
    return 0;
}

}  // namespace

int CDCFlashData::CheckConfigurationCRC_HVAC(CSgCom25* session, int pin, int initType, CString ecuName, int driverType,
                                             int channel) {
    ConfigurationCheck check(*this, L"CheckConfigurationCRC_HVAC()", {session, pin, initType, ecuName, driverType, channel});
    const EngineMethod& method = check.Method();
    return check.Run([&] {
        if (!Open(check)) return 0;
        method.ShowAndWriteRow(1372);
        BYTE mask = 0;
        if (!HVACGetNumberOfSubStation(&mask, channel)) {
            method.ShowAndWriteRow(1373);
            return Failed(check);
        }
        for (int address = 0; address < kSubStations; ++address) {
            if (!Present(mask, address)) continue;
            for (const SubStationStep step : {kChecksum1, kChecksum2}) {
                const BYTE number = step == kChecksum1 ? 1 : 2;
                if (!SubStationStepDone(method, address, step, [&] {
                        return HVACCalculateChecksumOfSubStation(static_cast<BYTE>(address), number, channel);
                    })) {
                    return Failed(check);
                }
            }
        }
        if (!Reset(*this, check)) return 0;
        Sleep(kAfterHardResetMs);
        if (!check.ExtendedSession(Announce::No)) return 0;
        // Every present sub-station gets its download, whatever happened to the one before.
        bool allDownloaded = true;
        for (int address = 0; address < kSubStations; ++address) {
            if (!Present(mask, address)) continue;
            allDownloaded = SubStationStepDone(method, address, kDownload, [&] {
                                return HVACDownloadParameterInSubStation(static_cast<BYTE>(1u << address), channel);
                            }) && allDownloaded;
        }
        if (!allDownloaded) {
            method.ShowAndWriteRow(1433);
            UDSResetECU(channel, kHardReset, method.LogFile());
            Sleep(kAfterHardResetMs);
            return Failed(check);
        }
        if (!Reset(*this, check)) return 0;
        return WaitAndClose(check);
    });
}

int CDCFlashData::CheckConfigurationCRC_HVACNG(CSgCom25* session, int pin, int initType, CString ecuName,
                                               int driverType, int channel) {
    ConfigurationCheck check(*this, L"CheckConfigurationCRC_HVACNG()",
                             {session, pin, initType, ecuName, driverType, channel});
    const EngineMethod& method = check.Method();
    try {
        return check.Run([&] {
            if (!Open(check)) return 0;
            method.WriteRow(34306);
            if (!UDSCalculateConfigurationCRC_SingleDomain(channel, method.LogFile(), m_pConfigCRC8Data)) {
                method.ShowAndWriteRow(1361);
                return Failed(check);
            }
            // The verdict on the CRCs comes first, with the channel still open.
            if (!check.Verdict(check.PerDomainReport(*m_pConfigCRC8Data, {}))) return Failed(check);
            if (!HVACNGSecurityAccessRoutine(channel)) return Failed(check);
            method.ShowAndWriteRow(34416);
            BYTE mask = 0;
            if (!HVACNGGetNumberOfSubStation(&mask, channel)) {
                method.ShowAndWriteRow(34417);
                return Failed(check);
            }
            for (int address = 0; address < kSubStations; ++address) {
                if (!Present(mask, address)) continue;
                if (!SubStationStepDone(method, address, kNextGenerationChecksum, [&] {
                        return HVACNGCalculateChecksumOfSubStation(static_cast<BYTE>(address), channel);
                    })) {
                    return Failed(check);
                }
            }
            if (!Reset(*this, check)) return 0;
            return WaitAndClose(check);
        });
    } catch (...) {
        // Logged and the channel closed by the frame; this check ends with 0.
        return 0;
    }
}
