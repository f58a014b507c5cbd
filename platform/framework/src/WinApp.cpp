#include "afx/WinApp.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/Module.h"

namespace {

std::mutex g_appLock;
// Live application objects in the order of their construction; the last one is current.
std::vector<CWinApp*>& liveApps() {
    static std::vector<CWinApp*> apps;
    return apps;
}

CString programName() {
    std::wstring path(4096, L'\0');
    const DWORD length = GetModuleFileName(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return CString(L"Kestrin");
    path.resize(length);
    return CString(win32::WidePath(win32::NativePath(path).stem()));
}

}  // namespace

CWinApp::CWinApp(LPCWSTR appName) : m_pszAppName(appName && *appName ? CString(appName) : programName()) {
    std::lock_guard lock(g_appLock);
    liveApps().push_back(this);
}

CWinApp::~CWinApp() {
    std::lock_guard lock(g_appLock);
    auto& apps = liveApps();
    apps.erase(std::remove(apps.begin(), apps.end(), this), apps.end());
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

CWinApp* AfxGetApp() {
    std::lock_guard lock(g_appLock);
    const auto& apps = liveApps();
    return apps.empty() ? nullptr : apps.back();
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    try {
        std::wstring commandLine;
        for (int i = 1; i < argc && argv && argv[i]; ++i) {
            if (i > 1) commandLine += L' ';
            // Its words may name files: taken as names are, a byte that is no UTF-8 still names
            // the same file when it comes back.
            commandLine += win32::NativeNameToWide(argv[i]);
        }
        app->m_lpCmdLine = commandLine;
    } catch (const std::bad_alloc&) {
        // Without its command line there is no job to run, nor one to report.
        std::fputs("The command line could not be read: out of memory.\n", stderr);
        return 1;
    }
    try {
        // The result of InitInstance does not matter: the job is done inside it either way.
        app->InitInstance();
        return app->ExitInstance();
    } catch (...) {
        // The job ended through its own end; what failed after it ends the process plainly.
        std::fputs("The program could not end normally.\n", stderr);
        return 1;
    }
}
