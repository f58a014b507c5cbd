// Whether a file the job needs is there, and the message its callers show when it is not.
#include "afx/FileFind.h"
#include "shell/KestrinApp.h"
#include "shell/MessageText.h"

int CKestrinApp::FindeDatei(CString* path) {
    CFileFind finder;
    // An empty path names nothing (the file search would take it for "every file here").
    if (!path->IsEmpty() && finder.FindFile(*path)) {
        finder.FindNextFile();
        *path = finder.GetFilePath();
        return 1;
    }

    CString text;
    FormatMessageText(&text, L"@64367", *path);
    m_sMessage = L"\r\n" + text;
    const CString separator(L'~', 101);
    m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, L"FindeDatei()", separator);
    m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, L"FindeDatei()", m_sMessage);
    m_FlashData.WriteLog(&m_LogFile, 1, m_sClassName, L"FindeDatei()", separator);
    return 0;
}
