/*
 * Answers GetModuleFileName for the running program only, from the /proc/self/exe link or from a
 * path set for testing. The testing path wins whenever it is non-empty, and one mutex guards it
 * between the setter and the reader.
 */
#include "win32/Module.h"

#include <cwchar>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "win32/FileName.h"
#include "win32/FileSystemCall.h"
#include "win32/LastError.h"

namespace {

std::mutex g_lock;
std::wstring g_programPathForTesting;

std::wstring programPath() {
    {
        std::lock_guard lock(g_lock);
        if (!g_programPathForTesting.empty()) return g_programPathForTesting;
    }
    std::error_code ec;
    const auto exe = win32::FileSystemCall(ec, [] { return std::filesystem::read_symlink("/proc/self/exe"); });
    if (ec) {
        // Why the program's path is not known (no /proc mounted: "No such file or directory").
        win32::SetLastError(static_cast<DWORD>(ec.value()));
        return {};
    }
    return win32::WidePath(exe);
}

}  // namespace

DWORD GetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size) {
    if (module != nullptr || buffer == nullptr || size == 0) return 0;
    const std::wstring path = programPath();
    if (path.empty()) {
        buffer[0] = L'\0';
        return 0;
    }
    // A 10-character path fits a size of 11 and returns 10; with size 10, 9 characters and the
    // zero are kept and the size itself comes back to mark the cut.
    const bool fits = path.size() < size;
    const std::size_t count = fits ? path.size() : size - 1;
    std::wmemcpy(buffer, path.data(), count);
    buffer[count] = L'\0';
    return fits ? static_cast<DWORD>(count) : size;
}

namespace win32 {

void SetProgramPathForTesting(std::wstring path) {
    std::lock_guard lock(g_lock);
    g_programPathForTesting = std::move(path);
}

}  // namespace win32
