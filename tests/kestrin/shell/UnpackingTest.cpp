#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DamagedArchive.h"
#include "DataJobFixture.h"
#include "ScopedWaitScale.h"

namespace {

namespace fs = std::filesystem;

// "@148215" as the test thesaurus words it, with the program's default portal address.
const std::wstring kPortal = L"Datenportal fahrzeugdaten.kestrin.example";

// A DC-flash job whose ".pro" data file was found; it is itself an archive.
class ExtractProFileTest : public DataJobFixture {
protected:
    void SetUp() override {
        DataJobFixture::SetUp();
        CKestrinApp& app = theApp;
        app.m_bDcFlash = 1;
        app.m_asSubstitution[1] = L"0014464502";
        app.m_sDataFileName = Wide(m_dir / "temp" / "pro" / "data.pro");
    }

    void ProFile(const Files& files, const Links& links = {}, bool stored = false) {
        Archive(m_dir / "temp" / "pro" / "data.pro", files, links, stored);
    }
};

TEST_F(ExtractProFileTest, UnpacksTheParameterListAndTheNewestDescriptionFiles) {
    ProFile({{"0014464502.cod", {}}, {"0000000001.cod", {}}, {"3.2.5/old.cbf", {}}, {"3.2.5/old.ccf", {}},
             {"3.2.7/MCM21T.cbf", {}}, {"3.2.7/MCM21T.ccf", {}}});
    CKestrinApp& app = theApp;
    EXPECT_EQ(app.ExtractProFile(), 1);
    EXPECT_EQ(app.m_sParaListFile, Wide(Temp("0014464502.cod")));
    EXPECT_EQ(app.m_sCbfFile, Wide(Temp("3.2.7/MCM21T.cbf")));
    EXPECT_EQ(app.m_sCcfFile, Wide(Temp("3.2.7/MCM21T.ccf")));
    EXPECT_EQ(fs::current_path(), m_dir.path());
    EXPECT_EQ(SentReturnCode(), "(none)");
    // The copy that unpacked them stays until the temporary folder is emptied.
    EXPECT_TRUE(fs::exists(Temp("Unzip.exe")));

    // Without the hardware check any parameter list will do.
    NextCase();
    ProFile({{"0000000001.cod", {}}, {"3.2.1/a.cbf", {}}, {"3.2.1/a.ccf", {}}});
    theApp.m_bNoHwCheck = 1;
    EXPECT_EQ(theApp.ExtractProFile(), 1);
    EXPECT_EQ(theApp.m_sParaListFile, Wide(Temp("0000000001.cod")));
}

// A link left where the archive's copy goes is replaced: the copy never writes through it.
TEST_F(ExtractProFileTest, TheArchivesCopyReplacesALinkInItsPlace) {
    ProFile({{"0014464502.cod", {}}, {"3.2.7/MCM21T.cbf", {}}, {"3.2.7/MCM21T.ccf", {}}});
    Lay(m_dir / "outside", {{"victim", {"kept"}}});
    fs::create_symlink(m_dir / "outside" / "victim", Temp("Unzip.exe"));
    EXPECT_EQ(theApp.ExtractProFile(), 1);
    EXPECT_EQ(TempDir::read(m_dir / "outside" / "victim"), "kept");
    EXPECT_FALSE(fs::is_symlink(Temp("Unzip.exe")));
    EXPECT_EQ(TempDir::read(Temp("Unzip.exe")), TempDir::read(m_dir / "temp" / "pro" / "data.pro"));
}

TEST_F(ExtractProFileTest, AnUncodedParameterListIsUsedAsItStands) {
    Lay(m_dir / "temp", {{"0014464502_list.cod", {}}, {"3.2.2/x.cbf", {}}, {"3.2.2/x.ccf", {}}});
    theApp.m_bParaListUncoded = 1;
    theApp.m_sDataFileName = Wide(Temp("0014464502_list.cod"));
    EXPECT_EQ(theApp.ExtractProFile(), 1);
    EXPECT_EQ(theApp.m_sParaListFile, Wide(Temp("0014464502_list.cod")));
    EXPECT_FALSE(fs::exists(Temp("Unzip.exe")));
}

TEST_F(ExtractProFileTest, EachFailureEndsTheJobWithItsReturnCode) {
    // The archive that does not end is stopped at the unpacking's time limit, which every wait
    // scales: at the scale of an ordinary run (ten minutes) its sleep would end first, and it
    // would look like an archive that unpacked nothing.
    ScopedWaitScale scale;
    scale.Use("0");
    const std::vector<Failure> failures = {
        {"the data file cannot be copied", [] {}, "020000002",
         L"Kopie von " + Wide(m_dir / "temp" / "pro" / "data.pro").str() + L" nach Unzip.exe misslungen"},
        {"no parameter list of the part number",
         [this] { ProFile({{"0000000001.cod", {}}, {"3.2.7/a.cbf", {}}, {"3.2.7/a.ccf", {}}}); }, "020000005",
         L"Datei " + Wide(Temp("0014464502.cod")).str() + L" fehlt"},
        {"no data version of the runtime",
         [this] { ProFile({{"0014464502.cod", {}}, {"3.3.7/a.cbf", {}}, {"3.3.7/a.ccf", {}}}); }, "020000041",
         L"Die erforderlichen Dorvex-Files konnten nicht gefunden werden."},
        {"the data version lacks its CCF file", [this] { ProFile({{"0014464502.cod", {}}, {"3.2.7/a.cbf", {}}}); },
         "020000041", L"Die erforderlichen Dorvex-Files konnten nicht gefunden werden."},
        // An unpacker that reports a failure may have written changed or cut files: none is
        // used, and what it said is in the log.
        {"the unpacker reports a failure",
         [this] { Lay(m_dir / "temp" / "pro", {{"data.pro", {"#!/bin/sh\nexit 9\n"}}}); }, "020000010",
         L"Unzip.exe -Directories -Overwrite: 9"},
        {"a stored file of the data archive fails its CRC",
         [this] {
             ProFile({{"0014464502.cod", {"20 00 5A 01"}}, {"3.2.7/a.cbf", {}}, {"3.2.7/a.ccf", {}}}, {}, true);
             ASSERT_TRUE(DamageStoredContent(m_dir / "temp" / "pro" / "data.pro", "5A 01"));
         },
         "020000010",
         L"Das Archiv '" + Wide(m_dir / "temp" / "pro" / "data.pro").str() +
             L"' ist besch\u00e4digt und kann nicht verwendet werden."},
        // Killed (the OOM killer, kill -9): the machine's failure, not the archive's.
        {"an unpacker ended by a signal",
         [this] { Lay(m_dir / "temp" / "pro", {{"data.pro", {"#!/bin/sh\nkill -9 $$\n"}}}); }, "020000003",
         L"das Entpackprogramm wurde durch das Signal SIGKILL beendet"},
        // A link that the data archive unpacks could lead the job to description files outside
        // the temporary folder.
        {"a data archive that holds a link",
         [this] {
             Lay(m_dir / "outside", {{"MCM21T.cbf", {}}, {"MCM21T.ccf", {}}});
             ProFile({{"0014464502.cod", {}}, {"3.2.7/a.cbf", {}}, {"3.2.7/a.ccf", {}}}, {{"3.2.9", "../outside"}});
         },
         "020000010", L"Die Verkn\u00fcpfung '" + Temp("3.2.9").wstring() + L"' aus dem Archiv wurde entfernt."},
        // An unpacker that waits for what never comes (a password) is stopped, and what it may
        // have unpacked is not used.
        {"a data archive that does not end",
         [this] { Lay(m_dir / "temp" / "pro", {{"data.pro", {"#!/bin/sh\nexec sleep 60\n"}}}); }, "020000010",
         L"Das Archiv '" + Wide(m_dir / "temp" / "pro" / "data.pro").str() +
             L"' wurde nicht in der vorgesehenen Zeit entpackt und kann nicht verwendet werden."},
        {"a part number that would widen the search",
         [this] {
             ProFile({{"0014464502.cod", {}}, {"3.2.7/a.cbf", {}}, {"3.2.7/a.ccf", {}}});
             theApp.m_asSubstitution[1] = L"*";
         },
         "020000009", L"Parameter wrong: <*>"},
    };
    ExpectFailures(failures, [] { return theApp.ExtractProFile(); });
}

// An online job: the text library names the vehicle's folder below [Online] FlashRoot.
class OnlineModeTest : public DataJobFixture {
protected:
    void SetUp() override {
        DataJobFixture::SetUp();
        WritePrivateProfileString(L"Online", L"FlashRoot", Wide(m_dir / "online"), Wide(m_dir / "thesaurus/Kestrin.ini"));
        theApp.m_lpCmdLine = CString(L"XQW66660123456789 MCM21T 4 Pre Post -o:ONLINE");
        theApp.m_asSubstitution[1] = L"0014464502";
    }
    void TearDown() override {
        WritePrivateProfileString(L"Online", nullptr, nullptr, Wide(m_dir / "thesaurus/Kestrin.ini"));
        DataJobFixture::TearDown();
    }

    fs::path Folder() const { return m_dir / "online" / kFin; }
};

TEST_F(OnlineModeTest, WithoutTheOptionTheJobIsNoOnlineJob) {
    // The marker counts only where an option starts.
    theApp.m_lpCmdLine = CString(L"XQW66660123456789 MCM21T 4 DJ_Entr-o FN_End -i:X-o");
    EXPECT_EQ(theApp.IsOnlineModus_XML(), 1);
    EXPECT_EQ(theApp.m_bOnline, 0);
    EXPECT_EQ(theApp.m_sDataFileName, L"");
    EXPECT_NE(LogText().find(L"--- [Text 97807] ---"), std::wstring::npos);
}

TEST_F(OnlineModeTest, ADcFlashJobTakesTheProFileInPlace) {
    const std::string name = std::string("#F") + kFin + "#E0014464502#DMCM21T#V002#T55.pro";
    Lay(Folder(), {{std::string("#F") + kFin + "#E0000000001#DMCM21T#V009.pro", {}}, {name, {}}});
    theApp.m_bDcFlash = 1;
    EXPECT_EQ(theApp.IsOnlineModus_XML(), 1);
    EXPECT_EQ(theApp.m_bOnline, 1);
    EXPECT_EQ(theApp.m_sDataFileName, Wide(Folder() / name));
    EXPECT_EQ(theApp.m_sDataPath, theApp.m_sDataFileName);
    EXPECT_TRUE(fs::is_empty(m_dir / "temp"));
    EXPECT_NE(LogText().find(L"--- [Text 97806] ---"), std::wstring::npos);
}

TEST_F(OnlineModeTest, AnotherJobUnpacksTheParArchiveOfTheFin) {
    const std::string coding = std::string(kFin) + "_V003_T4711.cod";
    Archive(Folder() / (std::string("#F") + kFin + "_1.par"), {{coding, {}}});
    CKestrinApp& app = theApp;
    EXPECT_EQ(app.IsOnlineModus_XML(), 1);
    EXPECT_EQ(app.m_bOnline, 1);
    EXPECT_EQ(app.m_OnlinePARFile, Wide(Folder() / (std::string("#F") + kFin + "_1.par")));
    EXPECT_EQ(app.m_sDataFileName, Wide(Temp(coding)));
    EXPECT_FALSE(fs::exists(Temp("Unzip.exe")));
    EXPECT_EQ(fs::current_path(), m_dir.path());
    // An online coding file carries its history and ticket behind "_V" and "_T".
    app.ReadDataHistory();
    app.ReadTicketNumber();
    EXPECT_EQ(app.m_sDataHistory, L"003");
    EXPECT_EQ(app.m_sTicketNumber, L"4711");
}

TEST_F(OnlineModeTest, EachFailureEndsTheJobWithItsReturnCode) {
    const std::vector<Failure> failures = {
        // A missing folder also names the contact; the texts are the test thesaurus's stand-ins.
        {"no online folder for the FIN", [] { theApp.m_sVin = L""; }, "020000010",
         L"[Text 98280]\r\nDatei  fehlt\r\n" + kPortal + L"\r\n[Text 148214]\r\n[Text 137163]\r\n~~~"},
        {"no archive of the FIN", [this] { fs::create_directories(Folder()); }, "020000010",
         L"~~~\r\n[Text 98280]\r\nDatei " + Wide(Folder() / ("#F" + std::string(kFin) + "*.par")).str() +
             L" fehlt\r\n" + kPortal + L"\r\n[Text 137163]\r\n~~~"},
        {"no data file of the DC-flash job",
         [this] {
             Lay(Folder(), {{std::string("#F") + kFin + "#E0000000001#DMCM21T#V009.pro", {}}});
             theApp.m_bDcFlash = 1;
         },
         "020000010", L"[Text 98280]"},
        {"an archive that does not start",
         [this] { Lay(Folder(), {{std::string("#F") + kFin + ".par", {"not a program"}}}); }, "020000010",
         L"ist besch\u00e4digt und kann nicht verwendet werden."},
        {"an empty archive", [this] { Lay(Folder(), {{std::string("#F") + kFin + ".par", {}}}); }, "020000010",
         L"ist besch\u00e4digt und kann nicht verwendet werden."},
        {"an archive that unpacks nothing",
         [this] { Lay(Folder(), {{std::string("#F") + kFin + ".par", {"#!/bin/sh\nexit 0\n"}}}); }, "020000010",
         L"Datei " + Wide(Temp(std::string(kFin) + "*.cod")).str() + L" fehlt"},
        {"an archive that cannot be copied",
         [this] {
             Archive(Folder() / (std::string("#F") + kFin + ".par"), {{"x.cod", {}}});
             fs::remove_all(m_dir / "temp");
         },
         "020000003", L"Kopiervorgang mit Fehlern"},
        {"an archive with a file that fails its CRC",
         [this] {
             Archive(Folder() / (std::string("#F") + kFin + ".par"), {{std::string(kFin) + "_V003.cod", {"20 00 5A 01"}}},
                     {}, true);
             ASSERT_TRUE(DamageStoredContent(Folder() / (std::string("#F") + kFin + ".par"), "5A 01"));
         },
         "020000010", L"ist besch\u00e4digt und kann nicht verwendet werden."},
        {"an archive that holds a link",
         [this] {
             Archive(Folder() / (std::string("#F") + kFin + ".par"),
                     {{std::string(kFin) + "_V003.cod", {}}}, {{"data", "/"}});
         },
         "020000010", L"Die Verkn\u00fcpfung '" + Temp("data").wstring() + L"' aus dem Archiv wurde entfernt."},
        {"an ECU name that would widen the search", [] { theApp.m_sEcuName = L"MCM*"; }, "020000009",
         L"Parameter wrong: <MCM*>"},
    };
    ExpectFailures(failures, [] { return theApp.IsOnlineModus_XML(); },
                   [] { EXPECT_EQ(theApp.m_bOnline, 0); });
}

}  // namespace
