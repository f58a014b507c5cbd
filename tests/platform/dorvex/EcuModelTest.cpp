// The two example ECUs of tests/support/ecus answer from the request and their state:
// each table runs its requests in order, so a row sees what the rows before it changed.

#include "DiagFixture.h"
#include "EcuDescription.h"
#include "ScopedWaitRecord.h"
#include "ScopedWaitScale.h"
#include "sumtor/Sumtor.h"

namespace {

// The example ECU on the fixture's pin.
EcuDescription Example(const char* name) {
    EcuDescription ecu(name);
    ecu.Set("resources", nlohmann::json::parse(R"([{"pin": 6, "driverType": 4}])"));
    return ecu;
}

// The prefix, the CRC of the values and the bytes that follow it.
Bytes Crc(const Bytes& prefix, Bytes values, const Bytes& after = {}) {
    Bytes answer = prefix;
    answer.push_back(static_cast<uint8_t>(CRC8GetCRCByte(values.data(), static_cast<int>(values.size()))));
    answer.insert(answer.end(), after.begin(), after.end());
    return answer;
}

// The answer with its last byte inverted.
Bytes Inverted(Bytes answer) {
    answer.back() = static_cast<uint8_t>(~answer.back());
    return answer;
}

struct Step {
    const char* request;          // null: unlock access level 1 with seed and key
    std::vector<Message> answer;  // every message the collection hands out
};

}  // namespace

class EcuModelTest : public DiagTest {
protected:
    void RunSteps(const std::vector<Step>& steps, uint8_t seedService = 0x27) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            SCOPED_TRACE("step " + std::to_string(i) + ": " + (step.request ? step.request : "unlock"));
            if (!step.request) {
                const std::vector<Message> seed = Raw({seedService, 0x01});
                ASSERT_EQ(seed.size(), 1u);
                Bytes key{seedService, 0x02};
                const Bytes keyBytes = seedkey::KeyForSeed(Bytes(seed[0].data.begin() + 2, seed[0].data.end()));
                key.insert(key.end(), keyBytes.begin(), keyBytes.end());
                EXPECT_EQ(Raw(key), (std::vector<Message>{{'C', {0x67, 0x02}, 0}}));
                continue;
            }
            EXPECT_EQ(Raw(Hex(step.request)), step.answer);
        }
    }
};

TEST_F(EcuModelTest, TheUdsExampleAnswersFromTheRequestAndItsState) {
    ScopedWaitScale scale;
    scale.Use("0");
    StartEcu(Example("UdsExample").Text(), "CPC501T");
    const std::vector<Step> steps = {
        // A poll sees its answers one after the other; the last repeats.
        {"22 03 00", Positive("62 03 00 02")}, {"22 03 00", Positive("62 03 00 02")},
        {"22 03 00", Positive("62 03 00 02")}, {"22 03 00", Positive("62 03 00 03")},
        {"22 03 00", Positive("62 03 00 03")},
        // Routines: unknown, wrong session, results before start, locked.
        {"31 01 0F 0F", Refused("7F 31 31")},
        {"31 01 02 2A 01 00", Refused("7F 31 7F")},
        {"10 03", Positive("50 03")},
        {"31 03 02 60", Refused("7F 31 24")},
        {"31 01 02 23", Refused("7F 31 33")},
        // A rule that needs access is refused before the unlock; an exact rule does not
        // match a longer request, which the model refuses as an unknown routine.
        {"31 01 FF 00", Refused("7F 31 33")},
        {nullptr, {}},
        {"31 01 FF 00", Positive("71 01 FF 00 00")},
        {"31 01 FF 00 01", Refused("7F 31 31")},
        // The CRC routine runs over the current values of the listed identifiers, in the
        // request's order, so a write changes what it reports.
        {"31 01 02 2A 01 00 02 00", {{'C', Crc(Hex("71 01 02 2A"), Hex("01 02 03 04 10 20")), 0}}},
        {"31 01 02 2A 02 00 01 00", {{'C', Crc(Hex("71 01 02 2A"), Hex("10 20 01 02 03 04")), 0}}},
        {"2E 01 00 11 22 33 44", Positive("6E 01 00")},
        {"31 01 02 2A 01 00 02 00", {{'C', Crc(Hex("71 01 02 2A"), Hex("11 22 33 44 10 20")), 0}}},
        {"31 01 02 2A 01 00 0F 0F", Refused("7F 31 31")},
        // The supplier coding goes back into its identifiers.
        {"31 01 02 23", Positive("71 01 02 23")},
        {"22 01 00", Positive("62 01 00 0A 0B 0C 0D")},
        {"31 01 02 50 02 00", Positive("71 01 02 50")},
        // In progress for two result requests, then the result; stopped, no more results.
        {"31 01 02 60", Positive("71 01 02 60 00")},
        {"31 03 02 60", Positive("71 03 02 60 01")}, {"31 03 02 60", Positive("71 03 02 60 01")},
        {"31 03 02 60", Positive("71 03 02 60 00 2A")},
        {"31 02 02 60", Positive("71 02 02 60")},
        {"31 03 02 60", Refused("7F 31 24")},
        {"31 04 02 60", Refused("7F 31 12")},
        {"3E 00", Positive("7E 00")},
        {"3E 80", {}},
        // A reset drops session and access.
        {"11 01", Positive("51 01")},
    };
    RunSteps(steps);
    Sleep(2000);   // the reboot time
    RunSteps({{"31 01 FF 00", Refused("7F 31 7F")}, {"2E 01 00 01 02 03 04", Refused("7F 2E 31")}});
}

// What a request leaves the ECU in and what it keeps: its session and access, its resets and
// the options of the end-of-line save (routine 0250), which outlive a reset.
struct StatusStep {
    bool rebootFirst;         // wait the ECU's reboot time before the request
    Step step;
    uint8_t session;
    uint8_t level;
    unsigned resets;
    uint8_t resetType;
    const char* saved;        // what the save routine was last started with; null: never
};

TEST_F(EcuModelTest, TheStatusShowsTheSessionTheAccessTheResetsAndWhatTheSaveKept) {
    ScopedWaitScale scale;
    scale.Use("0");
    StartEcu(Example("UdsExample").Text(), "CPC501T");
    const std::vector<StatusStep> steps = {
        {false, {"10 03", Positive("50 03")}, 3, 0, 0, 0, nullptr},
        {false, {nullptr, {}}, 3, 1, 0, 0, nullptr},
        {false, {"31 01 02 51 02 01", Refused("7F 31 31")}, 3, 1, 0, 0, nullptr},
        {false, {"2E 01 00 11 22 33 44", Positive("6E 01 00")}, 3, 1, 0, 0, nullptr},
        {false, {"31 01 02 50 02 01", Positive("71 01 02 50")}, 3, 1, 0, 0, "02 01"},
        {false, {"11 01", Positive("51 01")}, 1, 0, 1, 1, "02 01"},
        {true, {"31 01 02 50 02 00", Refused("7F 31 7F")}, 1, 0, 1, 1, "02 01"},
        {false, {"10 03", Positive("50 03")}, 3, 0, 1, 1, "02 01"},
        {false, {"31 01 02 50 02 00", Positive("71 01 02 50")}, 3, 0, 1, 1, "02 00"},
        {false, {"11 03", Positive("51 03")}, 1, 0, 2, 3, "02 00"},
        {true, {"11 07", Refused("7F 11 12")}, 1, 0, 2, 3, "02 00"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const StatusStep& s = steps[i];
        if (s.rebootFirst) Sleep(2000);
        RunSteps({s.step});
        SCOPED_TRACE("step " + std::to_string(i));
        const std::optional<dorvex::sim::EcuStatus> status = dorvex::sim::Status("cpc501t");
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->session, s.session);
        EXPECT_EQ(status->unlockedLevel, s.level);
        EXPECT_EQ(status->resets, s.resets);
        EXPECT_EQ(status->resetType, s.resetType);
        if (s.saved) {
            EXPECT_EQ(status->routineStarts, (std::map<uint16_t, Bytes>{{0x0250, Hex(s.saved)}}));
        } else {
            EXPECT_TRUE(status->routineStarts.empty());
        }
    }
    // A written identifier outlives the resets too.
    EXPECT_EQ(dorvex::sim::Status("CPC501T")->identifiers, (std::map<uint16_t, Bytes>{{0x0100, Hex("11 22 33 44")}}));
    EXPECT_FALSE(dorvex::sim::Status("HRVDM01").has_value());
}

TEST_F(EcuModelTest, ConfigurationFaultsOfTheDescriptionChangeWhatIsKeptAndWhatTheCrcRoutineAnswers) {
    struct Case {
        const char* name;
        const char* did0100;       // members added to identifier 0100
        const char* routine022A;   // members added to routine 022A
        std::vector<Step> steps;
    };
    const Bytes echo = Hex("71 01 02 2A");
    const Bytes written = Hex("11 22 33 44");
    const Case cases[] = {
        {"faithful", "{}", "{}",
         {{"2E 01 00 11 22 33 44", Positive("6E 01 00")}, {"22 01 00", Positive("62 01 00 11 22 33 44")},
          {"31 01 02 2A 01 00", {{'C', Crc(echo, written), 0}}}}},
        {"keepsWrong", R"({"keepsWrong": true})", "{}",
         {{"2E 01 00 11 22 33 44", Positive("6E 01 00")}, {"22 01 00", Positive("62 01 00 EE 22 33 44")},
          {"31 01 02 2A 01 00", {{'C', Crc(echo, Hex("EE 22 33 44")), 0}}}}},
        {"wrongCrc", "{}", R"({"wrongCrc": true})",
         {{"2E 01 00 11 22 33 44", Positive("6E 01 00")},
          {"31 01 02 2A 01 00", {{'C', Inverted(Crc(echo, written)), 0}}}}},
        {"shortAnswer", "{}", R"({"answerLength": 4})", {{"31 01 02 2A 01 00", Positive("71 01 02 2A")}}},
        {"longAnswer", "{}", R"({"answerLength": 6})",
         {{"31 01 02 2A", {{'C', Crc(echo, {}, {0x00}), 0}}}}},
        {"pending", "{}", R"({"pending": 1})",
         {{"31 01 02 2A 02 00", {{'C', Crc(echo, Hex("10 20")), 0}}}}},
    };
    ScopedWaitScale scale;
    scale.Use("0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EcuDescription ecu = Example("UdsExample");
        for (auto& did : ecu.Ecu()["uds"]["dids"]) {
            if (did["id"] == "0100") did.update(nlohmann::json::parse(c.did0100));
        }
        for (auto& routine : ecu.Ecu()["uds"]["routines"]) {
            if (routine["id"] == "022A") routine.update(nlohmann::json::parse(c.routine022A));
        }
        std::vector<Step> steps = {{"10 03", Positive("50 03")}, {nullptr, {}}};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        StartEcu(ecu.Text(), "CPC501T");
        RunSteps(steps);
        dorvex::sim::Reset();
    }
}

TEST_F(EcuModelTest, AModelServiceIsNotShadowedByARuleUnlessTheRuleOverridesIt) {
    EcuDescription ecu = Example("UdsExample");
    nlohmann::json text = nlohmann::json::parse(ecu.Text());
    text["ecu"]["raw"]["rules"].push_back({{"request", "22 F1 90"}, {"answer", {{{"data", "62 F1 90 00"}}}}});
    text["ecu"]["raw"]["rules"].push_back({{"request", "22 04"}, {"prefix", true}, {"override", true},
                                           {"answer", {{{"data", "62 04 00 01"}}}}});
    StartEcu(text.dump(), "CPC501T");
    EXPECT_EQ(Raw(Hex("22 F1 90")), Positive("62 F1 90 57 44 42 39 36 33 34 30 33 31 4C 31 32 33 34 35 36"));
    EXPECT_EQ(Raw(Hex("22 04 00")), Positive("62 04 00 01"));
}

TEST_F(EcuModelTest, PendingAnswersStayInsideTheRuntimeAndItsTrace) {
    ScopedWaitScale scale;
    scale.Use("0");
    StartEcu(Example("UdsExample").Text(), "CPC501T");
    dorvex::sim::ClearTrace();
    ScopedWaitRecord waits;
    EXPECT_EQ(Raw(Hex("22 04 00")), Positive("62 04 00 AA BB"));   // the collection sees one message
    EXPECT_EQ(waits.Waits(), (std::vector<DWORD>{500, 500}));
    std::vector<std::string> messages;
    for (const auto& entry : dorvex::sim::Trace()) {
        if (entry.function == "CCCollectMessageStart") messages = entry.messages;
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"sent 22 04 00 (3 bytes)", "received 7F 22 78 (3 bytes)",
                                                  "received 7F 22 78 (3 bytes)", "received 62 04 00 AA BB (5 bytes)"}));

    // A named service sees the final answer alone.
    const DorvexHandle io = DMCreateDiagServiceIO(channel, "DT_Pending");
    ASSERT_NE(io, 0u);
    EXPECT_EQ(DMDoDiagService(io, 0), 1);
    EXPECT_EQ(DMDiagServiceIOIsNegativeResponse(io), 0);
    DMDeleteDiagServiceIO(io);
}

TEST_F(EcuModelTest, AfterAResetOrAnIgnitionCycleTheEcuIsSilentForItsRebootTime) {
    ScopedWaitScale scale;
    scale.Use("0");
    StartEcu(Example("UdsExample").Text(), "CPC501T", R"({"interface": {"cards": [{"id": 1, "ignition":
        ["on", {"state": "off", "queries": 1}, "on"]}]}})");
    RunSteps({{"10 03", Positive("50 03")}, {nullptr, {}}, {"11 01", Positive("51 01")}});
    ScopedWaitRecord waits;
    // Silent: the runtime waits its answer time-out each time, which passes the reboot time.
    const auto silent = [&] {
        RuntimeRequest record{};
        const Bytes request = Hex("3E 00");
        record.length = record.length2 = 2;
        record.data = request.data();
        EXPECT_EQ(CCCachedSendCollectionMessage(channel, &record, 0), 1);
        const bool answered = CCCollectMessageStart(channel) == 1;
        CCCollectMessageEnd(channel);
        if (!answered) {
            EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, DORVEX_E_NO_ANSWER);
        }
        return !answered;
    };
    EXPECT_TRUE(silent());
    EXPECT_TRUE(silent());
    EXPECT_FALSE(silent());
    EXPECT_EQ(waits.Waits(), (std::vector<DWORD>{1000, 1000}));
    RunSteps({{"31 01 FF 00", Refused("7F 31 7F")}});

    // An ignition cycle locks the ECU again and it reboots.
    RunSteps({{"10 03", Positive("50 03")}, {nullptr, {}}});
    EXPECT_EQ(DorvexCardIgnitionState(FirstCard()), 0);
    EXPECT_EQ(DorvexCardIgnitionState(FirstCard()), 1);  // off for one query
    EXPECT_EQ(DorvexCardIgnitionState(FirstCard()), 0);
    waits.Clear();
    EXPECT_TRUE(silent());
    EXPECT_TRUE(silent());
    EXPECT_FALSE(silent());
    EXPECT_EQ(waits.TotalMs(), 2000u);
    RunSteps({{"31 01 FF 00", Refused("7F 31 7F")}});
}

TEST_F(EcuModelTest, TheKwpExampleAnswersFromTheRequestAndItsState) {
    StartEcu(Example("KwpExample").Text(), "HRVDM01");
    const Bytes localIds = Hex("00 00 00 48 52 56");
    const std::vector<Step> steps = {
        {"1A 87", Positive("5A 87 30 30 34 34 34 36 32 33 30 31")},
        {"1A 86", Positive("5A 86 03 01 9C 23 07")},
        {"1A 99", Refused("7F 1A 31")},
        {"21 02", Positive("61 02 48 52 56")},
        {"31 10 01 02", {{'C', Crc(Hex("71 10"), localIds), 0}}},
        {"3B 02 41 42", Positive("7B 02")},
        {"21 02", Positive("61 02 41 42")},
        {"31 10 01 02", {{'C', Crc(Hex("71 10"), Hex("00 00 00 41 42")), 0}}},
        {"3B 01 01 02 03", Refused("7F 3B 31")},     // not in its mode
        {"33 20", Refused("7F 33 7F")},
        {"10 85", Positive("50 85")},
        {"33 20", Refused("7F 33 24")},
        {"3B 01 01 02 03", Refused("7F 3B 33")},     // locked
        {nullptr, {}},
        {"3B 01 01 02 03", Positive("7B 01")},
        {"21 01", Positive("61 01 01 02 03")},
        {"31 20", Positive("71 20 00")},
        {"33 20", Positive("73 20 01")},
        {"33 20", Positive("73 20 01")},
        {"32 20", Positive("72 20")},
        // A download keeps the bytes it received; a message out of sequence is refused.
        {"36 01 02", Refused("7F 36 24")},
        {"34 00 06 00 00 07 00", Positive("74")},
        {"36 01 02 03", Positive("76")},
        {"36 04 05 06", Positive("76")},
        {"37 FF FF", Positive("77")},
        {"37", Refused("7F 37 24")},
        {"3E", Positive("7E")},
        {"11 01", Positive("51 01")},
    };
    RunSteps(steps);
    const std::vector<dorvex::sim::Download> downloads = dorvex::sim::Downloads("hrvdm01");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].request, Hex("34 00 06 00 00 07 00"));
    EXPECT_EQ(downloads[0].data, Hex("01 02 03 04 05 06"));
    EXPECT_TRUE(downloads[0].complete);
}

// An older ECU takes the parameter-byte download only in the mode its unlock service sets,
// checks each group's count and checksum at its end and keeps what it took, by PID or
// identifier, in its state file too.
TEST_F(EcuModelTest, AnOlderEcuTakesTheParameterDownloadAfterItsUnlock) {
    EcuDescription ecu = Example("KwpExample");
    ecu.Set("kwp2000", nlohmann::json::parse(R"({"sessions": [129, 133], "parameterDownload": {"mode": 133}})"));
    ecu.Set("stateFile", "HRVDM01.state");
    ecu.Set("rebootMs", 0);
    StartEcu(ecu.Text(), "HRVDM01");
    const std::vector<Step> steps = {
        {"34 50 03 00 00 07 00", Refused("7F 34 33")},   // not unlocked
        {"10 85", Positive("50 85")},
        {"37 FF FF FF FF FF FF", Refused("7F 37 24")},   // no group
        // a group of three bytes: header, one data message (padding beyond the count), end
        {"34 50 03 00 00 07 00", Positive("74")},
        {"2E 60 01 02 03 04 0B", Refused("7F 2E 24")},   // not inside a group
        {"34 01 02 03 FF FF FF", Positive("74")},
        {"34 01 02 03 FF FF FF", Refused("7F 34 24")},   // more data than announced
        {"37 FF FF FF FF FF FF", Positive("77")},
        // the same group with a checksum that is off, and one with a byte missing
        {"34 51 03 00 00 08 00", Positive("74")},
        {"34 01 02 03 FF FF FF", Positive("74")},
        {"37 FF FF FF FF FF FF", Refused("7F 37 77")},
        {"34 52 03 00 00 07 00", Positive("74")},
        {"37 FF FF FF FF FF FF", Refused("7F 37 71")},
        // eight bytes in two data messages, the second filled up with FF
        {"34 53 08 00 00 25 00", Positive("74")},
        {"34 01 02 03 04 05 06", Positive("74")},
        {"34 07 08 FF FF FF FF", Positive("74")},
        {"37 FF FF FF FF FF FF", Positive("77")},
        // the places of the last data message behind the count are padding, whatever they hold
        {"34 54 03 00 00 67 00", Positive("74")},
        {"34 11 22 33 60 01 02", Positive("74")},
        {"34 44 FF FF FF FF FF", Refused("7F 34 24")},   // a message once the count is full
        {"37 FF FF FF FF FF FF", Positive("77")},
        // transfer data: 36 messages carry a group's data as 34 ones do, in any order with them
        {"36 01 02 03 FF FF FF", Refused("7F 36 24")},   // no group
        {"34 55 08 00 00 25 00", Positive("74")},
        {"36 01 02 03 04 05 06", Positive("76")},
        {"36 07 08 FF FF FF FF", Positive("76")},
        {"36 09 FF FF FF FF FF", Refused("7F 36 24")},   // once the count is full
        {"37 FF FF FF FF FF FF", Positive("77")},
        {"34 56 07 00 00 1D 00", Positive("74")},
        {"36 01 02 03 04 05 06", Positive("76")},
        {"34 07 FF FF FF FF FF", Positive("74")},
        {"37 FF FF FF FF FF FF", Positive("77")},
        {"34 57 07 00 00 1D 00", Positive("74")},
        {"34 01 02 03 04 05 06", Positive("74")},
        {"36 07 FF FF FF FF FF", Positive("76")},
        {"37 FF FF FF FF FF FF", Positive("77")},
        // single messages keep their bytes by identifier
        {"2E 60 01 02 03 04 0B", Positive("6E 60")},
        {"3B 61 09 08", Positive("7B 61")},
        // a reset ends the unlocked mode
        {"11 81", Positive("51 81")},
        {"3B 62 01", Refused("7F 3B 33")},
    };
    RunSteps(steps);
    const std::map<uint8_t, Bytes> expected = {
        {0x50, Hex("01 02 03")}, {0x53, Hex("01 02 03 04 05 06 07 08")}, {0x54, Hex("11 22 33")},
        {0x55, Hex("01 02 03 04 05 06 07 08")}, {0x56, Hex("01 02 03 04 05 06 07")}, {0x57, Hex("01 02 03 04 05 06 07")},
        {0x60, Hex("01 02 03 04 0B")}, {0x61, Hex("09 08")}};
    EXPECT_EQ(dorvex::sim::ParameterBytes("hrvdm01"), expected);
    const auto state = nlohmann::json::parse(TempDir::read(std::filesystem::path(Write("cbf/probe", "")).parent_path() / "HRVDM01.state"));
    EXPECT_EQ(state["parameters"]["50"], "01 02 03");
    EXPECT_EQ(state["parameters"]["60"], "01 02 03 04 0B");
}

// What an older ECU kept comes back with its state file, whatever a later job leaves untouched;
// a state file of another ECU is never taken as its own.
TEST_F(EcuModelTest, AnOlderEcuKeepsEveryParameterGroupAcrossRuns) {
    EcuDescription ecu = Example("KwpExample");
    ecu.Set("kwp2000", nlohmann::json::parse(R"({"sessions": [129, 133], "parameterDownload": {"mode": 133}})"));
    ecu.Set("stateFile", "HRVDM01.state");
    ecu.Set("rebootMs", 0);
    StartEcu(ecu.Text(), "HRVDM01");
    RunSteps({{"10 85", Positive("50 85")},
              {"34 50 01 00 00 0A 00", Positive("74")},
              {"34 09 FF FF FF FF FF", Positive("74")},
              {"37 FF FF FF FF FF FF", Positive("77")},
              {"2E 60 01 02", Positive("6E 60")}});
    // the next run touches PID 60 only
    dorvex::sim::Reset();
    StartEcu(ecu.Text(), "HRVDM01");
    RunSteps({{"10 85", Positive("50 85")}, {"2E 60 03", Positive("6E 60")}});
    const std::map<uint8_t, Bytes> expected = {{0x50, Hex("09")}, {0x60, Hex("03")}};
    EXPECT_EQ(dorvex::sim::ParameterBytes("HRVDM01"), expected);
    // and the one after that still finds both
    dorvex::sim::Reset();
    StartEcu(ecu.Text(), "HRVDM01");
    EXPECT_EQ(dorvex::sim::ParameterBytes("HRVDM01"), expected);

    // the same state file named by another ECU
    dorvex::sim::Reset();
    ecu.Set("name", "HRVXX01");
    EXPECT_FALSE(Construct({}, {Write("cbf/HRVXX01.cbf", ecu.Text())}));
    const RuntimeError error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_DESCRIPTION);
    EXPECT_NE(error.text.find("the state of the ECU HRVDM01, not of HRVXX01"), std::string::npos) << error.text;
}

// The air-conditioning ECUs answer for their sub-stations: HVAC301B has 2 (AB 0C) and
// 5 (12 34 00 01 FF) present and 6 absent; its routines need the extended session.
TEST_F(EcuModelTest, TheOlderAirConditioningEcuAnswersForItsSubStations) {
    ScopedWaitScale scale;
    scale.Use("0");
    EcuDescription ecu = Example("HVAC301B");
    ecu.Ecu()["uds"]["hvac"]["subStations"][1]["failDownload"] = true;
    StartEcu(ecu.Text(), "HVAC301B");
    ScopedWaitRecord waits;
    RunSteps({
        {"22 03 01", Positive("62 03 01 00 00 00 24")},
        {"31 01 03 00 01 02", Refused("7F 31 7F")},
        {"10 03", Positive("50 03")},
        // Checksum n is the XOR of the parameter words plus n - 1.
        {"31 01 03 00 01 02", Positive("71 01 03 00 AB 0C")},
        {"31 01 03 00 02 02", Positive("71 01 03 00 AB 0D")},
        {"31 01 03 00 02 05", Positive("71 01 03 00 ED 36")},
        {"31 01 03 00 01 06", Refused("7F 31 31")},   // absent
        {"31 01 03 00 03 02", Refused("7F 31 31")},   // no checksum 3
        {"31 01 03 00 01", Refused("7F 31 13")},
        // The download names the sub-station by its mask bit; one told to fail answers its address.
        {"31 01 03 01 04", Positive("71 01 03 01 04")},
        {"31 01 03 01 20", Positive("71 01 03 01 05")},
        {"31 01 03 01 02", Refused("7F 31 31")},      // address 1: absent
        {"31 01 03 01 40", Refused("7F 31 31")},      // address 6: absent
        {"31 01 03 01 06", Refused("7F 31 31")},      // two bits
    });
    // One response-pending wait before each of the eleven routine answers in the session,
    // none before the refusal outside it.
    EXPECT_EQ(waits.Waits(), std::vector<DWORD>(11, 200));
}

// HVAC501B has 0 and 3 present; its routines open with DJ_SecurityAccess_RoutineIO, which a
// reset undoes, and a sub-station told so refuses its checksum.
TEST_F(EcuModelTest, TheNewerAirConditioningEcuLocksItsRoutinesUntilItsUnlockJob) {
    EcuDescription ecu = Example("HVAC501B");
    ecu.Ecu()["uds"]["hvac"]["subStations"][1]["refuseChecksum"] = true;
    StartEcu(ecu.Text(), "HVAC501B");
    RunSteps({
        {"22 09 00", Positive("62 09 00 09")},
        {"22 03 01", Refused("7F 22 31")},
        {"10 03", Positive("50 03")},
        {"31 01 03 00 00", Refused("7F 31 33")},
    });
    DMDeleteDiagServiceIO(Run("DJ_SecurityAccess_RoutineIO"));
    RunSteps({
        {"31 01 03 00 00", Positive("71 01 03 00")},
        {"31 01 03 00 03", Refused("7F 31 22")},
        {"31 01 03 00 05", Refused("7F 31 31")},
        {"31 01 03 00 01 00", Refused("7F 31 13")},
        {"31 01 03 01 01", Refused("7F 31 31")},   // no download on this generation
        {"11 01", Positive("51 01")},
    });
    Sleep(2000);
    RunSteps({{"10 03", Positive("50 03")}, {"31 01 03 00 00", Refused("7F 31 33")}});
}

TEST_F(EcuModelTest, AnAirConditioningDescriptionIsCheckedWhenItIsRead) {
    const std::vector<std::pair<const char*, const char*>> faults = {
        {R"({"generation": "HVAC2"})", "generation must be HVAC or HVAC-NG"},
        {R"({"subStations": [{"address": 8}]})", "address"},
        {R"({"subStations": [{"address": 1}, {"address": 1}]})", "the address is described twice"},
        {R"({"unlockRequest": "31 01 03 02"})", "only an HVAC-NG locks its routines"},
        {R"({"generation": "HVAC-NG", "subStations": [{"address": 1, "failDownload": true}]})", "takes no parameter download"},
        {R"({"session": 2})", "names no session"},
    };
    for (const auto& [hvac, text] : faults) {
        SCOPED_TRACE(hvac);
        EcuDescription ecu = Example("HVAC301B");
        ecu.Ecu()["uds"]["hvac"] = nlohmann::json::parse(hvac);
        EXPECT_FALSE(Construct({}, {Write("cbf/HVAC301B.cbf", ecu.Text())}));
        EXPECT_NE(TakeError().text.find(text), std::string::npos);
        dorvex::sim::Reset();
    }
}
