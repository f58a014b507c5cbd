#pragma once
// The UI thread of the status dialog: it runs the dialog modally for the rest of the job
// and ends with it.
#include <atomic>

#include "afx/WinThread.h"

class CDownload : public CWinThread {
    DECLARE_DYNCREATE(CDownload)

public:
    CDownload();
    ~CDownload() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Thread objects of the dialog that have not ended yet. A wait for the dialog's window
    // ends when its thread has ended without one.
    static int LiveThreads() { return s_nLive.load(); }

private:
    static std::atomic<int> s_nLive;
};
