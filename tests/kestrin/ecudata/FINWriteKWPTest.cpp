// The FIN, FIN WORM and counter of a KWP2000 ECU with the FIN service: read, logged, the
// FIN written in five parts and the counter set, and the procedure's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

struct FinWormCase {
    const char* name;
    // Names the simulated ECU, both when it is set up and when its diagnostic mode is read back
    // afterwards.
    const char* ecu;
    const wchar_t* vin;
    const wchar_t* postService;
    const char* shortAnswer;     // the request answered with 7 bytes; null: none
    int result;
    std::vector<std::string> requests;
    std::vector<std::wstring> lines;   // in this order among the log's lines
    std::uint8_t mode;                 // the ECU's diagnostic mode afterwards
};

// The eleven requests of the read phase in their order. They cover identifiers 0306 to 030A, then
// 0301 to 0305, then the routine 31 FA FF.
const std::vector<std::string> kReads{"22 03 06", "22 03 07", "22 03 08", "22 03 09", "22 03 0A", "22 03 01",
                                      "22 03 02", "22 03 03", "22 03 04", "22 03 05", "31 FA FF"};
// The FIN goes out as four 4-byte parts and one 1-byte part, 17 bytes for the 17-character VIN.
// The last request, 31 FA 6F, sets the counter, where 6F is the 111 from m_nFinWormValue.
const std::vector<std::string> kWrites{"2E 03 06 57 44 42 39", "2E 03 07 36 33 34 30", "2E 03 08 33 31 4C 39",
                                       "2E 03 09 39 39 39 39", "2E 03 0A 39", "31 FA 6F"};

// Concatenates expected request lists in the order given.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class FinWormTest : public EngineFixture, public ::testing::WithParamInterface<FinWormCase> {
protected:
    // The simulated ECU stores a FIN, a FIN WORM and counter 3. It offers FN_Unlock (10 85) and
    // FN_End (10 81), the pre and post services set below.
    void StartFinEcu(const FinWormCase& c) {
        EcuDescription ecu("KWP2000");
        ecu.Set("name", c.ecu);
        ecu.Set("kwp2000", {{"fin", {{"fin", "WDB0000000A000001"}, {"finWorm", "WDB0000000A000002"}, {"counter", 3}}}});
        ecu.Set("services", {{{"name", "FN_Unlock"}, {"request", "10 85"}}, {{"name", "FN_End"}, {"request", "10 81"}}});
        // Skipping the first six characters keeps the identifier byte. For "22 03 08" the answer
        // becomes "62 03 08 00 41 42 43": 7 bytes, one short of the 8 the engine requires.
        if (c.shortAnswer) ecu.Answer(c.shortAnswer, std::string("62 03 ") + (c.shortAnswer + 6) + " 00 41 42 43");
        StartEcu(ecu);
        theApp.m_sVin = c.vin;
        theApp.m_sPreService = L"FN_Unlock";
        theApp.m_sPostService = c.postService;
        theApp.m_nFinWormValue = 111;
    }

    // The lines, each found after the one before it.
    ::testing::AssertionResult LogsInOrder(const std::vector<std::wstring>& lines) const {
        const auto messages = Messages();
        auto at = messages.begin();
        for (const auto& line : lines) {
            // Each search starts just past the previous match, so the lines must come in order,
            // with any others allowed between them.
            at = std::find(at, messages.end(), line);
            if (at == messages.end()) return ::testing::AssertionFailure() << "not in order: " << ::testing::PrintToString(line);
            ++at;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(FinWormTest, ReadsWritesAndEndsTheDiagnosticMode) {
    const FinWormCase& c = GetParam();
    StartFinEcu(c);
    EXPECT_EQ(Engine().SetFINWORM(Session(), 0), c.result);
    EXPECT_EQ(Requests(), c.requests);
    EXPECT_TRUE(LogsInOrder(c.lines));
    const std::optional<dorvex::sim::EcuStatus> ecu = dorvex::sim::Status(c.ecu);
    ASSERT_TRUE(ecu.has_value());
    EXPECT_EQ(ecu->session, c.mode);
}

// EBS5 sends no 10 85 first, while "hrvebs03" in lower case does, so that variant is matched
// ignoring case. NONE as the post service sends no 10 81. A FIN of the wrong length is read but
// never written. A short answer stops the reads after part 3.
INSTANTIATE_TEST_SUITE_P(
    Procedure, FinWormTest,
    ::testing::Values(
        FinWormCase{"Written", "EBS5", L"WDB9634031L999999", L"FN_End", nullptr, 1, Joined({kReads, kWrites, {"10 81"}}),
                    {L"Eingetragene FIN: WDB0000000A000001", L"Eingetragene FIN WORM: WDB0000000A000002",
                     L"FIN WORM Counter: 3", L"Die FIN WDB9634031L999999 wird in das Steuergerät geschrieben.",
                     L"Der FIN WORM Counter wird auf 111 gesetzt.", L"Der DiagnoseModus wird beendet."},
                    0x81},
        // The unlock job puts it into mode 85, the end job back into its default mode.
        FinWormCase{"HRVEBS03InSmallLettersIsUnlockedFirst", "hrvebs03", L"WDB9634031L999999", L"FN_End", nullptr, 1,
                    Joined({{"10 85"}, kReads, kWrites, {"10 81"}}), {L"Eingetragene FIN: WDB0000000A000001"}, 0x81},
        FinWormCase{"HRVEBS03WithNoneStaysInItsMode", "HRVEBS03", L"WDB9634031L999999", L"NONE", nullptr, 1,
                    Joined({{"10 85"}, kReads, kWrites}), {L"Der FIN WORM Counter wird auf 111 gesetzt."}, 0x85},
        FinWormCase{"AShortFinIsNotWritten", "EBS5", L"WDB9634031L99999", L"FN_End", nullptr, 0,
                    Joined({kReads, {"10 81"}}),
                    {L"Die FIN 'WDB9634031L99999' hat weniger als 17 Zeichen und wird nicht geschrieben.",
                     L"Die FIN konnte nicht geschrieben werden.", L"Der DiagnoseModus wird beendet."},
                    0x81},
        FinWormCase{"ALongFinIsNotWrittenCut", "EBS5", L"WDB9634031L9999990", L"FN_End", nullptr, 0,
                    Joined({kReads, {"10 81"}}),
                    {L"Die FIN 'WDB9634031L9999990' hat mehr als 17 Zeichen und wird nicht geschrieben.",
                     L"Die FIN konnte nicht geschrieben werden.", L"Der DiagnoseModus wird beendet."},
                    0x81},
        FinWormCase{"ASevenByteAnswerStopsTheRead", "EBS5", L"WDB9634031L999999", L"FN_End", "22 03 08", 0,
                    {"22 03 06", "22 03 07", "22 03 08", "10 81"},
                    {L"Länge der Antwort enthält 7 Byte, muß aber 8 Byte haben.",
                     L"Die FIN Teil 3 konnte nicht gelesen werden.", L"Die FIN konnte nicht gelesen werden."},
                    0x81},
        FinWormCase{"NoneEndsNothing", "EBS5", L"WDB9634031L999999", L"NONE", nullptr, 1, Joined({kReads, kWrites}),
                    {L"Der FIN WORM Counter wird auf 111 gesetzt."}, 0x81}),
    [](const ::testing::TestParamInfo<FinWormCase>& param) { return std::string(param.param.name); });

TEST_F(FinWormTest, TheFinWrittenInFivePartsIsReadBackAndTheCounterIsSet) {
    // Only the set-up fields of the case matter here, so its name, requests and lines are left
    // empty.
    StartFinEcu({"", "EBS5", L"WDB9634031L999999", L"FN_End", nullptr, 1, {}, {}, 0x81});
    ASSERT_EQ(Engine().SetFINWORM(Session(), 0), 1);
    CString fin;
    // After the write, the FIN reads back as the new VIN, the FIN WORM keeps its stored value and
    // the counter reads 111.
    EXPECT_EQ(Engine().ReadFIN(Session(), &fin), 1);
    EXPECT_EQ(std::wstring(fin.GetString()), L"WDB9634031L999999");
    CString finWorm;
    EXPECT_EQ(Engine().ReadFINWORM(Session(), &finWorm), 1);
    EXPECT_EQ(std::wstring(finWorm.GetString()), L"WDB0000000A000002");
    int counter = 0;
    EXPECT_EQ(Engine().FINWORMCounter(Session(), 0xFF, &counter), 1);
    EXPECT_EQ(counter, 111);
}

}  // namespace
