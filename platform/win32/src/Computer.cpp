/*
 * Returns the machine's host name from gethostname, converted from UTF-8 to a wide string, unless
 * a non-empty name set for testing takes its place under a shared mutex.
 */
#include "win32/Computer.h"

#include <unistd.h>

#include <array>
#include <mutex>

#include "win32/CodePage.h"

namespace {

std::mutex g_nameLock;
std::wstring g_testName;

}  // namespace

namespace win32 {

std::wstring GetComputerName() {
    {
        std::lock_guard lock(g_nameLock);
        if (!g_testName.empty()) return g_testName;
    }
    std::array<char, 1025> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    // Ends the text even when gethostname filled all the space it was given, which leaves the name
    // cut short but terminated.
    name.back() = '\0';
    return Utf8ToWide(name.data());
}

void SetComputerNameForTesting(std::wstring name) {
    std::lock_guard lock(g_nameLock);
    g_testName = std::move(name);
}

}  // namespace win32
