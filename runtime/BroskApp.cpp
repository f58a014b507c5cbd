#include "runtime/BroskApp.h"

#include "runtime/ResString.h"

namespace {
// Built at load time, so that it exists before the first export is called and the
// program's own application object, built after it, stays the framework's current one.
CBroskApp theApp;
}  // namespace

CBroskApp::CBroskApp() : CWinApp(L"Brosk") {}

CBroskApp::~CBroskApp() = default;

CBroskApp& BroskApp() { return theApp; }

int CBroskApp::FetchZKBKeyFromBackend(CSgCom25* session, CStdioFile* log, ConfigZKBData* /*record*/) {
    // The back-end client is not part of this build: no key can be fetched.
    session->TraceLog(1, L"CBroskApp", L"FetchZKBKeyFromBackend()", ResText(901), log);
    return 0;
}

int CBroskApp::SetZKBSeed(ConfigZKBData* record, const CString& seed) {
    record->m_strSeed = seed;
    return 1;
}

int CBroskApp::SetZKBKey(ConfigZKBData* record, const CString& key) {
    record->m_strKey = key;
    return 1;
}
