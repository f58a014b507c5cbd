#include "kestrin/ecudata/JobLogFile.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "afx/JobSecrets.h"
#include "afx/WrittenMasking.h"

#include "kestrin/ecudata/CommonData.h"

CJobLogFile::CJobLogFile(CCommonData& engine) : m_engine(engine) {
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
    const std::wstring masked = WritesUnits() ? afx::MaskJobSecretsInUnits(line) : afx::MaskJobSecretsInLine(line);
    Noted([this, &masked] { CStdioFile::WriteString(masked.c_str()); });
}

void CJobLogFile::Write(const void* data, UINT count) {
    if (data == nullptr) return;
    std::string masked(static_cast<const char*>(data), count);
    const Behind behind = ReadBehind(m_halfUnit, masked);
    if (behind == Behind::ContinuesUnits) {
        afx::MaskJobSecretsInBytes(masked, afx::TextForm::Utf16le);
    } else if (behind == Behind::CompletesUnit) {
        // Its units begin behind its first byte, the high half of the unit the write before
        // began: that unit is masked with its line by the next whole masking, which reads the
        // line whole (a line ended on half a unit is open).
        afx::MaskJobSecretsInBytes(std::span<char>(masked).subspan(1), afx::TextForm::Utf16le);
    } else {
        afx::MaskJobSecretsInBytes(masked, afx::RawBytesForm(masked));
    }
    Noted([this, &masked] { CStdioFile::Write(masked.data(), static_cast<UINT>(masked.size())); });
}

void CJobLogFile::Wrote(unsigned long long at, std::string_view bytes, std::size_t taken, WriteKind kind) {
    const int half = m_halfUnit.exchange(kNoHalfUnit);
    const Behind behind = kind == WriteKind::Raw && at == m_halfUnitEnd ? ReadBehind(half, bytes) : Behind::Own;
    const bool completes = behind == Behind::CompletesUnit;
    const bool continues = behind == Behind::ContinuesUnits;
    const afx::TextForm form = kind == WriteKind::Utf16le || completes || continues ? afx::TextForm::Utf16le
                               : kind == WriteKind::Ansi               ? afx::TextForm::SingleBytes
                                                                       : afx::RawBytesForm(bytes);
    if (completes) {
        m_written.AddCompletingUnit(at, taken);
    } else {
        m_written.Add(at, taken, form);
    }
    if (taken == 0) {
        if (m_written.Spans().empty()) m_startedAnew = true;
        return;
    }
    const std::string_view put = bytes.substr(0, std::min(taken, bytes.size()));
    const bool lineEnded = form == afx::TextForm::Utf16le ? put.ends_with(std::string_view("\n\0", 2)) : put.ends_with('\n');
    // A write the disk took in part leaves no half unit for the next: that one begins its own.
    if (kind != WriteKind::Ansi && taken == bytes.size()) {
        const afx::WrittenSpan& run = m_written.Spans().back();
        m_halfUnitEnd = at + taken;
        if (run.form == afx::TextForm::Utf16le && run.length % 2 == 0) {
            // Only a line left open goes on in the next write's units: behind a line end the
            // next write is a line of its own, in the form its bytes tell (single bytes a
            // caller ends with a zero byte stay single bytes, their secrets masked in them).
            if (!lineEnded) m_halfUnit = kWholeUnits;
        } else if (kind == WriteKind::Raw) {
            m_halfUnit = static_cast<unsigned char>(bytes.back()) | (run.form == afx::TextForm::Utf16le ? kAfterUnits : 0);
        }
    }
    if (m_lineOpen) m_lineJoined = true;
    m_lineOpen = !lineEnded;
}

// How a raw write reads behind the write before it, the one place both its masking and its
// record decide it. Behind whole UTF-16 units, bytes holding a zero byte are the next units from
// their first byte on, whatever number of them: read alone, an odd piece whose zeros fall at its
// even places ("\x3D\xD8\0", a letter beyond the basic plane cut inside its second unit) would
// be taken for single bytes and the letter lost in the copy. Behind half a unit, the bytes may
// complete it (afx::RawBytesCompleteUnit).
CJobLogFile::Behind CJobLogFile::ReadBehind(int half, std::string_view bytes) {
    if (half == kWholeUnits) return bytes.find('\0') != std::string_view::npos ? Behind::ContinuesUnits : Behind::Own;
    if (half != kNoHalfUnit && afx::RawBytesCompleteUnit(static_cast<char>(half & 0xFF), (half & kAfterUnits) != 0, bytes)) {
        return Behind::CompletesUnit;
    }
    return Behind::Own;
}

void CJobLogFile::Flush() {
    Noted([this] { CStdioFile::Flush(); });
}

bool CJobLogFile::MaskWholeLog(std::wstring* text) {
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
            joined = lineJoined || startedAnew;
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
