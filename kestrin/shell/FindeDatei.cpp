// Whether a file the job needs is there, and the message its callers show when it is not.
#include "afx/FileFind.h"
#include "common/LogText.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/Stop.h"

int CKestrinApp::FindeDatei(CString* path) {
    CFileFind finder;
    // An empty path names nothing (the file search would take it for "every file here").
    if (!path->IsEmpty() && finder.FindFile(*path)) {
        finder.FindNextFile();
        *path = finder.GetFilePath();
        return 1;
    }
    // A search the machine refused found nothing missing: the job ends as that failure.
    if (win32::SurroundingsFailureCause() != 0) return 0;
    ReportMissingFile(*path);
    return 0;
}

void CKestrinApp::ReportMissingFile(const CString& path) {
    // The message goes on into straight log writes: the name stays on its line there.
    m_sMessage = L"\r\n" + MessageText(L"@64367", LogText(path));
    WriteFramedLog(*this, L"FindeDatei()", m_sMessage);
}
