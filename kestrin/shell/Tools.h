#pragma once
// Runs outside programs for the job.
#include <string>

#include "afx/Collections.h"
#include "afx/CString.h"

class CTools {
public:
    // The result of a program that did not end within its time and was stopped.
    static constexpr int kStopped = -2;
    // The result of a program that was started but whose end could not be learned.
    static constexpr int kEndUnknown = -3;
    // The result of a program that was ended because the job was stopped.
    static constexpr int kJobStopped = -4;

    CTools() = default;
    virtual ~CTools() = default;

    // Starts the program arguments[0] with the other arguments, hidden, in the folder, and
    // waits until it ends; then gives it 5 s more before the caller looks at what it left.
    // Its exit code, or -1 at once (without the pause) when it cannot be started; the reason
    // is then in win32::GetLastError. The program is started directly: no shell reads the
    // arguments. It never gets the operator's terminal, and a program that has not ended
    // after ten minutes (scaled like every wait, at least a second) is stopped: kStopped,
    // without the pause. A program whose end cannot be waited for gives kEndUnknown. A stop of
    // the job ends the program (and its process group) at once: kJobStopped, without the pause.
    // A program ended by a signal gives 128 + its number, and the number in *endSignal where
    // one is given (0 there for every other end). Where output is given, it receives what the
    // program wrote to its output and error (the first 16 KiB).
    static int ExecuteModuleWait(const CStringArray& arguments, const CString& folder, int* endSignal = nullptr,
                                 std::string* output = nullptr);
};
