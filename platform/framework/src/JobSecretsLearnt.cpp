#include "afx/JobSecretsLearnt.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace afx {

namespace {

struct Watches {
    std::mutex lock;
    std::vector<const std::function<void()>*> grown;
};

// Never destroyed: a watch that ends while the process ends still finds it.
Watches& TheWatches() {
    static Watches* const watches = new Watches;
    return *watches;
}

// Made as the library loads: the first telling may come with memory exhausted, from a
// destructor that must not throw.
[[maybe_unused]] const bool g_watchesMade = (TheWatches(), true);

thread_local int t_learnings = 0;
thread_local bool t_grown = false;

void TellGrown() noexcept {
    Watches& watches = TheWatches();
    std::lock_guard guard(watches.lock);
    for (const std::function<void()>* grown : watches.grown) {
        try {
            (*grown)();
        } catch (...) {
            // Left aside: the watch masks with the set as it stands when next told or asked.
        }
    }
}

}  // namespace

JobSecretsWatch::JobSecretsWatch(std::function<void()> grown) : m_grown(std::move(grown)) {
    Watches& watches = TheWatches();
    std::lock_guard guard(watches.lock);
    watches.grown.push_back(&m_grown);
}

JobSecretsWatch::~JobSecretsWatch() {
    Watches& watches = TheWatches();
    std::lock_guard guard(watches.lock);
    std::erase(watches.grown, &m_grown);
}

JobSecretsLearning::JobSecretsLearning() { ++t_learnings; }

JobSecretsLearning::~JobSecretsLearning() {
    if (--t_learnings != 0 || !t_grown) return;
    t_grown = false;
    TellGrown();
}

void JobSecretsGrew() {
    if (t_learnings != 0) {
        t_grown = true;
        return;
    }
    TellGrown();
}

}  // namespace afx
