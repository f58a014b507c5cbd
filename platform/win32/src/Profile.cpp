/*
 * Reads and writes INI-style profile files in the manner of the Windows private-profile calls. A
 * read decodes the file (UTF-8 or UTF-16LE by their byte-order marks, else the ANSI code page)
 * into lines and parses them into sections of entries. A cache keeps that parse while the file's
 * bytes stay the same, and results are copied into caller buffers as one string or a
 * zero-separated list. A write works on the raw lines instead, so comments and layout survive.
 * Writes run under one process-wide mutex and replace the file through a temporary file and a
 * rename.
 */
#include "win32/Profile.h"
#include "win32/ProfileValue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/HeldFolderPaths.h"
#include "win32/FileSystemCall.h"
#include "win32/LastError.h"

namespace {

constexpr std::wstring_view kBlanks = L" \t\r\v\f";

std::wstring_view trim(std::wstring_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// ---- reading the file --------------------------------------------------------------

enum class Encoding { Ansi, Utf8, Utf16le };

struct Text {
    Encoding encoding = Encoding::Ansi;
    std::vector<std::wstring> lines;   // without their line ends
};

// The bytes of a regular file; nothing when it is missing or cannot be read.
std::optional<std::string> readBytes(const std::filesystem::path& path) { return win32::ReadJobFile(path); }

// The byte-order mark, if any, picks the decoding and is dropped; the chosen encoding is kept so
// that encode writes the file back the same way.
Text decode(std::string_view bytes) {
    Text text;
    std::wstring wide;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        text.encoding = Encoding::Utf8;
        wide = win32::Utf8ToWide(bytes.substr(3));
    } else if (bytes.substr(0, 2) == "\xFF\xFE") {
        text.encoding = Encoding::Utf16le;
        wide = win32::Utf16leToWide(bytes.substr(2));
    } else {
        wide = win32::AnsiToWide(bytes);
    }
    // Splits on LF and drops one CR before it, so CRLF and LF ends both work; a final line end
    // makes no empty last line, as start then equals the size: "a\r\nb\r\n" gives "a" and "b", and
    // an empty file gives no lines.
    std::size_t start = 0;
    while (start < wide.size()) {
        std::size_t end = wide.find(L'\n', start);
        if (end == std::wstring::npos) end = wide.size();
        std::size_t stop = end;
        if (stop > start && wide[stop - 1] == L'\r') --stop;
        text.lines.emplace_back(wide, start, stop - start);
        start = end + 1;
    }
    return text;
}

// Every line, the last included, is closed with CRLF and the decoded mark is put back; a Text
// never decoded stays Ansi, so a new file gets no mark.
std::string encode(const Text& text) {
    std::wstring wide;
    for (const auto& line : text.lines) {
        wide += line;
        wide += L"\r\n";
    }
    switch (text.encoding) {
    case Encoding::Utf8: return "\xEF\xBB\xBF" + win32::WideToUtf8(wide);
    case Encoding::Utf16le: return "\xFF\xFE" + win32::WideToUtf16le(wide);
    case Encoding::Ansi: break;
    }
    return win32::WideToAnsi(wide);
}

// ---- one line -----------------------------------------------------------------------

enum class LineKind { Blank, Comment, Section, Entry, Other };

struct Line {
    LineKind kind = LineKind::Blank;
    std::wstring name;    // section name, or key of an entry
    std::wstring value;   // value of an entry
};

// Works on the trimmed line: ";" starts a comment (a "#" does not), "[" a section named up to the
// first "]" or the line's end, and the first "=" splits key from value, both trimmed: " a = b = c
// " gives key "a" and value "b = c".
Line parseLine(std::wstring_view raw) {
    Line line;
    const std::wstring_view text = trim(raw);
    if (text.empty()) return line;
    if (text.front() == L';') {
        line.kind = LineKind::Comment;
    } else if (text.front() == L'[') {
        line.kind = LineKind::Section;
        const auto close = text.find(L']');
        line.name = trim(text.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1));
    } else if (const auto equals = text.find(L'='); equals != std::wstring_view::npos) {
        line.kind = LineKind::Entry;
        line.name = trim(text.substr(0, equals));
        line.value = trim(text.substr(equals + 1));
    } else {
        // A line without "=" stands for itself: a key with an empty value.
        line.kind = LineKind::Other;
        line.name = text;
    }
    return line;
}

// ---- the parsed file ----------------------------------------------------------------

struct Section {
    std::wstring name;
    std::vector<Line> entries;   // Entry and Other lines, in file order
};

struct Document {
    std::vector<Section> sections;   // in file order; a name may come more than once
};

// Blank and comment lines are dropped, and so are entries before the first header, which belong to
// no section.
std::shared_ptr<const Document> parse(std::string_view bytes) {
    auto document = std::make_shared<Document>();
    for (const auto& raw : decode(bytes).lines) {
        Line line = parseLine(raw);
        if (line.kind == LineKind::Section) {
            document->sections.push_back(Section{std::move(line.name), {}});
        } else if ((line.kind == LineKind::Entry || line.kind == LineKind::Other) && !document->sections.empty()) {
            document->sections.back().entries.push_back(std::move(line));
        }
    }
    return document;
}

// The parse of a file is kept as long as its bytes stay the same, so that a reader who
// asks for one section after the other does not parse the whole file every time.
// The bytes are compared rather than the time stamps, whose resolution is too coarse.
class DocumentCache {
public:
    // A null or empty name, or a file that cannot be read, gives an empty document that is not
    // cached, so a file that appears later is read on the next call.
    std::shared_ptr<const Document> load(LPCWSTR fileName) {
        if (!fileName || !*fileName) return std::make_shared<Document>();
        const std::filesystem::path path = win32::ResolveNoCase(win32::NativePath(fileName));
        std::optional<std::string> bytes = readBytes(path);
        if (!bytes) return std::make_shared<Document>();
        const std::string key = path.string();
        {
            std::lock_guard lock(m_lock);
            auto it = m_entries.find(key);
            // Equal bytes mean an equal parse; the document is const and shared, so a caller may
            // keep it after its entry is dropped.
            if (it != m_entries.end() && it->second.bytes == *bytes) return it->second.document;
        }
        // Parsed outside the lock: two threads loading the same changed file may both parse it,
        // and the later store wins.
        auto document = parse(*bytes);
        std::lock_guard lock(m_lock);
        // Once 16 files are kept, all are dropped before the new one is stored.
        if (m_entries.size() >= kMaxFiles) m_entries.clear();
        m_entries[key] = Entry{std::move(*bytes), document};
        return document;
    }

private:
    static constexpr std::size_t kMaxFiles = 16;
    struct Entry {
        std::string bytes;
        std::shared_ptr<const Document> document;
    };
    std::mutex m_lock;
    std::map<std::string, Entry> m_entries;
};

DocumentCache& cache() {
    static DocumentCache instance;
    return instance;
}

std::wstring_view view(LPCWSTR text) { return text ? std::wstring_view(text) : std::wstring_view(); }

// Sections of the same name are searched in file order and the first matching key wins, names
// compared without case; an Other line matches with an empty value.
const Line* findEntry(const Document& document, std::wstring_view section, std::wstring_view key) {
    for (const auto& candidate : document.sections) {
        if (!win32::SameNameNoCase(candidate.name, section)) continue;
        for (const auto& entry : candidate.entries) {
            if (win32::SameNameNoCase(entry.name, key)) return &entry;
        }
    }
    return nullptr;
}

std::wstring sectionLine(const Line& entry) {
    return entry.kind == LineKind::Entry ? entry.name + L"=" + entry.value : entry.name;
}

// ---- filling the caller's buffer ----------------------------------------------------

DWORD copyString(std::wstring_view text, LPWSTR buffer, DWORD size) {
    // Cuts to size - 1 characters and returns the count copied: "hello" into size 4 gives "hel"
    // and 3.
    if (!buffer || size == 0) return 0;
    const std::size_t count = text.size() < size ? text.size() : size - 1;
    text.copy(buffer, count);
    buffer[count] = L'\0';
    return static_cast<DWORD>(count);
}

// Zero-separated items closed by a second zero; when they do not fit, the last item is cut
// and the result is size - 2.
DWORD copyList(const std::vector<std::wstring>& items, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    // Handled apart, as size - 2 below would wrap for a size of 1.
    if (size == 1) {
        buffer[0] = L'\0';
        return 0;
    }
    std::size_t pos = 0;
    const std::size_t room = size - 1;   // the closing zero always needs its place
    for (const auto& item : items) {
        // For items "ab" and "cd": size 7 fits both ("ab\0cd\0\0", 6 returned); size 6 has room 5,
        // "cd" needs 3 + 2 + 1 = 6, so only "c" is copied, giving "ab\0c\0\0" and 4.
        if (pos + item.size() + 1 > room) {
            // The items before may have filled the buffer up to its closing zero already.
            if (pos < size - 2) item.copy(buffer + pos, size - 2 - pos);
            buffer[size - 2] = L'\0';
            buffer[size - 1] = L'\0';
            return size - 2;
        }
        item.copy(buffer + pos, item.size());
        pos += item.size();
        buffer[pos++] = L'\0';
    }
    buffer[pos] = L'\0';
    if (pos == 0) buffer[1] = L'\0';
    return static_cast<DWORD>(pos);
}

std::vector<std::wstring> sectionNames(const Document& document) {
    std::vector<std::wstring> names;
    for (const auto& section : document.sections) names.push_back(section.name);
    return names;
}

std::wstring unquote(std::wstring_view value) {
    // Only one pair of matching quotes, single or double, around the whole value is removed: 'a'
    // gives a, while 'a" stays as it is.
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front()) {
        return std::wstring(value.substr(1, value.size() - 2));
    }
    return std::wstring(value);
}

// ---- writing ------------------------------------------------------------------------

std::mutex& writeLock() {
    static std::mutex lock;
    return lock;
}

bool holdsLineBreak(LPCWSTR text) { return text && std::wstring_view(text).find_first_of(L"\r\n") != std::wstring_view::npos; }

// [begin, end) line ranges of the sections of that name, header line first.
std::vector<std::pair<std::size_t, std::size_t>> sectionRanges(const std::vector<std::wstring>& lines,
                                                               std::wstring_view section) {
    // A range ends at the next header of any name or at the file's end and takes in comments and
    // blanks: for [a], x=1, [b], [A], y=2 and "a" it gives (0, 2) and (3, 5).
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    bool open = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line = parseLine(lines[i]);
        if (line.kind != LineKind::Section) continue;
        if (open) {
            ranges.back().second = i;
            open = false;
        }
        if (win32::SameNameNoCase(line.name, section)) {
            ranges.emplace_back(i, lines.size());
            open = true;
        }
    }
    return ranges;
}

bool isKeyLine(const std::wstring& raw, std::wstring_view key) {
    const Line line = parseLine(raw);
    return (line.kind == LineKind::Entry || line.kind == LineKind::Other) && win32::SameNameNoCase(line.name, key);
}

// Applies the change; false when the file stays as it is.
bool applyChange(std::vector<std::wstring>& lines, std::wstring_view section, LPCWSTR key, LPCWSTR value) {
    auto ranges = sectionRanges(lines, section);
    // No key removes every section of that name whole, whatever the value; ranges are erased from
    // the last so that the earlier ones' indices stay valid.
    if (!key) {
        if (ranges.empty()) return false;
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(it->first),
                        lines.begin() + static_cast<std::ptrdiff_t>(it->second));
        }
        return true;
    }
    if (!value) {
        bool changed = false;
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
            // Walks each range from its last line down to the one after the header, so an erase
            // moves only lines already passed.
            for (std::size_t i = it->second; i-- > it->first + 1;) {
                if (isKeyLine(lines[i], key)) {
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                    changed = true;
                }
            }
        }
        return changed;
    }
    const std::wstring entry = std::wstring(key) + L"=" + value;
    // Only the first line with the key is replaced; a later duplicate, in this or another section
    // of that name, stays.
    for (const auto& [begin, end] : ranges) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (isKeyLine(lines[i], key)) {
                lines[i] = entry;
                return true;
            }
        }
    }
    if (!ranges.empty()) {
        // A new key goes into the first section of that name after its last non-blank line: in
        // [a], x=1, blank, [b] it lands before the blank, which still separates the sections.
        std::size_t at = ranges.front().second;
        while (at > ranges.front().first + 1 && trim(lines[at - 1]).empty()) --at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        return true;
    }
    // No such section: header and entry are appended, which is also how a file that did not exist
    // gets created.
    lines.push_back(L"[" + std::wstring(section) + L"]");
    lines.push_back(entry);
    return true;
}

// Writes the file whole under a temporary name in its folder and renames it into place. On
// failure errno holds the cause.
bool replaceFile(const std::filesystem::path& target, const std::string& bytes, std::optional<mode_t> mode) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = target.parent_path();
    std::filesystem::path temp;
    int fd = -1;
    // Only EEXIST, a name already taken, makes another try with the next counter value, up to 100;
    // any other open failure returns at once with errno set.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                         std::to_string(counter.fetch_add(1)));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = win32::WriteWhole(fd, bytes);
    // An existing file's permission bits carry over (07777 drops the type bits of st_mode); a new
    // file keeps 0666 as the umask cuts it.
    if (ok && mode) ok = ::fchmod(fd, *mode & 07777) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    int cause = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    // The temporary file lies in the target's folder, so the rename stays on one file system and
    // swaps the name in one step: a reader sees the old file or the new, never a part.
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = cause;
    }
    return ok;
}

// A file the workshop made read-only (no write permission for anybody, or none for this
// process) is not replaced behind its back, as the platform the profile API comes from refuses
// to write a read-only file, also to its administrator.
bool readOnly(const std::filesystem::path& path, const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

DWORD GetPrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                              LPCWSTR fileName) {
    if (!buffer || size == 0) return 0;
    const auto document = cache().load(fileName);
    // A null section lists every section name, duplicates included, in file order; a null key
    // lists the keys of every section of that name, Other lines among them.
    if (!section) return copyList(sectionNames(*document), buffer, size);
    if (!key) {
        std::vector<std::wstring> keys;
        for (const auto& candidate : document->sections) {
            if (!win32::SameNameNoCase(candidate.name, view(section))) continue;
            for (const auto& entry : candidate.entries) keys.push_back(entry.name);
        }
        return copyList(keys, buffer, size);
    }
    if (const Line* entry = findEntry(*document, view(section), view(key))) {
        return copyString(unquote(entry->value), buffer, size);
    }
    // Trailing blanks of the default are cut, as the Windows API does.
    std::wstring_view fallback = view(defaultValue);
    // Only spaces are cut: "abc  " gives "abc", and a default of spaces only gives "", as npos + 1
    // wraps to 0.
    fallback = fallback.substr(0, fallback.find_last_not_of(L' ') + 1);
    return copyString(fallback, buffer, size);
}

std::wstring win32::GetPrivateProfileValue(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPCWSTR fileName) {
    // Read as the buffered call reads, through a buffer that grows until the value fits.
    std::vector<wchar_t> buffer(256, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetPrivateProfileString(section, key, defaultValue, buffer.data(), size, fileName);
        // A value that fills the buffer cannot be told from a cut one, which copyString returns as
        // size - 1, so both double it: 255 characters in 256 places are read again in 512.
        if (length + 1 < size) return std::wstring(buffer.data(), length);
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

std::vector<std::wstring> win32::GetPrivateProfileList(const std::function<DWORD(LPWSTR buffer, DWORD size)>& read) {
    std::vector<wchar_t> buffer(1024, L'\0');
    DWORD length = 0;
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        length = read(buffer.data(), size);
        // A cut list returns size - 2, as does one that just fits, so both double the buffer; the
        // items are then split at each zero until an empty one: "ab\0cd\0\0" gives ab and cd.
        if (length + 2 < size) break;
        buffer.assign(buffer.size() * 2, L'\0');
    }
    std::vector<std::wstring> items;
    for (const wchar_t* at = buffer.data(); at < buffer.data() + length && *at != L'\0';) {
        items.emplace_back(at);
        at += items.back().size() + 1;
    }
    return items;
}

UINT GetPrivateProfileInt(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName) {
    if (!section || !key) return static_cast<UINT>(defaultValue);
    const auto document = cache().load(fileName);
    const Line* entry = findEntry(*document, view(section), view(key));
    if (!entry) return static_cast<UINT>(defaultValue);
    const std::wstring value = unquote(entry->value);
    if (value.empty()) return static_cast<UINT>(defaultValue);
    std::size_t i = 0;
    const bool negative = value[0] == L'-';
    if (negative || value[0] == L'+') ++i;
    std::uint32_t number = 0;
    // An optional sign, then digits up to the first other character, with no base prefix: "12ab"
    // gives 12, while "abc" and "0x10" give 0, not the default; the number wraps modulo 2^32 as
    // unsigned arithmetic does.
    for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i) {
        number = number * 10u + static_cast<std::uint32_t>(value[i] - L'0');
    }
    // "-5" gives 0u - 5, which is 4294967291, the bits of -5 as a 32-bit int.
    return negative ? 0u - number : number;
}

DWORD GetPrivateProfileSectionNames(LPWSTR buffer, DWORD size, LPCWSTR fileName) {
    return copyList(sectionNames(*cache().load(fileName)), buffer, size);
}

DWORD GetPrivateProfileSection(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName) {
    return win32::GetPrivateProfileSectionAt(section, 0, buffer, size, fileName);
}

BOOL WritePrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    // Every refusal says why: a caller that reports the last error never reports a success.
    const auto refuse = [] {
        win32::SetLastError(EINVAL);
        return FALSE;
    };
    if (!section) return !key && !value ? TRUE : refuse();   // all three null: nothing is cached to flush
    if (!fileName || !*fileName) return refuse();
    // A line break would smuggle further lines (keys, sections) into the file.
    if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value)) return refuse();

    std::lock_guard lock(writeLock());
    std::filesystem::path path = win32::ResolveNoCase(win32::NativePath(fileName));
    std::error_code ec;
    // is_symlink looks at the path itself; when it is a link, its resolved target is what the
    // rename replaces, and the link stays.
    if (std::filesystem::is_symlink(path, ec)) {
        // Replace the file the link points to, not the link.
        const auto target = win32::CanonicalPath(path, ec);
        if (!ec) path = target;
    }
    Text text;
    std::optional<mode_t> mode;
    struct stat info {};
    // An existing file must be a regular one this process may write: a folder gives EISDIR, a
    // read-only file EACCES, anything else EINVAL.
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode) || readOnly(path, info)) {
            win32::SetLastError(S_ISDIR(info.st_mode) ? EISDIR : S_ISREG(info.st_mode) ? EACCES : EINVAL);
            return FALSE;
        }
        std::optional<std::string> bytes = readBytes(path);
        if (!bytes) {
            win32::SetLastError(static_cast<DWORD>(errno));
            return FALSE;
        }
        // Decoded from the file's own lines rather than taken from the cache, so comments, blank
        // lines and lines before the first section are written back as they were.
        text = decode(*bytes);
        mode = info.st_mode;
    } else if (errno != ENOENT) {
        win32::SetLastError(static_cast<DWORD>(errno));
        return FALSE;
    }
    // Nothing to change (a key or section to delete that is not there) succeeds without touching
    // the file, and a missing file stays missing.
    if (!applyChange(text.lines, view(section), key, value)) return TRUE;
    if (replaceFile(path, encode(text), mode)) return TRUE;
    win32::SetLastError(static_cast<DWORD>(errno));
    return FALSE;
}

namespace win32 {

// occurrence counts the sections of that name from 0; past the last one the list is empty. Lines
// come back as key=value with their parts trimmed and values not unquoted.
DWORD GetPrivateProfileSectionAt(LPCWSTR section, DWORD occurrence, LPWSTR buffer, DWORD size, LPCWSTR fileName) {
    const auto document = cache().load(fileName);
    std::vector<std::wstring> lines;
    DWORD seen = 0;
    for (const auto& candidate : document->sections) {
        if (!SameNameNoCase(candidate.name, view(section))) continue;
        if (seen++ != occurrence) continue;
        for (const auto& entry : candidate.entries) lines.push_back(sectionLine(entry));
        break;
    }
    return copyList(lines, buffer, size);
}

}  // namespace win32
