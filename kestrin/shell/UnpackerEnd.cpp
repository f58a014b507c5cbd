#include "kestrin/shell/UnpackerEnd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "kestrin/shell/StopSignals.h"
#include "win32/LastError.h"

namespace {

// The system's causes that an unpacker names when the machine failed it, not the archive: it
// prints the system's own text after the file or folder it could not create or write (Info-ZIP:
// "checkdir error:  cannot create <folder>" or "error:  cannot create <file>", then the cause;
// "write error (disk full?)" for a write cut short).
constexpr int kMachineCauses[] = {ENOSPC, EDQUOT, EACCES, EPERM, EROFS, EMFILE, ENFILE, EIO, ENOMEM, EFBIG};

// The cause the unpacker's words name, 0 when they name none of the machine's.
int MachineCauseSaid(const std::string& said) {
    for (const int cause : kMachineCauses) {
        // The text as the unpacker prints it: the C library's, in every locale the same.
        const char* text = strerrordesc_np(cause);
        if (text != nullptr && said.find(text) != std::string::npos) return cause;
    }
    if (said.find("disk full") != std::string::npos) return ENOSPC;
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
