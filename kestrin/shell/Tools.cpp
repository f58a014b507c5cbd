#include "kestrin/shell/Tools.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "win32/Clock.h"
#include "win32/LastError.h"
#include "win32/Process.h"
#include "win32/Stop.h"

namespace {

// Long enough for the largest vehicle data archive from a slow network share; a program that
// takes longer waits for something that will not come.
constexpr std::chrono::minutes kProgramTimeLimit{10};

}  // namespace

int CTools::ExecuteModuleWait(const CStringArray& arguments, const CString& folder, int* endSignal, std::string* output) {
    if (endSignal != nullptr) *endSignal = 0;
    std::vector<std::wstring> argv;
    for (const CString& argument : arguments) argv.push_back(argument.str());
    const win32::ProcessResult result = win32::RunHidden(argv, folder.str(), win32::PeerTimeout(kProgramTimeLimit), output != nullptr);
    if (output != nullptr) *output = result.output;
    if (!result.started) {
        win32::SetLastError(static_cast<DWORD>(result.error));
        return -1;
    }
    if (result.jobStopped) {
        win32::SetLastError(static_cast<DWORD>(ECANCELED));
        return kJobStopped;
    }
    if (result.stopped) {
        win32::SetLastError(static_cast<DWORD>(ETIMEDOUT));
        return kStopped;
    }
    if (result.error != 0) {
        // It ran, and may have done anything: never taken for a program that did not start.
        win32::SetLastError(static_cast<DWORD>(result.error));
        return kEndUnknown;
    }
    if (endSignal != nullptr) *endSignal = result.signal;
    // What the program wrote is given time to settle before the caller looks for it.
    Sleep(5000);
    // A stop in the pause, or a pause that could not wait, leaves nothing settled to look at.
    if (win32::StopRaised()) {
        win32::SetLastError(static_cast<DWORD>(ECANCELED));
        return kJobStopped;
    }
    return result.exitCode;
}
