#include "kestrin/ecudata/JobLogFile.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "afx/JobSecrets.h"
#include "afx/WrittenMasking.h"

#include "kestrin/ecudata/CommonData.h"

// A secret learnt mid-job is masked on disk at once: a job killed later (a power loss in the
// reset's wait) leaves it in clear in no line the file held, and the next job keeps that file as
// its backup as it stands.
CJobLogFile::CJobLogFile(CCommonData& engine) : m_engine(engine), m_secretsGrown([this] {
      ++m_setGrew;
      MaskWholeLog();
  }) {
    TellWritePlaces();
}

template <typename Call>
void CJobLogFile::Noted(const Call& call) {
    try {
        call();
        // A log removed or replaced during the job takes lines that nobody will read; they still
        // go into the job's own file, never into one at its path.
        if (!IsStillAtPath()) throw CFileException(ENOENT, GetFilePath());
    } catch (const CFileException& error) {
        m_engine.NoteLogWriteFailure(error);
        throw;
    }
}

// Every line of every library passes here: the job's secrets never reach the file, whatever
// wrote them and however they are spelt. This is where they are masked, once.
void CJobLogFile::WriteString(LPCWSTR text) {
    const std::wstring_view line = text ? std::wstring_view(text) : std::wstring_view();
    const unsigned grew = m_setGrew;
    const std::wstring masked = WritesUnits() ? afx::MaskJobSecretsInUnits(line) : afx::MaskJobSecretsInLine(line);
    Noted([this, &masked] { CStdioFile::WriteString(masked.c_str()); });
    MaskAgainIfGrownSince(grew);
}

// Another thread may learn a secret between a write's masking and the write, and mask the whole
// file before the write is in it: the write is masked in the file once it is there.
void CJobLogFile::MaskAgainIfGrownSince(unsigned grew) {
    if (m_setGrew == grew) return;
    m_maskedWithOlderSet = true;
    MaskWholeLog();
}

void CJobLogFile::Write(const void* data, UINT count) {
    if (data == nullptr) return;
    const unsigned grew = m_setGrew;
    std::string masked(static_cast<const char*>(data), count);
    afx::MaskJobSecretsInBytes(masked, afx::RawBytesForm(masked));
    Noted([this, &masked] { CStdioFile::Write(masked.data(), static_cast<UINT>(masked.size())); });
    MaskAgainIfGrownSince(grew);
}

void CJobLogFile::Wrote(unsigned long long at, std::string_view bytes, std::size_t taken, WriteKind kind) {
    // Masking keeps a raw write's form: its bytes tell the same form as the caller's did.
    const afx::TextForm form = kind == WriteKind::Utf16le ? afx::TextForm::Utf16le
                               : kind == WriteKind::Ansi  ? afx::TextForm::SingleBytes
                                                          : afx::RawBytesForm(bytes);
    m_written.Add(at, taken, form);
    if (taken == 0) {
        if (m_written.Spans().empty()) m_startedAnew = true;
        return;
    }
    const std::string_view put = bytes.substr(0, std::min(taken, bytes.size()));
    const bool lineEnded = form == afx::TextForm::Utf16le ? put.ends_with(std::string_view("\n\0", 2)) : put.ends_with('\n');
    if (m_lineOpen) m_lineJoined = true;
    m_lineOpen = !lineEnded;
}

void CJobLogFile::Flush() {
    Noted([this] { CStdioFile::Flush(); });
}

bool CJobLogFile::MaskWholeLog(std::wstring* text) {
    std::lock_guard masking(m_masking);
    std::vector<std::wstring> secrets = afx::JobSecrets();
    const bool grown = !secrets.empty() && secrets != m_maskedWith;
    bool read = false;
    // Under the lock every write takes: the runs and the bytes are read at one moment.
    bool joined = false;
    const bool written = RewriteHeld([&](std::string& held) {
        read = true;
        if (!secrets.empty()) {
            // Both marks are used up at once: either asks for the whole file again.
            const bool lineJoined = m_lineJoined.exchange(false);
            const bool startedAnew = m_startedAnew.exchange(false);
            const bool olderSet = m_maskedWithOlderSet.exchange(false);
            joined = lineJoined || startedAnew || olderSet;
        }
        if (grown || joined) m_written.Mask(held);
        if (text != nullptr) *text = m_written.Text(held);
    });
    if (written) {
        if (grown) m_maskedWith = std::move(secrets);
    } else if (read) {
        // Masked again at the next whole masking.
        if (joined) m_lineJoined = true;
        // Read but not written back: the copy is masked, the file keeps what the disk refused.
        const int cause = errno;
        m_engine.NoteLogWriteFailure(CFileException(cause, GetFilePath()));
    }
    return read;
}
