#include "kestrin/shell/StatusGlobals.h"

#include <condition_variable>

std::atomic<HWND> g_hStatusDialog{0};
std::atomic<bool> g_bOperatorConfirmed{false};
std::atomic<bool> g_bOperatorAbsent{false};
std::mutex g_LogFileLock;

namespace {
std::mutex g_statusChangeLock;
unsigned g_statusChanges = 0;

// The status dialog's thread may still press its OK while the process ends: the signal it
// gives must not meet a destroyed condition, so the condition lives as long as the process.
std::condition_variable& StatusChanged() {
    static std::condition_variable* const changed = new std::condition_variable;
    return *changed;
}
}  // namespace

void NoteStatusChange() {
    {
        std::lock_guard lock(g_statusChangeLock);
        ++g_statusChanges;
    }
    StatusChanged().notify_all();
}

unsigned StatusChanges() {
    std::lock_guard lock(g_statusChangeLock);
    return g_statusChanges;
}

void WaitForStatusChange(unsigned seen, std::chrono::milliseconds most) {
    std::unique_lock lock(g_statusChangeLock);
    StatusChanged().wait_for(lock, most, [seen] { return g_statusChanges != seen; });
}
