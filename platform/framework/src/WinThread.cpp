#include "afx/WinThread.h"

#include <system_error>
#include <thread>

namespace {

void threadBody(CWinThread* thread) {
    thread->InitInstance();
    thread->ExitInstance();
    if (thread->m_bAutoDelete) delete thread;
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
    try {
        std::thread(threadBody, thread).detach();
    } catch (const std::system_error&) {
        delete thread;
        return nullptr;
    }
    return thread;
}
