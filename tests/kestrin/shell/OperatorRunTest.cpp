// The built program's DC-flash job at a real terminal: the back-end gives no key, so the
// operator is asked for it. Each run is a child process on a pseudo-terminal, and the test is
// the operator at its other end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ProgramRunFixture.h"
#include "PseudoTerminal.h"
#include "win32/CodePage.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kKeyPrompt = "Entriegelungscode (leere Zeile: OK, \"cancel\": Abbrechen)> ";
constexpr const char* kConfirmPrompt = "Mit Enter bestätigen> ";

class OperatorRun : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        // Nothing listens there: the key request fails at once and the operator is asked.
        WritePrivateProfileString(L"HARVEL", L"DBLPortPlinth", L"1", Native(m_dir / "ws" / "Veld" / "VELD.INF").c_str());
        m_stderrFile = (m_dir / "stderr.txt").string();
    }

    // The job, started from its program folder, its stderr into a file when asked.
    std::function<int()> Job(bool stderrToFile) const {
        const std::string folder = ProgramFolder().string();
        const std::string file = stderrToFile ? m_stderrFile : std::string();
        return [folder, file] {
            if (chdir(folder.c_str()) != 0) return 10;
            if (!file.empty()) {
                const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (out < 0 || dup2(out, STDERR_FILENO) < 0) return 11;
                close(out);
            }
            std::vector<std::string> arguments = {
                "./Kestrin", "XQW66660123456789", "MCM21T", "6",
                "DJ_SecurityAccess_RequestSeed#DJ_SecurityAccess_SendKey", "NONE", "1", "-d:DC_Flash",
                "-s:0014464502", "-DriverType:DRIVER_TYPE_CANHS", "-i:FN_ExtendedSession", "-r:FN_HardReset",
                "-ZKB"};
            std::vector<char*> argv;
            for (auto& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            return 12;
        };
    }

    std::string m_stderrFile;
};

// Keys typed while the job identifies the ECU do not answer the key question; Ctrl-D at it is
// the operator's cancel, and the final OK is still asked at the terminal.
TEST_F(OperatorRun, TypedAheadKeysAreDiscardedAndCtrlDCancelsTheKeyEntry) {
    PseudoTerminal terminal(Job(false));
    SKIP_WITHOUT_TERMINAL(terminal);
    terminal.Type("\r\r");   // before any question
    ASSERT_TRUE(terminal.WaitFor(kKeyPrompt)) << terminal.Drawn();
    EXPECT_EQ(terminal.DrawnWithin(200ms), "") << "the key question was answered by keys typed before it";
    terminal.Type("\x04");
    ASSERT_TRUE(terminal.WaitFor("[Bediener: cancel (Terminal, Eingabe beendet)]")) << terminal.Drawn();
    // An unknown answer at the final OK is asked again.
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    terminal.Type("weiter\r");
    ASSERT_TRUE(terminal.WaitFor("ist hier keine Antwort; möglich: leere Zeile oder ok, cancel")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitFor("[Bediener: ok (Terminal)]")) << terminal.Drawn();
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();

    const std::wstring log = Log();
    EXPECT_NE(log.find(L"Die Eingabe des Entriegelungscodes wurde vom Bediener abgebrochen."), std::wstring::npos);
    EXPECT_EQ(log.find(L"Niemand konnte den Entriegelungscode eingeben"), std::wstring::npos);
    EXPECT_EQ(log.find(L"Es wurde kein Entriegelungscode eingegeben."), std::wstring::npos);
    EXPECT_EQ(Reports().size(), 2u);
}

// With stderr into a file the key dialog, its question and the final OK reach the terminal;
// the file keeps the record.
TEST_F(OperatorRun, WithStderrInAFileTheQuestionsReachTheTerminal) {
    PseudoTerminal terminal(Job(true));
    SKIP_WITHOUT_TERMINAL(terminal);
    ASSERT_TRUE(terminal.WaitFor("== Entriegelung des Steuergerätes ==")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor("| MCM21T")) << terminal.Drawn();   // the record the operator reads out
    ASSERT_TRUE(terminal.WaitFor("[Entriegelung des Steuergerätes] Eingabe?")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor(kKeyPrompt)) << terminal.Drawn();
    terminal.Type("cancel\r");
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    terminal.Type("\r");
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
    // The operator's Enter ended each prompt's line on the terminal only: the record ends it
    // itself, so that every answer's trace begins a line of its own there too.
    const std::string record = TempDir::read(m_stderrFile);
    EXPECT_NE(record.find(std::string(kKeyPrompt) + "\n[Bediener: cancel (Terminal)]\n"), std::string::npos) << record;
    EXPECT_NE(record.find(std::string(kConfirmPrompt) + "\n[Bediener: ok (Terminal)]\n"), std::string::npos) << record;
}

// The job at the key question under a shell with job control: stopped there (Ctrl-Z) and
// brought back (fg), it shows the prompt again on a line of its own and takes what is typed
// then; Ctrl-C there still stops the job. Sent to the background (bg) it has no operator: the
// question ends unanswered without the terminal stopping it, and the final OK counts as given.
struct StopAtTheKey {
    const char* name;
    const char* shellCommand;
    const char* typed;          // at the prompt drawn again
    const char* keyTrace;       // in the log's stderr record
    bool stopped;               // the job ends as stopped
};

class StopAtTheKeyRun : public OperatorRun, public ::testing::WithParamInterface<StopAtTheKey> {};

TEST_P(StopAtTheKeyRun, TheJobGoesOnAsItsShellSays) {
    const StopAtTheKey& c = GetParam();
    PseudoTerminal terminal(UnderJobControl(Job(true)));
    SKIP_WITHOUT_TERMINAL(terminal);
    ASSERT_TRUE(terminal.WaitFor(kKeyPrompt)) << terminal.Drawn();
    terminal.Type("\x1a");
    ASSERT_TRUE(terminal.WaitFor(kJobStoppedLine)) << terminal.Drawn();
    terminal.Type(std::string(c.shellCommand) + "\r");
    if (*c.typed) {
        ASSERT_TRUE(terminal.WaitFor(std::string("\r\n") + kKeyPrompt)) << terminal.Drawn();
        terminal.Type(c.typed);
        ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
        terminal.Type("\r");
    }
    EXPECT_EQ(terminal.Finish(), 0) << "20: the terminal stopped the job\n" << terminal.Drawn();
    const std::string record = TempDir::read(m_stderrFile);
    EXPECT_NE(record.find(c.keyTrace), std::string::npos) << record;
    // The record keeps the question once: the prompt was drawn again on the terminal alone.
    EXPECT_EQ(record.find(kKeyPrompt), record.rfind(kKeyPrompt)) << record;
    EXPECT_EQ(Reports().size(), 2u) << record;
    EXPECT_EQ(Log().find(L"020000003") != std::wstring::npos, c.stopped) << record;
}

INSTANTIATE_TEST_SUITE_P(
    AtTheKeyQuestion, StopAtTheKeyRun,
    ::testing::Values(StopAtTheKey{"FgThenCancel", "fg", "cancel\r", "[Bediener: cancel (Terminal)]", false},
                      StopAtTheKey{"FgThenCtrlC", "fg", "\x03", "[Bediener: der Auftrag wird beendet; niemand antwortet]", true},
                      StopAtTheKey{"Bg", "bg", "", "[Bediener: niemand antwortet]", false}),
    [](const auto& param) { return std::string(param.param.name); });

// The operator who stops the job (Ctrl-C) or closes the terminal at a question is not asked
// for that answer any more: the question ends unanswered, and the job ends through its one
// end with both reports (the end's OK is still asked where the terminal is there).
struct OperatorLeaves {
    const char* name;
    std::function<void(PseudoTerminal&)> leave;
    // The key question's trace; none where the terminal's end of input and the hangup's
    // signal race.
    const char* keyAnswer;
};

class OperatorLeavesRun : public OperatorRun, public ::testing::WithParamInterface<OperatorLeaves> {};

TEST_P(OperatorLeavesRun, TheJobEndsWithItsReports) {
    PseudoTerminal terminal(Job(true));
    SKIP_WITHOUT_TERMINAL(terminal);
    ASSERT_TRUE(terminal.WaitFor(kKeyPrompt)) << terminal.Drawn();
    GetParam().leave(terminal);
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn() << TempDir::read(m_stderrFile);
    EXPECT_EQ(Reports().size(), 2u) << TempDir::read(m_stderrFile);
    EXPECT_NE(Log().find(L"020000003"), std::wstring::npos) << "the job did not end as stopped";
    const std::string record = TempDir::read(m_stderrFile);
    if (GetParam().keyAnswer) {
        EXPECT_NE(record.find(GetParam().keyAnswer), std::string::npos) << record;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AtTheKeyQuestion, OperatorLeavesRun,
    ::testing::Values(OperatorLeaves{"CtrlC", [](PseudoTerminal& terminal) {
                                         terminal.Type("\x03");
                                         ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
                                         terminal.Type("\r");
                                     },
                                     "[Bediener: der Auftrag wird beendet; niemand antwortet]"},
                      OperatorLeaves{"TerminalClosed", [](PseudoTerminal& terminal) { terminal.Close(); },
                                     nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

// Ctrl-C at the final OK stops the job there: the OK ends unanswered, the terminal's last status
// says that the job was stopped, and nothing says that an OK was given (on this road the log has
// closed before the OK).
TEST_F(OperatorRun, CtrlCAtTheFinalOkEndsItWithTheReasonOnTheTerminal) {
    PseudoTerminal terminal(Job(false));
    SKIP_WITHOUT_TERMINAL(terminal);
    ASSERT_TRUE(terminal.WaitFor(kKeyPrompt, kHangGuard)) << terminal.Drawn();
    terminal.Type("\x04");
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt, kHangGuard)) << terminal.Drawn();
    terminal.Type("\x03");
    ASSERT_TRUE(terminal.WaitFor("[Bediener: der Auftrag wird beendet; niemand antwortet]")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor("Der Auftrag wurde zum Beenden aufgefordert (SIGINT)")) << terminal.Drawn();
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
    EXPECT_EQ(Log().find(L"Niemand kann OK geben"), std::wstring::npos);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
}

// A job started in the background of its terminal (which stops a background writer, TOSTOP) has
// no operator there: it neither reads, flushes nor draws on the terminal, is never stopped by it
// and waits for nobody; it ends with both reports.
TEST_F(OperatorRun, InTheBackgroundTheJobLeavesTheTerminalAloneAndWaitsForNobody) {
    PseudoTerminal terminal(InTheBackground(Job(false)));
    SKIP_WITHOUT_TERMINAL(terminal);
    EXPECT_EQ(terminal.Finish(), 0) << "20: the terminal stopped the job\n" << terminal.Drawn();
    EXPECT_EQ(terminal.Drawn().find("Mit Enter"), std::string::npos) << terminal.Drawn();
    EXPECT_EQ(terminal.Drawn().find("Entriegelungscode"), std::string::npos) << terminal.Drawn();
    EXPECT_EQ(Reports().size(), 2u);
    // Nobody could answer the key question: the job had no operator.
    EXPECT_NE(Log().find(L"kein Bediener am Terminal"), std::wstring::npos);
}

}  // namespace
