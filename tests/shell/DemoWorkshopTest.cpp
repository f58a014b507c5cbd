/*
 * Builds the demo workshop with its script and points the application's ini, program folder,
 * drives list, command line and substitution at it. For each of three data sources it checks that
 * the job runs offline with a hard-disk-type source. It also checks that the job unpacks the .cod,
 * .cbf and .ccf files into the temporary folder, reads data history 001 and ticket 4711, and sends
 * no return code. A last case adds -o:ONLINE and expects the online flag, a valid effective date
 * and the same .cbf.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DataJobFixture.h"

namespace {

namespace fs = std::filesystem;

// The demo workshop of tools/make-workshop.sh: its DC-flash job finds and unpacks its data on
// every data source the workshop offers.
class DemoWorkshopTest : public DataJobFixture {
protected:
    void SetUp() override {
        DataJobFixture::SetUp();
        // Runs tools/make-workshop.sh hidden, with the workshop folder as its argument, and
        // requires it to start and exit with 0.
        const auto made = win32::RunHidden(
            {Wide(fs::path(KESTRIN_SOURCE_DIR) / "tools" / "make-workshop.sh").str(), Wide(Workshop()).str()}, L"");
        ASSERT_TRUE(made.started && made.exitCode == 0);
        m_drives.Set((Workshop() / "drives.txt").c_str());
        CKestrinApp& app = theApp;
        app.m_sAppIniPath = Wide(Workshop() / "Kestrin" / "Kestrin.ini");
        app.m_sProgramFolder = Wide(Workshop() / "Kestrin");
        fs::current_path(Workshop() / "Kestrin");
        app.m_lpCmdLine = L"XQW66660123456789 MCM21T 6 Pre Post 1 -d:DC_Flash -s:0014464502";
        app.m_bDcFlash = 1;
        // The demo's data are made for the simulated runtime's own version.
        app.m_sRuntimeVersion = L"5.20.1";
        app.m_sUnpackFolder = app.m_sTempPath;
        app.m_asSubstitution[1] = L"0014464502";
        // The .cod pattern is the vehicle number followed by a wildcard.
        app.m_sCodFileName = app.m_sVin + L"*.cod";
        // Wordal names the online folder from the ini it was started with.
        WritePrivateProfileString(L"Online", L"FlashRoot", Wide(Workshop() / "Data" / "Online"),
                                  Wide(m_dir / "thesaurus/Kestrin.ini"));
    }
    void TearDown() override {
        // A null key removes the whole Online section that SetUp wrote into the thesaurus folder's
        // ini.
        WritePrivateProfileString(L"Online", nullptr, nullptr, Wide(m_dir / "thesaurus/Kestrin.ini"));
        DataJobFixture::TearDown();
    }

    fs::path Workshop() const { return m_dir / "ws"; }
};

TEST_F(DemoWorkshopTest, TheDcFlashJobFindsAndUnpacksItsDataOnEverySource) {
    struct Source {
        const char* name;
        std::function<void()> choose;
    };
    // Each entry only flips the flags for its source. The CD entry sets m_bSourceCd without
    // touching m_bSourceUsb.
    const std::vector<Source> sources = {
        {"hard disk", [] { theApp.m_bSourceUsb = 0; }},
        {"CD-ROM", [] { theApp.m_bSourceCd = 1; }},
        {"USB drive", [] { theApp.m_bSourceUsb = 1; }},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        NextCase();
        source.choose();
        CKestrinApp& app = theApp;
        ASSERT_EQ(app.IsOnlineModus_XML(), 1);
        EXPECT_EQ(app.m_bOnline, 0);
        // All three sources are expected to count as a hard-disk source for this job.
        ASSERT_EQ(app.IsHDSource(), 1);
        EXPECT_EQ(app.ExtractProFile(), 1);
        EXPECT_EQ(app.m_sParaListFile, Wide(Temp("0014464502.cod")));
        EXPECT_EQ(app.m_sCbfFile, Wide(Temp("5.20.7/MCM21T.cbf")));
        EXPECT_EQ(app.m_sCcfFile, Wide(Temp("5.20.7/MCM21T.ccf")));
        app.ReadDataHistory();
        app.ReadTicketNumber();
        EXPECT_EQ(app.m_sDataHistory, L"001");
        EXPECT_EQ(app.m_sTicketNumber, L"4711");
        EXPECT_EQ(SentReturnCode(), "(none)");
    }

    SCOPED_TRACE("online");
    NextCase();
    CKestrinApp& app = theApp;
    // Appended to the command line left by the source cases, so the online switch comes last.
    app.m_lpCmdLine += L" -o:ONLINE";
    ASSERT_EQ(app.IsOnlineModus_XML(), 1);
    EXPECT_EQ(app.m_bOnline, 1);
    EXPECT_EQ(app.IsEffectiveDateValid(&app.m_sDataFileName), 1);
    EXPECT_EQ(app.ExtractProFile(), 1);
    EXPECT_EQ(app.m_sCbfFile, Wide(Temp("5.20.7/MCM21T.cbf")));
}

}  // namespace
