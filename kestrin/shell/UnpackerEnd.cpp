#include "kestrin/shell/UnpackerEnd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "kestrin/shell/StopSignals.h"
#include "win32/LastError.h"

namespace {

// The system's causes that an unpacker names when the machine failed it, not the archive: it
// prints the system's own text after the file or folder it could not create or write (Info-ZIP:
// "checkdir error:  cannot create <folder>" or "error:  cannot create <file>", then the cause;
// "write error (disk full?)" for a write cut short).
constexpr int kMachineCauses[] = {ENOSPC, EDQUOT, EACCES, EPERM, EROFS, EMFILE, ENFILE, EIO, ENOMEM, EFBIG};

// The text with the blanks around it dropped.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A line that lists an entry of the archive: its name is the archive's, and says nothing of
// the machine, whatever words it holds.
bool ListsAnEntry(std::string_view line) {
    static constexpr std::string_view kListings[] = {"Archive:",  "inflating:", "extracting:", "creating:",
                                                     "linking:",  "exploding:", "unshrinking:", "unreducing:",
                                                     "expanding:", "testing:",  "skipping:",   "replace "};
    for (const std::string_view listing : kListings) {
        if (line.starts_with(listing)) return true;
    }
    return false;
}

// The machine's cause the text is, whole, or ends with (after ": "); 0: none.
int MachineCauseOf(std::string_view text, bool whole) {
    for (const int cause : kMachineCauses) {
        // The text as the unpacker prints it: the C library's, in every locale the same.
        const char* named = strerrordesc_np(cause);
        if (named == nullptr) continue;
        if (text == named || (!whole && text.ends_with(std::string(": ") + named))) return cause;
    }
    return 0;
}

// The cause the unpacker's words name, 0 when they name none of the machine's. Only its own
// reports count, where it puts them: the cause on the line after "cannot create <name>" (or
// at that line's end), or "write error (disk full?)" for a write cut short. The names of the
// archive's entries stand on listing lines: a damaged archive whose names hold such words
// stays damaged.
int MachineCauseSaid(const std::string& said) {
    std::string_view rest(said);
    std::string_view previous;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = Trimmed(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!ListsAnEntry(line)) {
            const bool created = line.find("cannot create ") != std::string_view::npos;
            if (created) {
                if (const int cause = MachineCauseOf(line, false); cause != 0) return cause;
            } else if (previous.find("cannot create ") != std::string_view::npos) {
                if (const int cause = MachineCauseOf(line, true); cause != 0) return cause;
            }
        }
        // Written after the entry's listing, which may stand on the same line.
        if (line.find("write error (disk full?)") != std::string_view::npos) return ENOSPC;
        previous = ListsAnEntry(line) ? std::string_view() : line;
    }
    return 0;
}

// A folder or file it could not create, a write the disk did not take: whatever status the
// unpacker chose for it (a folder it could not create ends as a format error), the machine
// failed it, and the archive may be sound. Asked only of the unpacker's own statuses: the
// shell's (126: "Permission denied" for an unpacker it cannot run) say nothing of the folder.
std::optional<UnpackerEnd> MachineFailed(int status, const std::string& said) {
    const int cause = MachineCauseSaid(said);
    if (cause == 0) return std::nullopt;
    return UnpackerEnd{UnpackerVerdict::Surroundings,
                       FormatText(L"das Entpackprogramm konnte nicht in den Ordner schreiben: %s (Status %d)",
                                  win32::SystemErrorText(static_cast<DWORD>(cause)).c_str(), status)};
}

UnpackerEnd RefusedUnlessTheMachine(int status, const std::string& said) {
    if (const std::optional<UnpackerEnd> machine = MachineFailed(status, said)) return *machine;
    return {UnpackerVerdict::ArchiveRefused, CString()};
}


UnpackerEnd Surroundings(LPCWSTR what, int status) {
    return {UnpackerVerdict::Surroundings, FormatText(L"%s (Status %d)", what, status)};
}

}  // namespace

UnpackerEnd ReadUnpackerEnd(int status, int signal, const std::string& said) {
    if (signal > 0) {
        return {UnpackerVerdict::Surroundings,
                FormatText(L"das Entpackprogramm wurde durch das Signal %s beendet", SignalName(signal).GetString())};
    }
    switch (status) {
        case 0:
            return {};
        // The unpacker's own statuses for what it read: warnings (entries skipped), a format
        // error, a severe format error, no zip directory found (no or a cut payload), no
        // matching entries, an archive that ends early, an unsupported compression or
        // encryption, an encrypted entry without its password. A warning may also be a time
        // the file system did not take: the job cannot tell the two apart and reads it as the
        // archive's, the more frequent cause. An encrypted entry may also end with 5: the
        // unpacker found no terminal to ask for the password, and the job never gives it one,
        // so that status speaks of the archive, not of the machine's memory.
        case 1:
        case 2:
        case 3:
        case 9:
        case 11:
        case 51:
        case 81:
        case 82:
        case 5:
            return RefusedUnlessTheMachine(status, said);
        case 4:
        case 6:
        case 7:
            return Surroundings(L"für das Entpacken war nicht genug Arbeitsspeicher frei", status);
        // The unpacker's status for a write that failed: a full disk, and also a file or
        // folder it could not create (no right to the folder).
        case 50:
            if (const std::optional<UnpackerEnd> machine = MachineFailed(status, said)) return *machine;
            return Surroundings(L"der Datenträger ist voll, oder eine Datei konnte nicht angelegt werden", status);
        // The archive passes the same options every time: an unpacker that refuses them is
        // another program or version, or one that its environment (UNZIP) gives other options.
        case 10:
            return Surroundings(L"das Entpackprogramm nahm seine Optionen nicht an", status);
        case 80:
            return Surroundings(L"das Entpacken wurde von außen abgebrochen", status);
        // The shell's statuses for a command it could not run.
        case 126:
            return Surroundings(L"das Entpackprogramm konnte nicht ausgeführt werden", status);
        case 127:
            return Surroundings(L"das Entpackprogramm wurde nicht gefunden", status);
        default:
            break;
    }
    // A shell reports a command that a signal ended as 128 + its number.
    if (status > 128 && status - 128 <= SIGRTMAX) {
        return {UnpackerVerdict::Surroundings, FormatText(L"das Entpackprogramm wurde durch das Signal %s beendet (Status %d)",
                                                         SignalName(status - 128).GetString(), status)};
    }
    return Surroundings(L"das Entpackprogramm endete mit einem Status, der nichts über das Archiv sagt", status);
}
