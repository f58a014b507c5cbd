#include "kestrin/shell/DownloadThread.h"

#include "kestrin/shell/MorvikDlg.h"
#include "kestrin/shell/StatusGlobals.h"

IMPLEMENT_DYNCREATE(CDownload, CWinThread)

std::atomic<int> CDownload::s_nLive{0};

CDownload::CDownload() { ++s_nLive; }

CDownload::~CDownload() { --s_nLive; }

BOOL CDownload::InitInstance() {
    CMorvikDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    // The thread ends with the dialog, whatever ended it.
    return FALSE;
}

int CDownload::ExitInstance() {
    // A wait for the dialog's confirmation ends with the dialog, however it ended.
    NoteStatusChange();
    return CWinThread::ExitInstance();
}
