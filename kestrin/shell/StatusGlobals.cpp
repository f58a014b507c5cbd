#include "kestrin/shell/StatusGlobals.h"

#include <condition_variable>

std::atomic<HWND> g_hStatusDialog{0};
std::atomic<bool> g_bOperatorConfirmed{false};
std::atomic<bool> g_bOperatorAbsent{false};
std::mutex g_LogFileLock;

namespace {
std::mutex g_statusChangeLock;
std::condition_variable g_statusChanged;
unsigned g_statusChanges = 0;
}  // namespace

void NoteStatusChange() {
    {
        std::lock_guard lock(g_statusChangeLock);
        ++g_statusChanges;
    }
    g_statusChanged.notify_all();
}

unsigned StatusChanges() {
    std::lock_guard lock(g_statusChangeLock);
    return g_statusChanges;
}

void WaitForStatusChange(unsigned seen, std::chrono::milliseconds most) {
    std::unique_lock lock(g_statusChangeLock);
    g_statusChanged.wait_for(lock, most, [seen] { return g_statusChanges != seen; });
}
