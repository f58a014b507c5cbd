#include "kestrin/ecudata/JobLogFile.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "afx/JobSecrets.h"
#include "afx/WrittenMasking.h"

#include "kestrin/ecudata/CommonData.h"
#include "win32/CodePage.h"

namespace {

constexpr std::string_view kUnitLineEnd("\n\0", 2);

}  // namespace

thread_local const CJobLogFile::WideWrite* CJobLogFile::t_wideWrite = nullptr;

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
    EndedLine ended;
    const WideWrite write{this, line, &ended};
    const WideWrite* const outer = std::exchange(t_wideWrite, &write);
    try {
        Noted([this, &masked] { CStdioFile::WriteString(masked.c_str()); });
    } catch (...) {
        t_wideWrite = outer;
        // The line this write ended stands in the file all the same.
        if (ended.ended) MaskEndedLine(ended);
        throw;
    }
    t_wideWrite = outer;
    if (ended.ended && !MaskEndedLine(ended)) throw CFileException(errno != 0 ? errno : EIO, GetFilePath());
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
        if (m_written.Spans().empty()) {
            m_startedAnew = true;
            FollowLine(at, {}, nullptr, nullptr);
        }
        return;
    }
    const std::string_view put = bytes.substr(0, std::min(taken, bytes.size()));
    const bool lineEnded = form == afx::TextForm::Utf16le ? put.ends_with(kUnitLineEnd) : put.ends_with('\n');
    if (m_lineOpen) m_lineJoined = true;
    m_lineOpen = !lineEnded;
    const WideWrite* wide = t_wideWrite;
    const bool units = wide != nullptr && wide->file == this && kind == WriteKind::Utf16le;
    FollowLine(at, put, units ? &wide->text : nullptr, units ? wide->ended : nullptr);
}

void CJobLogFile::FollowLine(unsigned long long at, std::string_view put, const std::wstring_view* text, EndedLine* ended) {
    // Raw bytes (the byte-order mark) and a piece the disk took to half a unit are no piece of
    // a wide line: what follows them begins one.
    const auto forget = [this] {
        m_openLinePieces = 0;
        m_openLineUnits.clear();
    };
    if (text == nullptr || put.size() % 2 != 0) return forget();
    // Whole lines alone, the usual write: nothing to keep.
    if (m_openLinePieces == 0 && put.ends_with(kUnitLineEnd)) return;
    // The text as handed over has the units of the masked one, each line end at its place; of a
    // write the disk took in part, the units it took.
    std::string units = win32::WideToUtf16le(*text);
    if (units.size() < put.size()) return forget();
    units.resize(put.size());
    std::size_t first = std::string_view::npos;
    std::size_t last = std::string_view::npos;
    for (std::size_t k = 0; k + 1 < put.size(); k += 2) {
        if (put.substr(k, 2) != kUnitLineEnd) continue;
        if (first == std::string_view::npos) first = k;
        last = k;
    }
    if (first == std::string_view::npos) {
        if (m_openLinePieces == 0) m_openLineAt = at;
        m_openLineUnits += units;
        ++m_openLinePieces;
        return;
    }
    if (m_openLinePieces > 0) {
        ended->ended = true;
        ended->at = m_openLineAt;
        ended->units = std::move(m_openLineUnits);
        ended->units.append(units, 0, first + 2);
    }
    m_openLineUnits.assign(units, last + 2);
    m_openLinePieces = m_openLineUnits.empty() ? 0 : 1;
    m_openLineAt = at + last + 2;
}

// The line is made what it would be had it been written whole: each of its pieces was masked
// alone, so a spelling split between them stood in clear, and one that a piece held whole but
// the line does not (a name that a letter behind it makes a longer word) stood masked. Another
// thread may grow the set meanwhile and mask the file for it: the line is masked again with the
// set as it then stands, never put back behind that masking.
bool CJobLogFile::MaskEndedLine(const EndedLine& line) {
    for (;;) {
        const unsigned grew = m_setGrew;
        const std::string masked = win32::WideToUtf16le(afx::MaskJobSecretsInUnits(win32::Utf16leToWide(line.units)));
        if (masked.size() != line.units.size()) return true;
        bool stale = false;
        const bool written = RewriteHeldPart(line.at, masked.size(), [&](std::string& held) {
            stale = m_setGrew != grew;
            // A file cut or opened anew since holds another's bytes there, or none.
            if (stale || held.size() != masked.size() || !m_written.Holds(line.at, masked.size(), afx::TextForm::Utf16le)) return;
            held = masked;
        });
        if (!written) {
            const int cause = errno;
            m_engine.NoteLogWriteFailure(CFileException(cause, GetFilePath()));
            errno = cause;
            return false;
        }
        if (!stale) return true;
    }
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
