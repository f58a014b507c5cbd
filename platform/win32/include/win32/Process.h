#pragma once
// Starting another program and waiting for it. The program is started directly from an
// argument vector: no shell reads the arguments, so nothing in them is ever taken for a
// command. "Hidden" means that the program gets no terminal: its standard input, output
// and error are the null device, and it starts a session of its own, so that it cannot open
// the caller's controlling terminal either (an unpacker that asks for a password gets no
// answer instead of waiting for one). The caller's environment is passed on; no open file of
// the caller is handed down.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

struct ProcessResult {
    bool started = false;   // false: the program could not be started (error says why)
    int exitCode = -1;      // the program's exit code; 128 + n when signal n ended it
    int signal = 0;         // the signal that ended it; 0 when it ended by itself
    int error = 0;          // errno of a failed start or wait; 0 otherwise
    bool stopped = false;   // the time limit ran out: the program and its process group were killed
    bool jobStopped = false;   // the job was stopped (win32/Stop.h): the same
    std::string output;     // what it wrote to its output and error, where kept (the first 16 KiB)
};

// Runs arguments[0] (a path, not looked up on PATH) with the arguments in the folder
// (the caller's current directory when it is empty) and waits until it ends, or at most the
// time limit when one is given: a program still running then is killed with every process it
// started in its group, and reported as stopped. The job's stop ends the wait at once in the
// same way (jobStopped). A program that cannot be started (missing,
// not executable, a folder that is not there) is reported at once. A caller that ignores
// SIGCHLD gets it back at its default, or no child's end could be waited for. The program
// ends with the thread that started it (it is killed when that thread or its process ends,
// also by SIGKILL): what it does never comes after its starter's end. With keepOutput, its
// output and error go to a pipe in place of the null device, and what it wrote is kept.
ProcessResult RunHidden(const std::vector<std::wstring>& arguments, const std::wstring& folder,
                        std::optional<std::chrono::milliseconds> timeLimit = std::nullopt, bool keepOutput = false);

}  // namespace win32
