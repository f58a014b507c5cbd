#pragma once
// A vehicle data archive unpacks itself when it runs. It is copied under the name
// "Unzip.exe" into the folder it is to unpack into and run there.
#include "afx/CString.h"
#include "kestrin/shell/Tools.h"
#include "kestrin/shell/UnpackerEnd.h"

class CKestrinApp;

inline constexpr LPCWSTR kUnzipName = L"Unzip.exe";
// RunArchive's result when the system could not start the archive at all (no run right on
// its file system, no process, memory or descriptor left): a failure of the workshop's
// surroundings, not of the archive.
inline constexpr int kArchiveNotStarted = -5;
static_assert(kArchiveNotStarted != -1 && kArchiveNotStarted != CTools::kStopped &&
                  kArchiveNotStarted != CTools::kEndUnknown && kArchiveNotStarted != CTools::kJobStopped,
              "told apart from every result of the program run");

// Copies the archive over the target. A link at the target is replaced, never written
// through. False with the reason in win32::GetLastError.
bool CopyArchive(const CString& source, const CString& target);
// A copy by CopyArchive failed while the archive stands where it was found: the folder it was
// to be written to (a full disk, no right, no descriptor left) or the archive's reading failed
// it, not the vehicle's data. Told with the system's cause (win32::GetLastError) as a failure
// of the surroundings: the message "@64546" and the cause in the log, on stderr and in a box,
// "020000003"; true. False, with nothing done, where the archive is gone: the caller tells
// the missing data.
bool ArchiveCopyFailedAround(CKestrinApp& app, LPCWSTR method, const CString& archive, const CString& target);
// Normal attributes: readable and writable for its owner. A link is not followed: it keeps
// what it points to as it is, and the call fails. False with the reason in win32::GetLastError.
bool SetNormalAttributes(const CString& path);
// Normal attributes, and runnable for its owner: copies from CD-ROM, FAT or network shares
// often lack the run bit. A link is not followed, as above. False with the reason in
// win32::GetLastError.
bool MakeRunnable(const CString& path);
// How an archive's run ended: CTools::ExecuteModuleWait's result, or kArchiveNotStarted, and
// what that says of the archive.
struct ArchiveRunEnd {
    int result = 0;
    // Unpacked for a run that unpacked; ArchiveRefused for an archive that is damaged or no
    // program at all; Surroundings, with the cause, for a start or run that the machine failed
    // (kArchiveNotStarted among them). A run stopped at its time limit or by the job's stop
    // says nothing here: result tells it.
    UnpackerEnd end;
};

// Runs the archive with "-Directories -Overwrite" in the folder. An archive that unpacks
// nothing shows only later as missing data, so a result other than 0 goes into the job's log
// under the method name, with the system's reason where it did not start.
ArchiveRunEnd RunArchive(CKestrinApp& app, LPCWSTR method, const CString& archive, const CString& folder);
// Deletes the copy; a copy that cannot be deleted is left.
void DeleteArchiveCopy(const CString& path);
// Whether what the archive (run as RunArchive tells) left in the folder may be used. It may not
// when the unpacking was stopped at its time limit; when it left links: a link would let the
// next archive unpack outside the folder, or lead the job to files outside it; or when the
// archive did not start because it is no program (an empty file, a plain zip), or its unpacker
// refused its content (an entry that failed its CRC, a cut archive): what it wrote may differ
// from the vehicle's data. Every link below the folder is removed and logged under the method
// name (row 1268), at any depth. The job then ends as for a damaged archive: the message (row
// 1271, 1269 or 1265) in the log and a box, "020000010" and both reports; false. A stopped job
// (its unpacker ended by the stop) ends with "020000003" and both reports, without a word on the
// archive; false. An archive that the machine failed (it could not start it, or the unpacker
// met a full disk, no memory, a missing program or a signal) ends the job as a failure of its
// surroundings instead: the message with the cause (row 2064 or 2065) in the log, on stderr
// and in a box, "020000003".
bool UnpackingUsable(CKestrinApp& app, LPCWSTR method, const ArchiveRunEnd& run, const CString& archive,
                     const CString& folder);
