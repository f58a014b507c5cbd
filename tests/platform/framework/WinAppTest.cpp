#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx/WinApp.h"
#include "win32/Module.h"

namespace {

class RecordingApp : public CWinApp {
public:
    explicit RecordingApp(BOOL initResult) : CWinApp(L"Recorder"), m_initResult(initResult) {}
    BOOL InitInstance() override {
        m_calls.push_back(L"init:" + m_lpCmdLine.str());
        return m_initResult;
    }
    int ExitInstance() override {
        m_calls.push_back(L"exit");
        return 7;
    }
    std::vector<std::wstring> m_calls;

private:
    BOOL m_initResult;
};

TEST(WinApp, TheMostRecentLiveApplicationIsTheCurrentOne) {
    EXPECT_EQ(AfxGetApp(), nullptr);
    {
        CWinApp first(L"First");
        EXPECT_EQ(AfxGetApp(), &first);
        {
            CWinApp second;
            EXPECT_EQ(AfxGetApp(), &second);
            EXPECT_FALSE(second.m_pszAppName.IsEmpty());
        }
        EXPECT_EQ(AfxGetApp(), &first);
        EXPECT_EQ(first.m_pszAppName, CString(L"First"));
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    char name[] = "prog";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(AfxWinMain(1, argv), -1);   // no application to run
}

// Without a name of its own the application is named after the program's file, the one the
// platform reports (so a test's workshop program names it too).
TEST(WinApp, AnUnnamedApplicationTakesTheProgramsName) {
    win32::SetProgramPathForTesting(L"/opt/werkstatt/Programme/Flashtool.exe");
    {
        CWinApp app;
        EXPECT_EQ(app.m_pszAppName, CString(L"Flashtool"));
    }
    win32::SetProgramPathForTesting({});
}

TEST(WinApp, WinMainRunsInitThenExitWithTheCommandLine) {
    for (BOOL initResult : {TRUE, FALSE}) {
        RecordingApp app(initResult);
        std::string a0 = "Kestrin", a1 = "WDB123", a2 = "MCM21T", a3 = "-t:C:/daten mit blank", a4 = "gr\xC3\xBC\xC3\x9F";
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
        EXPECT_EQ(AfxWinMain(5, argv), 7);
        EXPECT_EQ(app.m_calls,
                  (std::vector<std::wstring>{L"init:WDB123 MCM21T -t:C:/daten mit blank gr\u00fc\u00df", L"exit"}));
    }
}

}  // namespace
