#pragma once
// Windows and their messages. A window is a nonzero id in one window table that the
// program and every library share. It belongs to the thread that made it: only that
// thread's message loop (GetMessage/PeekMessage and DispatchMessage) runs its window
// procedure. A thread's windows are destroyed when the thread ends.
//
// SendMessage is synchronous: from another thread it queues the message to the window's
// thread and blocks until that thread has handled it. When the window is gone, or goes
// while the sender waits, SendMessage returns 0 at once; it never waits for a window that
// can no longer answer.
#include <functional>

#include "afx/Types.h"

using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(window, message, wParam, lParam);
}
// Queues the message for the window's thread; FALSE when there is no such window.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

BOOL IsWindow(HWND window);
// Only the window's own thread may destroy it. The window procedure gets WM_DESTROY; messages
// still sent to the window are answered with 0, posted ones and its timers are dropped.
BOOL DestroyWindow(HWND window);

// Marks the window for painting: its thread's loop hands out WM_PAINT when nothing else waits.
BOOL InvalidateRect(HWND window, const void* rect, BOOL erase);
BOOL ValidateRect(HWND window, const void* rect);
// Paints at once (sends WM_PAINT) when the window is marked for painting.
BOOL UpdateWindow(HWND window);

// A timer of the window: WM_TIMER with wParam = id every elapse milliseconds, scaled by the
// wait scale (never below 1 ms, so a scaled-down run still sees every tick in order). Setting
// a timer id again replaces that timer. WM_TIMER comes only when nothing else waits, and at
// most one is pending per timer.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse);
BOOL KillTimer(HWND window, UINT_PTR id);

// The calling thread's message loop. Sent messages are handled inside these calls; posted
// messages, WM_PAINT and WM_TIMER are handed out, in that order. A window of 0 and a range
// of 0, 0 take every message. GetMessage waits until there is one.
BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
// Key messages need no translation here.
inline BOOL TranslateMessage(const MSG*) { return FALSE; }
LRESULT DispatchMessage(const MSG* msg);

namespace win32 {

// The window procedure; it runs on the window's own thread.
using WindowProcedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Makes a window that belongs to the calling thread.
HWND CreateThreadWindow(WindowProcedure procedure);

}  // namespace win32
