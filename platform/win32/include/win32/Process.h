#pragma once
// Starting another program and waiting for it. The program is started directly from an
// argument vector: no shell reads the arguments, so nothing in them is ever taken for a
// command. "Hidden" means that the program gets no terminal: its standard input, output
// and error are the null device. The caller's environment is passed on; no open file of
// the caller is handed down.
#include <string>
#include <vector>

namespace win32 {

struct ProcessResult {
    bool started = false;   // false: the program could not be started (error says why)
    int exitCode = -1;      // the program's exit code; 128 + n when signal n ended it
    int error = 0;          // errno of a failed start or wait; 0 otherwise
};

// Runs arguments[0] (a path, not looked up on PATH) with the arguments in the folder
// (the caller's current directory when it is empty) and waits without a time limit until
// it ends. A program that cannot be started (missing, not executable, a folder that is
// not there) is reported at once.
ProcessResult RunHidden(const std::vector<std::wstring>& arguments, const std::wstring& folder);

}  // namespace win32
