/*
 * Keeps per-handle error records in a map and the global record in thread-owned storage, tagged
 * with the generation of the ErrorStores set that last used it. Each set takes its generation from
 * a process-wide atomic counter starting at 1, so a thread's global record from an older set is
 * wiped on first touch. Find and Raise route 0 and kGlobal to that thread record, and Raise also
 * falls back to it for unknown handles.
 */
#include "ErrorStores.h"

#include <atomic>

#include "win32/ThreadOwned.h"

namespace dorvex {
namespace {

std::atomic<std::uint64_t> g_generations{0};

struct ThreadGlobal {
    std::uint64_t generation = 0;
    ErrorRecord record;
};
win32::ThreadOwned<ThreadGlobal> g_threadGlobals;

}  // namespace

ErrorStores::ErrorStores() : m_generation(++g_generations) {}

DorvexErrorHandle ErrorStores::Create(DorvexErrorHandle handle) {
    // A handle that already has a store is reset to an empty record rather than rejected.
    m_stores[handle] = ErrorRecord{};
    return handle;
}

void ErrorStores::Remove(DorvexErrorHandle handle) { m_stores.erase(handle); }

ErrorRecord& ErrorStores::Global() {
    ThreadGlobal& global = g_threadGlobals.Get();
    // A fresh thread has generation 0, which no set has, so its first call always starts empty. A
    // thread that raised under set 1 finds its old error gone once set 2 is in use.
    if (global.generation != m_generation) global = ThreadGlobal{m_generation, {}};
    return global.record;
}

ErrorRecord* ErrorStores::Find(DorvexErrorHandle handle) {
    if (handle == 0 || handle == kGlobal) return &Global();
    auto it = m_stores.find(handle);
    return it == m_stores.end() ? nullptr : &it->second;
}

DorvexErrorHandle ErrorStores::Raise(DorvexErrorHandle handle, std::uint16_t number, const std::string& text) {
    ErrorRecord* record = handle == 0 || handle == kGlobal ? nullptr : Find(handle);
    if (record == nullptr) {
        Global() = ErrorRecord{true, number, text};
        return kGlobal;
    }
    *record = ErrorRecord{true, number, text};
    return handle;
}

}  // namespace dorvex
