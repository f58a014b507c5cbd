// The dialogs and the operator's questions on a real terminal: each scene runs in a child
// process whose terminal is a pseudo-terminal, and the test is the operator at its other end,
// reading what is drawn and typing the answers.
#include <gtest/gtest.h>
#include <poll.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DialogThread.h"
#include "PseudoTerminal.h"
#include "afx/Dialog.h"
#include "afx/MessageBox.h"
#include "afx/Operator.h"

using namespace std::chrono_literals;

namespace {

// The lines of the screen after the output, as a terminal shows them: "\r" returns to the
// start of the line, ESC [2K empties it, other characters overwrite one cell each.
std::vector<std::string> ScreenLines(const std::string& drawn) {
    std::vector<std::vector<std::string>> rows(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (std::size_t i = 0; i < drawn.size();) {
        const unsigned char ch = static_cast<unsigned char>(drawn[i]);
        if (drawn.compare(i, 4, "\x1b[2K") == 0) {
            rows[row].clear();
            i += 4;
        } else if (ch == '\r') {
            column = 0;
            ++i;
        } else if (ch == '\n') {
            if (++row == rows.size()) rows.emplace_back();
            ++i;
        } else {
            const std::size_t length = ch >= 0xF0 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC0 ? 2 : 1;
            auto& cells = rows[row];
            if (cells.size() <= column) cells.resize(column + 1, " ");
            cells[column++] = drawn.substr(i, length);
            i += length;
        }
    }
    std::vector<std::string> lines;
    for (const auto& cells : rows) {
        std::string line;
        for (const auto& cell : cells) line += cell;
        lines.push_back(line);
    }
    return lines;
}

// The screen as the operator reads it, the lines the window broke joined again without the
// blanks where it broke them (nor any other).
std::string JoinedScreen(const std::string& drawn) {
    std::string screen;
    for (const auto& line : ScreenLines(drawn)) {
        for (const char ch : line) {
            if (ch != ' ') screen += ch;
        }
    }
    return screen;
}

std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

constexpr int kStatusText = 100;
constexpr int kTerminalPicture = 101;
constexpr UINT_PTR kFrameTimer = 1;

// A status dialog as the job shows it: a text and an animation that turns on its own
// timer, and an OK button shown when the job waits for the operator.
class TurningDialog : public CDialog {
public:
    TurningDialog()
        : CDialog(DialogTemplate{L"Status",
                                 CRect{0, 0, 200, 100},
                                 {{IDOK, ControlKind::Button, L"OK", CRect{}, false, 0},
                                  {kStatusText, ControlKind::Static, L"Bitte warten.", CRect{}, true, 0},
                                  {kTerminalPicture, ControlKind::Picture, L"", CRect{}, true, 147}},
                                 false}) {}

    void ShowOk() { GetDlgItem(IDOK)->ShowWindow(SW_SHOW); }
    void Stop() { KillTimer(kFrameTimer); }
    void Say(const wchar_t* text) { GetDlgItem(kStatusText)->SetWindowText(text); }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetTimer(kFrameTimer, 10);
        return TRUE;
    }
    void OnTimer(UINT_PTR id) override {
        CStatic* picture = static_cast<CStatic*>(GetDlgItem(kTerminalPicture));
        picture->SetBitmap(147 + (picture->GetBitmap() - 146) % 6);
        CDialog::OnTimer(id);
    }
};

constexpr int kKeyField = 200;

// A key-entry dialog as the unlock shows it: the key field takes the focus when the dialog
// shows, after the framework gave it to the first control.
class KeyDialog : public CDialog {
public:
    KeyDialog()
        : CDialog(DialogTemplate{L"Schlüssel",
                                 CRect{0, 0, 200, 100},
                                 {{IDOK, ControlKind::Button, L"OK", CRect{}, true, 0},
                                  {IDCANCEL, ControlKind::Button, L"Cancel", CRect{}, true, 0},
                                  {IDC_STATIC, ControlKind::Static, L"Bitte den Code eingeben.", CRect{}, true, 0},
                                  {kKeyField, ControlKind::Edit, L"", CRect{}, true, 0}},
                                 false}) {}

    CString m_key;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, kKeyField, m_key); }
    void OnShowWindow(BOOL show, UINT status) override {
        CDialog::OnShowWindow(show, status);
        GetDlgItem(kKeyField)->SetFocus();
    }
    OperatorQuestion QuestionKind() const override { return OperatorQuestion::Key; }
};

constexpr const char* kKeyPrompt = "Entriegelungscode (leere Zeile: OK, \"cancel\": Abbrechen)> ";
constexpr const char* kConfirmPrompt = "Mit Enter bestätigen> ";

// The job's key entry while the status dialog turns on its own thread, then the job's final OK.
int KeyEntryBesideTheTurningStatus() {
    DialogThread<TurningDialog> status;
    // The status stands on the screen before the key dialog comes, on a busy machine too: its
    // first drawing is made now rather than left to a paint that a question could hold back.
    status.Run([](TurningDialog& dialog) { dialog.RedrawWindow(); });
    KeyDialog key;
    const INT_PTR keyResult = key.DoModal();
    status.Run([](TurningDialog& dialog) { dialog.ShowOk(); });
    const auto statusResult = status.Result();
    if (keyResult != IDOK || key.m_key != L"1A2B") return 1;
    return statusResult == std::optional<INT_PTR>(IDOK) ? 0 : 2;
}

TEST(Terminal, APromptStaysIntactWhileTheAnimationTurnsAndEachDialogIsDrawnOnce) {
    PseudoTerminal terminal(KeyEntryBesideTheTurningStatus);
    SKIP_WITHOUT_TERMINAL(terminal);
    ASSERT_TRUE(terminal.WaitFor("\x1b[2K| (")) << "a frame of the animation\n" << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor(kKeyPrompt)) << terminal.Drawn();
    // The animation's timer keeps running all along: nothing may be drawn over or behind the prompt.
    EXPECT_EQ(terminal.DrawnWithin(300ms), "") << "drawn while the operator was asked";
    terminal.Type("1A2B\r");
    ASSERT_TRUE(terminal.WaitFor("[Bediener: key=**** (Terminal)]")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    EXPECT_EQ(terminal.DrawnWithin(100ms), "") << "drawn while the operator was asked";
    terminal.Type("\r");
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();

    const std::vector<std::string> screen = ScreenLines(terminal.Drawn());
    std::string shown;
    for (const auto& line : screen) shown += line + "\n";
    const auto keyPrompt = std::find(screen.begin(), screen.end(), std::string(kKeyPrompt) + "1A2B");
    ASSERT_NE(keyPrompt, screen.end()) << "the prompt with the key typed behind it\n" << shown;
    ASSERT_NE(keyPrompt, screen.begin());
    EXPECT_EQ(*(keyPrompt - 1), "[Schlüssel] Eingabe?") << shown;
    EXPECT_EQ(Count(screen, "+-- Schlüssel --"), 1u) << shown;
    EXPECT_EQ(Count(screen, "| Bitte den Code eingeben."), 1u) << shown;
    EXPECT_EQ(Count(screen, "| > "), 1u) << "the key field, focused, drawn once\n" << shown;
    // The final OK stands alone: the animation does not go on beside it.
    const auto question = std::find(screen.begin(), screen.end(), "[Status] OK?");
    ASSERT_NE(question, screen.end()) << shown;
    ASSERT_NE(question, screen.begin());
    EXPECT_EQ(*(question - 1), "| [ OK ] <Enter>") << shown;
    EXPECT_EQ(Count(screen, std::string(kConfirmPrompt)), 1u) << shown;
}

// A text that the status dialog takes while the operator is asked, its animation stopped:
// nothing else would draw the dialog again.
int StatusTextDuringAQuestion() {
    DialogThread<TurningDialog> status;
    status.Run([](TurningDialog& dialog) { dialog.Stop(); });
    std::thread job([&status] {
        std::this_thread::sleep_for(100ms);
        status.Run([](TurningDialog& dialog) { dialog.Say(L"Fertig."); });
    });
    const auto answer = AskOperator(L"Weiter?", OperatorQuestion::Confirm);
    job.join();
    // The dialog ends once its new text is on the screen.
    std::this_thread::sleep_for(200ms);
    return answer ? 0 : 1;
}

TEST(Terminal, WhatChangedWhileTheOperatorWasAskedIsDrawnAfterTheAnswer) {
    PseudoTerminal terminal(StatusTextDuringAQuestion);
    SKIP_WITHOUT_TERMINAL(terminal);
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    EXPECT_EQ(terminal.DrawnWithin(300ms), "") << "drawn while the operator was asked";
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitFor("[Bediener: ok (Terminal)]")) << terminal.Drawn();
    EXPECT_TRUE(terminal.WaitFor("| Fertig.")) << terminal.Drawn();
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
}

struct PromptCase {
    const char* name;
    OperatorQuestion kind;
    const char* typed;
    const char* prompt;
    const char* trace;
};

TEST(Terminal, PromptsSpeakTheInterfacesLanguageAndTheTraceNamesAnEmptyAnswer) {
    const PromptCase cases[] = {
        {"confirm", OperatorQuestion::Confirm, "\r", kConfirmPrompt, "[Bediener: ok (Terminal)]"},
        {"box_default", OperatorQuestion::Choice, "\r", "Antwort (leere Zeile: vorgewählte Schaltfläche)> ",
         "[Bediener: leere Eingabe (Terminal)]"},
        {"key_empty", OperatorQuestion::Key, "\r", kKeyPrompt, "[Bediener: ok (Terminal)]"},
        {"key_cancel", OperatorQuestion::Key, "cancel\r", kKeyPrompt, "[Bediener: cancel (Terminal)]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal terminal([&c] { return AskOperator(L"Frage?", c.kind) ? 0 : 1; });
        SKIP_WITHOUT_TERMINAL(terminal);
        ASSERT_TRUE(terminal.WaitFor(std::string("Frage?\r\n") + c.prompt)) << terminal.Drawn();
        terminal.Type(c.typed);
        EXPECT_TRUE(terminal.WaitFor(c.trace)) << terminal.Drawn();
        EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
    }
}

// A key of another form than four ASCII letters or digits is refused at the terminal, saying
// why, and asked again; the key typed then is taken.
TEST(Terminal, AKeyOfAnotherFormIsRefusedAndAskedAgain) {
    for (const char* wrong : {"1A2\r", "1A2B3C4\r", "\xC3\xA4" "1A2\r"}) {
        PseudoTerminal terminal([] { return AskOperator(L"Frage?", OperatorQuestion::Key) == std::optional<std::wstring>(L"key=9z9Z") ? 0 : 1; });
        SKIP_WITHOUT_TERMINAL(terminal);
        ASSERT_TRUE(terminal.WaitFor(std::string("Frage?\r\n") + kKeyPrompt)) << terminal.Drawn();
        terminal.Type(wrong);
        ASSERT_TRUE(terminal.WaitFor("genau vier Zeichen")) << terminal.Drawn();
        ASSERT_TRUE(terminal.WaitFor(kKeyPrompt)) << terminal.Drawn();
        terminal.Type("9z9Z\r");
        EXPECT_TRUE(terminal.WaitFor("[Bediener: key=**** (Terminal)]")) << terminal.Drawn();
        EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
    }
}

// Waits until something was typed, without reading it.
bool TypedAhead() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    int ready = 0;
    // A continue after a stop interrupts the wait once a question watched for it.
    while ((ready = poll(&fd, 1, 10000)) < 0 && errno == EINTR) {
    }
    return ready == 1;
}

// Sends stderr into a fresh file of its own; false where none can be made.
bool StderrIntoAFile() {
    char name[] = "/tmp/kestrin-stderr-XXXXXX";
    const int file = mkstemp(name);
    if (file < 0 || dup2(file, STDERR_FILENO) < 0) return false;
    unlink(name);
    close(file);
    return true;
}

// What was written into stderr's file so far.
std::string StderrRecord() {
    std::string record(16384, '\0');
    const ssize_t got = pread(STDERR_FILENO, record.data(), record.size(), 0);
    record.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return record;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The job's key entry after keys were typed while the status stood, then the final OK. With
// stderr into a file when asked: the questions reach the terminal all the same.
int KeyEntryAfterTheStatus(bool typeAhead, bool stderrToFile, INT_PTR expectedKeyResult) {
    if (stderrToFile && !StderrIntoAFile()) return 10;
    DialogThread<TurningDialog> status;
    status.Run([](TurningDialog& dialog) {
        dialog.Say(L"Das Steuergerät wird identifiziert.");
        dialog.RedrawWindow();
    });
    std::printf("identifiziert\n");
    std::fflush(stdout);
    if (typeAhead && !TypedAhead()) return 11;
    KeyDialog key;
    const INT_PTR keyResult = key.DoModal();
    status.Run([](TurningDialog& dialog) { dialog.ShowOk(); });
    const auto statusResult = status.Result();
    if (keyResult != expectedKeyResult) return 1;
    if (keyResult == IDOK && key.m_key != L"1A2B") return 2;
    if (statusResult != std::optional<INT_PTR>(IDOK)) return 3;
    if (stderrToFile) {
        // The record of the questions stays in the file.
        const std::string record = StderrRecord();
        if (record.empty()) return 4;
        if (record.find("[Schlüssel] Eingabe?") == std::string::npos || record.find("[Status] OK?") == std::string::npos) {
            return 5;
        }
        // The operator's Enter ended the prompt's line on the terminal only: in the record each
        // answer's trace begins a line of its own too.
        if (record.find(std::string(kKeyPrompt) + "\n[Bediener: key=**** (Terminal)]\n") == std::string::npos ||
            record.find(std::string(kConfirmPrompt) + "\n[Bediener: ok (Terminal)]\n") == std::string::npos) {
            return 6;
        }
    }
    return 0;
}

TEST(Terminal, KeysTypedBeforeTheKeyQuestionDoNotAnswerIt) {
    PseudoTerminal terminal([] { return KeyEntryAfterTheStatus(true, false, IDOK); });
    SKIP_WITHOUT_TERMINAL(terminal);
    ASSERT_TRUE(terminal.WaitFor("identifiziert")) << terminal.Drawn();
    terminal.Type("\r7777\r99");   // while the status stands, before the key dialog asks: lines and a part of one
    ASSERT_TRUE(terminal.WaitFor(kKeyPrompt)) << terminal.Drawn();
    EXPECT_EQ(terminal.DrawnWithin(200ms), "") << "an answer taken from what was typed before";
    terminal.Type("1A2B\r");
    ASSERT_TRUE(terminal.WaitFor("[Bediener: key=**** (Terminal)]")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    terminal.Type("\r");
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
}

TEST(Terminal, CtrlDAtTheKeyQuestionCancelsItAndTheFinalOkIsStillAsked) {
    PseudoTerminal terminal([] { return KeyEntryAfterTheStatus(false, false, IDCANCEL); });
    SKIP_WITHOUT_TERMINAL(terminal);
    ASSERT_TRUE(terminal.WaitFor(kKeyPrompt)) << terminal.Drawn();
    terminal.Type("\x04");
    ASSERT_TRUE(terminal.WaitFor("[Bediener: cancel (Terminal, Eingabe beendet)]")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor("[Status] OK?")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitFor("[Bediener: ok (Terminal)]")) << terminal.Drawn();
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
}

TEST(Terminal, WithStderrInAFileTheQuestionsAndTheKeyDialogReachTheTerminal) {
    PseudoTerminal terminal([] { return KeyEntryAfterTheStatus(false, true, IDOK); });
    SKIP_WITHOUT_TERMINAL(terminal);
    // The dialog was drawn into the file: the terminal is shown it whole before its question.
    ASSERT_TRUE(terminal.WaitFor("== Schlüssel ==\r\n")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor("| Bitte den Code eingeben.\r\n")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor("[Schlüssel] Eingabe?\r\n")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor(kKeyPrompt)) << terminal.Drawn();
    terminal.Type("1A2B\r");
    ASSERT_TRUE(terminal.WaitFor("[Bediener: key=**** (Terminal)]")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor("[Status] OK?")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    terminal.Type("\r");
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
    EXPECT_EQ(terminal.Drawn().find("Bitte warten"), std::string::npos) << "the status' own drawing left stderr";
}

// The key question, with stderr into a file when asked: 0 when the key 1A2B answered it, 2 when
// nobody did. The file keeps the question's record: its prompt once, its line ended before the
// answer's trace (else 6).
int KeyQuestion(bool stderrToFile) {
    if (stderrToFile && !StderrIntoAFile()) return 10;
    const auto answer = AskOperator(L"Frage?", OperatorQuestion::Key);
    if (stderrToFile && answer) {
        const std::string record = StderrRecord();
        if (Occurrences(record, kKeyPrompt) != 1 ||
            record.find(std::string(kKeyPrompt) + "\n[Bediener: key=**** (Terminal)]\n") == std::string::npos) {
            return 6;
        }
    }
    if (!answer) return 2;
    return *answer == L"key=1A2B" ? 0 : 1;
}

// Waits until the process stands stopped (its state in /proc is "T").
bool StoppedWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    const std::string file = "/proc/" + std::to_string(pid) + "/stat";
    while (std::chrono::steady_clock::now() < end) {
        std::string stat(512, '\0');
        const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return false;
        const ssize_t got = read(in, stat.data(), stat.size());
        close(in);
        // "pid (name) state ...": the name may hold anything but ends at the last ')'.
        const auto name = stat.rfind(')', got > 0 ? static_cast<std::size_t>(got) : 0);
        if (name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'T') return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Where the job runs.
enum class Seat { Shell, Alone };

struct ContinueCase {
    const char* name;
    Seat seat;   // under a shell with job control, or its terminal's own session leader
    bool stderrToFile;
    // Stops and continues the job at its question, up to the last continue.
    std::function<void(PseudoTerminal&, pid_t job)> stopAndContinue;
    std::size_t promptsAgain;   // the prompt, each time on a line of its own
    const char* typed;          // at the other end afterwards
    int expected;               // the scene's code
};

// Ctrl-Z (or the shell's SIGTSTP) and the shell's "fg".
void StopFromTheTerminalAndBringBack(PseudoTerminal& terminal, pid_t job, bool sendTheSignal) {
    if (sendTheSignal) {
        ASSERT_EQ(kill(-job, SIGTSTP), 0);
    } else {
        terminal.Type("\x1a");
    }
    ASSERT_TRUE(terminal.WaitFor(kJobStoppedLine)) << terminal.Drawn();
    terminal.Type("fg\r");
}

void StopAlone(PseudoTerminal& terminal, pid_t job) {
    ASSERT_EQ(kill(job, SIGSTOP), 0);
    ASSERT_TRUE(StoppedWithin(job, kHangGuard)) << terminal.Drawn();
}

// A job stopped at its question and continued in the foreground shows its prompt again on a line
// of its own, once for each continue, and takes the answer typed then; a line typed while it
// stood answers it at once. Continued in the background, it has no operator and the question
// ends unanswered, never touching the terminal. Whenever the stop falls against the question's
// start, nothing is lost and nothing drawn twice; the answer's trace always begins its own line.
TEST(Terminal, AJobStoppedAtAQuestionAndContinuedShowsItsPromptAgain) {
    const ContinueCase cases[] = {
        {"CtrlZThenFg", Seat::Shell, false,
         [](PseudoTerminal& terminal, pid_t job) { StopFromTheTerminalAndBringBack(terminal, job, false); }, 1,
         "1A2B\r", 0},
        {"CtrlZThenFgWithStderrInAFile", Seat::Shell, true,
         [](PseudoTerminal& terminal, pid_t job) { StopFromTheTerminalAndBringBack(terminal, job, false); }, 1,
         "1A2B\r", 0},
        {"SigtstpToTheGroupTwice", Seat::Shell, false,
         [](PseudoTerminal& terminal, pid_t job) {
             StopFromTheTerminalAndBringBack(terminal, job, true);
             ASSERT_TRUE(terminal.WaitFor(std::string("\r\n") + kKeyPrompt)) << terminal.Drawn();
             StopFromTheTerminalAndBringBack(terminal, job, true);
         },
         2, "1A2B\r", 0},
        {"SigstopAndSigcontTwice", Seat::Alone, false,
         [](PseudoTerminal& terminal, pid_t job) {
             StopAlone(terminal, job);
             ASSERT_EQ(kill(job, SIGCONT), 0);
             ASSERT_TRUE(terminal.WaitFor(std::string("\r\n") + kKeyPrompt)) << terminal.Drawn();
             StopAlone(terminal, job);
             ASSERT_EQ(kill(job, SIGCONT), 0);
         },
         2, "1A2B\r", 0},
        {"ALineTypedWhileStopped", Seat::Alone, false,
         [](PseudoTerminal& terminal, pid_t job) {
             StopAlone(terminal, job);
             terminal.Type("1A2B\r");
             ASSERT_TRUE(terminal.WaitFor("1A2B\r\n")) << "the terminal's echo\n" << terminal.Drawn();
             ASSERT_EQ(kill(job, SIGCONT), 0);
         },
         0, "", 0},
        {"CtrlZThenBg", Seat::Shell, false,
         [](PseudoTerminal& terminal, pid_t) {
             terminal.Type("\x1a");
             ASSERT_TRUE(terminal.WaitFor(kJobStoppedLine)) << terminal.Drawn();
             terminal.Type("bg\r");
         },
         0, "", 2},
        {"ContinuedFromElsewhereWhileTheShellHoldsTheTerminal", Seat::Shell, false,
         [](PseudoTerminal& terminal, pid_t job) {
             terminal.Type("\x1a");
             ASSERT_TRUE(terminal.WaitFor(kJobStoppedLine)) << terminal.Drawn();
             ASSERT_EQ(kill(-job, SIGCONT), 0);
         },
         0, "\r", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scene = [&c] { return KeyQuestion(c.stderrToFile); };
        PseudoTerminal terminal(c.seat == Seat::Shell ? UnderJobControl(scene) : std::function<int()>(scene));
        SKIP_WITHOUT_TERMINAL(terminal);
        ASSERT_TRUE(terminal.WaitFor(std::string("Frage?\r\n") + kKeyPrompt)) << terminal.Drawn();
        const pid_t job = c.seat == Seat::Shell ? terminal.ForegroundGroup() : terminal.Pid();
        ASSERT_GT(job, 0);
        // At once, as the operator might: the question may not even be waiting yet.
        c.stopAndContinue(terminal, job);
        // The answer is typed at the prompt drawn again.
        if (c.promptsAgain > 0) {
            ASSERT_TRUE(terminal.WaitFor(std::string("\r\n") + kKeyPrompt)) << terminal.Drawn();
        }
        terminal.Type(c.typed);
        if (c.expected == 0) {
            ASSERT_TRUE(terminal.WaitFor("[Bediener: key=**** (Terminal)]")) << terminal.Drawn();
        }
        EXPECT_EQ(terminal.Finish(), c.expected) << "20: the terminal stopped the job\n" << terminal.Drawn();
        const std::string& drawn = terminal.Drawn();
        EXPECT_EQ(Occurrences(drawn, kKeyPrompt), 1 + c.promptsAgain) << drawn;
        EXPECT_EQ(Occurrences(drawn, std::string("\r\n") + kKeyPrompt), 1 + c.promptsAgain) << drawn;
        if (c.expected == 0) {
            EXPECT_EQ(Count(ScreenLines(drawn), "[Bediener: key=**** (Terminal)]"), 1u) << drawn;
        }
    }
}

// A continue after a stop between two questions draws nothing again: the second prompt comes
// after it, once.
int TwoQuestionsWithAWaitBetween() {
    if (!AskOperator(L"Erste?", OperatorQuestion::Confirm)) return 1;
    std::printf("bereit\n");
    std::fflush(stdout);
    if (!TypedAhead()) return 11;
    return AskOperator(L"Zweite?", OperatorQuestion::Key) == std::optional<std::wstring>(L"key=1A2B") ? 0 : 2;
}

TEST(Terminal, AContinueBeforeTheQuestionDrawsItsPromptOnce) {
    PseudoTerminal terminal(TwoQuestionsWithAWaitBetween);
    SKIP_WITHOUT_TERMINAL(terminal);
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitFor("bereit\r\n")) << terminal.Drawn();
    StopAlone(terminal, terminal.Pid());
    ASSERT_EQ(kill(terminal.Pid(), SIGCONT), 0);
    terminal.Type("\r");   // lets the scene go on; thrown away by the question
    ASSERT_TRUE(terminal.WaitFor(kKeyPrompt)) << terminal.Drawn();
    EXPECT_EQ(terminal.DrawnWithin(200ms), "") << "the prompt was drawn again";
    terminal.Type("1A2B\r");
    ASSERT_TRUE(terminal.WaitFor("[Bediener: key=**** (Terminal)]")) << terminal.Drawn();
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
    EXPECT_EQ(Occurrences(terminal.Drawn(), kKeyPrompt), 1u) << terminal.Drawn();
}

struct UnknownCase {
    const char* name;
    UINT type;
    const char* unknown;
    const char* named;
    const char* answer;
    int expected;
};

TEST(Terminal, AnAnswerTheQuestionDoesNotKnowIsAskedAgainNamingTheAnswersItTakes) {
    const UnknownCase cases[] = {
        {"ok_cancel", MB_OKCANCEL, "abbrechen\r", "möglich: ok, cancel, leere Zeile (vorgewählte Schaltfläche)",
         "cancel\r", IDCANCEL},
        {"yes_no", MB_YESNO | MB_DEFBUTTON2, "ja\r", "möglich: ok, cancel, yes, no", "yes\r", IDYES},
        {"default_after_unknown", MB_OKCANCEL | MB_DEFBUTTON2, "weiter\r", "möglich: ok, cancel", "\r", IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal terminal([&c] { return MessageBox(0, L"Die Datei fehlt.", L"Kestrin", c.type) == c.expected ? 0 : 1; });
        SKIP_WITHOUT_TERMINAL(terminal);
        const std::string prompt = "Antwort (leere Zeile: vorgewählte Schaltfläche)> ";
        ASSERT_TRUE(terminal.WaitFor(prompt)) << terminal.Drawn();
        terminal.Type(c.unknown);
        ASSERT_TRUE(terminal.WaitFor(std::string("ist hier keine Antwort; ") + c.named)) << terminal.Drawn();
        ASSERT_TRUE(terminal.WaitFor(prompt)) << terminal.Drawn();
        terminal.Type(c.answer);
        EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
    }
    // A wait for OK is asked again too.
    PseudoTerminal terminal([] { return AskOperator(L"Weiter?", OperatorQuestion::Confirm) == std::optional<std::wstring>(L"ok") ? 0 : 1; });
    SKIP_WITHOUT_TERMINAL(terminal);
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    terminal.Type("j\r");
    ASSERT_TRUE(terminal.WaitFor("möglich: leere Zeile oder ok, cancel")) << terminal.Drawn();
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    terminal.Type("\r");
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
}

// The status dialog's animation was turning when the key dialog came: its last frame is
// emptied, never left as a line above the next dialog or its question.
TEST(Terminal, NoAnimationFrameStaysAboveALaterDialog) {
    PseudoTerminal terminal(KeyEntryBesideTheTurningStatus);
    SKIP_WITHOUT_TERMINAL(terminal);
    ASSERT_TRUE(terminal.WaitFor(kKeyPrompt)) << terminal.Drawn();
    terminal.Type("1A2B\r");
    ASSERT_TRUE(terminal.WaitFor(kConfirmPrompt)) << terminal.Drawn();
    terminal.Type("\r");
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
    for (const auto& line : ScreenLines(terminal.Drawn())) {
        EXPECT_EQ(line.find(") #"), std::string::npos) << "a frame left on the screen: " << line;
    }
}

// The end of a job as the program makes it: the status dialog's last text given while the
// operator may still be asked, a stop ending that question, and the process gone at once after
// the dialog's last drawing, without waiting for the dialog's thread.
enum class AtTheEnd { OkAskedThenStopped, NothingAsked };

int LastTextThenTheEnd(int goOn, AtTheEnd at) {
    DialogThread<TurningDialog> status;
    status.Run([at](TurningDialog& dialog) {
        dialog.RedrawWindow();
        if (at == AtTheEnd::OkAskedThenStopped) dialog.ShowOk();
    });
    // The operator's side says when its question stands (or, with none, when the status does).
    char byte = 0;
    if (read(goOn, &byte, 1) != 1) return 3;
    status.Run([](TurningDialog& dialog) { dialog.Say(L"Der Auftrag wurde zum Beenden aufgefordert."); });
    if (at == AtTheEnd::OkAskedThenStopped) InterruptOperatorQuestion();
    DrawDialogForTheLastTime(status.hwnd(), 10s);
    std::_Exit(0);
}

// The last text reaches the terminal before the process ends, also when it was given while the
// question held the screen, and the end leaves the cursor at the start of a line of its own: no
// shell prompt joins the dialog's last line, and no animation frame stays.
TEST(Terminal, TheLastTextIsDrawnBeforeTheProcessEndsAndItsLineIsEnded) {
    struct Case {
        const char* name;
        AtTheEnd at;
        PseudoTerminal::Kind kind;
        const char* standing;   // drawn before the operator's side lets the scene go on
    };
    const Case cases[] = {
        {"StoppedAtTheOk", AtTheEnd::OkAskedThenStopped, {"xterm", 0}, kConfirmPrompt},
        {"StoppedAtTheOkNarrow", AtTheEnd::OkAskedThenStopped, {"xterm", 20}, "> "},
        {"StoppedAtTheOkDumb", AtTheEnd::OkAskedThenStopped, {"dumb", 0}, kConfirmPrompt},
        {"NothingAsked", AtTheEnd::NothingAsked, {"xterm", 0}, "| Bitte warten."},
        {"NothingAskedDumb", AtTheEnd::NothingAsked, {"dumb", 0}, "| Bitte warten."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int goOn[2];
        ASSERT_EQ(pipe(goOn), 0);
        PseudoTerminal terminal([&c, &goOn] { return LastTextThenTheEnd(goOn[0], c.at); }, c.kind);
        close(goOn[0]);
        SKIP_WITHOUT_TERMINAL(terminal);
        ASSERT_TRUE(terminal.WaitFor(c.standing)) << terminal.Drawn();
        ASSERT_EQ(write(goOn[1], "x", 1), 1);
        close(goOn[1]);
        EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
        const std::string& drawn = terminal.Drawn();
        const std::string screen = JoinedScreen(drawn);
        const auto reason = screen.find("DerAuftragwurdezumBeendenaufgefordert.");
        ASSERT_NE(reason, std::string::npos) << drawn;
        if (c.at == AtTheEnd::OkAskedThenStopped) {
            EXPECT_LT(screen.find("[Bediener:derAuftragwirdbeendet;niemandantwortet]"), reason) << drawn;
        }
        const std::vector<std::string> lines = ScreenLines(drawn);
        EXPECT_EQ(lines.back(), "") << "the last line was left open:\n" << drawn;
        for (const auto& line : lines) {
            EXPECT_EQ(line.find(") #"), std::string::npos) << "a frame left on the screen: " << line;
        }
    }
}

// A dialog that asks keeps its buttons on a line of their own above the question, whole however
// narrow the window: the operator reads what the answers press.
TEST(Terminal, TheButtonsOfADialogThatAsksStayAboveItsQuestionWhole) {
    for (const unsigned short columns : {0, 20, 12}) {
        SCOPED_TRACE(columns);
        PseudoTerminal terminal([] { return KeyEntryAfterTheStatus(false, false, IDCANCEL); }, {"xterm", columns});
        SKIP_WITHOUT_TERMINAL(terminal);
        ASSERT_TRUE(terminal.WaitFor("Eingabe?")) << terminal.Drawn();
        ASSERT_TRUE(terminal.WaitFor("> ")) << terminal.Drawn();
        terminal.Type("\x04");
        ASSERT_TRUE(terminal.WaitFor("> ")) << terminal.Drawn();
        terminal.Type("\r");
        EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
        const std::string screen = JoinedScreen(terminal.Drawn());
        const auto buttons = screen.find("[OK]<Enter>[Cancel]");
        ASSERT_NE(buttons, std::string::npos) << terminal.Drawn();
        EXPECT_LT(buttons, screen.find("[Schl")) << terminal.Drawn();
    }
}

constexpr int kTerminalBar = 102;

// A countdown as the legacy road shows it: a long status text, the animation, then the
// progress bar stepping to its end, then the OK button and the operator's OK.
class CountdownDialog : public CDialog {
public:
    CountdownDialog()
        : CDialog(DialogTemplate{L"Parameter-Download",
                                 CRect{0, 0, 200, 100},
                                 {{IDOK, ControlKind::Button, L"OK", CRect{}, false, 0},
                                  {kStatusText, ControlKind::Static,
                                   L"Bitte die Z\u00fcndung ausschalten und nach Ablauf der Zeit wieder einschalten.",
                                   CRect{}, true, 0},
                                  {kTerminalPicture, ControlKind::Picture, L"", CRect{}, true, 147},
                                  {kTerminalBar, ControlKind::Progress, L"", CRect{}, false, 0}},
                                 false}) {}

    void Frame() {
        CStatic* picture = static_cast<CStatic*>(GetDlgItem(kTerminalPicture));
        picture->SetBitmap(147 + (picture->GetBitmap() - 146) % 6);
        RedrawWindow();
    }
    void Step(int position) {
        auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(kTerminalBar));
        if (position == 0) {
            GetDlgItem(kTerminalPicture)->ShowWindow(SW_HIDE);
            bar->SetRange(0, 50);
            bar->ShowWindow(SW_SHOW);
        }
        bar->SetPos(position);
        RedrawWindow();
    }
    void ShowOk() {
        GetDlgItem(kTerminalBar)->ShowWindow(SW_HIDE);
        GetDlgItem(IDOK)->ShowWindow(SW_SHOW);
    }
};

int CountdownToTheOk() {
    DialogThread<CountdownDialog> status;
    for (int frame = 0; frame < 8; ++frame) status.Run([](CountdownDialog& dialog) { dialog.Frame(); });
    for (int position = 0; position <= 50; ++position) {
        status.Run([position](CountdownDialog& dialog) { dialog.Step(position); });
    }
    status.Run([](CountdownDialog& dialog) { dialog.ShowOk(); });
    return status.Result() == std::optional<INT_PTR>(IDOK) ? 0 : 1;
}

// The terminal's kind decides how the dialog draws: escape sequences only where TERM names a
// terminal that empties a line in place (not without TERM, with an empty one, "dumb" or one that
// terminfo does not know), and in a narrow window no line wider than the window, the countdown's
// bar and every text fitted into it.
TEST(Terminal, TheDialogFollowsTheTerminalsKindAndItsWindowsWidth) {
    struct Case {
        const char* name;
        PseudoTerminal::Kind kind;
        bool escapes;
    };
    const Case cases[] = {
        {"DumbNarrow", {"dumb", 20}, false},   {"NoTermNarrow", {nullptr, 20}, false},
        {"EmptyTermNarrow", {"", 20}, false},  {"UnknownTermNarrow", {"no-such-terminal", 20}, false},
        {"XtermNarrow", {"xterm", 20}, true},  {"XtermVeryNarrow", {"xterm", 8}, true},
        {"DumbWide", {"dumb", 80}, false},     {"XtermWide", {"xterm", 80}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal terminal(CountdownToTheOk, c.kind);
        SKIP_WITHOUT_TERMINAL(terminal);
        // The final OK's prompt, however the window broke its lines.
        ASSERT_TRUE(terminal.WaitFor("> ")) << terminal.Drawn();
        terminal.Type("\r");
        EXPECT_EQ(terminal.Finish(), 0) << terminal.Drawn();
        const std::string& drawn = terminal.Drawn();
        EXPECT_EQ(drawn.find('\x1b') != std::string::npos, c.escapes) << drawn;
        EXPECT_LE(WidestDrawnLine(drawn), c.kind.columns) << drawn;
        // The countdown reaches its end on its shortened bar; a window narrower than the bar and
        // its count cuts them.
        if (c.kind.columns >= 20) {
            EXPECT_NE(drawn.find("#] 50/50"), std::string::npos) << drawn;
        }
    }
}

}  // namespace
