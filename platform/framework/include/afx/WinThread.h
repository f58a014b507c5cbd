#pragma once
// Threads of the framework. A thread object is made from its runtime class and runs
// InitInstance, then ExitInstance, on its own thread; a thread that shows a window runs its
// message loop inside InitInstance (a dialog's DoModal). The object deletes itself when its
// thread ends (m_bAutoDelete).
#include "afx/Types.h"

class CObject;
class CWnd;

struct CRuntimeClass {
    const char* m_lpszClassName;
    CObject* (*m_pfnCreateObject)();

    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
};

class CObject {
public:
    CObject() = default;
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    virtual CRuntimeClass* GetRuntimeClass() const { return nullptr; }
};

// A class that the framework can make by its runtime class.
#define DECLARE_DYNCREATE(class_name)                  \
public:                                                \
    static CRuntimeClass class##class_name;            \
    CRuntimeClass* GetRuntimeClass() const override;   \
    static CObject* CreateObject();

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                        \
    CRuntimeClass class_name::class##class_name = {#class_name, &class_name::CreateObject};     \
    CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; } \
    CObject* class_name::CreateObject() { return new class_name; }

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

class CWinThread : public CObject {
public:
    CWinThread();
    ~CWinThread() override;

    // Its result does not matter: ExitInstance follows either way.
    virtual BOOL InitInstance();
    // The thread's exit code.
    virtual int ExitInstance();

    CWnd* m_pMainWnd = nullptr;
    BOOL m_bAutoDelete = TRUE;
};

constexpr int THREAD_PRIORITY_NORMAL = 0;

// Makes the thread object from its runtime class and starts its thread; null when the class
// makes no thread object or the thread cannot start. The priority and the stack size are the
// platform's defaults whatever is asked; no creation flags are known.
CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, void* security = nullptr);

// A worker thread: runs the procedure with the parameter and ends with its result. The
// returned object deletes itself when the thread ends; null when the thread cannot start.
using AFX_THREADPROC = UINT (*)(void*);
CWinThread* AfxBeginThread(AFX_THREADPROC procedure, void* parameter, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, void* security = nullptr);
