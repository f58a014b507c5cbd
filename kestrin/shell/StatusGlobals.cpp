#include "kestrin/shell/StatusGlobals.h"

std::atomic<HWND> g_hStatusDialog{0};
std::atomic<bool> g_bOperatorConfirmed{false};
std::atomic<bool> g_bOperatorAbsent{false};
std::mutex g_LogFileLock;
