#pragma once
// File names the way the system expects them on a case-sensitive file system: wide
// paths become native (UTF-8) paths, and a name that is not there as written is
// looked up without regard to case, as on the file system the system was built for.
#include <filesystem>
#include <string>
#include <string_view>

namespace win32 {

std::filesystem::path NativePath(std::wstring_view path);
std::wstring WidePath(const std::filesystem::path& path);

// Letters compared without regard to case (the letters of Windows-1252).
bool SameNameNoCase(std::wstring_view a, std::wstring_view b);
// A fixed order of names: without regard to case first, then by code units.
bool NameLessNoCase(std::wstring_view a, std::wstring_view b);
// Matches a name against a pattern with * and ? without regard to case; a pattern
// ending in ".*" also matches the name without any extension ("*.*" matches every name).
bool MatchesWildcard(std::wstring_view name, std::wstring_view pattern);
// Whether a path is a search pattern: only its last part (the name) may be one. A folder
// whose name holds "*" or "?" is a folder of that name, never a pattern.
bool IsNamePattern(std::wstring_view path);

// A path as an ini file or a command line writes it, in native form: "\\" separates like
// "/", and a drive ("C:\\...") makes the path absolute (the drive itself carries no meaning
// here). An empty value stays empty.
std::wstring NormalizePathValue(std::wstring_view value);
// True unless the path starts at the root or names a drive.
bool IsRelativePath(std::wstring_view path);

// A path as the runtime's code-page text, and back, without loss: every character the code page
// holds is its byte, as in every other text; a character it cannot hold (a name's byte that is no
// UTF-8, a letter beyond the code page) and "?" itself are written as "?" and six hexadecimal
// digits of the wide character. Two names on disk never give one text ("\xFC" and "ü" stay
// apart), and a "?", which no Windows path holds, shows where a name was so written.
std::string WidePathToAnsi(std::wstring_view path);
std::wstring AnsiPathToWide(std::string_view text);

// The path as it lies on disk: a component missing as written is replaced by the first
// entry of its folder (in NameLessNoCase order) that has the same name without regard to
// case. Components that match nothing are kept as written.
std::filesystem::path ResolveNoCase(const std::filesystem::path& path);

// Where the path leads through its links, each step (the path, and every link's target)
// found as ResolveNoCase finds it: a link whose target is spelt in other letters than the
// file on disk leads to that file, as on the file system the system was built for. The first
// path that is no link (a file, a folder, nothing yet); a chain that does not end is followed
// as far as the system would follow it.
std::filesystem::path FollowLinksNoCase(const std::filesystem::path& path);

}  // namespace win32
