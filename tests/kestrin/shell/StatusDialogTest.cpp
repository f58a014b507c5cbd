/*
 * Tests of the status dialog, which runs on a thread of its own and is driven only by window
 * messages: status texts, display modes, timer ticks, key presses, the OK command and the close
 * request. A test sends those messages and then reads the dialog's state back on its own thread
 * through look(). It also reads the job's log file, comparing it with lines that Line() builds
 * from the same fixed clock. The fixture opens a fresh log before any dialog exists, because each
 * OK press writes into that log. TearDown closes the dialogs started through StartDialog() and
 * waits until no UI thread is left, so none of them writes into the next test's log.
 * CapturedTerminal swaps standard error for a pseudo-terminal so that a test can watch what the
 * dialog draws there.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DialogThread.h"
#include "JobRecords.h"
#include "ScopedEnv.h"
#include "ScopedOperator.h"
#include "TempDir.h"
#include "TestThesaurus.h"
#include "Watchdog.h"
#include "kestrin/shell/DownloadThread.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/MorvikDlg.h"
#include "kestrin/shell/StatusGlobals.h"
#include "common/StatusMessages.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"

using namespace std::chrono_literals;

namespace {

// The line each OK press leaves in the job's log; tests count its occurrences to count presses.
constexpr const wchar_t* kOkLine = L"\r\n>>>OK-BUTTON\r\n";

// Polls a condition of another thread; false when it did not come within the limit.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = kHangGuard) {
    // Checks the condition about once a millisecond until the limit has passed since the first
    // check.
    for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < limit;) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    // One last check after the limit, so a condition that came true during the final sleep still
    // counts.
    return condition();
}

// While it lives, standard error is a pseudo-terminal whose other end the test reads: a
// dialog made meanwhile draws on it as on the operator's terminal, frames of its picture
// included.
class CapturedTerminal {
public:
    // A terminal that draws in place, whatever TERM the tests run under.
    CapturedTerminal() {
        m_term.Set("xterm");
        // If any step of opening the pseudo-terminal fails, the constructor returns with m_saved
        // still -1. Then ready() is false and standard error is left as it was.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        const int terminal = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
        if (terminal < 0) return;
        // Flushed before the swap, so text already buffered goes to the old standard error and not
        // to the captured terminal.
        std::fflush(stderr);
        // Keeps the real standard error so that the destructor can put it back.
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(terminal, STDERR_FILENO);
        ::close(terminal);
    }
    // Puts standard error back only if the constructor replaced it. The flush sends anything
    // written during the capture to the pseudo-terminal first.
    ~CapturedTerminal() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
        if (m_master >= 0) ::close(m_master);
    }
    // Copying is forbidden because two copies would restore and close the same descriptors twice.
    CapturedTerminal(const CapturedTerminal&) = delete;
    CapturedTerminal& operator=(const CapturedTerminal&) = delete;

    // True only once standard error really points at the pseudo-terminal.
    bool ready() const { return m_saved >= 0; }

    // True once the terminal has shown the text, read as it comes, within the limit.
    bool eventuallyShows(const std::string& text, std::chrono::milliseconds limit = kHangGuard) {
        for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < limit;) {
            // m_shown keeps everything read in earlier calls, so text that arrived before this
            // call still matches.
            if (m_shown.find(text) != std::string::npos) return true;
            pollfd ready{m_master, POLLIN, 0};
            // Waits at most 10 ms for output; when nothing comes, the loop goes back to check the
            // time limit.
            if (::poll(&ready, 1, 10) <= 0) continue;
            char bytes[4096];
            // A read of zero bytes or an error adds nothing; the loop simply tries again until the
            // limit.
            const ssize_t count = ::read(m_master, bytes, sizeof bytes);
            if (count > 0) m_shown.append(bytes, static_cast<std::size_t>(count));
        }
        return m_shown.find(text) != std::string::npos;
    }

private:
    // Declared first, so it is constructed before the constructor body calls Set on it.
    ScopedEnv m_term{"TERM"};
    int m_master = -1;
    int m_saved = -1;
    std::string m_shown;
};

// A job's log in a folder of its own, the clock fixed, the status globals as a new process has them.
class StatusDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The thesaurus holds the catalogue text that becomes the dialog's caption, "Kestrin
        // Werkstatt" under 36606.
        ASSERT_TRUE(m_thesaurus.ready());
        theApp.m_hThesaurus = m_thesaurus.handle();
        theApp.m_nDebugLevel = 3;
        // With the clock fixed at 1,700,000,000 seconds, every log line carries one known time
        // stamp, which Line() can predict.
        win32::SetClockForTesting([] { return std::time_t(1'700'000'000); });
        theApp.m_FlashData.m_strLogFilePath = CString((m_dir / "job.log").wstring());
        // Created anew for each test, so a test's log holds only that test's lines.
        ASSERT_TRUE(theApp.m_LogFile.Open(theApp.m_FlashData.m_strLogFilePath,
                                          CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
        // A dialog from an earlier test would otherwise still be named here, and the flags would
        // carry that test's answers.
        g_hStatusDialog = 0;
        g_bOperatorConfirmed = false;
        g_bOperatorAbsent = false;
        theApp.m_sLastStatusText.Empty();
    }
    void TearDown() override {
        // Dialogs that the UI thread runs end with the test, so that none writes into the next one's log.
        for (HWND dialog : m_started) {
            SendMessage(dialog, WM_STATUS_CLOSE, 0, 0);
        }
        // Waits for the UI threads to end before the log is closed beneath them.
        EXPECT_TRUE(eventually([] { return CDownload::LiveThreads() == 0; }));
        theApp.m_LogFile.Close();
        win32::SetClockForTesting({});
    }

    // Only dialogs that the application starts are recorded here; a Dialog object ends its own
    // dialog.
    HWND StartDialog() {
        const HWND dialog = theApp.StartStatusDialog();
        if (dialog) m_started.push_back(dialog);
        return dialog;
    }
    void UseOperator(const char* value) { m_operator.Use(value); }
    std::wstring Log() const { return ReadLogText(m_dir / "job.log"); }
    // For the fixed time this yields, for example, the time as HHMMSS followed by ":Job():vorher"
    // and CR LF.
    static std::wstring Line(const wchar_t* method, const wchar_t* message) {
        return win32::FormatLocalTime(L"%H%M%S", std::time_t(1'700'000'000)) + L":" + method + L":" + message + L"\r\n";
    }
    static void JobLine(const wchar_t* message) {
        theApp.m_FlashData.WriteLog(&theApp.m_LogFile, 1, L"CKestrinApp", L"Job()", message);
    }
    // Each search resumes one character after the last match, so overlapping matches are counted
    // too.
    static std::size_t Count(const std::wstring& text, const std::wstring& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    // Declared before m_thesaurus, because the thesaurus is built inside this folder.
    TempDir m_dir;
    TestThesaurus m_thesaurus{m_dir, "36606\tKestrin Werkstatt\n"};

private:
    std::vector<HWND> m_started;
    ScopedOperator m_operator;
};

using Dialog = DialogThread<CMorvikDlg>;

// What a test sees of the dialog, read on the dialog's own thread.
struct Seen {
    CString caption;
    CString statusText;
    CString shownText;
    bool ok = false;
    bool picture = false;
    bool progress = false;
    // Only the upper end of the progress range is kept; the lower end is read and dropped.
    int rangeUpper = 0;
    int position = 0;
    // Compared with IDB_ANIMATION_FIRST to tell which animation frame is showing.
    UINT bitmap = 0;
    int step = 0;
    int mode = 0;
};

Seen look(const Dialog& dialog) {
    Seen seen;
    // All fields are read inside one call on the dialog's thread, so together they describe a
    // single moment.
    dialog.Run([&seen](CMorvikDlg& d) {
        d.GetWindowText(seen.caption);
        seen.statusText = d.m_sStatusText;
        d.GetDlgItem(IDC_STATUS_TEXT)->GetWindowText(seen.shownText);
        seen.ok = d.m_btnOk.IsWindowVisible();
        seen.picture = d.m_picture.IsWindowVisible();
        seen.progress = d.m_progress.IsWindowVisible();
        int lower = 0;
        d.m_progress.GetRange(lower, seen.rangeUpper);
        seen.position = d.m_progress.GetPos();
        seen.bitmap = d.m_picture.GetBitmap();
        seen.step = d.m_nStep;
        seen.mode = d.m_nMode;
    });
    return seen;
}

// Mode 3 without its own timer: the test gives the countdown its steps one by one.
void countdownByHand(const Dialog& dialog) {
    // Progress mode comes first, as the job sets it before the countdown.
    SendMessage(dialog.hwnd(), WM_STATUS_MODE, STATUS_MODE_PROGRESS, 0);
    dialog.Run([](CMorvikDlg& d) {
        // The mode is set and its timer killed within one call on the dialog's thread, so no real
        // tick can come between the two. Only steps() moves the countdown.
        d.SendMessage(WM_STATUS_MODE, STATUS_MODE_COUNTDOWN, 0);
        d.KillTimer(d.m_nTimerId);
    });
    g_bOperatorConfirmed = false;   // as the job does before it waits for the countdown
}

void steps(const Dialog& dialog, int count) {
    // Each sent WM_TIMER with id 1 acts as one tick. SendMessage returns only after the tick has
    // been handled.
    for (int i = 0; i < count; ++i) SendMessage(dialog.hwnd(), WM_TIMER, 1, 0);
}

TEST_F(StatusDialogTest, MakesItselfKnownWithTheCaptionOfTheCatalogue) {
    Watchdog watchdog;
    // Set before the dialog exists, so that the test shows the dialog's creation clears it.
    g_bOperatorConfirmed = true;
    Dialog dialog;
    EXPECT_EQ(g_hStatusDialog.load(), dialog.hwnd());
    EXPECT_FALSE(g_bOperatorConfirmed);
    const Seen seen = look(dialog);
    EXPECT_EQ(seen.caption, CString(L"Kestrin Werkstatt"));
    EXPECT_EQ(seen.bitmap, IDB_ANIMATION_FIRST);
    EXPECT_FALSE(seen.ok);
    EXPECT_FALSE(seen.progress);
}

struct TextCase {
    const wchar_t* text;
    LPARAM lParam;
    bool shown;
    // This is the flag's state after the text; every case starts with the flag set.
    bool confirmedAfter;   // the flag was set before the text
};

TEST_F(StatusDialogTest, AStatusTextIsShownKeptAndClearsTheConfirmationUnlessItsLParamSaysOtherwise) {
    Watchdog watchdog;
    Dialog dialog;
    // lParam 0 keeps the confirmation, 1 and 2 clear it, and 5 neither shows its text nor touches
    // the flag.
    const TextCase cases[] = {
        {L"Bitte warten...", 0, true, true},
        {L"nicht zu sehen", 5, false, true},
        {L"Zündung ausschalten.", 1, true, false},
        {L"auch das klärt", 2, true, false},
    };
    // Holds the last text that was shown, so after the lParam 5 case the earlier text is still
    // expected.
    CString expected;
    for (const auto& c : cases) {
        g_bOperatorConfirmed = true;
        EXPECT_EQ(SendMessage(dialog.hwnd(), WM_STATUS_TEXT, reinterpret_cast<WPARAM>(c.text), c.lParam), 0);
        if (c.shown) expected = c.text;
        const Seen seen = look(dialog);
        EXPECT_EQ(seen.statusText, expected) << c.text;
        EXPECT_EQ(seen.shownText, expected) << c.text;
        EXPECT_EQ(theApp.m_sLastStatusText, expected) << c.text;
        EXPECT_EQ(g_bOperatorConfirmed.load(), c.confirmedAfter) << c.text;
    }
}

TEST_F(StatusDialogTest, DisplayModesShowHideAndConfirmAsTheJobNeedsThem) {
    Watchdog watchdog;
    m_dir.write("none.txt", "");
    // With an empty operator file nobody answers, so the OK button that showok mode brings up is
    // never pressed.
    UseOperator((m_dir / "none.txt").c_str());   // nobody presses the OK button that mode 4 shows
    Dialog dialog;

    SendMessage(dialog.hwnd(), WM_STATUS_MODE, STATUS_MODE_ANIMATION, 0);
    EXPECT_TRUE(eventually([&] { return look(dialog).bitmap != IDB_ANIMATION_FIRST; })) << "the animation runs";

    // The OK button is shown first, so the next check proves that switching to progress mode hides
    // it again.
    SendMessage(dialog.hwnd(), WM_STATUS_SHOWOK, 0, 0);
    SendMessage(dialog.hwnd(), WM_STATUS_MODE, STATUS_MODE_PROGRESS, 0);
    Seen seen = look(dialog);
    EXPECT_EQ(seen.mode, STATUS_MODE_PROGRESS);
    EXPECT_FALSE(seen.ok);
    EXPECT_FALSE(seen.picture);
    EXPECT_TRUE(seen.progress);
    EXPECT_EQ(seen.rangeUpper, 50);
    EXPECT_TRUE(g_bOperatorConfirmed);

    SendMessage(dialog.hwnd(), WM_STATUS_MODE, STATUS_MODE_SHOWOK, 0);
    seen = look(dialog);
    EXPECT_TRUE(seen.ok);
    EXPECT_FALSE(seen.progress);

    // Mode 5 is entered from progress mode, to show that it hides a progress bar which was
    // visible.
    SendMessage(dialog.hwnd(), WM_STATUS_MODE, STATUS_MODE_PROGRESS, 0);
    SendMessage(dialog.hwnd(), WM_STATUS_MODE, STATUS_MODE_HIDEPROGRESS, 0);
    seen = look(dialog);
    EXPECT_EQ(seen.mode, STATUS_MODE_HIDEPROGRESS);
    EXPECT_FALSE(seen.progress);
    EXPECT_FALSE(seen.ok);
}

TEST_F(StatusDialogTest, TheAnimationRunsForwardAndBackWithoutShowingAnEndFrameTwice) {
    Watchdog watchdog;
    Dialog dialog;
    dialog.Run([](CMorvikDlg& d) {
        d.SendMessage(WM_STATUS_MODE, STATUS_MODE_ANIMATION, 0);
        // With the timer killed, only steps() moves the frames, one per tick.
        d.KillTimer(d.m_nTimerId);
    });
    std::vector<UINT> frames;
    for (int i = 0; i < 11; ++i) {
        steps(dialog, 1);
        frames.push_back(look(dialog).bitmap - IDB_ANIMATION_FIRST);
    }
    // The frames go 1 to 5, then back to 0 and up again. Neither end frame is shown twice in a
    // row: after 5 comes 4, after 0 comes 1.
    EXPECT_EQ(frames, (std::vector<UINT>{1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1}));
}

TEST_F(StatusDialogTest, TheCountdownConfirmsAfterExactlyFiftySteps) {
    Watchdog watchdog;
    Dialog dialog;
    countdownByHand(dialog);
    steps(dialog, 49);
    EXPECT_FALSE(g_bOperatorConfirmed);
    // The position lags the step count by one: 49 steps give position 48.
    EXPECT_EQ(look(dialog).position, 48);
    steps(dialog, 1);
    // The fiftieth step, and no earlier one, sets the confirmation.
    EXPECT_TRUE(g_bOperatorConfirmed);
    const Seen seen = look(dialog);
    EXPECT_EQ(seen.step, 50);
    EXPECT_EQ(seen.position, 49);
}

TEST_F(StatusDialogTest, TheCountdownsOwnTimerRunsItsFiftyStepsAndStops) {
    Watchdog watchdog;
    Dialog dialog;
    SendMessage(dialog.hwnd(), WM_STATUS_MODE, STATUS_MODE_PROGRESS, 0);
    g_bOperatorConfirmed = false;
    SendMessage(dialog.hwnd(), WM_STATUS_MODE, STATUS_MODE_COUNTDOWN, 0);
    ASSERT_TRUE(eventually([] { return g_bOperatorConfirmed.load(); }));
    EXPECT_EQ(look(dialog).step, 50);
    // Enough time for many ticks of the timer, so an unchanged step count shows that it has
    // stopped.
    std::this_thread::sleep_for(20ms);   // many periods of the scaled-down timer
    EXPECT_EQ(look(dialog).step, 50) << "the timer has stopped";
}

TEST_F(StatusDialogTest, OkDuringTheCountdownConfirmsAtOnce) {
    Watchdog watchdog;
    Dialog dialog;
    countdownByHand(dialog);
    steps(dialog, 10);
    SendMessage(dialog.hwnd(), WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(g_bOperatorConfirmed);
    // OK confirms without moving the countdown on; the step stays at 10.
    EXPECT_EQ(look(dialog).step, 10);
}

TEST_F(StatusDialogTest, OnlyEnterReachesTheDialog) {
    Watchdog watchdog;
    Dialog dialog;
    // These keys are posted before Enter, so the dialog has handled them by the time Enter
    // confirms.
    for (WPARAM key : {VK_ESCAPE, WPARAM('A'), WPARAM(0x73) /*F4*/}) PostMessage(dialog.hwnd(), WM_KEYDOWN, key, 0);
    PostMessage(dialog.hwnd(), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(eventually([] { return g_bOperatorConfirmed.load(); })) << "Enter presses OK";
    // Still running after 50 ms: no key, Escape included, ended the dialog.
    EXPECT_EQ(dialog.Result(50ms), std::nullopt) << "no key ends the dialog";
    EXPECT_EQ(Count(Log(), kOkLine), 1u) << "the other keys pressed nothing";
}

TEST_F(StatusDialogTest, StatusCloseEndsTheDialogWithoutTheOkButtonsActions) {
    Watchdog watchdog;
    Dialog dialog;
    SendMessage(dialog.hwnd(), WM_STATUS_CLOSE, 0, 0);
    // The dialog ends with IDOK, yet writes no OK line, leaves the flag unset and keeps the log
    // open.
    EXPECT_EQ(dialog.Result(), std::optional<INT_PTR>(IDOK));
    EXPECT_FALSE(IsWindow(dialog.hwnd()));
    EXPECT_FALSE(g_bOperatorConfirmed);
    EXPECT_EQ(Count(Log(), kOkLine), 0u);
    EXPECT_TRUE(theApp.m_LogFile.IsOpen());
}

TEST_F(StatusDialogTest, TheOkButtonLogsEachClickAndNoLineOfTheJobIsLostAfterIt) {
    Watchdog watchdog;
    Dialog dialog;
    JobLine(L"vorher");
    SendMessage(dialog.hwnd(), WM_COMMAND, IDOK, 0);
    // The press writes its line and leaves the log closed, yet the next lines below still reach
    // the file.
    EXPECT_FALSE(theApp.m_LogFile.IsOpen()) << "the OK button closes the log";
    JobLine(L"nach dem ersten OK");
    WriteLogStraight(L"--- ohne Zeit\r\n");   // a line written straight takes the same way
    theApp.m_LogFile.WriteString(L"Bibliothek\r\n");   // and a library's line through the file object
    theApp.m_LogFile.Flush();
    EXPECT_FALSE(theApp.m_LogFile.IsOpen()) << "and the job's lines leave it so";
    SendMessage(dialog.hwnd(), WM_COMMAND, IDOK, 0);
    JobLine(L"nach dem zweiten OK");
    // A log that the job closes itself stays closed.
    theApp.m_FlashData.CloseAndCopyLogFile(&theApp.m_LogFile);
    JobLine(L"nach dem Schliessen");
    WriteLogStraight(L"--- auch nicht\r\n");
    EXPECT_EQ(Log(), Line(L"Job()", L"vorher") + kOkLine + Line(L"Job()", L"nach dem ersten OK") +
                         L"--- ohne Zeit\r\nBibliothek\r\n" + kOkLine + Line(L"Job()", L"nach dem zweiten OK"));
}

// The button reopens the log, writes its line and closes it again while the job writes on:
// every line of either thread is in the file.
TEST_F(StatusDialogTest, NoLineIsLostWhileTheOkButtonIsPressedAgainAndAgain) {
    Watchdog watchdog;
    Dialog dialog;
    // 10,000 job lines against at least 300 presses, so presses keep falling while the job is
    // writing.
    constexpr int kLines = 10000;
    constexpr int kPresses = 300;
    std::atomic<bool> writing{true};
    std::thread job([&writing] {
        for (int i = 0; i < kLines; ++i) JobLine(L"Zeile");
        writing = false;
    });
    int presses = 0;
    // Presses go on until the job is done, so every press overlaps some of the writing.
    while (presses < kPresses || writing) {
        SendMessage(dialog.hwnd(), WM_COMMAND, IDOK, 0);
        ++presses;
    }
    job.join();
    const std::wstring log = Log();
    EXPECT_EQ(Count(log, Line(L"Job()", L"Zeile")), static_cast<std::size_t>(kLines));
    EXPECT_EQ(Count(log, kOkLine), static_cast<std::size_t>(presses));
}

TEST_F(StatusDialogTest, AReopenedLogTakesTheJobsLinesAsBeforeAndTheNextOkClosesItAgain) {
    Watchdog watchdog;
    Dialog dialog;
    SendMessage(dialog.hwnd(), WM_COMMAND, IDOK, 0);
    // The job reopens the log after a press; the call reports success with 1.
    ASSERT_EQ(theApp.m_FlashData.ReopenLogFile(&theApp.m_LogFile), 1);
    JobLine(L"offen");
    EXPECT_TRUE(theApp.m_LogFile.IsOpen());
    theApp.m_LogFile.Close();   // closed by the job's own hand
    // Written after the job's own close, this line is dropped and does not appear in the expected
    // text.
    JobLine(L"verworfen");
    // Even with the log closed by the job, this press still writes its OK line.
    SendMessage(dialog.hwnd(), WM_COMMAND, IDOK, 0);
    EXPECT_EQ(Log(), kOkLine + Line(L"Job()", L"offen") + kOkLine);
}

TEST_F(StatusDialogTest, WaitForOperatorOkTakesTheScriptedOperatorsOk) {
    Watchdog watchdog;
    UseOperator("ok");
    ASSERT_NE(StartDialog(), 0u);
    theApp.WaitForOperatorOk();
    EXPECT_TRUE(g_bOperatorConfirmed);
    const std::wstring log = Log();
    EXPECT_EQ(Count(log, kOkLine), 1u);
    // The fallback text for an OK that nobody can give must be absent when the operator answered.
    EXPECT_EQ(log.find(L"gilt als gegeben"), std::wstring::npos);
}

TEST_F(StatusDialogTest, WaitForOperatorOkEndsWhenNobodyCanAnswerAndSaysSo) {
    Watchdog watchdog;
    m_dir.write("none.txt", "");
    UseOperator((m_dir / "none.txt").c_str());
    ASSERT_NE(StartDialog(), 0u);
    theApp.WaitForOperatorOk();
    const std::wstring log = Log();
    // Without anyone to answer, the wait ends by itself and its explanation is the only line in
    // the log.
    EXPECT_EQ(log, Line(L"WaitForOperatorOk()", L"Niemand kann OK geben: die Bestätigung gilt als gegeben."));
    EXPECT_TRUE(theApp.m_LogFile.IsOpen()) << "no OK button was pressed";
}

TEST_F(StatusDialogTest, WaitForOperatorOkEndsWhenTheDialogIsGone) {
    Watchdog watchdog;
    const HWND dialog = StartDialog();
    ASSERT_NE(dialog, 0u);
    SendMessage(dialog, WM_STATUS_CLOSE, 0, 0);
    ASSERT_TRUE(eventually([] { return CDownload::LiveThreads() == 0; })) << "the UI thread ends with its dialog";
    // A text sent to the destroyed window returns 0.
    EXPECT_EQ(SendMessage(dialog, WM_STATUS_TEXT, reinterpret_cast<WPARAM>(L"ins Leere"), 0), 0);
    // A wait for an OK that nobody can give any more would never end (the watchdog).
    theApp.WaitForOperatorOk();
    EXPECT_EQ(Log(), Line(L"WaitForOperatorOk()", L"Der Statusdialog ist nicht mehr da: die Bestätigung gilt als gegeben."));
}

TEST_F(StatusDialogTest, AWaitEndsWhenTheDialogIsClosedWhileItWaits) {
    Watchdog watchdog;
    const HWND dialog = StartDialog();
    ASSERT_NE(dialog, 0u);
    g_bOperatorConfirmed = false;
    std::promise<void> waiting;
    auto wait = std::async(std::launch::async, [&waiting] {
        // The condition reports its first call and always returns false, so the wait can end only
        // because the dialog closed.
        return theApp.WaitForStatusConfirmation(L"Wait()", [&waiting, first = true]() mutable {
            if (first) waiting.set_value();
            first = false;
            return false;
        });
    });
    waiting.get_future().wait();
    PostMessage(dialog, WM_CLOSE, 0, 0);   // the window manager closes it
    ASSERT_EQ(wait.wait_for(kHangGuard), std::future_status::ready);
    // The wait's result is true when it ends because the dialog is gone.
    EXPECT_TRUE(wait.get());
    EXPECT_NE(Log().find(L"Der Statusdialog ist nicht mehr da"), std::wstring::npos);
}

TEST_F(StatusDialogTest, TheStartUpWaitsForTheDialogAndSetsItToTheAnimation) {
    Watchdog watchdog;
    CapturedTerminal terminal;
    const HWND dialog = StartDialog();
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(g_hStatusDialog.load(), dialog);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(CDownload::LiveThreads(), 1);
    SendMessage(dialog, WM_STATUS_TEXT, reinterpret_cast<WPARAM>(L"Kommunikation wird gestartet."), 0);
    EXPECT_EQ(theApp.m_sLastStatusText, CString(L"Kommunikation wird gestartet."));
    // The checks above run even without a pseudo-terminal; only the look at the drawn frames is
    // skipped.
    if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal to watch the animation on";
    // The picture starts at its first frame; only the animation's timer moves it on.
    const std::string nextFrame = "#" + std::to_string(IDB_ANIMATION_FIRST + 1);
    EXPECT_TRUE(terminal.eventuallyShows(nextFrame)) << "the animation runs";
}

}  // namespace
