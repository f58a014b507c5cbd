// The maskers read letters beyond ASCII for the first time in a process with memory running
// out: the mallocs of the child's run, one at a time, fail (the preloaded library of the
// tests), and then every malloc from each of them on; every place that allocates is met. Whichever failed, the child ends by itself,
// with the line masked whole or with its out-of-memory error, never with a spelling left or by
// a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

struct ChildEnd {
    int status;
    std::string output;
};

// The child with the preload and the settings given (KESTRIN_FAIL_...).
ChildEnd RunChild(const TempDir& dir, const std::vector<std::string>& settings) {
    const std::string output = (dir / "output.txt").string();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string("LD_PRELOAD=") + KESTRIN_FAIL_NTH_LIBRARY);
    environment.push_back("KESTRIN_FAIL_COUNTS=" + (dir / "counts.txt").string());
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = KESTRIN_FOLD_CHILD;
    char* argv[] = {program.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls between the fork and the exec.
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return {status, TempDir::read(dir / "output.txt")};
}

// Onward: every malloc from the one at `at` on fails, as when memory stays exhausted.
ChildEnd RunChild(const TempDir& dir, unsigned long at, bool onward = false) {
    std::vector<std::string> settings = {"KESTRIN_FAIL_KIND=malloc", "KESTRIN_FAIL_AT=" + std::to_string(at)};
    if (onward) settings.push_back("KESTRIN_FAIL_EVERY=1");
    return RunChild(dir, settings);
}

// The allocations of a whole run that a sweep fails: every place that allocates (its stack of
// callers) once at least. Of the allocations one place makes again and again (a loop's, a
// container's growth, ICU's tables) it takes the first, the last and every kStride-th between:
// they meet the same code when they fail, and each costs a start of the child and its forked
// transliterators.
constexpr std::size_t kStride = 8;

struct Sweep {
    unsigned long calls = 0;
    std::vector<unsigned long> points;   // counted from 1, ascending
};

Sweep CountedSweep(const TempDir& dir) {
    Sweep sweep;
    const ChildEnd whole = RunChild(dir, {"KESTRIN_FAIL_KIND=malloc", "KESTRIN_FAIL_SITES=" + (dir / "sites.txt").string()});
    EXPECT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0) << whole.output;
    std::ifstream counts(dir / "counts.txt");
    std::string kind;
    EXPECT_TRUE(counts >> kind >> sweep.calls) << "the preload counted nothing";
    std::ifstream sitesFile(dir / "sites.txt");
    std::vector<std::string> sites;
    for (std::string site; sitesFile >> site;) sites.push_back(site);
    EXPECT_EQ(sites.size(), sweep.calls) << "a place for every counted allocation";
    std::map<std::string, std::vector<unsigned long>> byPlace;
    for (std::size_t at = 0; at < sites.size(); ++at) byPlace[sites[at]].push_back(at + 1);
    for (const auto& [site, calls] : byPlace) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (i % kStride == 0 || i + 1 == calls.size()) sweep.points.push_back(calls[i]);
        }
    }
    std::sort(sweep.points.begin(), sweep.points.end());
    return sweep;
}

// Each place's allocations failing alone (onward: every malloc from them on, as when memory
// stays exhausted): the child ends by itself, masked whole or with its out-of-memory error.
void ExpectEachPointEndsMaskedOrAsOutOfMemory(bool onward) {
    TempDir dir;
    const Sweep sweep = CountedSweep(dir);
    ASSERT_GT(sweep.calls, 0u);
    ASSERT_FALSE(sweep.points.empty());
    unsigned long outOfMemory = 0;
    for (const unsigned long at : sweep.points) {
        const ChildEnd end = RunChild(dir, at, onward);
        const std::string point = std::string(onward ? "every malloc from " : "malloc ") + std::to_string(at) + " of " +
                                  std::to_string(sweep.calls) + (onward ? " on" : "") + " failed: ";
        ASSERT_TRUE(WIFEXITED(end.status)) << point << "ended by signal " << WTERMSIG(end.status) << "\n" << end.output;
        const int code = WEXITSTATUS(end.status);
        ASSERT_TRUE(code == 0 || code == 4) << point << "exit " << code << "\n" << end.output;
        if (code == 4) ++outOfMemory;
    }
    // The sweep reached the masker's own allocations.
    EXPECT_GT(outOfMemory, 0u);
    ::testing::Test::RecordProperty("allocations_failed", std::to_string(sweep.points.size()) + " of " + std::to_string(sweep.calls));
}

TEST(FoldUnderFailingMalloc, EveryFailedAllocationEndsMaskedOrAsOutOfMemory) {
    ExpectEachPointEndsMaskedOrAsOutOfMemory(false);
}

TEST(FoldUnderFailingMalloc, EveryAllocationFailingFromAnyOnEndsMaskedOrAsOutOfMemory) {
    ExpectEachPointEndsMaskedOrAsOutOfMemory(true);
}

// A name of letters beyond ASCII is written in ASCII in the job's own process: no fork, and so no
// process limit, stands between the job and its spellings.
TEST(FoldUnderFailingMalloc, ANameIsWrittenInAsciiWithoutAProcessOfItsOwn) {
    const struct {
        const char* name;
        std::vector<std::string> settings;
    } cases[] = {
        {"TheFirstForkFails", {"KESTRIN_FAIL_KIND=fork", "KESTRIN_FAIL_AT=1"}},
        {"NoForkSucceeds", {"KESTRIN_FAIL_KIND=fork", "KESTRIN_FAIL_AT=1", "KESTRIN_FAIL_EVERY=1"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const ChildEnd end = RunChild(dir, c.settings);
        ASSERT_TRUE(WIFEXITED(end.status)) << c.name << ": ended by signal " << WTERMSIG(end.status) << "\n" << end.output;
        EXPECT_EQ(WEXITSTATUS(end.status), 0) << c.name << "\n" << end.output;
    }
}

}  // namespace
