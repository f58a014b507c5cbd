// The named jobs of the run against a simulated ECU whose jobs send requests: the frame
// lines around the job family, the seed in its forms, the key job unlocking the ECU (with
// the key kept out of the log), the unlock before a reset and the end of the diagnostic mode,
// each read from the session and access the ECU is left in.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/ConfigZKBData.h"
#include "common/DorvexFatalError.h"
#include "seedkey/SeedKey.h"

namespace {

// Runs the engine's named-job calls (a plain job, the init job, the seed job, the unlock before a
// reset, the end of the diagnostic mode and the key job) against a simulated MCM21T whose services
// send fixed requests and whose identifiers give fixed answers. Each case starts the ECU with
// StartJobEcu and puts the job name where that call reads it, either in theApp or in the seed
// record. It then calls the engine once and compares the result, the record's seed, the engine's
// own log lines, the requests the ECU received, and the session and access level the simulator
// reports. kJobFrame is the line of 126 tildes that brackets each job run in the log.
const std::wstring kJobFrame(126, L'~');

// Picks the engine entry point a case calls; End also runs a start and a security job beforehand
// so there is a session and an access level to end.
enum class Call { Job, Init, Seed, Unlock, End };

struct JobCase {
    const char* name;
    Call call;
    const wchar_t* job;   // the job name, init-job, seed-job, pre- or post-service text
    int result;
    const wchar_t* seed;  // the record's seed afterwards
    std::vector<std::wstring> messages;   // the engine's own lines (the library's left out)
    std::vector<std::string> requests;   // a key sent as "<key>"
    std::uint8_t session;                 // the ECU's session afterwards
    std::uint8_t level;                   // its unlocked access level afterwards (0: locked)
};

class NamedJobsTest : public EngineFixture {
protected:
    // MCM21T with jobs that send requests; seeds come from identifiers that the test answers.
    void StartJobEcu() {
        // Each service pushed below becomes a job the engine can name; the ECU answers the
        // identifier reads with the bytes set by Answer.
        EcuDescription ecu("MCM21T");
        // One access level, 1, with a 4-byte seed, which the key test sees as 8 seed characters; a
        // service asking for any other level is refused.
        ecu.Ecu()["uds"]["security"] = {{{"level", 1}, {"seedLength", 4}}};
        auto& services = ecu.Ecu()["services"];
        // Appends one service to the description; presentations and preparations default to empty
        // arrays when a job has none.
        const auto job = [&](const char* name, const char* request, nlohmann::json presentations = nlohmann::json::array(),
                             nlohmann::json preparations = nlohmann::json::array()) {
            services.push_back({{"name", name}, {"request", request}, {"presentations", presentations},
                                {"preparations", preparations}});
        };
        job("DJ_Start", "10 03");
        // The only job with a preparation; InitJobWithInputsFails shows that the init call refuses
        // it without sending its request.
        job("DJ_Init_With_Input", "31 01 02 03", nlohmann::json::array(), {{{"type", "uword"}, {"value", 0}}});
        // The answer "12 34  5" gives the seed "12345": SeedUbytepWithoutBlanks expects the blanks
        // dropped.
        job("DJ_Seed_Ubytep", "22 02 01", {{{"type", "ubytep"}, {"answer", 3}}});
        // A dump answer comes out as hex text: the bytes 0A FF give the seed "0AFF".
        job("DJ_Seed_Dump", "22 02 02", {{{"type", "dump"}, {"answer", 3}}});
        // The answer carries nothing after the echoed identifier, so the seed becomes "" and the
        // call still returns 1.
        job("DJ_Seed_Empty", "22 02 03", {{{"type", "dump"}, {"answer", 3}}});
        // A string presentation is not a seed form: the request is sent, but the call returns 0
        // and leaves the record's seed unchanged.
        job("DJ_Seed_String", "22 02 04", {{{"type", "string"}, {"answer", 3}}});
        job("DJ_SecurityAccess_RequestSeed", "27 01", {{{"type", "dump"}, {"answer", 2}}});
        // The key goes in through a ubytep preparation marked hex, so the key text is sent as
        // bytes and its logged value is masked as "****".
        job("DJ_SecurityAccess_SendKey", "27 02", nlohmann::json::array(), {{{"type", "ubytep"}, {"hex", true}}});
        // A real job named in small letters; it lets the end cases tell the job "none" apart from
        // "NONE", which skips the end.
        job("none", "10 01");
        // This service has no request, only access level 3, which the ECU lacks; unlocking through
        // it sends "27 03" and fails.
        services.push_back({{"name", "DJ_SecurityAccess_Level_3"}, {"securityAccess", 3}});
        ecu.Answer("22 02 01", "62 02 01 31 32 20 33 34 20 20 35 00");   // "12 34  5"
        ecu.Answer("22 02 02", "62 02 02 0A FF");
        ecu.Answer("22 02 03", "62 02 03");
        ecu.Answer("22 02 04", "62 02 04 31 32");
        StartEcu(ecu);
        // The unlock line "Entriegeln von MCM21T.." carries this name.
        theApp.m_sEcuName = L"MCM21T";
    }

    // The engine's own lines: the library's lines about the job sit between them. The unlock
    // texts: "@92645" with the ECU's name, "@92646" by its id.
    std::vector<std::wstring> OwnMessages() const {
        std::vector<std::wstring> own;
        for (const auto& message : Messages()) {
            // Keeps the frames and the engine's texts by prefix and drops the rest. "Fatal" is
            // kept so that a fatal line would break a comparison.
            if (message == kJobFrame || message.starts_with(L"Die Funktion") || message.starts_with(L"Prep") ||
                message.starts_with(L"Der Diagnose") || message.starts_with(L"Der Response") ||
                message.starts_with(L"Entriegeln von ") || message.starts_with(L"[Text 92646]") ||
                message.starts_with(L"Fatal")) {
                own.push_back(message);
            }
        }
        return own;
    }
};

// Parameterized over the JobCase table.
class JobFamilyTest : public NamedJobsTest, public ::testing::WithParamInterface<JobCase> {};

// The expected line for a job started on MCM21T, logged inside the frames.
std::wstring Running(const wchar_t* job) {
    return std::wstring(L"Die Funktion '") + job + L"' wird am Steuergerät 'MCM21T' ausgeführt.";
}
// The expected line for a job that could not run; it comes after the running line and before the
// closing frame.
std::wstring Failed(const wchar_t* job) {
    return std::wstring(L"Die Funktion '") + job + L"' konnte am Steuergerät 'MCM21T' nicht ausgeführt werden.";
}

TEST_P(JobFamilyTest, RunsTheJobOnceAndLogsItsLines) {
    const JobCase& c = GetParam();
    StartJobEcu();
    ConfigZKBData record;
    // A marker value: every case that does not write the seed expects it back unchanged, including
    // the failing seed cases.
    record.m_strSeed = L"untouched";
    int result = -1;
    // The end cases need an open session first: DJ_Start leaves session 3 and the security job
    // leaves level 1, as EndNoneIsSkipped expects.
    if (c.call == Call::End) {
        ASSERT_EQ(Engine().DoJob(Session(), L"DJ_Start"), 1);
        ASSERT_EQ(Engine().DoJob(Session(), L"DJ_SecurityAccess_Routine_1"), 1);
        // Cleared so that only the end call's lines and requests are compared, not those of the
        // setup jobs.
        ClearLog();
        dorvex::sim::ClearReceived("MCM21T");
    }
    // Each call reads its job name from a different place: DoJob from its argument, the init job
    // from m_sInitJob, the seed from the record, the unlock from m_sPreService and the end from
    // m_sPostService.
    switch (c.call) {
        case Call::Job: result = Engine().DoJob(Session(), c.job); break;
        case Call::Init:
            theApp.m_sInitJob = c.job;
            result = Engine().DoInitialisierung(Session());
            break;
        case Call::Seed:
            record.m_strSeedService = c.job;
            result = Engine().DoGetSeed(Session(), &record);
            break;
        case Call::Unlock:
            theApp.m_sPreService = c.job;
            result = Engine().UnlockBeforeReset(Session());
            break;
        case Call::End:
            theApp.m_sPostService = c.job;
            result = Engine().EndDiagnosticMode(Session());
            break;
    }
    EXPECT_EQ(result, c.result);
    // Only the seed cases that succeed change the seed; every other case expects "untouched".
    EXPECT_EQ(std::wstring(record.m_strSeed.GetString()), c.seed);
    EXPECT_EQ(OwnMessages(), c.messages);
    // The requests with key bytes shown as "<key>", so the Unlock case compares without knowing
    // the computed key.
    EXPECT_EQ(RequestsKeysHidden(), c.requests);
    // The simulator's view after the call; an ECU that is unknown to it gives no value and stops
    // the test.
    const std::optional<dorvex::sim::EcuStatus> ecu = dorvex::sim::Status("MCM21T");
    ASSERT_TRUE(ecu.has_value());
    EXPECT_EQ(ecu->session, c.session);
    EXPECT_EQ(ecu->unlockedLevel, c.level);
}

// Cases are named by their name field. For example, Job sends "10 03" and leaves session 3 with
// level 0. UnknownJob sends nothing and logs the failure between the frames. The unlock lines have
// no frames. EndNoneIsSkipped logs nothing and leaves session 3 at level 1, while "none" sends "10
// 01" and drops to session 1 at level 0.
INSTANTIATE_TEST_SUITE_P(
    Jobs, JobFamilyTest,
    ::testing::Values(
        JobCase{"Job", Call::Job, L"DJ_Start", 1, L"untouched", {kJobFrame, Running(L"DJ_Start"), kJobFrame}, {"10 03"}, 3, 0},
        JobCase{"UnknownJob", Call::Job, L"DJ_Missing", 0, L"untouched",
                {kJobFrame, Running(L"DJ_Missing"), Failed(L"DJ_Missing"), kJobFrame}, {}, 1, 0},
        JobCase{"InitJobWithInputsFails", Call::Init, L"DJ_Init_With_Input", 0, L"untouched",
                {kJobFrame, Running(L"DJ_Init_With_Input"), Failed(L"DJ_Init_With_Input"), kJobFrame}, {}, 1, 0},
        JobCase{"SeedUbytepWithoutBlanks", Call::Seed, L"DJ_Seed_Ubytep", 1, L"12345",
                {kJobFrame, Running(L"DJ_Seed_Ubytep"), kJobFrame}, {"22 02 01"}, 1, 0},
        JobCase{"SeedDumpInHex", Call::Seed, L"DJ_Seed_Dump", 1, L"0AFF",
                {kJobFrame, Running(L"DJ_Seed_Dump"), kJobFrame}, {"22 02 02"}, 1, 0},
        JobCase{"SeedDumpEmpty", Call::Seed, L"DJ_Seed_Empty", 1, L"",
                {kJobFrame, Running(L"DJ_Seed_Empty"), kJobFrame}, {"22 02 03"}, 1, 0},
        JobCase{"SeedOfAnotherTypeFails", Call::Seed, L"DJ_Seed_String", 0, L"untouched",
                {kJobFrame, Running(L"DJ_Seed_String"), kJobFrame, L"Der Response-Daten-Type ist nicht bedatet."},
                {"22 02 04"}, 1, 0},
        JobCase{"SeedJobFails", Call::Seed, L"DJ_Missing", 0, L"untouched",
                {kJobFrame, Running(L"DJ_Missing"), Failed(L"DJ_Missing"), kJobFrame}, {}, 1, 0},
        // The description's security job asks for a seed and sends the key of the seed rule.
        JobCase{"Unlock", Call::Unlock, L"DJ_SecurityAccess_Routine_1", 1, L"untouched", {L"Entriegeln von MCM21T.."},
                {"27 01", "27 02 <key>"}, 1, 1},
        JobCase{"UnlockOfALevelTheEcuLacks", Call::Unlock, L"DJ_SecurityAccess_Level_3", 0, L"untouched",
                {L"Entriegeln von MCM21T..", L"[Text 92646]"}, {"27 03"}, 1, 0},
        JobCase{"UnlockFails", Call::Unlock, L"DJ_Missing", 0, L"untouched",
                {L"Entriegeln von MCM21T..", L"[Text 92646]"}, {}, 1, 0},
        // The end cases start in the extended session with level 1 unlocked.
        JobCase{"EndNoneIsSkipped", Call::End, L"NONE", 1, L"untouched", {}, {}, 3, 1},
        JobCase{"EndNoneInSmallLettersIsAJob", Call::End, L"none", 1, L"untouched",
                {L"Der DiagnoseModus wird beendet."}, {"10 01"}, 1, 0},
        JobCase{"EndFails", Call::End, L"DJ_Missing", 0, L"untouched",
                {L"Der DiagnoseModus wird beendet.", L"Der DiagnoseMode konnte nicht beendet werden."}, {}, 3, 1}),
    [](const ::testing::TestParamInfo<JobCase>& param) { return std::string(param.param.name); });

// Fetches a seed, computes its key by the seedkey rule, and writes it through the key job.
TEST_F(NamedJobsTest, TheKeyJobUnlocksTheEcuAndTheLogNeverShowsTheKey) {
    StartJobEcu();
    ConfigZKBData record;
    record.m_strSeedService = L"DJ_SecurityAccess_RequestSeed";
    record.m_strKeyService = L"DJ_SecurityAccess_SendKey";
    ASSERT_EQ(Engine().DoGetSeed(Session(), &record), 1);
    // Four seed bytes as hex text give eight characters.
    ASSERT_EQ(record.m_strSeed.GetLength(), 8);
    // The key text is computed from the seed text in UTF-8 and converted back to wide text for the
    // record.
    const auto key = seedkey::KeyTextForSeedText(win32::WideToUtf8(record.m_strSeed.GetString()));
    ASSERT_TRUE(key.has_value());
    record.m_strKey = CString(win32::Utf8ToWide(*key).c_str());
    ClearLog();
    dorvex::sim::ClearReceived("MCM21T");

    EXPECT_EQ(Engine().DoWriteKey(Session(), &record), 1);
    // The key job logs its preparation type and a masked value between the frames.
    EXPECT_EQ(OwnMessages(), (std::vector<std::wstring>{kJobFrame, Running(L"DJ_SecurityAccess_SendKey"),
                                                        L"Preperation-Type: DSP_TYPE_UBYTEP",
                                                        L"Preperation-Wert: ****", kJobFrame}));
    // Requests() shows the real key bytes: "27 02" followed by the first two byte pairs of the key
    // text.
    EXPECT_EQ(Requests(), std::vector<std::string>{"27 02 " + key->substr(0, 2) + " " + key->substr(2, 2)});
    // The whole log, including the library's lines, must not contain the key text.
    EXPECT_EQ(LogText().find(record.m_strKey.GetString()), std::wstring::npos);
    // Unlocked: a second seed request is answered with a zero seed.
    ASSERT_EQ(Engine().DoGetSeed(Session(), &record), 1);
    // The same seed job that gave eight characters before the unlock now gives all zeros.
    EXPECT_EQ(std::wstring(record.m_strSeed.GetString()), L"00000000");
}

// The seed is fetched first so that the ECU expects a key; "0000" is then sent in its place.
TEST_F(NamedJobsTest, AWrongKeyFailsBetweenFrames) {
    StartJobEcu();
    ConfigZKBData record;
    record.m_strSeedService = L"DJ_SecurityAccess_RequestSeed";
    record.m_strKeyService = L"DJ_SecurityAccess_SendKey";
    ASSERT_EQ(Engine().DoGetSeed(Session(), &record), 1);
    record.m_strKey = L"0000";
    ClearLog();
    EXPECT_EQ(Engine().DoWriteKey(Session(), &record), 0);
    EXPECT_EQ(OwnMessages(), (std::vector<std::wstring>{kJobFrame, Running(L"DJ_SecurityAccess_SendKey"),
                                                        L"Preperation-Type: DSP_TYPE_UBYTEP",
                                                        L"Preperation-Wert: ****",
                                                        Failed(L"DJ_SecurityAccess_SendKey"), kJobFrame}));
    // Even a wrong key's text stays out of the log.
    EXPECT_EQ(LogText().find(L"0000"), std::wstring::npos);
}

// A fatal fault in the runtime call must reach the caller as an exception.
TEST_F(NamedJobsTest, TheRuntimesFatalErrorPassesThrough) {
    StartJobEcu();
    InjectFault("DMDoDiagService", dorvex::sim::FaultKind::Fatal);
    // DoJob throws here instead of returning 0, unlike the missing-job cases.
    EXPECT_THROW(Engine().DoJob(Session(), L"DJ_Start"), DorvexFatalError);
}

}  // namespace
