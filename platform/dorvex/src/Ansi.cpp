#include "Ansi.h"

#include "win32/CodePage.h"
#include "win32/FileName.h"

namespace dorvex {

std::string Utf8ToAnsi(std::string_view utf8) { return win32::WideToAnsi(win32::Utf8ToWide(utf8)); }

std::string AnsiToUtf8(std::string_view ansi) { return win32::WideToUtf8(win32::AnsiToWide(ansi)); }

std::filesystem::path PathFromAnsi(std::string_view ansi) { return win32::NativePath(win32::AnsiPathToWide(ansi)); }

std::string PathToAnsi(const std::filesystem::path& path) { return win32::WidePathToAnsi(win32::WidePath(path)); }

std::string NameKey(std::string_view name) {
    // The letters of the code page fold as in every file name the system compares.
    std::wstring key = win32::AnsiToWide(name);
    for (wchar_t& c : key) c = win32::LowerChar(c);
    return win32::WideToAnsi(key);
}

}  // namespace dorvex
