#include "runtime/BroskApp.h"

namespace {
// Built at load time, so that it exists before the first export is called and the
// program's own application object, built after it, stays the framework's current one.
CBroskApp theApp;
}  // namespace

CBroskApp::CBroskApp() : CWinApp(L"Brosk") {}

CBroskApp::~CBroskApp() = default;

CBroskApp& BroskApp() { return theApp; }
