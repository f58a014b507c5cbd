/*
 * Checks the framework's dialogs, edits, threads and terminal view. DialogThread holds a dialog
 * whose window the test messages through hwnd(), whose code runs through Run, and whose result
 * Result waits for, giving nullopt if the dialog is still open when the wait ends. In the fixture
 * an operator script answers the question a dialog asks when its OK button shows: "ok", "cancel"
 * or "key=..." text. The view tests draw sequences of DialogPicture snapshots into a temporary
 * file and compare the printed text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DialogThread.h"
#include "ScopedOperator.h"
#include "TempDir.h"
#include "Watchdog.h"
#include "afx/Dialog.h"
#include "afx/Operator.h"
#include "afx/TerminalView.h"
#include "afx/WinThread.h"
#include "win32/CodePage.h"

using namespace std::chrono_literals;

namespace {

// Ids of the probe dialogs' own controls beside IDOK and IDCANCEL.
constexpr int kText = 100;
constexpr int kBar = 101;
constexpr int kPicture = 102;

DialogTemplate probeTemplate() {
    DialogTemplate t;
    t.caption = L"Probe";
    t.rect = CRect{0, 0, 200, 100};
    // Each item is id, kind, text, rectangle, visible and bitmap; the OK button starts hidden, so
    // the question comes only when a test shows it.
    t.items = {
        {IDOK, ControlKind::Button, L"OK", CRect{}, false, 0},
        {kText, ControlKind::Static, L"Static", CRect{}, true, 0},
        {kBar, ControlKind::Progress, L"", CRect{}, false, 0},
        {kPicture, ControlKind::Picture, L"", CRect{}, true, 7},
    };
    return t;
}

class ProbeDialog : public CDialog {
public:
    ProbeDialog() : CDialog(probeTemplate()) {}

    CButton m_ok;
    CProgressCtrl m_bar;
    CString m_text = L"first text";
    int m_noOperator = 0;

protected:
    // UpdateData(FALSE) copies m_text into the kText control and UpdateData(TRUE) copies it back;
    // OK and the bar become the dialog's own controls.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, IDOK, m_ok);
        DDX_Control(dx, kBar, m_bar);
        DDX_Text(dx, kText, m_text);
    }
    // Counted so a test can see that a question found no answer.
    void OnNoOperator() override { ++m_noOperator; }
};

class DialogWithOperator : public ::testing::Test {
protected:
    void Use(const char* value) { m_operator.Use(value); }

    TempDir dir;

private:
    // Private, so tests change the script only through Use.
    ScopedOperator m_operator;
};

struct EndCase {
    const char* name;
    std::function<void(DialogThread<ProbeDialog>&)> act;
    INT_PTR expected;
};

TEST(Dialog, EndsWithTheResultOfItsButtonOrKey) {
    Watchdog watchdog;
    const EndCase cases[] = {
        {"OK button", [](auto& d) { SendMessage(d.hwnd(), WM_COMMAND, IDOK, 0); }, IDOK},
        {"Enter", [](auto& d) { PostMessage(d.hwnd(), WM_KEYDOWN, VK_RETURN, 0); }, IDOK},
        {"Esc", [](auto& d) { PostMessage(d.hwnd(), WM_KEYDOWN, VK_ESCAPE, 0); }, IDCANCEL},
        {"close", [](auto& d) { PostMessage(d.hwnd(), WM_CLOSE, 0, 0); }, IDCANCEL},
        // Ended inside a sent message, while the loop waits for posted ones.
        {"EndDialog", [](auto& d) { d.Run([](ProbeDialog& dialog) { dialog.EndDialog(7); }); }, 7},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, since each case ends the one it has.
        DialogThread<ProbeDialog> dialog;
        c.act(dialog);
        EXPECT_EQ(dialog.Result(), std::optional<INT_PTR>(c.expected)) << c.name;
        EXPECT_FALSE(IsWindow(dialog.hwnd())) << c.name << ": the window goes with the dialog";
    }
}

TEST(Dialog, AnyOtherKeyLeavesItOpen) {
    Watchdog watchdog;
    DialogThread<ProbeDialog> dialog;
    PostMessage(dialog.hwnd(), WM_KEYDOWN, 'A', 0);
    // Nothing ends it within the 100 ms wait.
    EXPECT_EQ(dialog.Result(100ms), std::nullopt);
}

TEST(Dialog, BindsControlsAndExchangesTextsWithItsMembers) {
    // Used without showing it: its controls exist from construction on.
    ProbeDialog dialog;
    dialog.UpdateData(FALSE);
    CString shown;
    dialog.GetDlgItem(kText)->GetWindowText(shown);
    EXPECT_EQ(shown, CString(L"first text"));

    dialog.m_ok.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowVisible()) << "the member is the dialog's control";
    dialog.m_bar.SetRange(0, 50);
    dialog.m_bar.SetPos(80);
    EXPECT_EQ(dialog.m_bar.GetPos(), 50) << "a position beyond the range is held at its end";

    dialog.GetDlgItem(kText)->SetWindowText(L"typed");
    dialog.UpdateData(TRUE);
    EXPECT_EQ(dialog.m_text, CString(L"typed"));

    // The snapshot lists controls in template order, so index 3 is the picture with bitmap 7.
    const DialogPicture picture = dialog.Picture();
    EXPECT_EQ(picture.caption, CString(L"Probe"));
    ASSERT_EQ(picture.controls.size(), 4u);
    EXPECT_EQ(picture.controls[3].bitmap, 7u);
}

TEST_F(DialogWithOperator, ShowingTheOkButtonAsksTheOperatorAndAnyAnswerPressesOk) {
    Watchdog watchdog;
    for (const char* script : {"ok", "cancel"}) {
        Use(script);
        DialogThread<ProbeDialog> dialog;
        dialog.Run([](ProbeDialog& d) { d.m_ok.ShowWindow(SW_SHOW); });
        EXPECT_EQ(dialog.Result(), std::optional<INT_PTR>(IDOK)) << script;
    }
}

TEST_F(DialogWithOperator, NobodyToAnswerIsLeftToTheDialogAndPressesNothing) {
    Watchdog watchdog;
    // A script of one empty line has no answer left, so the question goes to OnNoOperator.
    Use(dir.write("no-answers.txt", "\n").c_str());   // a script whose answers have run out
    DialogThread<ProbeDialog> dialog;
    dialog.Run([](ProbeDialog& d) { d.m_ok.ShowWindow(SW_SHOW); });
    int heard = 0;
    // Polls the counter through Run every millisecond until it changes or the hang guard runs out.
    for (auto start = std::chrono::steady_clock::now(); heard == 0 && std::chrono::steady_clock::now() - start < kHangGuard;) {
        std::this_thread::sleep_for(1ms);
        dialog.Run([&heard](ProbeDialog& d) { heard = d.m_noOperator; });
    }
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(dialog.Result(50ms), std::nullopt) << "the dialog is still open";
}

// A dialog with an edit field that asks the operator for a key as soon as it shows, with its
// OK button visible from the start.
constexpr int kEdit = 103;

class KeyProbeDialog : public CDialog {
public:
    KeyProbeDialog()
        : CDialog(DialogTemplate{L"Key probe", CRect{}, {{IDOK, ControlKind::Button, L"OK", CRect{}, true, 0},
                                                         {kEdit, ControlKind::Edit, L"", CRect{}, true, 0}}}) {}

    // The template makes the kEdit item an edit, so the cast holds.
    CEdit& Edit() { return *static_cast<CEdit*>(GetDlgItem(kEdit)); }

    // Notification codes taken from the high word of each WM_COMMAND.
    std::vector<WORD> m_notices;
    // Static, so the test reads the answer after the dialog has ended.
    static inline std::wstring s_answer;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // A high word of 0 is a plain command such as the OK button and goes to the base, which
        // ends the dialog; any notification is recorded and swallowed.
        if ((wParam >> 16) == 0) return CDialog::OnCommand(wParam, lParam);
        m_notices.push_back(static_cast<WORD>(wParam >> 16));
        return TRUE;
    }
    // Makes the question one for a key, answered with the script's key text.
    OperatorQuestion QuestionKind() const override { return OperatorQuestion::Key; }
    void OnOperatorAnswer(const std::wstring& answer) override {
        s_answer = answer;
        EndDialog(IDOK);
    }
};

TEST_F(DialogWithOperator, AnEditRefusesKeysPastItsLimitAndAnnouncesEveryKeyItTakes) {
    Watchdog watchdog;
    Use(dir.write("no-answers.txt", "\n").c_str());
    DialogThread<KeyProbeDialog> dialog;
    dialog.Run([](KeyProbeDialog& d) {
        CEdit& edit = d.Edit();
        edit.SetLimitText(4);
        // TypeText returns the keys taken: with a limit of 4, two fit after "1A" and "x" finds no
        // room.
        EXPECT_EQ(edit.TypeText(L"1A"), 2);
        EXPECT_EQ(edit.TypeText(L"2B3C"), 2) << "the fifth key is refused";
        EXPECT_EQ(edit.TypeText(L"x"), 0);
        CString text;
        edit.GetWindowText(text);
        EXPECT_EQ(text, CString(L"1A2B"));
        // Four keys taken, two notices each, make 8.
        EXPECT_EQ(d.m_notices.size(), 8u) << "EN_UPDATE and EN_CHANGE for each key taken, none for a refused one";
        EXPECT_EQ(d.m_notices.front(), EN_UPDATE);
        EXPECT_EQ(d.m_notices.back(), EN_CHANGE);
        edit.SetWindowText(L"set by the program");
        edit.GetWindowText(text);
        EXPECT_EQ(text, CString(L"set by the program")) << "the limit holds for typing only";
    });
}

TEST_F(DialogWithOperator, ADialogShowingWithItsOkButtonAsksAtOnceAndGetsTheAnswerText) {
    Watchdog watchdog;
    Use("KEY=1a2B");
    KeyProbeDialog::s_answer.clear();
    DialogThread<KeyProbeDialog> dialog;
    EXPECT_EQ(dialog.Result(), std::optional<INT_PTR>(IDOK));
    // The script's "KEY=" prefix comes back in lower case and the value as written.
    EXPECT_EQ(KeyProbeDialog::s_answer, L"key=1a2B");
}

// After a stop a dialog that would ask is neither shown nor answered, whatever the script
// holds; the OK of a dialog that only waits for it is still asked. Both run on the test's
// thread: a dialog that is not shown has no thread to wait for.
TEST_F(DialogWithOperator, AfterAStopOnlyTheWaitForOkIsAsked) {
    Watchdog watchdog;
    Use("KEY=1a2B");
    KeyProbeDialog::s_answer.clear();
    // Stopped before DoModal, so the key dialog returns IDCANCEL on this thread without asking.
    InterruptOperatorQuestion();
    KeyProbeDialog key;
    const INT_PTR keyResult = key.DoModal();
    Use("ok");
    InterruptOperatorQuestion();
    // A plain dialog whose only control is a visible OK still gets its "ok" while questions are
    // stopped.
    CDialog ok(DialogTemplate{L"OK probe", CRect{}, {{IDOK, ControlKind::Button, L"OK", CRect{}, true, 0}}});
    const INT_PTR okResult = ok.DoModal();
    // Resumed before the checks, so a failed expectation cannot leave later tests stopped.
    ResumeOperatorQuestions();
    EXPECT_EQ(keyResult, IDCANCEL);
    EXPECT_EQ(KeyProbeDialog::s_answer, L"") << "the key question was answered";
    EXPECT_EQ(okResult, IDOK);
}

// A dialog whose first control is a disabled edit, then an edit that takes keys, then the OK
// and Cancel buttons; OK records what the edits hold.
constexpr int kLocked = 104;

class FocusProbeDialog : public CDialog {
public:
    // The locked edit's last field false makes it disabled.
    FocusProbeDialog()
        : CDialog(DialogTemplate{L"Focus probe", CRect{0, 0, 120, 60},
                                 {{kLocked, ControlKind::Edit, L"locked", CRect{}, true, 0, false},
                                  {kEdit, ControlKind::Edit, L"", CRect{}, true, 0},
                                  {IDOK, ControlKind::Button, L"OK", CRect{}, true, 0},
                                  {IDCANCEL, ControlKind::Button, L"Cancel", CRect{}, true, 0}}}) {}

    // Reads the focus from a fresh snapshot; an unknown id gives false.
    bool Focused(int id) const {
        for (const WindowState& control : Picture().controls) {
            if (control.id == id) return control.focused;
        }
        return false;
    }

    static inline CString s_typed;
    static inline CString s_locked;

protected:
    // Records both edits before the base ends the dialog, since the statics outlive it.
    void OnOK() override {
        GetDlgItem(kEdit)->GetWindowText(s_typed);
        GetDlgItem(kLocked)->GetWindowText(s_locked);
        CDialog::OnOK();
    }
};

TEST(Dialog, ADisabledControlTakesNeitherTheFocusNorKeys) {
    FocusProbeDialog dialog;
    CWnd* locked = dialog.GetDlgItem(kLocked);
    CWnd* edit = dialog.GetDlgItem(kEdit);
    EXPECT_FALSE(locked->IsWindowEnabled());
    EXPECT_EQ(static_cast<CEdit*>(locked)->TypeText(L"x"), 0);
    // SetFocus returns the control that had the focus; for a disabled control it returns nullptr
    // and moves nothing.
    EXPECT_EQ(locked->SetFocus(), nullptr);
    EXPECT_FALSE(dialog.Focused(kLocked));

    EXPECT_EQ(edit->SetFocus(), nullptr) << "nothing had the focus";
    EXPECT_EQ(dialog.GetDlgItem(IDOK)->SetFocus(), edit);
    EXPECT_FALSE(dialog.Focused(kEdit)) << "one control has the focus";
    EXPECT_EQ(edit->SetFocus(), dialog.GetDlgItem(IDOK));
    // EnableWindow returns nonzero only if the window was disabled before.
    EXPECT_TRUE(edit->EnableWindow(FALSE) == FALSE) << "it was enabled";
    EXPECT_FALSE(dialog.Focused(kEdit)) << "disabling takes the focus away";
    EXPECT_TRUE(locked->EnableWindow(TRUE)) << "it was disabled";
    EXPECT_EQ(static_cast<CEdit*>(locked)->TypeText(L"x"), 1);
}

TEST_F(DialogWithOperator, TheKeysGoToTheFirstControlThatTakesThemAndCancelPressesCancel) {
    Watchdog watchdog;
    const struct {
        const char* script;
        INT_PTR result;
        const wchar_t* typed;
    } cases[] = {
        {"key=12", IDOK, L"12"},
        {"ok", IDOK, L""},
        {"cancel", IDCANCEL, nullptr},
    };
    for (const auto& c : cases) {
        Use(c.script);
        // Reset for each case, since the statics keep the last case's values; "cancel" never
        // reaches OnOK and leaves this text.
        FocusProbeDialog::s_typed = L"(not pressed)";
        DialogThread<FocusProbeDialog> dialog;
        EXPECT_EQ(dialog.Result(), std::optional<INT_PTR>(c.result)) << c.script;
        // "key=12" lands in kEdit, the first enabled edit, while the disabled first edit keeps
        // "locked".
        EXPECT_EQ(FocusProbeDialog::s_typed, CString(c.typed ? c.typed : L"(not pressed)")) << c.script;
        if (c.typed) {
            EXPECT_EQ(FocusProbeDialog::s_locked, CString(L"locked")) << c.script;
        }
    }
}

TEST_F(DialogWithOperator, AModelessDialogShowsWhenToldAndHidesAtItsEndUntilItIsDestroyed) {
    Watchdog watchdog;
    Use("key=34");
    FocusProbeDialog::s_typed.Empty();
    CWnd parent;
    FocusProbeDialog dialog;
    // A second Create on the same object fails.
    ASSERT_TRUE(dialog.Create(&parent));
    EXPECT_FALSE(dialog.Create(&parent)) << "it exists already";
    EXPECT_EQ(dialog.GetParent(), &parent);
    EXPECT_FALSE(dialog.IsWindowVisible()) << "its template does not show it when it is made";
    // The first enabled edit has the focus from creation on, before showing.
    EXPECT_TRUE(dialog.Focused(kEdit));

    // Showing the visible OK asks the script, whose key ends the dialog; RunUntilHidden returns
    // once it is hidden.
    dialog.ShowWindow(SW_SHOW);
    RunUntilHidden(dialog);
    EXPECT_EQ(FocusProbeDialog::s_typed, CString(L"34"));
    const HWND window = dialog.GetSafeHwnd();
    // A modeless dialog is only hidden when it ends; DestroyWindow removes the window.
    EXPECT_TRUE(IsWindow(window)) << "ending hides a modeless dialog";
    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_FALSE(IsWindow(window));
}

TEST(Dialog, SetWindowPosKeepsWhatItsFlagsKeep) {
    const struct {
        UINT flags;
        CRect expected;
    } cases[] = {
        {SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW, CRect{0, 0, 120, 60}},
        {SWP_NOSIZE | SWP_NOZORDER, CRect{5, 6, 125, 66}},
        {SWP_NOMOVE, CRect{0, 0, 30, 40}},
        {0, CRect{5, 6, 35, 46}},
    };
    for (const auto& c : cases) {
        FocusProbeDialog dialog;
        EXPECT_TRUE(dialog.SetWindowPos(nullptr, 5, 6, 30, 40, c.flags));
        CRect rect;
        dialog.GetWindowRect(&rect);
        EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}),
                  std::vector<LONG>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.flags;
    }
}

// A thread object that tells the test what became of it.
class ProbeThread : public CWinThread {
    DECLARE_DYNCREATE(ProbeThread)
public:
    // Tells the test the thread object was deleted; s_deleted must be set before the thread
    // starts.
    ~ProbeThread() override { s_deleted->set_value(); }
    BOOL InitInstance() override {
        // Returning FALSE from InitInstance goes to ExitInstance without a message loop.
        s_ranOn = std::this_thread::get_id();
        return FALSE;
    }
    int ExitInstance() override {
        s_exited = true;
        return CWinThread::ExitInstance();
    }

    static inline std::promise<void>* s_deleted = nullptr;
    static inline std::thread::id s_ranOn;
    static inline bool s_exited = false;
};

IMPLEMENT_DYNCREATE(ProbeThread, CWinThread)

TEST(WinThread, RunsOnItsOwnThreadEndsThroughExitInstanceAndDeletesItself) {
    Watchdog watchdog;
    std::promise<void> deleted;
    ProbeThread::s_deleted = &deleted;
    ASSERT_NE(AfxBeginThread(RUNTIME_CLASS(ProbeThread), THREAD_PRIORITY_NORMAL, 0, 0), nullptr);
    // Deletion is the last step, so after it s_ranOn and s_exited are set.
    ASSERT_EQ(deleted.get_future().wait_for(kHangGuard), std::future_status::ready);
    EXPECT_NE(ProbeThread::s_ranOn, std::this_thread::get_id());
    EXPECT_TRUE(ProbeThread::s_exited);
    // A null class starts nothing.
    EXPECT_EQ(AfxBeginThread(nullptr), nullptr);
}

namespace {
// Fulfilled once by the worker.
std::promise<std::thread::id> g_workerRanOn;
UINT RecordWorker(void* parameter) {
    g_workerRanOn.set_value(std::this_thread::get_id());
    // The UINT the parameter points at becomes the worker's exit code.
    return *static_cast<UINT*>(parameter);
}
}  // namespace

TEST(WinThread, AWorkerThreadRunsItsProcedureWithItsParameterOnAThreadOfItsOwn) {
    // Static, because the worker reads it after signalling and may do so after the test has
    // returned.
    static UINT exitCode = 7;
    ASSERT_NE(AfxBeginThread(&RecordWorker, &exitCode), nullptr);
    auto ranOn = g_workerRanOn.get_future();
    ASSERT_EQ(ranOn.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_NE(ranOn.get(), std::this_thread::get_id());
    EXPECT_EQ(AfxBeginThread(static_cast<AFX_THREADPROC>(nullptr), &exitCode), nullptr);
}

// What the view printed for the pictures; interruptAfter: the index of a picture after
// which something else prints.
std::string drawn(bool terminal, const std::vector<DialogPicture>& pictures, std::size_t interruptAfter = SIZE_MAX) {
    std::FILE* out = std::tmpfile();
    {
        // The view is destroyed before the file is read, so whatever it writes at its end is in
        // the text.
        CTerminalView view(out, terminal);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            view.Draw(pictures[i]);
            if (i == interruptAfter) view.Interrupt();
        }
    }
    std::fflush(out);
    std::rewind(out);
    std::string text;
    for (int c = std::getc(out); c != EOF; c = std::getc(out)) text += static_cast<char>(c);
    std::fclose(out);
    return text;
}

struct Frames {
    std::vector<DialogPicture> pictures;
    DialogPicture current;
    // Fields are kind, id, visible, text, then range and position values and the bitmap: the bar
    // runs 0 to 50 at 0, the picture shows bitmap 147.
    Frames() {
        current.caption = L"Probe";
        current.controls = {
            WindowState{ControlKind::Static, kText, true, L"Bitte warten...", {}, 0, 100, 0, 0},
            WindowState{ControlKind::Picture, kPicture, true, L"", {}, 0, 100, 0, 147},
            WindowState{ControlKind::Progress, kBar, false, L"", {}, 0, 50, 0, 0},
            WindowState{ControlKind::Button, IDOK, false, L"OK", {}, 0, 100, 0, 0},
        };
    }
    Frames& then(const std::function<void(DialogPicture&)>& change) {
        // Saves the picture as it is, then changes the copy that the next call or done() saves.
        pictures.push_back(current);
        change(current);
        return *this;
    }
    std::vector<DialogPicture> done() {
        pictures.push_back(current);
        return pictures;
    }
};

// Seven pictures: bitmaps 147, 148 and 149, the bar shown at 0, 10 and 50, then a new text with an
// escape sequence and the OK button.
std::vector<DialogPicture> aJob() {
    return Frames()
        .then([](auto& p) { p.controls[1].bitmap = 148; })
        .then([](auto& p) { p.controls[1].bitmap = 149; })
        .then([](auto& p) {
            p.controls[1].visible = false;
            p.controls[2].visible = true;
        })
        .then([](auto& p) { p.controls[2].position = 10; })
        .then([](auto& p) { p.controls[2].position = 50; })
        .then([](auto& p) {
            p.controls[2].visible = false;
            p.controls[0].text = L"Zündung einschalten.\n\x1b[2J";
            p.controls[3].visible = true;
        })
        .done();
}

TEST(TerminalView, PlainOutputShowsWhatChangedForTheOperatorButNoAnimation) {
    const std::string text = drawn(false, aJob());
    // Bitmap frames and the 10/50 bar are not printed; the newline splits the text into two lines
    // and the escape character prints as '?'.
    EXPECT_EQ(text,
              "== Probe ==\n"
              "| Bitte warten...\n"
              "| [.........................] 0/50\n"
              "| [#########################] 50/50\n"
              "| Zündung einschalten.\n"
              "| ?[2J\n"
              "| [ OK ] <Enter>\n");
}

TEST(TerminalView, OnATerminalTheLiveLineFollowsEveryFrameInPlace) {
    const std::string text = drawn(true, aJob());
    // On a terminal each change clears the line with "\r\x1b[2K" and redraws it; bitmap frames
    // show as a turning sign and the number.
    EXPECT_NE(text.find("| (/) #147"), std::string::npos);
    EXPECT_NE(text.find("\r\x1b[2K| (-) #148"), std::string::npos);
    EXPECT_NE(text.find("\r\x1b[2K| [#####....................] 10/50"), std::string::npos);
    EXPECT_NE(text.find("| [ OK ] <Enter>"), std::string::npos);
    EXPECT_EQ(text.find("\x1b[2J"), std::string::npos) << "a text cannot command the terminal";
}

TEST(TerminalView, MarksTheFocusedEditEvenEmptyAndShowsADisabledOne) {
    DialogPicture picture;
    picture.caption = L"Key";
    WindowState shown;
    shown.kind = ControlKind::Edit;
    shown.text = L"WDB9630321L000001";
    shown.enabled = false;
    WindowState key;
    key.kind = ControlKind::Edit;
    key.focused = true;
    picture.controls = {shown, key};
    DialogPicture typed = picture;
    typed.controls[1].text = L"1A";
    // A disabled edit prints its text plainly; the focused edit gets "> " even when empty.
    EXPECT_EQ(drawn(false, {picture, typed}), "== Key ==\n| WDB9630321L000001\n| > \n| WDB9630321L000001\n| > 1A\n");
}

TEST(TerminalView, SomethingElsePrintedBelowTheLiveLineIsNotOverdrawn) {
    Frames frames;
    frames.current.controls[1].visible = false;
    frames.current.controls[3].visible = true;
    const auto pictures = frames.then([](auto&) {}).done();   // the same picture twice
    // On a terminal the caption prints as "+-- caption --".
    const std::string text = drawn(true, pictures, 0);
    EXPECT_EQ(text, "+-- Probe --\n| Bitte warten...\n\r\x1b[2K| [ OK ] <Enter>\n")
        << "the live line is ended for the other printer and not drawn again unchanged";
}

}  // namespace
