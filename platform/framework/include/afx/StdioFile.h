#pragma once
// The framework's text file. In binary mode a wide text is written as UTF-16LE code
// units without any conversion (the log file); in text mode it is written and read
// as Windows-1252. Every write and flush holds one lock, so lines written by two
// threads never interleave. A write or flush while the file is closed is dropped, unless
// it was closed with CloseUntilNextWrite. A write or flush that the file does not take
// (a full disk) throws a CFileException, as the platform's file class does; what fitted
// before the failure stays in the file.
#include <functional>
#include <mutex>
#include <cstdio>
#include <string>
#include <string_view>

#include "afx/CString.h"
#include "win32/LockFile.h"

class CFileException {
public:
    CFileException() = default;
    CFileException(int cause, CString fileName);
    virtual ~CFileException();

    int m_cause = 0;          // errno of the failed open, write or flush
    CString m_strFileName;    // the file whose write or flush failed
};

class CStdioFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyNone = 0x0040,
        modeNoTruncate = 0x1000,
        modeCreate = 0x4000,
        // The file is held (win32::HoldOpenFile) before anything of it changes: opened without
        // truncating it or waiting on it, and cut only once held. Only a file this open created
        // (never through a link) or one the process holds already is taken: Open fails with
        // EWOULDBLOCK when another process holds it, with EEXIST for any other file that stood
        // at the path, and with the cause when it cannot be held or is no plain file: a file put
        // at the path after the caller's own hold is never cut.
        modeHeld = 0x0004'0000,
        typeText = 0x4000'0000,
        typeBinary = 0x8000,
    };

    CStdioFile();
    virtual ~CStdioFile();
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    // The file that Open opens for the path: every folder and the name as they stand on disk,
    // in whatever letter case (a part that is not there stays as written).
    static CString PathOnDisk(LPCWSTR path);

    virtual BOOL Open(LPCWSTR path, UINT flags, CFileException* error = nullptr);
    // Names the file without opening it, as Open would name it (GetFilePath); for a file that is
    // not open. Writes into it are still dropped.
    void SetFilePath(LPCWSTR path);
    virtual void Close();
    // Flushes and closes the file, so that others may take it, but a later write still
    // lands: it opens the same file again for appending, writes and closes it again. Open
    // and Close end this state.
    void CloseUntilNextWrite();
    // An opened file is held from its Open to the next Open or the end of this object, also
    // while closed: it is never found again by its path, which may name another file by then
    // or none. ReopenHeld opens that file again for appending (TRUE when open already);
    // ReadHeld reads all of it, whatever stands at its path.
    BOOL ReopenHeld(CFileException* error = nullptr);
    bool ReadHeld(std::string* bytes) const;
    // Changes the held file where it stands: `edit` gets all of its bytes and may change them
    // but not their number (a change of length is not taken); what it changed is written back
    // through the held descriptor, under the lock that every write takes, so no write lands
    // between the reading and the rewriting. `bytes` gets the file as it then stands. False
    // (with errno set) when the file cannot be read or the changes not written.
    bool RewriteHeld(const std::function<void(std::string&)>& edit, std::string* bytes = nullptr);
    // As RewriteHeld, for the `length` bytes from `at` alone (fewer where the file ends before
    // them): only they are read and handed to `edit`, so a change of one line costs that line,
    // not the file.
    bool RewriteHeldPart(unsigned long long at, unsigned long long length, const std::function<void(std::string&)>& edit);
    bool IsOpen() const;
    CString GetFilePath() const;
    // Whether the open file (also one closed until the next write) is still the one at its
    // path: false once it was removed, renamed or replaced, and once it was found shorter than
    // what was written into it (cut by another program, which the writes after it would fill
    // with zeros). True for a file closed on purpose.
    bool IsStillAtPath() const;
    // Whether the file was ever found shorter than what was written into it.
    bool WasCut() const;

    // Binary mode: UTF-16LE; text mode: Windows-1252 with "\n" written as "\r\n". Both
    // throw a CFileException when the bytes cannot be written, as Flush does when they
    // cannot reach the disk.
    virtual void WriteString(LPCWSTR text);
    // Raw bytes, as they stand.
    virtual void Write(const void* data, UINT count);
    // Text mode: reads one line without its line end; false at the end of the file.
    virtual BOOL ReadString(CString& line);
    virtual void Flush();
    unsigned long long SeekToEnd();
    unsigned long long GetLength() const;

protected:
    // How a write put its bytes: a wide text as UTF-16LE code units (binary mode) or as
    // Windows-1252 bytes (text mode), or raw bytes as the caller handed them over.
    enum class WriteKind { Utf16le, Ansi, Raw };
    // From now on every write tells Wrote where its bytes went: the stream is flushed before
    // each write, so the place is where an appending write lands, the file's end.
    void TellWritePlaces();
    // Told under the lock that every write takes, also of a write the file took in part: the
    // place of its first byte, the bytes it was handed, how many of them the file took. A file
    // opened anew, and one found cut by another program (shorter than what reached it), is told
    // as a write of nothing at its start: what it holds now is none of this object's writes.
    virtual void Wrote(unsigned long long at, std::string_view bytes, std::size_t taken, WriteKind kind);
    // Whether a wide text is written as UTF-16LE code units (binary mode).
    bool WritesUnits() const { return m_binary; }

private:
    void CloseLocked();
    // The `length` bytes from `at` (to the file's end at most).
    bool ReadHeldLocked(std::string* bytes, unsigned long long at = 0, unsigned long long length = ~0ULL) const;
    bool RewriteHeldLocked(unsigned long long at, unsigned long long length, const std::function<void(std::string&)>& edit,
                           std::string* bytes);
    void ReleaseHeld();
    // Before a write: notes a file shorter than what reached it so far. After a write that
    // reached the file: what it holds now.
    void NoteCutLocked() const;
    // Tells Wrote of a cut that NoteCutLocked found since the last write.
    void TellCutLocked();
    void NoteWrittenLocked(std::FILE* file);
    // A new stream that appends to the held file; nullptr with errno set when there is none.
    std::FILE* OpenHeldLocked() const;
    // Runs the write on the open file, or on the file opened for it after CloseUntilNextWrite.
    template <typename WriteBytes>
    void WriteLocked(const WriteBytes& write);

    // Writes the bytes into the file, or throws with the file's name and the cause.
    void Put(std::FILE* file, const void* data, std::size_t count, WriteKind kind);
    // Where the next write into `file` lands, what stood in its buffer flushed first.
    unsigned long long WritePlaceLocked(std::FILE* file) const;

    mutable std::mutex m_lock;
    std::FILE* m_file = nullptr;
    bool m_binary = false;
    bool m_reopenForWrites = false;
    bool m_tellsPlaces = false;
    int m_held = -1;   // the opened file's descriptor, kept as long as the file is held
    // The length that the writes so far gave the file; lowered to what a cut left.
    mutable unsigned long long m_reached = 0;
    mutable bool m_cut = false;         // found shorter than m_reached once
    mutable bool m_cutUntold = false;   // found shorter since Wrote was last told
    CString m_path;
};

// Tests: a file named `fileName` (the last part of its path) takes no more than `bytes`
// bytes; a write beyond them writes what fits and then fails as on a full disk (ENOSPC).
// It holds for files already open as well. An empty name ends it. A test's child process
// can limit a file to its first lines instead: KESTRIN_FILE_LINE_LIMIT=<fileName>:<lines>
// lets every file of that name take the first lines the process writes into them, and fails
// the rest as on a full disk.
void SetStdioFileSizeLimitForTesting(const std::wstring& fileName, unsigned long long bytes);
