// The unlock before coding against a simulated ACM301T and the loopback back-end: the key
// from the back-end, the operator's key after the back-end failed, and the return codes of
// the failures. The key shows neither in the log nor in a status text.
//
// The program's calls of the back-end client's shutdown are linked to a wrapper that can
// report the shutdown as failed after it ran (see CMakeLists.txt): the client itself never
// fails it. Likewise its calls that make the key record, which the coding library never
// refuses on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LoopbackBackend.h"
#include "ScopedOperator.h"
#include "Watchdog.h"
#include "common/ConfigZKBData.h"
#include "seedkey/SeedKey.h"

// Read by the shutdown wrapper below; each case sets it before starting the ECU, and TearDown
// clears it and the next flag so that no case carries them into the next.
std::atomic<bool> g_shutdownFails{false};
std::atomic<bool> g_noKeyRecord{false};

extern "C" int __real__Z16PlinthDestroyDLLv();
// Runs the real shutdown first, so the client is torn down as usual. Only then does it report 0
// when the flag is set; otherwise it passes the real result through.
extern "C" int __wrap__Z16PlinthDestroyDLLv() {
    const int result = __real__Z16PlinthDestroyDLLv();
    return g_shutdownFails ? 0 : result;
}

extern "C" ConfigZKBData* __real_BroskCreateConfigZKBData(CSgCom25*, CString*, CString*, CString*, CString*, CString*,
                                                          int, CStdioFile*);
// With the flag set it returns nullptr without calling the real function, so no record exists and
// nothing needs destroying. Otherwise it forwards all eight arguments unchanged.
extern "C" ConfigZKBData* __wrap_BroskCreateConfigZKBData(CSgCom25* session, CString* fin, CString* unused,
                                                          CString* seedService, CString* keyService, CString* ecuName,
                                                          int channel, CStdioFile* log) {
    if (g_noKeyRecord) return nullptr;
    return __real_BroskCreateConfigZKBData(session, fin, unused, seedService, keyService, ecuName, channel, log);
}

namespace {

// These names match the services that Acm() defines. Tests that need a failing job use a name the
// ECU lacks instead, such as "DJ_Missing".
constexpr const char* kSeedJob = "DJ_SecurityAccess_RequestSeed";
constexpr const char* kKeyJob = "DJ_SecurityAccess_SendKey";
// This is the request of DJ_SecurityAccess_Config_EOL, which starts routine 0210. That routine
// needs security level 1, so the ECU refuses it until the key has been sent.
constexpr const char* kConfigRequest = "31 01 02 10";
// The test body compares an operator answer with this text by value and replaces it with "key="
// plus the key that KeyOfFirstSeed computes. The real key is only known once the simulated ECU has
// handed out its seed.
constexpr const char* kRightKey = "key=<right>";   // stands for the key of the ECU's first seed

// ShutdownFails: the back-end delivers its key, and then its client's shutdown fails.
// NoWorkshopIni: the back-end client cannot start, for the workshop system's ini is missing.
enum class Backend { Up, Down, ShutdownFails, NoWorkshopIni };

// These are the three ways a key entry can end without a key. A case names at most one of them in
// entryEnd, and the test requires each text in the status and the log only for that case.
constexpr const wchar_t* kCancelled = L"Die Eingabe des Entriegelungscodes wurde vom Bediener abgebrochen.";
constexpr const wchar_t* kNoKey = L"Es wurde kein Entriegelungscode eingegeben.";
constexpr const wchar_t* kNobody =
    L"Niemand konnte den Entriegelungscode eingeben: kein Bediener am Terminal und keine vorgegebene Antwort.";

// result is what UnlockWithZKBKey must return. keyJobRuns and configJobRuns tell whether "27 02"
// and the configuration request reached the ECU. Most cases give only the first six fields and
// keep the defaults.
struct UnlockCase {
    const char* name;
    Backend backend;
    const char* operatorAnswer;   // the script; nullptr: nobody answers
    int result;
    bool keyJobRuns;
    bool configJobRuns;
    const wchar_t* entryEnd = nullptr;   // shown and logged when the key entry gives no key
    const char* seedJob = kSeedJob;
    const char* initJob = "DJ_ExtendedSession";
    const char* ecuName = "ACM301T";   // the job's ECU name (the ECU answers to it in any case)
};

// This lets gtest print a case by its name in failure messages and test names, instead of by its
// bytes.
void PrintTo(const UnlockCase& c, std::ostream* out) { *out << c.name; }

class ZKBUnlockTest : public EngineFixture, public ::testing::WithParamInterface<UnlockCase> {
protected:
    // These are the numbered texts the status lines are built from, with the number and text
    // separated by a tab. 153465 puts its argument in %1%, and the test expects that argument to
    // show as "****".
    ZKBUnlockTest()
        : EngineFixture("153462\tEntriegelung\n153463\tKein Schlüssel vom Backend\n153464\tSchlüssel eingeben\n"
                        "153465\tSchlüssel: %1%\n") {}

    // The appended [Setting] section points the program at Veld/VELD.INF, and the loopback
    // back-end is configured from that same file. A case that removes the file afterwards
    // therefore leaves the client nothing to start from.
    void SetUp() override {
        EngineFixture::SetUp();
        const std::string veld = (m_dir / "Veld").string();
        m_dir.write("Kestrin.ini", TempDir::read(m_dir / "Kestrin.ini") + "[Setting]\r\nPathToVeldHarvelInf=" + veld +
                                       "\r\nVELDinfName=VELD.INF\r\n");
        m_dir.write("Veld/VELD.INF", "[HARVEL]\r\n");
        m_backend.Configure(m_dir / "Veld" / "VELD.INF", 1);
        theApp.m_sVin = L"WDB9630321L000001";
        theApp.m_sZkbValue1 = Wide(kSeedJob);
        theApp.m_sZkbValue2 = Wide(kKeyJob);
        theApp.m_sInitJob = L"DJ_ExtendedSession";
    }
    // The unlock leaves its key record in the engine on purpose, as the test asserts. So it is
    // destroyed here, through the still-open session, before the base fixture tears the session
    // down.
    void TearDown() override {
        g_shutdownFails = false;
        g_noKeyRecord = false;
        CDCFlashData& engine = theApp.m_FlashData;
        if (engine.m_pConfigZKBData) BroskDestroyConfigZKBData(Session(), engine.m_pConfigZKBData, 1, Log());
        engine.m_pConfigZKBData = nullptr;
        EngineFixture::TearDown();
    }

    static CString Wide(const char* text) { return CString(win32::Utf8ToWide(text).c_str()); }

    // ACM301T: the seed as hexadecimal text, a key job, a configuration job that needs the key.
    static EcuDescription Acm() {
        // This starts from the MCM21T description under a new name. It needs a 4-byte seed at
        // level 1 in session 3, shows the seed as hexadecimal, and takes the key job's argument as
        // hexadecimal too.
        EcuDescription ecu("MCM21T");
        ecu.Set("name", "ACM301T");
        ecu.Set("variants", nlohmann::json::array({{{"name", "ACM301T_0E"}, {"partNumber", "0004460102"}, {"zgs", 3}}}));
        ecu.Ecu()["uds"]["security"] = {{{"level", 1}, {"seedLength", 4}, {"session", 3}}};
        ecu.Ecu()["uds"]["routines"] = {{{"id", "0210"}, {"session", 3}, {"securityLevel", 1}, {"answer", "00"}}};
        auto& services = ecu.Ecu()["services"];
        services.push_back({{"name", "DJ_ExtendedSession"}, {"request", "10 03"}});
        services.push_back({{"name", kSeedJob}, {"request", "27 01"},
                            {"presentations", {{{"type", "ubytep"}, {"answer", 2}, {"hex", true}}}}});
        services.push_back({{"name", kKeyJob}, {"request", "27 02"},
                            {"preparations", {{{"type", "ubytep"}, {"hex", true}}}}});
        services.push_back({{"name", "DJ_SecurityAccess_Config_EOL"}, {"request", kConfigRequest}});
        return ecu;
    }

    // The key of the first seed the ECU hands out: asked once, then the ECU is started anew,
    // so that it hands out that seed again.
    std::string KeyOfFirstSeed() {
        // The seed job runs once against a fresh ECU. Then the connection is closed, the session
        // destroyed and m_pSession cleared, so the next StartEcu builds a new one. The simulation
        // reset makes the restarted ECU hand out the same seed again.
        StartEcu(Acm());
        ConfigZKBData record;
        record.m_strSeedService = Wide(kSeedJob);
        EXPECT_EQ(Engine().DoJob(Session(), L"DJ_ExtendedSession"), 1);
        EXPECT_EQ(Engine().DoGetSeed(Session(), &record), 1);
        BroskCloseCon(Session(), 1, Log());
        BroskDestroySgCom(Session());
        theApp.m_pSession = nullptr;
        dorvex::sim::Reset();
        // For a seed the library cannot answer, value_or gives "", and the size check in the test
        // then fails.
        return seedkey::KeyTextForSeedText(win32::WideToUtf8(record.m_strSeed.GetString())).value_or("");
    }

    std::vector<std::wstring> StatusTexts() const {
        std::vector<std::wstring> texts;
        for (const auto& status : m_status.Texts()) texts.push_back(status.text);
        return texts;
    }

    LoopbackBackend m_backend;
    ScopedOperator m_operator;
};

// This matches substrings, so a status text that carries the "\n\r" prefix still matches the bare
// part.
bool Holds(const std::vector<std::wstring>& texts, const std::wstring& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::wstring& text) { return text.find(part) != std::wstring::npos; });
}

bool Sent(const std::vector<std::string>& requests, const std::string& prefix) {
    return std::any_of(requests.begin(), requests.end(), [&](const std::string& request) { return request.starts_with(prefix); });
}

// The watchdog bounds each case, because a key dialog left waiting would otherwise hang the run.
TEST_P(ZKBUnlockTest, UnlocksWithTheKeyOfTheBackEndOrOfTheOperator) {
    Watchdog watchdog;
    const UnlockCase& c = GetParam();
    const std::string key = KeyOfFirstSeed();
    ASSERT_EQ(key.size(), 4u);
    if (c.operatorAnswer) {
        m_operator.Use(std::string(c.operatorAnswer) == kRightKey ? ("key=" + key).c_str() : c.operatorAnswer);
    } else {
        // A script holding one empty line gives nobody to answer, which is the case with a null
        // operatorAnswer.
        m_operator.Use(m_dir.write("no-answers.txt", "\n").c_str());
    }
    // Down stops the loopback server. NoWorkshopIni removes the file that SetUp wrote. Both happen
    // before the unlock starts.
    if (c.backend == Backend::Down) m_backend.server().Stop();
    if (c.backend == Backend::NoWorkshopIni) std::filesystem::remove(m_dir / "Veld" / "VELD.INF");
    g_shutdownFails = c.backend == Backend::ShutdownFails;
    StartEcu(Acm());
    // These are set after StartEcu, so each case's names replace the ones that SetUp gave.
    theApp.m_sEcuName = Wide(c.ecuName);
    theApp.m_sZkbValue1 = Wide(c.seedJob);
    theApp.m_sInitJob = Wide(c.initJob);

    EXPECT_EQ(theApp.m_FlashData.UnlockWithZKBKey(Session()), c.result);

    const std::vector<std::string> requests = Requests();
    EXPECT_EQ(Sent(requests, "27 02"), c.keyJobRuns);
    EXPECT_EQ(Sent(requests, kConfigRequest), c.configJobRuns);
    if (c.configJobRuns) {
        const auto keyAt = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.starts_with("27 02"); });
        EXPECT_EQ(keyAt + 1, std::find(requests.begin(), requests.end(), kConfigRequest)) << "right after the key";
    }

    const std::vector<std::wstring> status = StatusTexts();
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), L"\n\rEntriegelung");
    // The back-end counts as failed only if the setup got that far. For example, ShutdownFails
    // with result 1 gives backendFailed true but dialogShown false: the key had already arrived,
    // so only "Kein Schlüssel vom Backend" shows and the dialog does not.
    const bool backendFailed = c.backend != Backend::Up && c.result != CDCFlashData::kZKBSetupFailed;
    const bool dialogShown = (c.backend == Backend::Down || c.backend == Backend::NoWorkshopIni) && backendFailed;
    EXPECT_EQ(Holds(status, L"\n\rKein Schlüssel vom Backend"), backendFailed);
    EXPECT_EQ(Holds(status, L"\n\rSchlüssel eingeben"), dialogShown) << "the dialog is shown only without the back-end's key";
    // The key typed is shown and logged hidden; an entry that gave no key says why.
    const bool keyEntered = dialogShown && c.keyJobRuns;
    EXPECT_EQ(Holds(status, L"\n\rSchlüssel: ****"), keyEntered);
    EXPECT_EQ(LogText().find(L"Schlüssel: ****") != std::wstring::npos, keyEntered);
    for (const wchar_t* end : {kCancelled, kNoKey, kNobody}) {
        const bool expected = c.entryEnd && std::wstring(c.entryEnd) == end;
        EXPECT_EQ(Holds(status, std::wstring(L"\n\r") + end), expected) << "status: " << testing::PrintToString(end);
        EXPECT_EQ(LogText().find(end) != std::wstring::npos, expected) << "log: " << testing::PrintToString(end);
    }
    const std::vector<DWORD> waits = m_waits.Waits();
    // A failed back-end adds exactly one 3000 ms wait. Every other case waits that long not once.
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 3000u), backendFailed ? 1 : 0);
    if (c.backend == Backend::NoWorkshopIni) {
        EXPECT_TRUE(m_backend.server().Received().empty()) << "a client that cannot start asks nothing";
        EXPECT_NE(LogText().find(L"VELD.INF' konnte nicht gefunden werden."), std::wstring::npos);
    }

    // The FIN in the record is the VIN that SetUp set. Neither the status texts nor the log may
    // contain the four-character key.
    const ConfigZKBData* record = theApp.m_FlashData.m_pConfigZKBData;
    ASSERT_NE(record, nullptr) << "the record stays for the run to destroy";
    EXPECT_EQ(record->m_strFIN, CString(L"WDB9630321L000001"));
    const std::wstring wideKey = win32::Utf8ToWide(key);
    EXPECT_FALSE(Holds(status, wideKey)) << "key in a status text";
    EXPECT_EQ(LogText().find(wideKey), std::wstring::npos) << "key in the log";
}

using Z = CDCFlashData;
// OtherEcuNameRunsNoConfigurationJob gives the job the ECU name in lower case: the key job still
// runs, but the configuration job does not. The two setup failures name a job the ECU lacks.
INSTANTIATE_TEST_SUITE_P(
    Unlock, ZKBUnlockTest,
    ::testing::Values(
        UnlockCase{"BackEndKey", Backend::Up, "cancel", 1, true, true},
        // The operator would cancel: the key of the back-end is taken without the dialog.
        UnlockCase{"BackEndKeyDeliveredBeforeItsShutdownFailed", Backend::ShutdownFails, "cancel", 1, true, true},
        UnlockCase{"OperatorKeyAfterTheBackEndFailed", Backend::Down, kRightKey, 1, true, true},
        UnlockCase{"OperatorKeyAfterTheBackEndClientCouldNotStart", Backend::NoWorkshopIni, kRightKey, 1, true, true},
        UnlockCase{"OtherEcuNameRunsNoConfigurationJob", Backend::Up, "cancel", 1, true, false, nullptr, kSeedJob,
                   "DJ_ExtendedSession", "acm301t"},
        UnlockCase{"Cancelled", Backend::Down, "cancel", Z::kZKBKeyFailed, false, false, kCancelled},
        UnlockCase{"NobodyToEnterAKey", Backend::Down, nullptr, Z::kZKBKeyFailed, false, false, kNobody},
        UnlockCase{"WrongKey", Backend::Down, "key=0000", Z::kZKBKeyFailed, true, false},
        UnlockCase{"AnEmptyKeyIsNotSent", Backend::Down, "ok", Z::kZKBKeyFailed, false, false, kNoKey},
        UnlockCase{"SeedJobFails", Backend::Up, "cancel", Z::kZKBSetupFailed, false, false, nullptr, "DJ_Missing"},
        UnlockCase{"InitJobFails", Backend::Up, "cancel", Z::kZKBSetupFailed, false, false, nullptr, kSeedJob,
                   "DJ_Missing"}),
    [](const ::testing::TestParamInfo<UnlockCase>& param) { return std::string(param.param.name); });

// With no key record, the unlock fails its setup before its first job. It sends no request, asks
// the back-end nothing and waits not at all.
TEST_F(ZKBUnlockTest, WithoutAKeyRecordTheUnlockEndsBeforeItsFirstJob) {
    StartEcu(Acm());
    g_noKeyRecord = true;
    EXPECT_EQ(theApp.m_FlashData.UnlockWithZKBKey(Session()), CDCFlashData::kZKBSetupFailed);
    EXPECT_EQ(theApp.m_FlashData.m_pConfigZKBData, nullptr);
    constexpr const wchar_t* kNoRecord = L"Die ZKB-Daten konnten nicht angelegt werden.";
    EXPECT_TRUE(Holds(StatusTexts(), kNoRecord));
    EXPECT_NE(LogText().find(kNoRecord), std::wstring::npos);
    EXPECT_TRUE(Requests().empty()) << "no job reached the ECU";
    EXPECT_TRUE(m_backend.server().Received().empty());
    EXPECT_TRUE(m_waits.Waits().empty());
}

// The request still reaches the ECU and is its last one, but without an unlock DoJob returns 0.
// This shows the key is what the configuration job needs.
TEST_F(ZKBUnlockTest, TheConfigurationJobIsRefusedUntilTheEcuIsUnlocked) {
    StartEcu(Acm());
    ASSERT_EQ(Engine().DoJob(Session(), L"DJ_ExtendedSession"), 1);
    EXPECT_EQ(Engine().DoJob(Session(), L"DJ_SecurityAccess_Config_EOL"), 0);
    EXPECT_EQ(Requests().back(), kConfigRequest);
}

}  // namespace
