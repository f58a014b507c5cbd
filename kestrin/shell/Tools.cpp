#include "kestrin/shell/Tools.h"

#include <string>
#include <vector>

#include "win32/Clock.h"
#include "win32/LastError.h"
#include "win32/Process.h"

int CTools::ExecuteModuleWait(const CStringArray& arguments, const CString& folder) {
    std::vector<std::wstring> argv;
    for (const CString& argument : arguments) argv.push_back(argument.str());
    const win32::ProcessResult result = win32::RunHidden(argv, folder.str());
    if (!result.started) {
        win32::SetLastError(static_cast<DWORD>(result.error));
        return -1;
    }
    if (result.error != 0) win32::SetLastError(static_cast<DWORD>(result.error));
    // What the program wrote is given time to settle before the caller looks for it.
    Sleep(5000);
    return result.exitCode;
}
