// Which signals stop a job, against the system's own list: every signal the C library knows by
// name, and every real-time signal, with its default action as the signal(7) manual page gives
// it. A signal whose default ends the process and that can be caught stops the job, but for the
// two write failures, which are ignored. The fault signals stop it only when another process
// sent them: a real fault, or abort(), ends the process as it did without the job's handler.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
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
    return name != "PIPE" && name != "XFSZ";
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

// The job's process, its handlers installed as the program installs them, sent the signal by
// another process (a child of it, as kill(1) would be); whether the job was then stopped by that
// signal (0), not stopped (2), or stopped though it should not have been (1).
int StopBySignalFromOutside(int signal, bool ignoredAtStart) {
    if (ignoredAtStart) ::signal(signal, SIG_IGN);
    CJobState state;
    WatchStopSignals(state);
    const pid_t sender = fork();
    if (sender < 0) return 3;
    if (sender == 0) {
        kill(getppid(), signal);
        _exit(0);
    }
    // The signal is pending once the sender has ended, and taken as this wait returns.
    while (waitpid(sender, nullptr, 0) < 0 && errno == EINTR) {
    }
    const bool stopped = state.StopAsked() && win32::StopRaised() && win32::StopSignal() == signal;
    const bool untouched = !state.StopAsked() && !win32::StopRaised();
    return ignoredAtStart ? (untouched ? 0 : 1) : (stopped ? 0 : 2);
}

// In a process of its own: each stop signal sent there marks the job stopped and raises the
// platform's stop, and the process lives on; one ignored at the start stays ignored.
TEST(StopSignals, EachOneSentByAnotherProcessStopsTheJobUnlessIgnoredAtTheStart) {
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (!IsStopSignal(signal)) continue;
        for (const bool ignored : {false, true}) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) _exit(StopBySignalFromOutside(signal, ignored));
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "signal " << signal << (ignored ? " ignored at the start" : "") << ": status " << status;
        }
    }
}

// A signal that is no fault, raised by the process itself (as the runtime's test hook and the
// operator's own terminal do), stops the job as well.
TEST(StopSignals, OneThatIsNoFaultStopsTheJobAlsoWhenTheProcessRaisesIt) {
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1, SIGRTMIN + 3}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CJobState state;
            WatchStopSignals(state);
            raise(signal);
            _exit(state.StopAsked() && win32::StopSignal() == signal ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal << ": status " << status;
    }
}

enum class Fault { RaisedByItself, Abort, NullWrite, DivisionByZero, IllegalInstruction };

struct FaultCase {
    const char* name;
    Fault fault;
    int signal;
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

volatile int g_divisor = 0;
int* volatile g_nowhere = nullptr;

[[noreturn]] void Commit(const FaultCase& c) {
    switch (c.fault) {
    case Fault::RaisedByItself: raise(c.signal); break;
    case Fault::Abort: std::abort();
    case Fault::NullWrite: *g_nowhere = 1; break;
    case Fault::DivisionByZero: g_divisor = 7 / g_divisor; break;
    case Fault::IllegalInstruction: __builtin_trap();
    }
    // Went on past the fault.
    _exit(0);
}

class RealFaults : public ::testing::TestWithParam<FaultCase> {};

// A fault of the process itself, or abort(), ends the process as before the job's handlers were
// there: by the signal (with its core dump where the limit allows one), or by the report of the
// sanitizer that took the signal first. The job is never told to stop, and nothing goes on.
TEST_P(RealFaults, EndTheProcessAsTheyDidBeforeTheJobsHandlers) {
    const FaultCase& c = GetParam();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CJobState state;
        WatchStopSignals(state);
        Commit(c);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer may end the process with its report and exit code in place of the signal.
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << status;
#else
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
#endif
}

const FaultCase kFaults[] = {
    {"RaisedSegv", Fault::RaisedByItself, SIGSEGV},   {"RaisedBus", Fault::RaisedByItself, SIGBUS},
    {"RaisedTrap", Fault::RaisedByItself, SIGTRAP},   {"RaisedSys", Fault::RaisedByItself, SIGSYS},
    {"Abort", Fault::Abort, SIGABRT},                 {"NullWrite", Fault::NullWrite, SIGSEGV},
    {"DivisionByZero", Fault::DivisionByZero, SIGFPE}, {"IllegalInstruction", Fault::IllegalInstruction, SIGILL},
};

INSTANTIATE_TEST_SUITE_P(Cases, RealFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& c) { return std::string(c.param.name); });

}  // namespace
