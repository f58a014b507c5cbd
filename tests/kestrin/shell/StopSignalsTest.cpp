// Which signals stop a job, against the system's own list: every signal the C library knows by
// name, and every real-time signal, with its default action as the signal(7) manual page gives
// it. A signal whose default ends the process and that can be caught stops the job, but for the
// two write failures, which are ignored, and the synchronous faults, which keep their default.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>

#include "common/JobState.h"
#include "kestrin/shell/StopSignals.h"
#include "win32/Stop.h"

namespace {

enum class Default { Term, Core, Ign, Stop, Cont };

// The standard signals' default actions, from the table of signal(7).
const std::map<std::string, Default> kDefaults = {
    {"ABRT", Default::Core}, {"ALRM", Default::Term},   {"BUS", Default::Core},    {"CHLD", Default::Ign},
    {"CLD", Default::Ign},   {"CONT", Default::Cont},   {"FPE", Default::Core},    {"HUP", Default::Term},
    {"ILL", Default::Core},  {"INT", Default::Term},    {"IO", Default::Term},     {"IOT", Default::Core},
    {"KILL", Default::Term}, {"PIPE", Default::Term},   {"POLL", Default::Term},   {"PROF", Default::Term},
    {"PWR", Default::Term},  {"QUIT", Default::Core},   {"SEGV", Default::Core},   {"STKFLT", Default::Term},
    {"STOP", Default::Stop}, {"TSTP", Default::Stop},   {"SYS", Default::Core},    {"TERM", Default::Term},
    {"TRAP", Default::Core}, {"TTIN", Default::Stop},   {"TTOU", Default::Stop},   {"URG", Default::Ign},
    {"USR1", Default::Term}, {"USR2", Default::Term},   {"VTALRM", Default::Term}, {"XCPU", Default::Core},
    {"XFSZ", Default::Core}, {"WINCH", Default::Ign},
};

// What the job does with the signal, by its name and its default.
bool Expected(const std::string& name, Default action) {
    if (action != Default::Term && action != Default::Core) return false;
    // Cannot be caught.
    if (name == "KILL") return false;
    // A failed write is handled as one.
    if (name == "PIPE" || name == "XFSZ") return false;
    // Raised by the instruction that failed, or by abort(): no state left to end a job from.
    for (const char* fault : {"SEGV", "BUS", "FPE", "ILL", "ABRT", "IOT", "TRAP", "SYS"}) {
        if (name == fault) return false;
    }
    return true;
}

TEST(StopSignals, AreEverySignalThatWouldEndTheProcessAndCanBeCaught) {
    int named = 0;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (signal >= SIGRTMIN) {
            // Every real-time signal ends the process by default.
            EXPECT_TRUE(IsStopSignal(signal)) << "SIGRTMIN+" << signal - SIGRTMIN;
            continue;
        }
        const char* abbreviation = sigabbrev_np(signal);
        if (abbreviation == nullptr) {
            // The C library keeps these for itself.
            EXPECT_FALSE(IsStopSignal(signal)) << signal;
            continue;
        }
        const auto known = kDefaults.find(abbreviation);
        ASSERT_NE(known, kDefaults.end()) << "a signal the manual page does not list: " << abbreviation;
        EXPECT_EQ(IsStopSignal(signal), Expected(known->first, known->second)) << "SIG" << abbreviation;
        ++named;
    }
    EXPECT_GE(named, 31);
}

// In a process of its own: each stop signal raised there marks the job stopped and raises the
// platform's stop, and the process lives on; one ignored at the start stays ignored.
TEST(StopSignals, EachOneStopsTheJobAndEndsNoProcessUnlessIgnoredAtTheStart) {
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (!IsStopSignal(signal)) continue;
        for (const bool ignored : {false, true}) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (ignored) ::signal(signal, SIG_IGN);
                CJobState state;
                WatchStopSignals(state);
                raise(signal);
                const bool stopped = state.StopAsked() && win32::StopRaised() && win32::StopSignal() == signal;
                const bool untouched = !state.StopAsked() && !win32::StopRaised();
                _exit(ignored ? (untouched ? 0 : 2) : (stopped ? 0 : 1));
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "signal " << signal << (ignored ? " ignored at the start" : "") << ": status " << status;
        }
    }
}

}  // namespace
