#include "fennikharvel/FennikHarvel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "textlib/XmlText.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/FileSystemCall.h"
#include "win32/Profile.h"
#include "win32/ProfileValue.h"

namespace {

using Fields = std::vector<std::pair<std::wstring, std::optional<std::wstring>>>;

struct Report {
    bool created = false;
    std::wstring failAt;   // [FennikHarvel] FailAt: the step that fails, for trying a caller's failure paths
    std::filesystem::path outbox;
    CStdioFile* log = nullptr;
    Fields library;
    std::optional<Fields> data;
};

std::mutex& reportLock() {
    static std::mutex lock;
    return lock;
}

Report& report() {
    static Report current;
    return current;
}

// A line that the log cannot take is dropped: the report does not depend on it, and the
// program tells the operator about its log itself.
void writeLog(CStdioFile* log, const std::wstring& line) {
    if (!log) return;
    try {
        log->WriteString((line + L"\r\n").c_str());
        log->Flush();
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
        // The report's outcome is the caller's answer; a line that could not be made is lost
        // as one the file refused.
    }
}

std::filesystem::path outboxFolder(const CString* programFolder, const CString* appIniPath, const CStdioFile* log) {
    const std::filesystem::path program =
        win32::NativePath(programFolder ? win32::NormalizePathValue(programFolder->str()) : L"");
    if (appIniPath && !appIniPath->IsEmpty()) {
        // Whole: a cut folder would put the reports somewhere else.
        const std::wstring value =
            win32::GetPrivateProfileValue(L"FennikHarvel", L"OutboxFolder", L"", appIniPath->GetString());
        // Found as every path of the ini is, in whatever letter case it stands on disk: a
        // folder spelt otherwise is that folder, never a new one beside it that nobody reads.
        if (!value.empty()) {
            const std::filesystem::path configured = win32::NativePath(win32::NormalizePathValue(value));
            return win32::ResolveNoCase(configured.is_absolute() ? configured : program / configured);
        }
    }
    const CString logPath = log ? log->GetFilePath() : CString();
    if (!logPath.IsEmpty()) return win32::ResolveNoCase(win32::NativePath(logPath.str()).parent_path() / "Outbox");
    return win32::ResolveNoCase(program / "Outbox");
}

std::wstring failingStep(const CString* appIniPath) {
    if (!appIniPath || appIniPath->IsEmpty()) return {};
    return win32::GetPrivateProfileValue(L"FennikHarvel", L"FailAt", L"", appIniPath->GetString());
}

std::wstring number(int value) { return std::to_wstring(value); }

std::optional<std::wstring> text(const CString* value) {
    if (!value) return std::nullopt;
    return value->str();
}

std::string escaped(std::wstring_view value) { return win32::WideToUtf8(XmlEscaped(value)); }

void appendFields(std::string& xml, const char* element, const Fields& fields) {
    xml += "  <";
    xml += element;
    xml += ">\n";
    for (const auto& [name, value] : fields) {
        if (!value) continue;   // a null attachment is not part of the report
        const std::string tag = win32::WideToUtf8(name);
        xml += "    <" + tag + ">" + escaped(*value) + "</" + tag + ">\n";
    }
    xml += "  </";
    xml += element;
    xml += ">\n";
}

std::string document(const Report& current) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RueckDoku>\n";
    appendFields(xml, "Library", current.library);
    appendFields(xml, "Data", *current.data);
    xml += "</RueckDoku>\n";
    return xml;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The errors by which a file system says that it makes no hard links (FAT, exFAT, some
// network shares).
bool linksNothing(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV ||
           error == EMLINK;
}

// Puts the whole report written (and synced) at temp under name, never over a file there: 0,
// EEXIST when the name is taken, or the error that stopped it. Through a link where the file
// system makes them; else by a rename that replaces nothing; else, where the file system
// offers neither, by a plain rename once the name is seen free. The name holds this process's
// id and a counter of its own, so no other report is ever given it: only a file that something
// else than a report makes under that very name between the look and the rename would be
// replaced. The report never stands under its name before it is whole.
int place(const std::filesystem::path& temp, const std::filesystem::path& name) {
    if (::link(temp.c_str(), name.c_str()) == 0) return 0;
    if (!linksNothing(errno)) return errno;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    struct stat standing {};
    if (::lstat(name.c_str(), &standing) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    if (::rename(temp.c_str(), name.c_str()) != 0) return errno;
    return 0;
}

// The temporary names of this library's reports: ".report-<process>-<n>.tmp"; the process, or
// nothing for any other name.
std::optional<pid_t> reportWriter(const std::string& name) {
    static constexpr std::string_view kHead = ".report-";
    static constexpr std::string_view kTail = ".tmp";
    if (name.size() <= kHead.size() + kTail.size() || name.compare(0, kHead.size(), kHead) != 0 ||
        name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0) {
        return std::nullopt;
    }
    const std::string middle = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
    const std::size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return std::nullopt;
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 9 &&
               text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(std::string_view(middle).substr(0, dash)) || !digits(std::string_view(middle).substr(dash + 1))) {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::stol(middle.substr(0, dash)));
}

// Takes the lock that marks a temporary report as one its writer still works on, without
// waiting: 0, EWOULDBLOCK while another description holds it, or the error that stopped it.
int lockReport(int fd) {
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// Opens the temporary report at the path and takes its lock when its writer has ended: the
// writer holds the lock from the file's first moment to its removal, and the system releases
// it as the writer ends, however it ends. A lock meets every process that opens the file,
// whatever PID namespace it runs in, where a process id names another process or none. -1
// while the writer works on it, or when it cannot be told (a file system without locks):
// the file stays. The descriptor holds the lock until it is closed.
int openEndedReport(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat opened {};
    struct stat there {};
    // Only a plain file, and the one that stands at its name now.
    if (lockReport(fd) != 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        ::lstat(path.c_str(), &there) != 0 || opened.st_dev != there.st_dev || opened.st_ino != there.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A job killed while it wrote a report leaves its temporary file: the next report into that
// outbox removes every such file whose writer has ended, and says so in its log.
void removeLeftoversOrThrow(const std::filesystem::path& outbox, CStdioFile* log) {
    // Listed with the C library's reader: an allocation that fails inside the standard
    // library's directory iterator passes a frame that may not throw and ends the process.
    DIR* const folder = ::opendir(outbox.c_str());
    if (folder == nullptr) return;
    const struct ClosedAtEnd {
        DIR* folder;
        ~ClosedAtEnd() { ::closedir(folder); }
    } closed{folder};
    while (const dirent* entry = ::readdir(folder)) {
        const std::optional<pid_t> writer = reportWriter(entry->d_name);
        if (!writer) continue;
        const std::filesystem::path path = outbox / entry->d_name;
        const int ended = openEndedReport(path);
        if (ended < 0) continue;
        // Removed under its lock: a writer that opened it just now finds it gone and takes another.
        const int removed = ::unlink(path.c_str()) == 0 ? 0 : errno;
        ::close(ended);
        if (removed == 0) {
            writeLog(log, L"FennikHarvel: the unfinished report " + win32::WidePath(path) + L" of the ended process " +
                              std::to_wstring(*writer) + L" was removed");
        } else {
            writeLog(log, L"FennikHarvel: the unfinished report " + win32::WidePath(path) + L" of the ended process " +
                              std::to_wstring(*writer) + L" cannot be removed: " +
                              win32::Utf8ToWide(std::strerror(removed)));
        }
    }
}

void removeLeftovers(const std::filesystem::path& outbox, CStdioFile* log) {
    try {
        removeLeftoversOrThrow(outbox, log);
    } catch (const std::bad_alloc&) {
        // What is left stays for the next report; this one does not depend on it.
    }
}

// Marks the temporary report just created as one its writer works on, for as long as the
// descriptor stays open. Another report's cleaning may have taken the file as a leftover
// between its creation and the lock, and removed it: false then, and the writer takes another
// name. A file system without locks leaves the file unmarked, and no cleaning removes it.
bool heldAtItsName(int fd, const std::filesystem::path& temp) {
    const int locked = lockReport(fd);
    if (locked != 0) return locked != EWOULDBLOCK;
    struct stat ours {};
    struct stat there {};
    return ::fstat(fd, &ours) == 0 && ::lstat(temp.c_str(), &there) == 0 && ours.st_dev == there.st_dev &&
           ours.st_ino == there.st_ino;
}

// Writes the bytes under a hidden temporary name and puts them into place under a name of
// their own, so that the outbox never shows half a report and no report replaces another.
std::optional<std::filesystem::path> publish(const std::filesystem::path& outbox, const std::string& bytes) {
    static std::atomic<unsigned> sequence{0};
    const std::string stamp = win32::WideToUtf8(win32::FormatLocalTime(L"%Y%m%d-%H%M%S", win32::Now()));
    const std::string process = std::to_string(::getpid());

    std::filesystem::path temp;
    // The lock is held by a description that only reads: closing it once the report stands
    // under its own name is no write to that name.
    int marked = -1;
    for (int attempt = 0; attempt < 100 && marked < 0; ++attempt) {
        temp = outbox / (".report-" + process + "-" + std::to_string(sequence.fetch_add(1)) + ".tmp");
        marked = ::open(temp.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (marked < 0 && errno != EEXIST) return std::nullopt;
        if (marked >= 0 && !heldAtItsName(marked, temp)) {
            ::close(marked);
            marked = -1;
        }
    }
    if (marked < 0) return std::nullopt;
    // The lock stays with that description until the hidden file is gone, also once the
    // report's own stream is closed: no cleaning takes it for a leftover while it is placed.
    // The hidden file goes however this ends, also when an allocation fails on the way: the
    // outbox keeps nothing but whole reports. (Unlinked twice on the way through: harmless.)
    const struct RemovedAtEnd {
        const std::filesystem::path& temp;
        int marked;
        ~RemovedAtEnd() {
            ::unlink(temp.c_str());
            ::close(marked);
        }
    } removedAtEnd{temp, marked};
    // The bytes go in through a description of their own, the very file the lock holds.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat locked {};
    struct stat written {};
    if (fd < 0) return std::nullopt;
    if (::fstat(marked, &locked) != 0 || ::fstat(fd, &written) != 0 || locked.st_dev != written.st_dev ||
        locked.st_ino != written.st_ino) {
        ::close(fd);
        return std::nullopt;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        return std::nullopt;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0 &&
              ::fsync(::fileno(file)) == 0;
    ok = std::fclose(file) == 0 && ok;

    std::optional<std::filesystem::path> target;
    for (int attempt = 0; ok && !target && attempt < 1000; ++attempt) {
        char counter[16];
        std::snprintf(counter, sizeof counter, "%06u", sequence.fetch_add(1));
        std::filesystem::path name = outbox / ("RueckDoku-" + stamp + "-" + process + "-" + counter + ".xml");
        const int placed = place(temp, name);
        if (placed == 0) {
            // Nothing allocates once the report stands in the outbox.
            target.emplace(std::move(name));
        } else if (placed != EEXIST) {
            ok = false;
        }
    }
    // Gone before the folder is synced, so that its removal lasts as the link does.
    ::unlink(temp.c_str());
    if (target) syncFolder(outbox);
    return target;
}

}  // namespace

extern "C" {

int FENNIKHARVELCreateDLL(const CString* programFolder, const CString* appIniPath, CStdioFile* logFile, int flag4,
                          int debugLevel, int testing, int flag7, int euroVi, int epa10, int euroMot4) {
    std::lock_guard lock(reportLock());
    Report& current = report();
    current = Report{};
    const std::filesystem::path outbox = outboxFolder(programFolder, appIniPath, logFile);
    std::error_code ec;
    std::filesystem::create_directories(outbox, ec);
    if (!std::filesystem::is_directory(outbox, ec)) {
        writeLog(logFile, L"FennikHarvel: the outbox " + win32::WidePath(outbox) + L" cannot be made");
        return 0;
    }
    removeLeftovers(outbox, logFile);
    current.created = true;
    current.failAt = failingStep(appIniPath);
    current.outbox = outbox;
    current.log = logFile;
    current.library = {
        {L"ProgramFolder", text(programFolder)},
        {L"AppIniPath", text(appIniPath)},
        {L"Flag4", number(flag4)},
        {L"DebugLevel", number(debugLevel)},
        {L"Testing", number(testing)},
        {L"Flag7", number(flag7)},
        {L"EuroVI", number(euroVi)},
        {L"EPA10", number(epa10)},
        {L"EUROMOT4", number(euroMot4)},
    };
    return 1;
}

int FENNIKHARVELCreateXMLData(const CString* runtimeVersion, const CString* variant, const CString* returnCode,
                              const CString* fin, const CString* flashStatus, const CString* version,
                              int dataHistory, const CString* partNumber, const CString* dataKind,
                              const CString* failed, const CString* ticketNumber, int online,
                              const CString* jobKind, const CString* xmlBase64, const CString* logBase64) {
    std::lock_guard lock(reportLock());
    Report& current = report();
    if (!current.created || current.failAt == L"CreateXMLData") return 0;
    for (const CString* required : {runtimeVersion, variant, returnCode, fin, flashStatus, version, partNumber,
                                    dataKind, failed, ticketNumber, jobKind}) {
        if (!required) return 0;
    }
    current.data = Fields{
        {L"RuntimeVersion", text(runtimeVersion)},
        {L"Variant", text(variant)},
        {L"ReturnCode", text(returnCode)},
        {L"FIN", text(fin)},
        {L"FlashStatus", text(flashStatus)},
        {L"Version", text(version)},
        {L"DataHistory", number(dataHistory)},
        {L"PartNumber", text(partNumber)},
        {L"DataKind", text(dataKind)},
        {L"Failed", text(failed)},
        {L"TicketNumber", text(ticketNumber)},
        {L"Online", number(online)},
        {L"JobKind", text(jobKind)},
        {L"XmlBase64", text(xmlBase64)},
        {L"LogBase64", text(logBase64)},
    };
    return 1;
}

int FENNIKHARVELSendXMLDataToDBL() {
    std::lock_guard lock(reportLock());
    Report& current = report();
    if (!current.created || !current.data || current.failAt == L"SendXMLDataToDBL") return -1;
    const auto written = publish(current.outbox, document(current));
    if (!written) {
        writeLog(current.log, L"FennikHarvel: the report cannot be written into " + win32::WidePath(current.outbox));
        return -1;
    }
    current.data.reset();
    // The report stands in the outbox: a line about it that cannot be made does not unsay that.
    try {
        writeLog(current.log, L"FennikHarvel: report " + win32::WidePath(*written));
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

int FENNIKHARVELDestroyDLL() {
    std::lock_guard lock(reportLock());
    Report& current = report();
    const bool destroyed = current.created && current.failAt != L"DestroyDLL";
    current = Report{};
    return destroyed ? 1 : 0;
}

}
