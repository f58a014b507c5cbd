#include "win32/FileName.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <system_error>

#include "win32/CodePage.h"
#include "win32/FileSystemCall.h"
#include "win32/HeldFolderPaths.h"

namespace win32 {
namespace {

// Names compare by their letters without regard to case; a byte of a name that is no UTF-8
// is the code page's letter of that byte, as it is on the file system the names were made for.
wchar_t NameChar(wchar_t ch) { return LowerChar(TextChar(ch)); }

bool present(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(FileSystemCall(ec, [&] { return std::filesystem::symlink_status(path); }));
}

// The entry of folder whose name equals name without regard to case, first in the fixed order.
std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& folder, const std::wstring& name) {
    std::error_code ec;
    std::optional<std::wstring> best;
    ForEachFolderEntry(folder.empty() ? std::filesystem::path(".") : folder, ec,
                       [&](const std::filesystem::path& entry) {
                           std::wstring candidate = WidePath(entry.filename());
                           if (SameNameNoCase(candidate, name) && (!best || NameLessNoCase(candidate, *best))) {
                               best = candidate;
                           }
                       });
    if (!best) return std::nullopt;
    return NativePath(*best);
}

bool matchFrom(std::wstring_view name, std::wstring_view pattern) {
    // Iterative match with back-tracking to the last star: linear in practice, no recursion.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::wstring_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || NameChar(pattern[p]) == NameChar(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::wstring_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

}  // namespace

std::filesystem::path NativePath(std::wstring_view path) {
    return ThroughHeldFolder(std::filesystem::path(WideToNativeName(path)));
}

std::wstring WidePath(const std::filesystem::path& path) { return NativeNameToWide(AsSpelt(path.string())); }

bool SameNameNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (NameChar(a[i]) != NameChar(b[i])) return false;
    }
    return true;
}

bool NameLessNoCase(std::wstring_view a, std::wstring_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const wchar_t x = NameChar(a[i]);
        const wchar_t y = NameChar(b[i]);
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool IsNamePattern(std::wstring_view path) {
    const std::size_t slash = path.find_last_of(L'/');
    const std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    return name.find_first_of(L"*?") != std::wstring_view::npos;
}

bool MatchesWildcard(std::wstring_view name, std::wstring_view pattern) {
    if (matchFrom(name, pattern)) return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*" && name.find(L'.') == std::wstring_view::npos) {
        return matchFrom(name, pattern.substr(0, pattern.size() - 2));
    }
    return false;
}

std::wstring NormalizePathValue(std::wstring_view value) {
    std::wstring path(value);
    for (wchar_t& ch : path) {
        if (ch == L'\\') ch = L'/';
    }
    if (path.size() >= 2 && path[1] == L':') {
        path.erase(0, 2);
        if (path.empty() || path.front() != L'/') path.insert(path.begin(), L'/');
    }
    return path;
}

bool IsRelativePath(std::wstring_view path) {
    if (!path.empty() && (path.front() == L'/' || path.front() == L'\\')) return false;
    return path.find(L':') == std::wstring_view::npos;
}

namespace {

constexpr char kPathEscape = '?';
constexpr std::size_t kEscapeDigits = 6;

}  // namespace

std::string WidePathToAnsi(std::wstring_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(path.size());
    for (const wchar_t ch : path) {
        const std::string byte = WideToAnsi(std::wstring_view(&ch, 1));
        // Only a character that comes back as itself stands for itself.
        if (ch != static_cast<wchar_t>(kPathEscape) && AnsiToWide(byte) == std::wstring_view(&ch, 1)) {
            text += byte;
            continue;
        }
        text += kPathEscape;
        const auto code = static_cast<std::uint32_t>(ch);
        for (std::size_t digit = kEscapeDigits; digit-- > 0;) text += kHex[(code >> (4 * digit)) & 0xF];
    }
    return text;
}

std::wstring AnsiPathToWide(std::string_view text) {
    std::wstring path;
    path.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kPathEscape && text.size() - i > kEscapeDigits) {
            std::uint32_t code = 0;
            bool hex = true;
            for (std::size_t d = 1; d <= kEscapeDigits && hex; ++d) {
                const char c = text[i + d];
                const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                hex = value >= 0;
                code = code << 4 | static_cast<std::uint32_t>(value < 0 ? 0 : value);
            }
            if (hex && code <= 0x10FFFF && code != 0) {
                path += static_cast<wchar_t>(code);
                i += kEscapeDigits;
                continue;
            }
        }
        path += AnsiToWide(text.substr(i, 1));
    }
    return path;
}

namespace {

// As many links as the system follows in one path.
constexpr int kMostLinks = 40;

// A folder link on the way whose target is spelt in other letters than the disk's leads where
// its target, so found, stands: the system would follow it there. Each link followed counts
// against the system's own bound, which also ends a loop of links.
std::filesystem::path ResolveNoCaseFollowing(const std::filesystem::path& path, int& links) {
    if (path.empty() || present(path)) return path;
    std::filesystem::path resolved = path.root_path();
    bool lost = false;   // below a folder that is not there, nothing can be resolved
    const std::filesystem::path relative = path.relative_path();
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        if (part->empty()) continue;
        std::filesystem::path candidate = resolved / *part;
        if (!lost && *part != "." && *part != "..") {
            if (!present(candidate)) {
                if (auto found = findNoCase(resolved, WidePath(*part))) {
                    candidate = resolved / *found;
                } else {
                    lost = true;
                }
            }
            // A link to a link is followed on, each target resolved by the same rule.
            std::error_code ec;
            while (!lost && std::next(part) != relative.end() && links < kMostLinks &&
                   std::filesystem::is_symlink(FileSystemCall(ec, [&] { return std::filesystem::symlink_status(candidate); })) &&
                   !std::filesystem::exists(FileSystemCall(ec, [&] { return std::filesystem::status(candidate); }))) {
                const std::filesystem::path to = FileSystemCall(ec, [&] { return std::filesystem::read_symlink(candidate); });
                if (ec) break;
                ++links;
                candidate = ResolveNoCaseFollowing(to.is_absolute() ? to : candidate.parent_path() / to, links);
            }
        }
        resolved = std::move(candidate);
    }
    return resolved;
}

}  // namespace

std::filesystem::path ResolveNoCase(const std::filesystem::path& path) {
    int links = 0;
    return ResolveNoCaseFollowing(path, links);
}

std::filesystem::path FollowLinksNoCase(const std::filesystem::path& path) {
    std::filesystem::path at = ResolveNoCase(path);
    for (int link = 0; link < kMostLinks; ++link) {
        std::error_code ec;
        const auto status = FileSystemCall(ec, [&] { return std::filesystem::symlink_status(at); });
        if (ec || !std::filesystem::is_symlink(status)) break;
        const std::filesystem::path to = FileSystemCall(ec, [&] { return std::filesystem::read_symlink(at); });
        if (ec) break;
        at = ResolveNoCase(to.is_absolute() ? to : at.parent_path() / to);
    }
    return at;
}

}  // namespace win32
