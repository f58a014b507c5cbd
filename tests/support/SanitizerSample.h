#pragma once
// The share of a table that a run under a sanitizer takes. Tables of whole runs and of every
// variant run whole in the normal build, which judges what each case computes; under a
// sanitizer, whose runs take several times as long and look for other kinds of fault (memory,
// leaks, races) in code that a sample already passes through, every n-th case suffices.
#include <cstddef>
#include <vector>

// n under the address sanitizer, m under the thread sanitizer, 1 in the normal build.
constexpr std::size_t SanitizerSample([[maybe_unused]] std::size_t underAddress,
                                      [[maybe_unused]] std::size_t underThread) {
#if defined(__SANITIZE_THREAD__)
    return underThread;
#elif defined(__SANITIZE_ADDRESS__)
    return underAddress;
#else
    return 1;
#endif
}

// Every n-th case of the table, from the first on.
template <typename Case>
std::vector<Case> EveryNth(const std::vector<Case>& cases, std::size_t n) {
    std::vector<Case> taken;
    for (std::size_t i = 0; i < cases.size(); i += n) taken.push_back(cases[i]);
    return taken;
}
