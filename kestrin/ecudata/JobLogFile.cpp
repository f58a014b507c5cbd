#include "kestrin/ecudata/JobLogFile.h"

#include <cerrno>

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

void CJobLogFile::WriteString(LPCWSTR text) {
    Noted([this, text] { CStdioFile::WriteString(text); });
}

void CJobLogFile::Write(const void* data, UINT count) {
    Noted([this, data, count] { CStdioFile::Write(data, count); });
}

void CJobLogFile::Flush() {
    Noted([this] { CStdioFile::Flush(); });
}
