#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ScopedWaitScale.h"
#include "Watchdog.h"
#include "win32/Clock.h"
#include "win32/Window.h"

using namespace std::chrono_literals;

namespace {

constexpr UINT kStop = WM_APP + 1;
constexpr UINT kRecord = WM_APP + 2;

// A thread with a window and a message loop, as the status dialog's UI thread has. The
// window procedure runs the given function; a second window of the thread takes kStop, so
// the loop can be ended also when the first window is gone.
class WindowThread {
public:
    explicit WindowThread(std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> handler = {})
        : m_thread([this, handler = std::move(handler)] {
              bool stop = false;
              const HWND window = win32::CreateThreadWindow([handler](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  return handler ? handler(w, m, wp, lp) : 0;
              });
              const HWND control = win32::CreateThreadWindow([&stop](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
                  if (m == kStop) stop = true;
                  return 0;
              });
              m_windows.set_value({window, control});
              MSG msg;
              while (!stop) {
                  GetMessage(&msg, 0, 0, 0);
                  DispatchMessage(&msg);
              }
          }) {
        const auto windows = m_windows.get_future().get();
        m_hwnd = windows.first;
        m_control = windows.second;
    }
    ~WindowThread() { Stop(); }
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    HWND hwnd() const { return m_hwnd; }
    // Ends the loop and the thread; the thread's windows go with it.
    void Stop() {
        if (!m_thread.joinable()) return;
        PostMessage(m_control, kStop, 0, 0);
        m_thread.join();
    }

private:
    std::promise<std::pair<HWND, HWND>> m_windows;
    HWND m_hwnd = 0;
    HWND m_control = 0;
    std::thread m_thread;
};

TEST(SendMessage, IsHandledOnTheWindowsThreadBeforeItReturns) {
    Watchdog watchdog;
    int handledValue = 0;   // written by the window's thread, read after the send: no lock needed
    std::thread::id handledOn;
    WindowThread owner([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != kRecord) return 0;
        handledValue = static_cast<int>(wParam);
        handledOn = std::this_thread::get_id();
        return lParam * 2;
    });
    EXPECT_EQ(SendMessage(owner.hwnd(), kRecord, 41, 21), 42);
    EXPECT_EQ(handledValue, 41);
    EXPECT_NE(handledOn, std::this_thread::get_id());
}

TEST(SendMessage, ToAWindowThatIsGoneReturnsAtOnce) {
    Watchdog watchdog;
    WindowThread owner;
    const HWND window = owner.hwnd();
    ASSERT_TRUE(IsWindow(window));
    owner.Stop();   // the thread ended: its window is gone
    EXPECT_FALSE(IsWindow(window));
    // A send that waited for an answer from the gone thread would never return (the watchdog).
    EXPECT_EQ(SendMessage(window, kRecord, 1, 1), 0);
    EXPECT_EQ(SendMessage(0, kRecord, 1, 1), 0);
    EXPECT_FALSE(PostMessage(window, kRecord, 1, 1));
}

// The window's thread stops handling messages; the sender must not wait for ever.
class DyingWindow : public ::testing::TestWithParam<bool> {};

TEST_P(DyingWindow, AnswersAWaitingSenderWithZero) {
    Watchdog watchdog;
    const bool byDestroyWindow = GetParam();
    std::promise<HWND> made;
    std::promise<void> release;
    std::thread owner([&] {
        const HWND window = win32::CreateThreadWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 7; });
        made.set_value(window);
        release.get_future().wait();   // never looks at its messages
        if (byDestroyWindow) DestroyWindow(window);
    });
    const HWND window = made.get_future().get();
    auto sent = std::async(std::launch::async, [window] { return SendMessage(window, kRecord, 0, 0); });
    EXPECT_EQ(sent.wait_for(50ms), std::future_status::timeout) << "the send must wait for the window's thread";
    release.set_value();
    ASSERT_EQ(sent.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(sent.get(), 0);
    owner.join();
    EXPECT_FALSE(IsWindow(window));
}

INSTANTIATE_TEST_SUITE_P(ByDestroyWindowOrThreadEnd, DyingWindow, ::testing::Bool());

TEST(SendMessage, ASenderHandlesMessagesSentToItsOwnWindowWhileItWaits) {
    Watchdog watchdog;
    std::atomic<HWND> callerWindow{0};
    // The owner's handler calls back into the sender's window before it answers.
    WindowThread owner([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        return message == kRecord ? SendMessage(callerWindow.load(), kRecord, 0, 0) + 1 : 0;
    });
    std::thread caller([&] {
        callerWindow = win32::CreateThreadWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 10; });
        EXPECT_EQ(SendMessage(owner.hwnd(), kRecord, 0, 0), 11);
    });
    caller.join();
}

TEST(SendMessage, ToAWindowOfTheSameThreadCallsItsProcedureDirectly) {
    int calls = 0;
    const HWND window = win32::CreateThreadWindow([&](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT {
        ++calls;
        return static_cast<LRESULT>(wParam);
    });
    EXPECT_EQ(SendMessage(window, kRecord, 5, 0), 5);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(DestroyWindow(window));
}

TEST(MessageLoop, HandsOutPostedMessagesInOrderThenPaintThenTimers) {
    Watchdog watchdog;
    std::vector<UINT> seen;
    const HWND window = win32::CreateThreadWindow([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        seen.push_back(message);
        return 0;
    });
    ASSERT_EQ(SetTimer(window, 1, 0), 1u);
    InvalidateRect(window, nullptr, TRUE);
    PostMessage(window, kRecord, 0, 0);
    PostMessage(window, kStop, 0, 0);
    std::this_thread::sleep_for(5ms);   // the timer is due
    MSG msg;
    std::vector<UINT> order;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
        order.push_back(msg.message);
        if (msg.message == WM_PAINT) ValidateRect(window, nullptr);
    }
    EXPECT_EQ(order, (std::vector<UINT>{kRecord, kStop, WM_PAINT, WM_TIMER}));
    EXPECT_TRUE(KillTimer(window, 1));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "no timer after KillTimer, no paint after validation";
    EXPECT_TRUE(DestroyWindow(window));
}

// Waits in the real time of their period, whatever the scale of the test run.
class RealTimeTimer : public ::testing::Test {
protected:
    void SetUp() override { m_scale.Use("1"); }

private:
    ScopedWaitScale m_scale;
};

TEST_F(RealTimeTimer, SettingTheSameIdReplacesTheTimerAndALateLoopGetsOneTick) {
    Watchdog watchdog;
    const HWND window = win32::CreateThreadWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    SetTimer(window, 9, 100);
    SetTimer(window, 9, 100);   // the same timer again, not a second one
    std::this_thread::sleep_for(350ms);   // three periods missed
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 9u);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "one tick, not one per missed period or per SetTimer";
    DestroyWindow(window);
}

TEST(Timer, AScaledDownTimerStillDeliversEveryTickUntilKilled) {
    Watchdog watchdog;
    const HWND window = win32::CreateThreadWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    SetTimer(window, 3, 200);
    MSG msg;
    int ticks = 0;
    while (ticks < 50) {
        GetMessage(&msg, 0, 0, 0);
        if (msg.message == WM_TIMER && msg.wParam == 3) ++ticks;
    }
    EXPECT_TRUE(KillTimer(window, 3));
    EXPECT_FALSE(KillTimer(window, 3));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    DestroyWindow(window);
}

TEST(DestroyWindow, OnlyTheOwningThreadMayDestroyAWindowAndItsProcedureHearsOfIt) {
    Watchdog watchdog;
    std::atomic<int> destroyed{0};
    WindowThread owner([&](HWND window, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_DESTROY) ++destroyed;
        if (message == kRecord) DestroyWindow(window);
        return 0;
    });
    EXPECT_FALSE(DestroyWindow(owner.hwnd()));
    EXPECT_TRUE(IsWindow(owner.hwnd()));
    SendMessage(owner.hwnd(), kRecord, 0, 0);
    EXPECT_FALSE(IsWindow(owner.hwnd()));
    EXPECT_EQ(destroyed.load(), 1);
}

}  // namespace
