// The loopback back-end as the demo runs it: a program of its own that reports its port,
// logs the requests it receives and ends on SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PlinthFixture.h"

extern char** environ;

namespace {

class BackendProgram : public PlinthTest {
protected:
    void TearDown() override {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        PlinthTest::TearDown();
    }

    // Starts the program and waits until it has reported its port; 0 when it did not.
    int Start() {
        const std::string portFile = (m_logDir / "backend.port").string();
        const std::string requestLog = (m_logDir / "requests.log").string();
        std::vector<std::string> args = {KESTRIN_BACKEND_SERVER, "--port", "0", "--port-file", portFile, "--log", requestLog};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
        for (int i = 0; i < 200; ++i) {
            const std::string port = TempDir::read(portFile);
            if (!port.empty()) return std::stoi(port);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return 0;
    }

    // The program's exit status after SIGTERM, or -1 when it did not end within five seconds.
    int Stop() {
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return -1;
    }

    pid_t m_pid = -1;
};

TEST_F(BackendProgram, AnswersTheKeyLogsTheRequestsAndEndsOnSigterm) {
    const int port = Start();
    ASSERT_GT(port, 0);
    m_shop.SetVeldSetting(L"HARVEL", L"DBLPortPlinth", std::to_wstring(port).c_str());

    KeyRecord record;
    const Outcome outcome = FetchKey(record);
    EXPECT_EQ(outcome.sent, 1);
    EXPECT_EQ(outcome.key, win32::AnsiToWide(*seedkey::KeyTextForSeedText("1A2B")));
    EXPECT_TRUE(m_backend.server().Received().empty());

    EXPECT_EQ(Stop(), 0);
    const std::string requests = TempDir::read(m_logDir / "requests.log");
    std::size_t at = 0;
    for (const char* kind : {"getReleaseInfo", "getMaintenanceData", "getUserData", "KeyCalculation"}) {
        at = requests.find(kind, at);
        EXPECT_NE(at, std::string::npos) << kind << "\n" << requests;
    }
    EXPECT_NE(requests.find("<data type=\"string\" id=\"seed\">1A2B</data>"), std::string::npos);
}

}  // namespace
