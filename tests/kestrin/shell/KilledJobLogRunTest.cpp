// The demo's DC-flash job killed (SIGKILL, as a power loss ends it) after it learnt the user's
// data that lines written before had named in clear (the workshop's folder, the maintenance
// answer): the log it left holds no spelling of them, and the next job keeps that log as its
// backup byte for byte. The kill comes where the job has learnt the data: while the back-end
// holds the key's answer, as the runtime takes the call that sends the key to the ECU, and as it
// takes the ECU's reset, before the reset's wait.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DemoRoads.h"
#include "HangGuard.h"
#include "JobRecords.h"
#include "SecretSpellings.h"
#include "win32/CodePage.h"

namespace {

using namespace std::chrono_literals;

// Where the job is killed, each after the user's data were learnt.
enum class KillAt {
    HeldKeyAnswer,   // the back-end read the key's request and holds its answer
    KeySent,         // the runtime takes the call that sends the key
    Reset,           // the runtime takes the call that resets the ECU
};

struct KilledJob {
    const char* name;
    // The workshop's folder below the test's.
    const char* folder;
    backend::UserRecord user;
    // The maintenance answer's message (none: the back-end's own answer), and how it must stand
    // in the log once the user's data are learnt.
    const char* message;
    const char* maskedMessage;
    KillAt at;
};

void PrintTo(const KilledJob& job, std::ostream* out) { *out << job.name; }

const KilledJob kKilledJobs[] = {
    {"MaintenanceAnswerKilledWhileTheKeyIsAwaited", "ws",
     {"U0815", "Okonkwo-Lindqvist", "Therese", "+43 662 908-4417", "", "therese@werkstatt.example"},
     "Wartung für OKONKWO-LINDQVIST, Therese (+43 662 908-4417)", "Wartung für *******-*********, ******* (+** *** ***-****)",
     KillAt::HeldKeyAnswer},
    {"FolderNamedAfterTheUserKilledAsTheKeyIsSent", "Werkstatt Brennecke/ws",
     {"U0816", "Brennecke", "Søren", "+49 421 7788-12", "", ""}, nullptr, nullptr, KillAt::KeySent},
    {"CyrillicNameKilledAtTheReset", "Werkstatt Brennecke/ws",
     {"U0817", "Шевченко", "Тарас", "+380 44 123 4567", "", ""},
     "Wartung für ШЕВЧЕНКО Тарас, Rückruf 044 1234567", "Wartung für ******** *****, Rückruf *** *******", KillAt::Reset},
};

class KilledJobLog : public DemoRoadRun, public ::testing::WithParamInterface<KilledJob> {
protected:
    void SetUp() override {
        m_workshopFolder = GetParam().folder;
        DemoRoadRun::SetUp();
        LogReceivedRequests();
        Serve(m_backend.server());
    }

    // The back-end of the case: the user's data, and the maintenance answer that names the user.
    static void Serve(backend::BackendServer& server) {
        server.SetUserData(GetParam().user);
        if (GetParam().message) {
            server.SetAnswer(backend::RequestKind::MaintenanceData,
                             std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><header/><response>"
                                         "<status>0</status><message>") +
                                 GetParam().message + "</message></response></fennik>\n");
        }
    }

    // The user's data the job learns late.
    std::vector<std::wstring> Secrets() const {
        const backend::UserRecord& user = GetParam().user;
        std::vector<std::wstring> secrets;
        for (const std::string* field : {&user.userName, &user.firstName, &user.phone, &user.email}) {
            if (!field->empty()) secrets.push_back(win32::Utf8ToWide(*field));
        }
        return secrets;
    }

    void ExpectNoSecretIn(const std::wstring& text, const char* place) const {
        for (const std::wstring& secret : Secrets()) {
            const std::wstring found = UnicodeSecretIn(text, secret);
            const std::size_t at = found.empty() ? 0 : secret_spelling::Fold(text).find(found);
            EXPECT_EQ(found, L"") << win32::WideToUtf8(secret) << " in " << place << ": "
                                  << win32::WideToUtf8(text.substr(at < 100 ? 0 : at - 100, 200));
        }
    }

    // The number of the runtime call that took the first request of the service from the job,
    // in the whole job just run.
    std::optional<unsigned long> CallOf(const char* service) const {
        std::ifstream in(ReceivedFile());
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t blank = line.find(' ');
            const std::size_t hash = line.rfind(" #");
            if (blank == std::string::npos || hash == std::string::npos) continue;
            if (line.compare(blank + 1, std::string(service).size(), service) == 0) return std::stoul(line.substr(hash + 2));
        }
        return std::nullopt;
    }

    // Everything a job left, so that the next one starts as the first did.
    void Clear() const {
        for (const fs::path& left : {StateFile(), ProgramFolder() / "Outbox", ProgramFolder() / "Kestrin.log",
                                     ProgramFolder() / "Kestrin.old", ReceivedFile()}) {
            fs::remove_all(left);
        }
    }
};

TEST_P(KilledJobLog, TheLogAndTheNextJobsBackupHoldNoSecretInClear) {
    // The whole job once: it names the user before it learns the data, and the calls that send
    // the key and reset the ECU are known.
    ASSERT_EQ(Run(kDemoJob), 0);
    const std::wstring whole = Log();
    ASSERT_NE(whole.find(L"UserID: " + win32::Utf8ToWide(GetParam().user.userId)), std::wstring::npos)
        << "the user's data come from the back-end";
    // The key is sent with the second request of the access (the first asks for the seed).
    const std::optional<unsigned long> keySent = CallOf("27 02");
    const std::optional<unsigned long> reset = CallOf("11 ");
    ASSERT_TRUE(keySent && reset) << TempDir::read(ReceivedFile());
    ASSERT_LT(*keySent, *reset);
    Clear();

    std::atomic<bool> keyAsked{false};
    ScopedEnv signalAt{"KESTRIN_SIM_SIGNAL_AT"};
    switch (GetParam().at) {
    case KillAt::HeldKeyAnswer:
        m_backend.server().ScriptFault(backend::RequestKind::KeyCalculation, 1, backend::Fault::Stall);
        m_backend.server().OnRequest([&keyAsked](const backend::ReceivedRequest& request) {
            if (request.kind == backend::RequestKind::KeyCalculation) keyAsked = true;
        });
        break;
    case KillAt::KeySent: signalAt.Set((std::to_string(*keySent) + ":" + std::to_string(SIGKILL)).c_str()); break;
    case KillAt::Reset: signalAt.Set((std::to_string(*reset) + ":" + std::to_string(SIGKILL)).c_str()); break;
    }
    const pid_t job = StartChild(kDemoJob, ChildStart{});
    ASSERT_GT(job, 0);
    if (GetParam().at == KillAt::HeldKeyAnswer) {
        // The back-end holds the answer as long as the job could wait: the job waits there.
        const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
        while (!keyAsked && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(keyAsked) << "the job asked for the key";
        kill(job, SIGKILL);
    }
    const int status = WaitChild(job);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    m_backend.server().OnRequest(nullptr);

    const std::string killedBytes = TempDir::read(ProgramFolder() / "Kestrin.log");
    const std::wstring killed = Log();
    EXPECT_NE(killed.find(L"UserID: " + win32::Utf8ToWide(GetParam().user.userId)), std::wstring::npos)
        << "the job had learnt the user's data: " << win32::WideToUtf8(killed);
    EXPECT_TRUE(Reports().empty()) << "the job was killed before its reports";
    ExpectNoSecretIn(killed, "the killed job's log");
    if (GetParam().maskedMessage) {
        EXPECT_NE(killed.find(L"<message>" + win32::Utf8ToWide(GetParam().maskedMessage) + L"</message>"), std::wstring::npos)
            << "the answer's line stands, masked";
    } else {
        const std::wstring folder = L"/Werkstatt *********/ws/Kestrin";
        EXPECT_NE(killed.find(folder), std::wstring::npos) << "the paths stand, masked";
    }

    // The next job keeps the killed job's log as it was; its back-end is a new one, as the one
    // that held the killed job's answer may still hold it.
    signalAt.Set("");
    LoopbackBackend next;
    Serve(next.server());
    next.Configure(WorkshopRoot() / "Veld" / "VELD.INF");
    ASSERT_EQ(Run(kDemoJob), 0);
    const fs::path backup = ProgramFolder() / "Kestrin.old";
    EXPECT_EQ(TempDir::read(backup), killedBytes) << "the backup is the killed job's log";
    ExpectNoSecretIn(ReadLogText(backup), "the next job's backup");
    ExpectNoSecretIn(Log(), "the next job's log");
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledJobLog, ::testing::ValuesIn(kKilledJobs),
                         [](const ::testing::TestParamInfo<KilledJob>& job) { return std::string(job.param.name); });

}  // namespace
