#pragma once
// Parameter list files for the tests, written by tools/make-paralist.sh. The test target
// defines KESTRIN_SOURCE_DIR and KESTRIN_MAKE_PARAMSOURCE (the generator's program).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "win32/CodePage.h"
#include "win32/Process.h"

// lines: "FIN:PARTNUMBER:ZGS" or "=plain text"; digit: the start digit, or the script's
// choice of one that scrambles no LF or NUL. True when the script wrote the file.
inline bool WriteParaList(const std::filesystem::path& path, const std::vector<std::string>& lines,
                          std::optional<char> digit = std::nullopt) {
    std::vector<std::wstring> arguments{
        win32::Utf8ToWide((std::filesystem::path(KESTRIN_SOURCE_DIR) / "tools" / "make-paralist.sh").string()),
        L"-g", win32::Utf8ToWide(KESTRIN_MAKE_PARAMSOURCE)};
    if (digit) arguments.insert(arguments.end(), {L"-d", std::wstring(1, static_cast<wchar_t>(*digit))});
    arguments.push_back(win32::Utf8ToWide(path.string()));
    for (const std::string& line : lines) arguments.push_back(win32::Utf8ToWide(line));
    const win32::ProcessResult result = win32::RunHidden(arguments, L"");
    return result.started && result.exitCode == 0;
}
