#include "afx/WinThread.h"

#include <system_error>
#include <thread>

namespace {

void threadBody(CWinThread* thread) {
    // What fails on the thread (an allocation) ends the thread, never the process: the one who
    // waits for it sees it gone.
    try {
        thread->InitInstance();
    } catch (...) {
    }
    try {
        thread->ExitInstance();
    } catch (...) {
    }
    if (thread->m_bAutoDelete) delete thread;
}

class WorkerThread : public CWinThread {
public:
    WorkerThread(AFX_THREADPROC procedure, void* parameter) : m_procedure(procedure), m_parameter(parameter) {}
    BOOL InitInstance() override {
        m_exitCode = m_procedure(m_parameter);
        return FALSE;
    }
    int ExitInstance() override { return static_cast<int>(m_exitCode); }

private:
    AFX_THREADPROC m_procedure;
    void* m_parameter;
    UINT m_exitCode = 0;
};

// Runs the thread object on a thread of its own; false (the object deleted) when none starts.
bool Start(CWinThread* thread) {
    try {
        std::thread(threadBody, thread).detach();
    } catch (const std::system_error&) {
        delete thread;
        return false;
    }
    return true;
}

}  // namespace

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() = default;

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return 0; }

CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int /*priority*/, UINT /*stackSize*/, DWORD createFlags,
                           void* /*security*/) {
    if (!threadClass || createFlags != 0) return nullptr;
    CObject* object = threadClass->CreateObject();
    auto* thread = dynamic_cast<CWinThread*>(object);
    if (!thread) {
        delete object;
        return nullptr;
    }
    return Start(thread) ? thread : nullptr;
}

CWinThread* AfxBeginThread(AFX_THREADPROC procedure, void* parameter, int /*priority*/, UINT /*stackSize*/,
                           DWORD createFlags, void* /*security*/) {
    if (!procedure || createFlags != 0) return nullptr;
    auto* thread = new WorkerThread(procedure, parameter);
    return Start(thread) ? thread : nullptr;
}
