#include "kestrin/ecudata/JobLogFile.h"

#include <cerrno>
#include <string>

#include "afx/JobSecrets.h"
#include "afx/WrittenMasking.h"

#include "kestrin/ecudata/CommonData.h"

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
    const std::wstring masked = afx::MaskJobSecretsInLine(text ? std::wstring_view(text) : std::wstring_view());
    Noted([this, &masked] { CStdioFile::WriteString(masked.c_str()); });
}

void CJobLogFile::Write(const void* data, UINT count) {
    std::string masked(static_cast<const char*>(data), count);
    afx::MaskJobSecretsInLogBytes(masked);
    Noted([this, &masked] { CStdioFile::Write(masked.data(), static_cast<UINT>(masked.size())); });
}

void CJobLogFile::Flush() {
    Noted([this] { CStdioFile::Flush(); });
}

bool CJobLogFile::MaskWholeLog(std::string* bytes) {
    std::vector<std::wstring> secrets = afx::JobSecrets();
    if (secrets.empty() || secrets == m_maskedWith) return bytes == nullptr || ReadHeld(bytes);
    bool read = false;
    std::string file;
    const bool written = RewriteHeld(
        [&read](std::string& held) {
            read = true;
            afx::MaskJobSecretsInLogBytes(held);
        },
        &file);
    if (written) {
        m_maskedWith = std::move(secrets);
    } else if (read) {
        // Read but not written back: the copy is masked, the file keeps what the disk refused.
        const int cause = errno;
        m_engine.NoteLogWriteFailure(CFileException(cause, GetFilePath()));
    }
    if (bytes != nullptr) *bytes = std::move(file);
    return read;
}
