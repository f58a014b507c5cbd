#pragma once
// The messages of the status dialog. They are sent synchronously to g_hStatusDialog, so
// their handling is complete when the send returns.
#include "win32/Window.h"

// wParam: the wide text; lParam 0 shows it, 5 is ignored, any other value shows it and
// clears g_bOperatorConfirmed (a confirmation given before the text does not count).
constexpr UINT WM_STATUS_TEXT = WM_USER + 1;
// wParam: the display mode (below); lParam 0.
constexpr UINT WM_STATUS_MODE = WM_USER + 2;
constexpr UINT WM_STATUS_KILLTIMER = WM_USER + 3;
constexpr UINT WM_STATUS_SHOWOK = WM_USER + 4;
// Ends the dialog as its base dialog's OK does, without the OK button's own actions.
constexpr UINT WM_STATUS_CLOSE = WM_USER + 5;

// Display modes of WM_STATUS_MODE.
constexpr int STATUS_MODE_ANIMATION = 1;     // the picture runs back and forth, 100 ms a step
constexpr int STATUS_MODE_PROGRESS = 2;      // the progress bar instead of OK and picture; confirms
constexpr int STATUS_MODE_COUNTDOWN = 3;     // 50 steps of 200 ms, then confirms
constexpr int STATUS_MODE_SHOWOK = 4;        // the OK button instead of the progress bar
constexpr int STATUS_MODE_HIDEPROGRESS = 5;
