#include "afx/StdioFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/HeldFolderPaths.h"
#include "win32/FileSystemCall.h"

namespace {

struct OpenMode {
    int flags = 0;
    const char* stdioMode = "rb";
};

OpenMode openMode(UINT flags) {
    const bool write = (flags & CStdioFile::modeWrite) != 0;
    const bool readWrite = (flags & CStdioFile::modeReadWrite) != 0;
    const bool create = (flags & CStdioFile::modeCreate) != 0;
    const bool keep = (flags & CStdioFile::modeNoTruncate) != 0;
    OpenMode mode;
    mode.flags = O_CLOEXEC | (readWrite ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (create) mode.flags |= O_CREAT;
    if (create && !keep) mode.flags |= O_TRUNC;
    // A file opened to be kept is written at its end: the log file is reopened this way. So
    // is every file opened to be written only: one that another program cut meanwhile (a log
    // rotated by copying and truncating it) gets the next bytes at its new end, never after a
    // run of zeros where the cut bytes stood.
    if ((keep && readWrite) || (write && !readWrite)) mode.flags |= O_APPEND;
    if (readWrite) mode.stdioMode = keep ? "a+b" : "r+b";
    else if (write) mode.stdioMode = "ab";
    return mode;
}

// Text mode: every "\n" becomes "\r\n", as the platform's text files have it.
std::string toTextModeBytes(std::wstring_view text) {
    std::string ansi = win32::WideToAnsi(text);
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 16);
    for (char c : ansi) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

struct SizeLimit {
    std::mutex lock;
    std::wstring fileName;   // empty: no limit
    unsigned long long bytes = 0;
};

SizeLimit& sizeLimit() {
    static SizeLimit limit;
    return limit;
}

// A test's child process: KESTRIN_FILE_LINE_LIMIT=<fileName>:<lines> lets the files of that
// name take their first lines only, counted over everything the process writes into them.
struct LineLimit {
    std::mutex lock;
    std::wstring fileName;   // empty: no limit
    unsigned long long lines = 0;
    unsigned long long written = 0;
};

LineLimit& lineLimit() {
    static LineLimit limit;
    static const bool fromEnvironment = [] {
        const char* setting = std::getenv("KESTRIN_FILE_LINE_LIMIT");
        const char* colon = setting ? std::strrchr(setting, ':') : nullptr;
        if (colon == nullptr) return false;
        limit.fileName = win32::Utf8ToWide(std::string(setting, colon));
        limit.lines = std::strtoull(colon + 1, nullptr, 10);
        return true;
    }();
    static_cast<void>(fromEnvironment);
    return limit;
}

// How many of the bytes fit before the line limit: up to the end of the last line the file
// may take. A line ends with "\n" (UTF-16LE in a binary file).
std::size_t linesRoom(const CString& path, const void* data, std::size_t count, bool binary) {
    LineLimit& limit = lineLimit();
    if (limit.fileName.empty()) return count;
    std::lock_guard lock(limit.lock);
    const std::wstring& text = path.str();
    if (text.substr(text.find_last_of(L'/') + 1) != limit.fileName) return count;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t unit = binary ? 2 : 1;
    for (std::size_t at = 0; at + unit <= count; at += unit) {
        if (limit.written >= limit.lines) return at;
        if (bytes[at] == '\n' && (!binary || bytes[at + 1] == 0)) ++limit.written;
    }
    return count;
}

// How many of `count` bytes the file may still take under a test's size limit.
std::size_t room(const CString& path, std::FILE* file, std::size_t count) {
    SizeLimit& limit = sizeLimit();
    std::lock_guard lock(limit.lock);
    if (limit.fileName.empty()) return count;
    const std::wstring& text = path.str();
    if (text.substr(text.find_last_of(L'/') + 1) != limit.fileName) return count;
    std::fflush(file);
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0) return count;
    const auto size = static_cast<unsigned long long>(info.st_size);
    return size >= limit.bytes ? 0 : static_cast<std::size_t>(std::min<unsigned long long>(count, limit.bytes - size));
}

[[noreturn]] void throwWriteFailure(std::FILE* file, int cause, const CString& path) {
    std::clearerr(file);
    throw CFileException(cause != 0 ? cause : EIO, path);
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void SetStdioFileSizeLimitForTesting(const std::wstring& fileName, unsigned long long bytes) {
    SizeLimit& limit = sizeLimit();
    std::lock_guard lock(limit.lock);
    limit.fileName = fileName;
    limit.bytes = bytes;
}

CFileException::CFileException(int cause, CString fileName) : m_cause(cause), m_strFileName(std::move(fileName)) {}

CFileException::~CFileException() = default;

CStdioFile::CStdioFile() = default;

CStdioFile::~CStdioFile() {
    CStdioFile::Close();
    ReleaseHeld();
}

void CStdioFile::ReleaseHeld() {
    if (m_held < 0) return;
    ::close(m_held);
    m_held = -1;
}

namespace {

// How GetFilePath names the file at the native path.
CString NamedPath(const std::filesystem::path& native) {
    std::error_code ec;
    const auto absolute = win32::AbsolutePath(native, ec);
    return CString(win32::WidePath(ec ? native : absolute.lexically_normal()));
}

// Holds the file just opened (created by that open, or held already) without waiting, then
// cuts it when asked and lets its writes wait again: 0, EWOULDBLOCK when another process holds
// it, or what stopped it.
int HeldFirst(int fd, bool created, bool cut) {
    const win32::LockFileResult hold = win32::HoldOpenFile(fd, created);
    if (hold.outcome == win32::LockFileOutcome::HeldElsewhere) return EWOULDBLOCK;
    if (hold.outcome != win32::LockFileOutcome::Held) return hold.error != 0 ? hold.error : ENOLCK;
    if (cut && ::ftruncate(fd, 0) != 0) return errno;
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return errno;
    return 0;
}

}  // namespace

CString CStdioFile::PathOnDisk(LPCWSTR path) {
    if (!path || !*path) return CString();
    return CString(win32::WidePath(win32::ResolveNoCase(win32::NativePath(path))));
}

void CStdioFile::SetFilePath(LPCWSTR path) {
    std::lock_guard lock(m_lock);
    m_path = path && *path ? NamedPath(win32::NativePath(path)) : CString();
}

BOOL CStdioFile::Open(LPCWSTR path, UINT flags, CFileException* error) {
    // One lock from the close to the new file: a write of another thread meanwhile lands in
    // the old file, in the new one, or (closed until the next write) by itself, never nowhere.
    std::lock_guard lock(m_lock);
    auto fail = [this, error](int cause) {
        CloseLocked();
        if (error) error->m_cause = cause;
        return FALSE;
    };
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    ReleaseHeld();
    if (!path || !*path) return fail(ENOENT);
    const std::filesystem::path native = win32::NativePath(PathOnDisk(path).str());
    const OpenMode mode = openMode(flags);
    const bool holdFirst = (flags & modeHeld) != 0;
    // Held first: nothing of a file put at the path meanwhile (a FIFO, another job's log
    // through a link) is waited on or cut before the hold says it is this job's.
    // A file is created new where nothing stands; what stands there already is opened (through
    // links) only to be held where it is the one held before.
    bool created = false;
    int fd = -1;
    if (holdFirst && (mode.flags & O_CREAT) != 0) {
        fd = win32::OpenJobFile(native, (mode.flags & ~O_TRUNC) | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0666);
        created = fd >= 0;
        if (fd < 0 && errno != EEXIST) return fail(errno);
    }
    if (fd < 0) {
        fd = win32::OpenJobFile(native, holdFirst ? (mode.flags & ~(O_TRUNC | O_CREAT)) | O_NONBLOCK : mode.flags, 0666);
    }
    if (fd < 0) return fail(errno);
    if (holdFirst) {
        if (const int cause = HeldFirst(fd, created, (mode.flags & O_TRUNC) != 0); cause != 0) {
            ::close(fd);
            return fail(cause);
        }
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return fail(EISDIR);
    }
    // The file stays known by its descriptor from here on, also while it is closed until the
    // next write and after a close: what stands at its path later may be another file.
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0) {
        const int cause = errno;
        ::close(fd);
        return fail(cause);
    }
    std::FILE* file = ::fdopen(fd, mode.stdioMode);
    if (!file) {
        const int cause = errno;
        ::close(fd);
        ::close(held);
        return fail(cause);
    }
    m_held = held;
    m_file = file;
    m_reopenForWrites = false;
    m_reached = 0;
    m_cut = false;
    m_cutUntold = false;
    m_binary = (flags & typeBinary) != 0;
    // Nothing of the file just opened came from this object's writes.
    if (m_tellsPlaces) Wrote(0, {}, 0, WriteKind::Raw);
    m_path = NamedPath(native);
    return TRUE;
}

void CStdioFile::Close() {
    std::lock_guard lock(m_lock);
    CloseLocked();
}

void CStdioFile::CloseLocked() {
    m_reopenForWrites = false;
    if (!m_file) return;
    std::fclose(m_file);
    m_file = nullptr;
}

void CStdioFile::CloseUntilNextWrite() {
    std::lock_guard lock(m_lock);
    if (!m_file) return;
    std::fclose(m_file);
    m_file = nullptr;
    m_reopenForWrites = true;
}

void CStdioFile::TellWritePlaces() {
    std::lock_guard lock(m_lock);
    m_tellsPlaces = true;
}

void CStdioFile::Wrote(unsigned long long, std::string_view, std::size_t, WriteKind) {}

unsigned long long CStdioFile::WritePlaceLocked(std::FILE* file) const {
    std::fflush(file);
    const int fd = ::fileno(file);
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat info {};
    if (flags >= 0 && (flags & O_APPEND) != 0 && ::fstat(fd, &info) == 0) {
        return static_cast<unsigned long long>(info.st_size);
    }
    const long position = std::ftell(file);
    return position < 0 ? 0 : static_cast<unsigned long long>(position);
}

void CStdioFile::TellCutLocked() {
    if (!m_cutUntold) return;
    m_cutUntold = false;
    if (m_tellsPlaces) Wrote(0, {}, 0, WriteKind::Raw);
}

void CStdioFile::Put(std::FILE* file, const void* data, std::size_t count, WriteKind kind) {
    TellCutLocked();
    const unsigned long long place = m_tellsPlaces ? WritePlaceLocked(file) : 0;
    const std::size_t fits = std::min(room(m_path, file, count), linesRoom(m_path, data, count, m_binary));
    errno = 0;
    const std::size_t taken = std::fwrite(data, 1, fits, file);
    const int cause = errno;
    if (m_tellsPlaces) Wrote(place, std::string_view(static_cast<const char*>(data), count), taken, kind);
    if (taken != fits) throwWriteFailure(file, cause, m_path);
    if (fits < count) {
        std::fflush(file);
        throwWriteFailure(file, ENOSPC, m_path);
    }
}

void CStdioFile::NoteCutLocked() const {
    if (m_reached == 0 || m_held < 0) return;
    struct stat info {};
    if (::fstat(m_held, &info) != 0 || static_cast<unsigned long long>(info.st_size) >= m_reached) return;
    // Every cut is noted, not only the first: whatever stands in the file up to its new end
    // may be another program's.
    m_cut = true;
    m_cutUntold = true;
    m_reached = static_cast<unsigned long long>(info.st_size);
}

void CStdioFile::NoteWrittenLocked(std::FILE* file) {
    const long position = std::ftell(file);
    if (position > 0) m_reached = std::max(m_reached, static_cast<unsigned long long>(position));
}

template <typename WriteBytes>
void CStdioFile::WriteLocked(const WriteBytes& write) {
    if (m_file) {
        // A file cut since the last write is noticed before this one fills the cut with zeros.
        NoteCutLocked();
        write(m_file);
        return;
    }
    if (!m_reopenForWrites) return;   // a closed file drops what is written into it
    // The file it was, never a new one at its path: one removed or replaced meanwhile is
    // still the one written to.
    NoteCutLocked();
    std::unique_ptr<std::FILE, CloseFile> file(OpenHeldLocked());
    if (!file) throw CFileException(errno != 0 ? errno : EBADF, m_path);
    write(file.get());
    errno = 0;
    if (std::fflush(file.get()) == 0) NoteWrittenLocked(file.get());
    if (std::fclose(file.release()) != 0) throw CFileException(errno != 0 ? errno : EIO, m_path);
}

bool CStdioFile::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_file != nullptr;
}

CString CStdioFile::GetFilePath() const {
    std::lock_guard lock(m_lock);
    return m_path;
}

std::FILE* CStdioFile::OpenHeldLocked() const {
    errno = 0;
    if (m_held < 0) {
        errno = EBADF;
        return nullptr;
    }
    const int fd = ::fcntl(m_held, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "ab");
    if (!file) {
        const int cause = errno;
        ::close(fd);
        errno = cause;
    }
    return file;
}

BOOL CStdioFile::ReopenHeld(CFileException* error) {
    std::lock_guard lock(m_lock);
    if (m_file) return TRUE;
    std::FILE* file = OpenHeldLocked();
    if (!file) {
        if (error) {
            error->m_cause = errno != 0 ? errno : EBADF;
            error->m_strFileName = m_path;
        }
        return FALSE;
    }
    m_file = file;
    m_reopenForWrites = false;
    return TRUE;
}

bool CStdioFile::ReadHeld(std::string* bytes) const {
    std::lock_guard lock(m_lock);
    return ReadHeldLocked(bytes);
}

bool CStdioFile::RewriteHeld(const std::function<void(std::string&)>& edit, std::string* bytes) {
    std::lock_guard lock(m_lock);
    return RewriteHeldLocked(0, ~0ULL, edit, bytes);
}

bool CStdioFile::RewriteHeldPart(unsigned long long at, unsigned long long length, const std::function<void(std::string&)>& edit) {
    std::lock_guard lock(m_lock);
    return RewriteHeldLocked(at, length, edit, nullptr);
}

bool CStdioFile::RewriteHeldLocked(unsigned long long from, unsigned long long length,
                                   const std::function<void(std::string&)>& edit, std::string* bytes) {
    // A cut since the last write is told before the edit reads the file.
    NoteCutLocked();
    TellCutLocked();
    std::string before;
    if (!ReadHeldLocked(&before, from, length)) return false;
    std::string after = before;
    edit(after);
    if (after.size() != before.size()) after = before;
    int cause = 0;
    bool written = true;
    if (after != before) {
        // Written through the held descriptor itself: the file the job wrote, wherever it stands
        // now. It appends, so it is told to write at the places given for as long as this takes;
        // no write of this object runs meanwhile.
        const int flags = ::fcntl(m_held, F_GETFL);
        written = flags >= 0 && ::fcntl(m_held, F_SETFL, flags & ~O_APPEND) == 0;
        cause = written ? 0 : errno;
        for (std::size_t at = 0; written && at < after.size();) {
            if (after[at] == before[at]) {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < after.size() && after[end] != before[end]) ++end;
            while (at < end) {
                const ssize_t put = ::pwrite(m_held, after.data() + at, end - at, static_cast<off_t>(from + at));
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) {
                    cause = put < 0 ? errno : EIO;
                    written = false;
                    break;
                }
                at += static_cast<std::size_t>(put);
            }
        }
        if (flags >= 0 && (flags & O_APPEND) != 0 && ::fcntl(m_held, F_SETFL, flags) != 0 && written) {
            cause = errno;
            written = false;
        }
    }
    if (bytes) *bytes = std::move(after);
    errno = cause;
    return written;
}

bool CStdioFile::ReadHeldLocked(std::string* bytes, unsigned long long from, unsigned long long length) const {
    if (m_held < 0) return false;
    if (m_file) std::fflush(m_file);
    // The descriptor may be open for writing only: the same file is opened again for reading
    // through the process's own link to it, which names it even after it was removed.
    const std::string self = "/proc/self/fd/" + std::to_string(m_held);
    const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held {};
    struct stat read {};
    if (::fstat(m_held, &held) != 0 || ::fstat(fd, &read) != 0 || held.st_dev != read.st_dev ||
        held.st_ino != read.st_ino) {
        ::close(fd);
        return false;
    }
    bytes->clear();
    char buffer[65536];
    auto at = static_cast<off_t>(from);
    for (unsigned long long left = length; left > 0;) {
        const ssize_t got = ::pread(fd, buffer, static_cast<std::size_t>(std::min<unsigned long long>(sizeof buffer, left)), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        bytes->append(buffer, static_cast<std::size_t>(got));
        at += got;
        left -= static_cast<unsigned long long>(got);
    }
    ::close(fd);
    return true;
}

bool CStdioFile::WasCut() const {
    std::lock_guard lock(m_lock);
    return m_cut;
}

bool CStdioFile::IsStillAtPath() const {
    std::lock_guard lock(m_lock);
    // A file closed on purpose is no longer the job's concern.
    if ((!m_file && !m_reopenForWrites) || m_held < 0) return true;
    NoteCutLocked();
    if (m_cut) return false;
    struct stat open {};
    if (::fstat(m_held, &open) != 0) return true;
    struct stat there {};
    // Through the links by the rule that found the file to open: a link whose target is spelt in
    // other letters still leads to it.
    if (::stat(win32::FollowLinksNoCase(win32::NativePath(m_path.GetString())).c_str(), &there) != 0) return false;
    return open.st_dev == there.st_dev && open.st_ino == there.st_ino;
}

void CStdioFile::WriteString(LPCWSTR text) {
    if (!text) return;
    std::lock_guard lock(m_lock);
    const std::string bytes = m_binary ? win32::WideToUtf16le(text) : toTextModeBytes(text);
    const WriteKind kind = m_binary ? WriteKind::Utf16le : WriteKind::Ansi;
    WriteLocked([this, &bytes, kind](std::FILE* file) { Put(file, bytes.data(), bytes.size(), kind); });
}

void CStdioFile::Write(const void* data, UINT count) {
    if (!data || count == 0) return;
    std::lock_guard lock(m_lock);
    WriteLocked([this, data, count](std::FILE* file) { Put(file, data, count, WriteKind::Raw); });
}

BOOL CStdioFile::ReadString(CString& line) {
    std::lock_guard lock(m_lock);
    if (!m_file) return FALSE;
    if (m_binary) {
        // UTF-16LE code units up to "\n".
        std::string bytes;
        int low = 0;
        while ((low = std::getc(m_file)) != EOF) {
            const int high = std::getc(m_file);
            if (high == EOF) break;
            if (low == '\n' && high == 0) {
                bytes += "\n";
                bytes += '\0';
                break;
            }
            bytes += static_cast<char>(low);
            bytes += static_cast<char>(high);
        }
        if (bytes.empty()) return FALSE;
        std::wstring wide = win32::Utf16leToWide(bytes);
        if (!wide.empty() && wide.back() == L'\n') wide.pop_back();
        if (!wide.empty() && wide.back() == L'\r') wide.pop_back();
        line = wide;
        return TRUE;
    }
    std::string bytes;
    int c = 0;
    bool any = false;
    while ((c = std::getc(m_file)) != EOF) {
        any = true;
        if (c == '\n') break;
        bytes += static_cast<char>(c);
    }
    if (!any) return FALSE;
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    line = win32::AnsiToWide(bytes);
    return TRUE;
}

void CStdioFile::Flush() {
    std::lock_guard lock(m_lock);
    errno = 0;
    if (m_file && std::fflush(m_file) != 0) throwWriteFailure(m_file, errno, m_path);
    if (m_file) NoteWrittenLocked(m_file);
}

unsigned long long CStdioFile::SeekToEnd() {
    std::lock_guard lock(m_lock);
    if (!m_file || std::fseek(m_file, 0, SEEK_END) != 0) return 0;
    const long position = std::ftell(m_file);
    return position < 0 ? 0 : static_cast<unsigned long long>(position);
}

unsigned long long CStdioFile::GetLength() const {
    std::lock_guard lock(m_lock);
    if (!m_file) return 0;
    std::fflush(m_file);
    struct stat info {};
    return ::fstat(::fileno(m_file), &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
}
