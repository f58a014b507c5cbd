#pragma once
// The application object: one per deliverable, built before the deliverable's own code
// runs. AfxGetApp returns the one of the program.
#include "afx/CString.h"

class CWnd;

class CWinApp {
public:
    explicit CWinApp(LPCWSTR appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    CString m_pszAppName;
    // The command line without the program name: argv joined with blanks.
    CString m_lpCmdLine;
    // The application's main window; null while it has none.
    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
// Runs the application the way the framework's entry does: InitInstance, then
// ExitInstance; the result of ExitInstance is the process's exit code.
int AfxWinMain(int argc, char** argv);
