#include "afx/WinThread.h"

#include <system_error>
#include <thread>

#include "afx/Wnd.h"

namespace {

void threadBody(CWinThread* thread) {
    if (thread->InitInstance()) {
        thread->Run();
    } else {
        thread->ExitInstance();
    }
    if (thread->m_bAutoDelete) delete thread;
}

}  // namespace

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() = default;

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return 0; }

int CWinThread::Run() {
    MSG msg;
    while (m_pMainWnd && ::IsWindow(m_pMainWnd->m_hWnd)) {
        ::GetMessage(&msg, 0, 0, 0);
        if (msg.hwnd == m_pMainWnd->m_hWnd && m_pMainWnd->PreTranslateMessage(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    return ExitInstance();
}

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
