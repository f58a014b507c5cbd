// The reset after the parametrization by ECU variant against a simulated ECU with an
// end-of-line save routine and reset jobs: the requests it receives, what it saved and how it
// was reset, the status texts, the log and the waits that the variant asks for (recorded, not
// slept).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/DorvexFatalError.h"
#include "kestrin/emission/EngineIdentData.h"
#include "seedkey/SeedKey.h"

namespace {

// Drives DispatchResetAfterPara against a simulated ECU that takes the case's variant name. For
// each variant it checks the requests sent, the save-routine options the ECU kept, the reset it
// took, the status texts, the recorded waits and the engine's log lines. StartResetEcu builds the
// description with save routine 0250 and three reset jobs. It also sets the reset job, its
// preparation value, the emission flags and the engine number on theApp before the call. m_status
// and m_waits collect what the engine shows and how long it would wait, without sleeping. Save
// picks how the ECU answers the save routine: plainly, with a pending message first, or with five
// bytes instead of four.
enum class Save { Answered, PendingFirst, FiveBytes };
// Bit flags combined with "|" in a case's flags field.
enum Flag : unsigned { kNone = 0, kEpa10 = 1, kEuroVi = 2, kEuroMot4 = 4, kEngineNumber = 8, kNumberRefused = 16 };

struct ResetCase {
    const char* name;
    const char* ecu;          // the job's ECU variant (and the simulated ECU's name)
    unsigned flags;
    const wchar_t* resetJob;
    const wchar_t* prepValue;
    Save save;
    int result;
    // Each request the ECU received, in order, as hex text.
    std::vector<std::string> requests;
    const char* saved;        // the option bytes the ECU's save routine kept; null: not started
    int resetType;            // of the reset the ECU took; 0: none
    std::vector<std::wstring> status;
    // The waits in milliseconds, in the order the engine asked for them.
    std::vector<DWORD> waits;
    std::vector<std::wstring> messages;
};

// The save request of the MCM-type variants; its last two bytes are the option bytes a case
// expects kept, "02 00".
constexpr const char* kSaveMCM = "31 01 02 50 02 00";
// The ACM-type variants save with the options "02 01".
constexpr const char* kSaveACM = "31 01 02 50 02 01";
constexpr const char* kEngineNumberWrite = "2E CB 01 34 37 31 39 33 30 31 32 33 34 35 36 37 38";
// Status and log texts are compared verbatim; the non-MCM and non-ACM variants log this text with
// ".." appended.
const std::wstring kStarting = L"[Text 12672]";
const std::wstring kFailed = L"[Text 66249]";
const std::wstring kSaving = L"Die Parameter werden gespeichert.";
const std::wstring kNotSaved = L"Die Parameter konnten nicht gespeichert werden.";

class ResetAfterParaTest : public EngineFixture, public ::testing::WithParamInterface<ResetCase> {
protected:
    // The MCM21T of the tests under the case's name, with the save routine and three reset
    // jobs: a hard reset, one whose choice is the reset type and one of a type the ECU refuses.
    void StartResetEcu(const ResetCase& c) {
        EcuDescription ecu("MCM21T");
        // The variant name both selects the engine's branch and names the ECU in the simulator, so
        // Status(c.ecu) finds it.
        ecu.Set("name", c.ecu);
        nlohmann::json save = {{"id", "0250"}};
        // The pending answer makes the runtime wait 1000 ms before the final answer, which shows
        // up first in the waits.
        if (c.save == Save::PendingFirst) save["pending"] = 1;
        // The answer one byte too long: the engine logs the length error and stops before the
        // reset.
        if (c.save == Save::FiveBytes) save["answerLength"] = 5;
        ecu.Ecu()["uds"]["routines"] = {save};
        auto& services = ecu.Ecu()["services"];
        services.push_back({{"name", "FN_HardReset"}, {"request", "11 01"}});
        // The chosen value sets the reset type: in these cases "hard" is sent as "11 01" and
        // "keyOffOn" as "11 02", matching their places in the choices list.
        services.push_back({{"name", "FN_Reset"}, {"request", "11"},
                            {"preparations", {{{"type", "choice"}, {"choices", {"none", "hard", "keyOffOn"}},
                                               {"value", "hard"}}}}});
        // The ECU refuses this reset, so every case using it ends with reset type 0.
        services.push_back({{"name", "FN_ResetRefused"}, {"request", "11 05"}});
        // Makes CB01 read-only, so the engine-number write is answered "7F 2E 31" and nothing
        // after it runs.
        if (c.flags & kNumberRefused) {
            for (auto& did : ecu.Ecu()["uds"]["dids"]) {
                if (did["id"] == "CB01") did["writable"] = false;
            }
        }
        StartEcu(ecu);
        CKestrinApp& app = theApp;
        app.m_sResetJob = c.resetJob;
        app.m_sResetPrepValue = c.prepValue;
        app.m_bEpa10 = (c.flags & kEpa10) != 0;
        app.m_bEuroVi = (c.flags & kEuroVi) != 0;
        app.m_bEuroMot4 = (c.flags & kEuroMot4) != 0;
        // The engine number's text and bytes hold the same digits; m_bValid comes from
        // kEngineNumber alone.
        EngineIdentEntry& number = app.m_EngineIdent[ENGINE_IDENT_MIN];
        number.m_strValue = L"47193012345678";
        number.m_bytes = *seedkey::BytesFromHex("34 37 31 39 33 30 31 32 33 34 35 36 37 38");
        number.m_bValid = (c.flags & kEngineNumber) != 0;
    }

    std::vector<std::wstring> StatusTexts() const {
        std::vector<std::wstring> texts;
        // Only the texts shown, in order.
        for (const auto& text : m_status.Texts()) texts.push_back(text.text);
        return texts;
    }

    // The engine's lines: the library's own lines about a failed job ("[Text 22...]", its
    // error text "+1:@22399") left out.
    std::vector<std::wstring> OwnMessages() const {
        std::vector<std::wstring> own;
        for (const auto& message : Messages()) {
            // Drops the library's lines on a failed job, so a refused reset leaves only the
            // engine's own texts.
            if (!message.starts_with(L"[Text 22") && !message.starts_with(L"+1:@")) own.push_back(message);
        }
        return own;
    }
};

TEST_P(ResetAfterParaTest, RunsTheVariantOfTheEcu) {
    const ResetCase& c = GetParam();
    StartResetEcu(c);
    // The whole variant runs in one call; the other three checks follow from it.
    EXPECT_EQ(Engine().DispatchResetAfterPara(Session(), 1), c.result);
    EXPECT_EQ(Requests(), c.requests);
    const std::optional<dorvex::sim::EcuStatus> ecu = dorvex::sim::Status(c.ecu);
    ASSERT_TRUE(ecu.has_value());
    using Starts = std::map<std::uint16_t, std::vector<std::uint8_t>>;
    // The ECU should have kept the option bytes under routine 0x0250 only in cases that name them;
    // otherwise the routine is expected never to have started.
    const Starts saved = c.saved ? Starts{{0x0250, *seedkey::BytesFromHex(c.saved)}} : Starts{};
    EXPECT_EQ(ecu->routineStarts, saved);
    // At most one reset, and only when the case names its type.
    EXPECT_EQ(ecu->resets, c.resetType != 0 ? 1u : 0u);
    EXPECT_EQ(ecu->resetType, c.resetType);
    EXPECT_EQ(StatusTexts(), c.status);
    // Recorded rather than slept, so a variant's 140000 ms costs no time here.
    EXPECT_EQ(m_waits.Waits(), c.waits);
    EXPECT_EQ(OwnMessages(), c.messages);
}

const std::wstring kBms = L">>>>>>> Spezielle Behandlung: kein Abbruch bei fehlerhaftem Reset (BMS01B)";
const std::wstring kHtcu = L">>>>>>> Spezielle Behandlung: kein Abbruch bei fehlerhaftem Reset (HTCU01B)";
const std::wstring kNewNumber = L"Die Motornummer '47193012345678' wird neu in die MCM eingertagen.";
const std::wstring kBadNumber = L"Die Motornummer ist nicht gültig.";

// Worked contrasts: with EuroMot4 or EuroVi the MCM21T waits 6000 then 7000, and with EuroMot4
// even Epa10 skips the engine-number check. Epa10 alone without a valid number fails before
// anything is sent. NGT21T sends no engine number despite Epa10. The "mcm21t" spelling runs as an
// other variant. BMS01B and HTCU01B return 1 after a refused reset and log the special-handling
// line, while SHB202B returns 0.
INSTANTIATE_TEST_SUITE_P(
    Variants, ResetAfterParaTest,
    ::testing::Values(
        ResetCase{"MCM21T", "MCM21T", kNone, L"FN_HardReset", L"", Save::Answered, 1, {kSaveMCM, "11 01"}, "02 00", 1,
                  {kStarting}, {6000, 140000}, {kSaving, kStarting}},
        ResetCase{"MCM21TWithEuroMot4IsTheMCMVariant", "MCM21T", kEuroMot4 | kEpa10, L"FN_HardReset", L"",
                  Save::Answered, 1, {kSaveMCM, "11 01"}, "02 00", 1, {kStarting}, {6000, 7000}, {kSaving, kStarting}},
        ResetCase{"MCM21TWithEuroVi", "MCM21T", kEuroVi, L"FN_HardReset", L"", Save::Answered, 1,
                  {kSaveMCM, "11 01"}, "02 00", 1, {kStarting}, {6000, 7000}, {kSaving, kStarting}},
        ResetCase{"MCM21TEpa10WritesTheEngineNumberFirst", "MCM21T", kEpa10 | kEngineNumber, L"FN_HardReset", L"",
                  Save::Answered, 1, {kEngineNumberWrite, kSaveMCM, "11 01"}, "02 00", 1, {kStarting}, {6000, 140000},
                  {L"Die Motornummer '47193012345678' wird neu in die MCM eingertagen.", kSaving, kStarting}},
        ResetCase{"MCM21TEpa10WithoutEngineNumber", "MCM21T", kEpa10, L"FN_HardReset", L"", Save::Answered, 0, {},
                  nullptr, 0, {}, {}, {kBadNumber}},
        // The ECU refuses the engine number: nothing is saved or reset.
        ResetCase{"MCM21TEpa10EngineNumberRefused", "MCM21T", kEpa10 | kEngineNumber | kNumberRefused,
                  L"FN_HardReset", L"", Save::Answered, 0, {kEngineNumberWrite}, nullptr, 0, {}, {},
                  {kNewNumber, L"Antwort des Steuergerätes: REFUSE_MSG: 7F 2E 31 ", kBadNumber}},
        ResetCase{"MCM02T", "MCM02T", kNone, L"FN_HardReset", L"", Save::Answered, 1, {kSaveMCM, "11 01"}, "02 00", 1,
                  {kStarting}, {6000, 7000}, {kSaving, kStarting}},
        ResetCase{"NGT21T", "NGT21T", kEpa10 | kEngineNumber, L"FN_HardReset", L"", Save::Answered, 1,
                  {kSaveMCM, "11 01"}, "02 00", 1, {kStarting}, {15000, 140000}, {kSaving, kStarting}},
        ResetCase{"NGT21TFailedResetIsShown", "NGT21T", kNone, L"FN_ResetRefused", L"", Save::Answered, 0,
                  {kSaveMCM, "11 05"}, "02 00", 0, {kStarting, kFailed}, {15000}, {kSaving, kStarting, kFailed}},
        // The ECU saved, but its answer is a byte too long: the reset is not run.
        ResetCase{"SaveOfFiveBytesRunsNoReset", "MCM02T", kNone, L"FN_HardReset", L"", Save::FiveBytes, 0,
                  {kSaveMCM}, "02 00", 0, {kStarting}, {},
                  {kSaving, L"Antwort des Steuergerätes: COMPLETE_MSG: 71 01 02 50 00 ",
                   L"Länge der Antwort enthält 5 Byte, muß aber 4 Byte haben.", kNotSaved}},
        // The runtime waits its 1000 ms after the pending message.
        ResetCase{"SaveAnsweredPendingFirst", "NGT21T", kNone, L"FN_HardReset", L"", Save::PendingFirst, 1,
                  {kSaveMCM, "11 01"}, "02 00", 1, {kStarting}, {1000, 15000, 140000}, {kSaving, kStarting}},
        ResetCase{"ACM21T", "ACM21T", kNone, L"FN_HardReset", L"", Save::Answered, 1, {kSaveACM, "11 01"}, "02 01", 1,
                  {kStarting}, {3000, 2000, 30000, 5000}, {kSaving, kStarting}},
        ResetCase{"ACM301TFailedResetShowsNothing", "ACM301T", kNone, L"FN_ResetRefused", L"", Save::Answered, 0,
                  {kSaveACM, "11 05"}, "02 01", 0, {kStarting}, {3000, 2000}, {kSaving, kStarting, kFailed}},
        ResetCase{"ACM02TFailedResetIsShown", "ACM02T", kNone, L"FN_ResetRefused", L"", Save::Answered, 0,
                  {kSaveACM, "11 05"}, "02 01", 0, {kStarting, kFailed}, {3000}, {kSaving, kStarting, kFailed}},
        ResetCase{"ACM02T", "ACM02T", kNone, L"FN_HardReset", L"", Save::Answered, 1, {kSaveACM, "11 01"}, "02 01", 1,
                  {kStarting}, {3000, 7000}, {kSaving, kStarting}},
        // The reset preparation value is the reset job's choice: its reset type.
        ResetCase{"IPPC01TWithChoice", "IPPC01T", kNone, L"FN_Reset", L"keyOffOn", Save::Answered, 1, {"11 02"},
                  nullptr, 2, {}, {3000}, {kStarting + L".."}},
        ResetCase{"TCM05TWaitsAfterAFailedReset", "TCM05T", kNone, L"FN_ResetRefused", L"", Save::Answered, 0,
                  {"11 05"}, nullptr, 0, {}, {15000}, {kStarting + L"..", kFailed}},
        ResetCase{"CTP01T", "CTP01T", kNone, L"FN_Reset", L"hard", Save::Answered, 1, {"11 01"}, nullptr, 1, {},
                  {90000}, {kStarting + L".."}},
        ResetCase{"CTP01TFailed", "CTP01T", kNone, L"FN_ResetRefused", L"", Save::Answered, 0, {"11 05"}, nullptr, 0,
                  {}, {}, {kStarting + L"..", kFailed}},
        ResetCase{"OtherVariant", "SAM01B", kNone, L"FN_HardReset", L"", Save::Answered, 1, {"11 01"}, nullptr, 1, {},
                  {9000}, {kStarting + L".."}},
        ResetCase{"OtherLetterCaseIsAnOtherVariant", "mcm21t", kNone, L"FN_HardReset", L"", Save::Answered, 1,
                  {"11 01"}, nullptr, 1, {}, {9000}, {kStarting + L".."}},
        ResetCase{"OtherVariantFailed", "SAM01B", kNone, L"FN_ResetRefused", L"", Save::Answered, 0, {"11 05"},
                  nullptr, 0, {}, {}, {kStarting + L"..", kFailed}},
        ResetCase{"BMS01BGoesOnAfterAFailedReset", "BMS01B", kNone, L"FN_ResetRefused", L"", Save::Answered, 1,
                  {"11 05"}, nullptr, 0, {}, {9000}, {kStarting + L"..", kFailed, kBms}},
        ResetCase{"HTCU01BGoesOnAfterAFailedReset", "HTCU01B", kNone, L"FN_ResetRefused", L"", Save::Answered, 1,
                  {"11 05"}, nullptr, 0, {}, {9000}, {kStarting + L"..", kFailed, kHtcu}},
        ResetCase{"SHB202BIsNotTolerant", "SHB202B", kNone, L"FN_ResetRefused", L"", Save::Answered, 0, {"11 05"},
                  nullptr, 0, {}, {}, {kStarting + L"..", kFailed}},
        ResetCase{"SHB102BWaitsFirst", "SHB102B", kNone, L"FN_HardReset", L"", Save::Answered, 1, {"11 01"}, nullptr,
                  1, {}, {5000, 9000}, {kStarting + L".."}}),
    [](const ::testing::TestParamInfo<ResetCase>& param) { return std::string(param.param.name); });

// The runtime's fatal error at the diagnostic call is logged with the variant's function name by
// all three variants.
TEST_F(ResetAfterParaTest, ARuntimeFatalErrorIsLoggedAndEndsTheEngineVariantsWithZero) {
    // A bare case used only to start the ECU: just its variant, flags, reset job, preparation
    // value and save mode are read.
    StartResetEcu(ResetCase{"", "MCM21T", kNone, L"FN_HardReset", L"", Save::Answered, 0, {}, nullptr, 0, {}, {}, {}});
    InjectFault("DMDoDiagService", dorvex::sim::FaultKind::Fatal);
    // The MCM21 variant logs the fatal error and returns 0 instead of throwing.
    EXPECT_EQ(Engine().DoResetAfterPara_MCM21(Session(), 1), 0);
    EXPECT_EQ(Messages().back(), L"Fatal-Error in 'CDCFlashData::DoResetAfterPara_MCM21()'.");
    InjectFault("DMDoDiagService", dorvex::sim::FaultKind::Fatal);
    // The MCM and CTP01T variants log the same kind of line and then pass the exception on.
    EXPECT_THROW(Engine().DoResetAfterPara_MCM(Session(), 1), DorvexFatalError);
    EXPECT_EQ(Messages().back(), L"Fatal-Error in 'CDCFlashData::DoResetAfterPara_MCM()'.");
    InjectFault("DMDoDiagService", dorvex::sim::FaultKind::Fatal);
    EXPECT_THROW(Engine().DoResetAfterPara_CTP01T(Session(), 1), DorvexFatalError);
    EXPECT_EQ(Messages().back(), L"Fatal-Error in 'CDCFlashData::DoResetAfterPara_CTP01T()'.");
}

}  // namespace
