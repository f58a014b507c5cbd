// The sub-station services of the air-conditioning ECUs against the simulated HVAC301B and
// HVAC501B: the requests the ECU received, the result, the mask and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/DorvexFatalError.h"
#include "kestrin/ecudata/EngineMethod.h"

namespace {

// Sentinel written into the mask before each call; a case that expects it asserts that the service
// never wrote the mask, as on a refused or wrong-length answer.
constexpr BYTE kUnwritten = 0xEE;

// One row of the parameterized test: the simulated ECU, an optional change to its description
// before start, the service call, and the expected result, mask, simulator-recorded requests and
// log messages, each compared in full and in order.
struct HvacServiceCase {
    const char* name;
    const char* ecu;
    // May be null; the test body then starts the ECU's default description unchanged.
    std::function<void(EcuDescription&)> adapt;                 // the ECU as the case needs it
    // The checksum and download lambdas ignore the mask pointer; only the sub-station reads write
    // through it.
    std::function<int(CDCFlashData&, BYTE* mask)> call;         // on channel 1
    int result;
    BYTE mask;                                                  // kUnwritten: left alone
    std::vector<std::string> requests;
    std::vector<std::wstring> messages;
};

// Reference into the ECU's JSON at uds.hvac.subStations; assigning to it replaces the default
// list, while push_back or indexing changes it in place.
nlohmann::json& SubStations(EcuDescription& ecu) { return ecu.Ecu()["uds"]["hvac"]["subStations"]; }

// The eight lines of a mask, alike in both generations.
std::vector<std::wstring> MaskLines(BYTE mask) {
    std::vector<std::wstring> lines;
    for (int address = 0; address < 8; ++address) {
        // Bit number `address` decides the line, since >> binds tighter than &; for 0x05, bits 0
        // and 2 give addresses 0 and 2 as activated and the other six as deactivated.
        lines.push_back(L"Substation mit Adresse " + std::to_wstring(address) + L": " +
                        ((mask >> address & 1) ? L"aktiviert [0x1]" : L"deaktiviert [0x0]"));
    }
    return lines;
}

// Joins the engine, log and simulator of EngineFixture with one HvacServiceCase per instantiation.
class HVACServicesTest : public EngineFixture, public ::testing::WithParamInterface<HvacServiceCase> {
protected:
    // The ECU in its extended session, which its routines need, the newer generation's
    // routines unlocked; the log and the received requests start after it.
    void StartInSession(EcuDescription ecu) {
        StartEcu(ecu);
        // Opens session 0x03 on channel 1; if the result is not 1, the helper stops there.
        ASSERT_EQ(Engine().UDSSessionControl(1, 0x03, Log()), 1);
        if (ecu.Name() == "HVAC501B") {
            // The method object names the class's Unlock() as the caller of the raw request that
            // follows.
            const EngineMethod method(Engine(), Engine().m_strClassName, L"Unlock()", Log());
            // Routine-control start of routine 0x0302, four bytes long; the unlock test below
            // shows this same request as the unlock job.
            ASSERT_EQ(Engine().UDSRequest(method, Session(), 1, {{0x31, 0x01, 0x03, 0x02}, 4}), 1);
        }
        // Clearing comes last, so the session and unlock traffic never appears in a case's
        // expected requests or messages.
        ClearLog();
        dorvex::sim::ClearReceived(ecu.Name());
    }
};

// Builds and adapts the description, starts it in session, then makes one call with the mask
// preset and compares all four outcomes.
TEST_P(HVACServicesTest, RequestsResultsAndLogLines) {
    const HvacServiceCase& c = GetParam();
    EcuDescription ecu(c.ecu);
    if (c.adapt) c.adapt(ecu);
    StartInSession(ecu);
    // The preset lets a case tell an untouched mask from a written one.
    BYTE mask = kUnwritten;
    EXPECT_EQ(c.call(Engine(), &mask), c.result);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(Requests(), c.requests);
    EXPECT_EQ(Messages(), c.messages);
}

// The older generation reads the mask with 22 03 01 and the newer with 22 09 00. A newer answer of
// five bytes is rejected with a length line and leaves the mask. The second argument of the older
// checksum call is sent before the sub-station address, as in 31 01 03 00 02 03. A sub-station
// absent from the list is refused. The download argument 0x20 has bit 5 set, matching its case
// name. The failing-download case flags the second entry of the default list and expects 0 with no
// log line.
INSTANTIATE_TEST_SUITE_P(
    Cases, HVACServicesTest,
    ::testing::Values(
        HvacServiceCase{"MaskOfAddressesZeroAndTwo", "HVAC301B",
                    [](EcuDescription& ecu) {
                        // Addresses 0 and 2 set bits 0 and 2, so the expected mask is 0x05.
                        SubStations(ecu) = nlohmann::json::parse(R"([{"address": 0}, {"address": 2}])");
                    },
                    [](CDCFlashData& engine, BYTE* mask) { return engine.HVACGetNumberOfSubStation(mask, 1); }, 1, 0x05,
                    {"22 03 01"}, MaskLines(0x05)},
        HvacServiceCase{"NewerMaskOfAddressesZeroAndThree", "HVAC501B", nullptr,
                    [](CDCFlashData& engine, BYTE* mask) { return engine.HVACNGGetNumberOfSubStation(mask, 1); }, 1, 0x09,
                    {"22 09 00"}, MaskLines(0x09)},
        HvacServiceCase{"NewerMaskAnswerOfFiveBytesLeavesTheMask", "HVAC501B",
                    [](EcuDescription& ecu) { ecu.Answer("22 09 00", "62 09 00 09 00"); },
                    [](CDCFlashData& engine, BYTE* mask) { return engine.HVACNGGetNumberOfSubStation(mask, 1); }, 0,
                    kUnwritten, {"22 09 00"},
                    {L"Antwort des Steuergerätes: COMPLETE_MSG: 62 09 00 09 00 ",
                     L"Länge der Antwort enthält 5 Byte, muß aber 4 Byte haben."}},
        HvacServiceCase{"RefusedMaskIsLogged", "HVAC301B", [](EcuDescription& ecu) { ecu.Refuse("22 03 01", 0x22); },
                    [](CDCFlashData& engine, BYTE* mask) { return engine.HVACGetNumberOfSubStation(mask, 1); }, 0,
                    kUnwritten, {"22 03 01"}, {L"Antwort des Steuergerätes: REFUSE_MSG: 7F 22 22 "}},
        HvacServiceCase{"ChecksumTwoOfSubStationThree", "HVAC301B",
                    [](EcuDescription& ecu) { SubStations(ecu).push_back({{"address", 3}, {"parameters", "AB 0B"}}); },
                    [](CDCFlashData& engine, BYTE*) { return engine.HVACCalculateChecksumOfSubStation(3, 2, 1); }, 1,
                    kUnwritten, {"31 01 03 00 02 03"}, {L"Berechnete Checksumme: 0xAB0C [0xAB 0x0C]."}},
        HvacServiceCase{"ChecksumOfAnAbsentSubStation", "HVAC301B", nullptr,
                    [](CDCFlashData& engine, BYTE*) { return engine.HVACCalculateChecksumOfSubStation(6, 1, 1); }, 0,
                    kUnwritten, {"31 01 03 00 01 06"}, {L"Antwort des Steuergerätes: REFUSE_MSG: 7F 31 31 "}},
        HvacServiceCase{"NewerChecksumOfSubStationThree", "HVAC501B", nullptr,
                    [](CDCFlashData& engine, BYTE*) { return engine.HVACNGCalculateChecksumOfSubStation(3, 1); }, 1,
                    kUnwritten, {"31 01 03 00 03"}, {}},
        HvacServiceCase{"NewerChecksumAnswerOfFiveBytes", "HVAC501B",
                    [](EcuDescription& ecu) { ecu.Answer("31 01 03 00 03", "71 01 03 00 00"); },
                    [](CDCFlashData& engine, BYTE*) { return engine.HVACNGCalculateChecksumOfSubStation(3, 1); }, 0,
                    kUnwritten, {"31 01 03 00 03"},
                    {L"Antwort des Steuergerätes: COMPLETE_MSG: 71 01 03 00 00 ",
                     L"Länge der Antwort enthält 5 Byte, muß aber 4 Byte haben."}},
        HvacServiceCase{"DownloadIntoSubStationFive", "HVAC301B", nullptr,
                    [](CDCFlashData& engine, BYTE*) { return engine.HVACDownloadParameterInSubStation(0x20, 1); }, 1,
                    kUnwritten, {"31 01 03 01 20"}, {}},
        HvacServiceCase{"DownloadWithAWrongEchoFailsSilently", "HVAC301B",
                    [](EcuDescription& ecu) { SubStations(ecu)[1]["failDownload"] = true; },
                    [](CDCFlashData& engine, BYTE*) { return engine.HVACDownloadParameterInSubStation(0x20, 1); }, 0,
                    kUnwritten, {"31 01 03 01 20"}, {}}),
    [](const ::testing::TestParamInfo<HvacServiceCase>& param) { return std::string(param.param.name); });

// One run of the unlock job, refused or not, with the texts and requests it must produce.
struct UnlockCase {
    const char* name;
    bool refused;                              // the ECU refuses the job's request
    int result;
    std::vector<std::wstring> texts;           // shown, and logged in this order
    std::vector<std::string> requests;         // the job's, then a checksum of sub-station 0
};

// Starts the ECU itself instead of through StartInSession, which would already have unlocked it.
class HVACUnlockTest : public EngineFixture, public ::testing::WithParamInterface<UnlockCase> {};

// Runs the unlock job once and checks the status texts and the log. A checksum of sub-station 0
// then shows whether the routines opened.
TEST_P(HVACUnlockTest, TheUnlockJobOpensTheRoutinesOrShowsItsFailure) {
    const UnlockCase& c = GetParam();
    EcuDescription ecu("HVAC501B");
    // Refuses exactly the request that the job sends.
    if (c.refused) ecu.Refuse("31 01 03 02", 0x22);
    StartEcu(ecu);
    // The session opens before the clears, so only the job and the later checksum remain recorded.
    ASSERT_EQ(Engine().UDSSessionControl(1, 0x03, Log()), 1);
    dorvex::sim::ClearReceived("HVAC501B");
    ClearLog();

    EXPECT_EQ(Engine().HVACNGSecurityAccessRoutine(1), c.result);
    std::vector<StatusText> shown;
    // Each expected text is paired with 0 in the second StatusText field.
    for (const auto& text : c.texts) shown.push_back({text, 0});
    EXPECT_EQ(m_status.Texts(), shown);
    const auto messages = Messages();
    // Each text must appear somewhere in the log; only the position of the first text is checked,
    // on the next line.
    for (const auto& text : c.texts) EXPECT_NE(std::find(messages.begin(), messages.end(), text), messages.end());
    EXPECT_EQ(messages.front(), c.texts.front());   // no frame line before the job
    // The checksum result equals the job's result, 1 once unlocked and 0 after the refusal, and
    // its request is sent in both cases.
    EXPECT_EQ(Engine().HVACNGCalculateChecksumOfSubStation(0, 1), c.result);
    EXPECT_EQ(Requests(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, HVACUnlockTest,
    ::testing::Values(UnlockCase{"Unlocked", false, 1, {L"Steuergerät wird entriegelt"},
                                 {"31 01 03 02", "31 01 03 00 00"}},
                      UnlockCase{"Refused", true, 0,
                                 {L"Steuergerät wird entriegelt", L"Fehler beim Entriegeln des Steuergerätes."},
                                 {"31 01 03 02", "31 01 03 00 00"}}),
    [](const ::testing::TestParamInfo<UnlockCase>& param) { return std::string(param.param.name); });

// A service that meets a fatal runtime error, and whether the error leaves the engine or ends in
// 0.
struct FatalCase {
    const char* ecu;
    const char* function;   // the runtime function that raises the fatal error
    std::function<int(CDCFlashData&)> call;
    // True: the call must throw DorvexFatalError; false: it must return 0.
    bool passedOn;
    // The expected last log line, naming the service.
    const wchar_t* line;
};

// The runtime call behind the raw requests, and the one behind the unlock job.
constexpr const char* kRaw = "CCCachedSendCollectionMessage";
constexpr const char* kJob = "DMDoDiagService";

class HVACServicesFatalTest : public EngineFixture, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(HVACServicesFatalTest, TheOlderGenerationPassesTheFatalErrorOnTheNewerEndsWithZero) {
    const FatalCase& c = GetParam();
    StartEcu(EcuDescription(c.ecu));
    // Every later call of the named runtime function raises the fatal error.
    InjectFault(c.function, dorvex::sim::FaultKind::Fatal);
    if (c.passedOn) {
        EXPECT_THROW(c.call(Engine()), DorvexFatalError);
    } else {
        EXPECT_EQ(c.call(Engine()), 0);
    }
    const auto messages = Messages();
    // Guards the back() call on the next line, which needs a non-empty vector.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), c.line);
}

// The three older-generation services pass the error on, and the three newer ones return 0; in
// both cases the last log line names the service.
INSTANTIATE_TEST_SUITE_P(
    Services, HVACServicesFatalTest,
    ::testing::Values(
        FatalCase{"HVAC301B", kRaw, [](CDCFlashData& e) {
            BYTE m;
            return e.HVACGetNumberOfSubStation(&m, 1);
        }, true,
                  L"Fatal-Error in 'CDCFlashData::HVACGetNumberOfSubStation()'."},
        FatalCase{"HVAC301B", kRaw, [](CDCFlashData& e) { return e.HVACCalculateChecksumOfSubStation(2, 1, 1); }, true,
                  L"Fatal-Error in 'CDCFlashData::HVACCalculateChecksumOfSubStation()'."},
        FatalCase{"HVAC301B", kRaw, [](CDCFlashData& e) { return e.HVACDownloadParameterInSubStation(0x04, 1); }, true,
                  L"Fatal-Error in 'CDCFlashData::HVACDownloadParameterInSubStation()'."},
        FatalCase{"HVAC501B", kRaw, [](CDCFlashData& e) {
            BYTE m;
            return e.HVACNGGetNumberOfSubStation(&m, 1);
        }, false,
                  L"Fatal-Error in 'CDCFlashData::HVACNGGetNumberOfSubStation()'."},
        FatalCase{"HVAC501B", kRaw, [](CDCFlashData& e) { return e.HVACNGCalculateChecksumOfSubStation(0, 1); }, false,
                  L"Fatal-Error in 'CDCFlashData::HVACNGCalculateChecksumOfSubStation()'."},
        FatalCase{"HVAC501B", kJob, [](CDCFlashData& e) { return e.HVACNGSecurityAccessRoutine(1); }, false,
                  L"Fatal-Error in 'CDCFlashData::HVACNGSecurityAccessRoutine()'."}));

}  // namespace
