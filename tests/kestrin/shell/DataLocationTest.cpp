/*
 * Tests IsHDSource, which finds the job's data file by one of several roads and stores its full
 * name in m_sDataFileName. The roads are a given file (-f:) or a pattern in a transfer folder
 * (-t:), a file on a CD-ROM or removable drive, a network share, and a vehicle archive named after
 * the FIN. That archive is copied into the temp folder as Unzip.exe, run there, and its output is
 * searched. The fixture's helpers set the app's flags for each road, and the tables run each road
 * or failure in a fresh job. Further tests cover links in archives, expired data, values that
 * would leave the searched folder, and SearchNetworkResources.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DataJobFixture.h"
#include "kestrin/shell/DataLocation.h"

namespace {

namespace fs = std::filesystem;

// Data file paths inside the vehicle archives. The coding file carries its history and ticket as
// "_V"/"_T" markers, the DC-flash file as "#" markers with its part number and ECU name.
const std::string kCodingFile = std::string("Morvik/#F") + kFin + "_V003_T4711.cod";
const std::string kProFile = std::string("pro/#F") + kFin + "#E0014464502#DMCM21T#V003#T4711.pro";

class DataLocationTest : public DataJobFixture {
protected:
    // A coding-data job on the hard disk, as the command line leaves it without -f: and -t:.
    void SetUp() override {
        DataJobFixture::SetUp();
        CKestrinApp& app = theApp;
        // With both source flags off, IsHDSource takes the hard-disk road unless a -t: folder is
        // set. The pattern FIN*.cod is what a transfer folder is searched with.
        app.m_bSourceCd = 0;
        app.m_bSourceUsb = 0;
        app.m_sCodFileName = app.m_sVin + L"*.cod";
        // This is the part number that DC-flash files in a transfer folder are matched against. Of
        // FIN_0014464502_7.pro and FIN_0000000000_1.pro the first is taken, and only with
        // m_bNoHwCheck does the other pass.
        app.m_asSubstitution[1] = L"0014464502";
    }

    void DcFlash() {
        theApp.m_bDcFlash = 1;
        // TransferFolder also writes m_sUnpackFolder, so the roads call DcFlash first and the -t:
        // folder wins.
        theApp.m_sUnpackFolder = theApp.m_sTempPath;
    }
    void GivenFile(const std::string& name) {
        theApp.m_bCodFileSet = 1;
        theApp.m_sCodFileName = CString(Wide(name));
    }
    void TransferFolder(const fs::path& folder) {
        theApp.m_bTransferPathSet = 1;
        theApp.m_sUnpackFolder = Wide(folder);
    }
    void Cd() { theApp.m_bSourceCd = 1; }
    void Usb() { theApp.m_bSourceUsb = 1; }

    static std::string Log(const std::wstring& text) { return win32::WideToUtf8(text); }

    // A folder as an installation's ini file names it: with a drive and "\\".
    static std::string WithDrive(const fs::path& folder) {
        std::string text = "C:" + folder.string();
        std::replace(text.begin(), text.end(), '/', '\\');
        return text;
    }
};

TEST_F(DataLocationTest, EveryRoadFindsItsDataFile) {
    const fs::path c = m_dir / "c";
    const fs::path cd = m_dir / "cd";
    const fs::path usb = m_dir / "usb";
    const fs::path share = m_dir / "share";
    const fs::path hd = m_dir / "hd";
    const fs::path transfer = m_dir / "transfer";
    const std::string fin = kFin;
    // Mount points by kind: the CD road looks on the cdrom drive and the USB road on the removable
    // one.
    const std::string drives = "fixed " + c.string() + "\ncdrom " + cd.string() + "\nremovable " + usb.string() +
                               "\ncifs " + share.string() + "\n";
    struct Road {
        const char* name;
        std::function<void()> layout;
        fs::path dataFile;
    };
    const std::vector<Road> roads = {
        {"given file in the transfer folder",
         [&] {
             Lay(transfer, {{fin + "_V003.cod", {}}});
             GivenFile(fin + "_V003.cod");
             TransferFolder(transfer);
         },
         transfer / (fin + "_V003.cod")},
        {"transfer folder, coding data",
         [&] {
             // Only files starting with the FIN count, so the other vehicle's file beside it is
             // ignored.
             Lay(transfer, {{fin + "_V003_T1.cod", {}}, {"XQW00000000000000_V1.cod", {}}});
             TransferFolder(transfer);
         },
         transfer / (fin + "_V003_T1.cod")},
        {"transfer folder, DC-flash",
         [&] {
             Lay(transfer, {{fin + "_0014464502_7.pro", {}}, {fin + "_0000000000_1.pro", {}}});
             DcFlash();
             TransferFolder(transfer);
         },
         transfer / (fin + "_0014464502_7.pro")},
        {"transfer folder, DC-flash without hardware check",
         [&] {
             Lay(transfer, {{fin + "_0000000000_1.pro", {}}});
             DcFlash();
             theApp.m_bNoHwCheck = 1;
             TransferFolder(transfer);
         },
         transfer / (fin + "_0000000000_1.pro")},
        {"transfer folder, uncoded parameter list",
         [&] {
             Lay(transfer, {{"0014464502_list.cod", {}}});
             DcFlash();
             theApp.m_bParaListUncoded = 1;
             TransferFolder(transfer);
         },
         transfer / "0014464502_list.cod"},
        {"CD-ROM archive",
         [&] {
             Drives(drives);
             ProgramSetting(L"FILES", L"CD_Path", "Daten\\Kestrin");
             // The archive lies in CD_Path below the cdrom mount. Its name only has to start with
             // the FIN and end in .flw, and the data file found is the unpacked copy in temp.
             Archive(cd / "Daten" / "Kestrin" / (fin + "_2.flw"), {{kCodingFile, {}}});
             Cd();
         },
         Temp(kCodingFile)},
        {"CD-ROM archive of a DC-flash job",
         [&] {
             Drives(drives);
             ProgramSetting(L"FILES", L"CD_Path", "Coding");
             // A DC-flash job reads CD_Path_DC_Flash, not CD_Path, so the archive sits in Flash.
             ProgramSetting(L"FILES", L"CD_Path_DC_Flash", "Flash");
             Archive(cd / "Flash" / (fin + ".flw"), {{kProFile, {}}});
             DcFlash();
             Cd();
         },
         Temp(kProFile)},
        {"CD-ROM, given file",
         [&] {
             Drives(drives);
             ProgramSetting(L"FILES", L"CD_Path", "Daten");
             // A given file on the CD-ROM is used where it lies, and nothing is unpacked.
             Lay(cd / "Daten", {{fin + "_V004.cod", {}}});
             GivenFile(fin + "_V004.cod");
             Cd();
         },
         cd / "Daten" / (fin + "_V004.cod")},
        {"no CD-ROM drive: the root's fixed drive",
         [&] {
             // Without a cdrom entry the CD road falls back to the fixed drive and its CD_Path
             // folder.
             Drives("fixed " + c.string() + "\nremovable " + usb.string() + "\n");
             ProgramSetting(L"FILES", L"CD_Path", "Daten");
             Archive(c / "Daten" / (fin + ".flw"), {{kCodingFile, {}}});
             Cd();
         },
         Temp(kCodingFile)},
        {"USB drive",
         [&] {
             Drives(drives);
             ProgramSetting(L"FILES", L"CD_Path", "Daten");
             // On a removable drive the archive lies in the drive's root, not in a CD_Path folder.
             Archive(usb / (fin + "_1.flw"), {{kCodingFile, {}}});
             Usb();
         },
         Temp(kCodingFile)},
        {"network resource of a workshop tablet",
         [&] {
             // With the driver setting, the USB road searches network mounts. The nfs folder is
             // empty, so the cifs share's archive is taken, and its upper-case .FLW extension
             // matches as well.
             Drives("fixed " + c.string() + "\nnfs " + (m_dir / "other").string() + "\ncifs " + share.string() + "\n");
             fs::create_directories(m_dir / "other");
             ProgramSetting(L"FILES", L"CD_Path", "Daten");
             ProgramSetting(L"Dorvex", L"DORVEXDriver", "part_v");
             Archive(share / (fin + ".FLW"), {{kCodingFile, {}}});
             Usb();
         },
         Temp(kCodingFile)},
        {"hard disk archive",
         [&] {
             ProgramSetting(L"FILES", L"HD_Path", hd);
             Archive(hd / (fin + "_3.flw"), {{"morvik/#F" + fin + "_V003_T4711.cod", {}}});
         },
         Temp("morvik/#F" + fin + "_V003_T4711.cod")},
        {"hard disk archive, its folder written with a drive",
         [&] {
             ProgramSetting(L"FILES", L"HD_Path", WithDrive(hd));
             Archive(hd / (fin + "_3.flw"), {{"morvik/#F" + fin + "_V003_T4711.cod", {}}});
         },
         Temp("morvik/#F" + fin + "_V003_T4711.cod")},
        {"hard disk archive of a DC-flash job",
         [&] {
             ProgramSetting(L"FILES", L"HD_Path", hd);
             Archive(hd / (fin + ".flw"), {{"pro/#F" + fin + "#E0000000001#DMCM21T#V001.pro", {}}});
             DcFlash();
             theApp.m_bNoHwCheck = 1;
         },
         Temp("pro/#F" + fin + "#E0000000001#DMCM21T#V001.pro")},
        {"hard disk, given file (old data pass)",
         [&] {
             ProgramSetting(L"FILES", L"HD_Path", hd);
             // The file is 90 days old yet is found: a given file on the hard disk passes the
             // search despite its age.
             Lay(hd, {{fin + "_V005.cod", {"", kNow - 90 * kDay}}});
             GivenFile(fin + "_V005.cod");
         },
         hd / (fin + "_V005.cod")},
    };

    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        NextCase();
        road.layout();
        CKestrinApp& app = theApp;

        // Every road must end the same way: success, the found path in m_sDataFileName, no report
        // or return code, the Unzip.exe copy gone from temp, and the program folder current again.
        EXPECT_EQ(app.IsHDSource(), 1);
        EXPECT_EQ(Log(app.m_sDataFileName.str()), road.dataFile.string());
        EXPECT_EQ(SentReturnCode(), "(none)");
        EXPECT_EQ(app.m_sReturnCode, L"");
        EXPECT_FALSE(fs::exists(Temp("Unzip.exe")));
        EXPECT_EQ(fs::current_path(), m_dir.path());
    }
}

TEST_F(DataLocationTest, TheDataPathFollowsTheFileFoundExceptForAGivenFile) {
    CKestrinApp& app = theApp;
    ProgramSetting(L"FILES", L"HD_Path", m_dir / "hd");
    Archive(m_dir / "hd" / (std::string(kFin) + ".flw"), {{kCodingFile, {}}});
    EXPECT_EQ(app.IsHDSource(), 1);
    // After an archive search, m_sDataPath is the found file's full name.
    EXPECT_EQ(app.m_sDataPath, app.m_sDataFileName);

    NextCase();
    Lay(m_dir / "transfer", {{"given.cod", {}}});
    GivenFile("given.cod");
    TransferFolder(m_dir / "transfer");
    // A given file in a transfer folder leaves m_sDataPath as it was, which this marker value
    // shows.
    theApp.m_sDataPath = L"before";
    EXPECT_EQ(theApp.IsHDSource(), 1);
    EXPECT_EQ(theApp.m_sDataPath, L"before");
}

TEST_F(DataLocationTest, EachFailureEndsTheJobWithItsReturnCode) {
    const fs::path c = m_dir / "c";
    const fs::path cd = m_dir / "cd";
    const fs::path usb = m_dir / "usb";
    const fs::path hd = m_dir / "hd";
    const std::string fin = kFin;
    // "@64367" as the test thesaurus words it, with the file or pattern that was not found.
    const auto missing = [](const fs::path& path) { return L"Datei " + Wide(path).str() + L" fehlt"; };
    // Each layout runs in a fresh job. Each code is the first report's ReturnCode, and the logged
    // text names what was looked for or the step that failed.
    const std::vector<Failure> failures = {
        {"no data on the hard disk", [&] { ProgramSetting(L"FILES", L"HD_Path", hd); }, "020000010",
         Wide(hd / (fin + "*.flw")).str()},
        {"given file missing in the transfer folder",
         [&] {
             // The folder exists but is empty, so the given name itself is reported missing.
             fs::create_directories(m_dir / "transfer");
             GivenFile(fin + "_V003.cod");
             TransferFolder(m_dir / "transfer");
         },
         "020000010", missing(m_dir / "transfer" / (fin + "_V003.cod"))},
        // A -t: folder that is not there is a missing data file; its name is never searched,
        // so a pattern that names an existing folder finds nothing either.
        {"-t: folder that is not there", [&] { TransferFolder(m_dir / "no-such-folder"); }, "020000010",
         missing(m_dir / "no-such-folder" / (fin + "*.cod"))},
        {"-t: folder given as a pattern",
         [&] {
             Lay(m_dir / "transfer", {{fin + "_V003.cod", {}}});
             TransferFolder(m_dir / "trans*");
         },
         "020000010", missing(m_dir / "trans*" / (fin + "*.cod"))},
        {"-t: folder that is a file, with a given file",
         [&] {
             // A plain file used as the -t: folder fails like a missing folder, with the given
             // name appended.
             Lay(m_dir.path(), {{"not-a-folder", {}}});
             GivenFile(fin + "_V003.cod");
             TransferFolder(m_dir / "not-a-folder");
         },
         "020000010", missing(m_dir / "not-a-folder" / (fin + "_V003.cod"))},
        {"a drive that is not there",
         [&] {
             // The cdrom mount point does not exist, which logs text 50062.
             Drives("fixed " + c.string() + "\ncdrom " + (m_dir / "absent").string() + "\n");
             ProgramSetting(L"FILES", L"CD_Path", "Daten");
             Cd();
         },
         "020000010", L"[Text 50062]"},
        {"a network share that cannot be read",
         [&] {
             // The cifs mount point is absent, so with the driver setting no share can be read and
             // the USB road fails.
             Drives("fixed " + c.string() + "\ncifs " + (m_dir / "stale-share").string() + "\n");
             ProgramSetting(L"Dorvex", L"DORVEXDriver", "PART_V");
             ProgramSetting(L"FILES", L"CD_Path", "Daten");
             Usb();
         },
         "020000010", L"Es konnte kein USB-Stick am Ostrel-Tablet ermittelt werden"},
        {"an archive that does not start",
         [&] {
             ProgramSetting(L"FILES", L"HD_Path", hd);
             // The copy starts with archive bytes but is no program, so running it gives -1, which
             // the log shows after the command.
             Lay(hd, {{fin + ".flw", {"PK\x03\x04 no program"}}});
         },
         "020000010", L"Unzip.exe -Directories -Overwrite: -1"},
        {"an archive that fails",
         [&] {
             ProgramSetting(L"FILES", L"HD_Path", hd);
             // A script that exits with 3 makes the log show 3 after the same command.
             Lay(hd, {{fin + ".flw", {"#!/bin/sh\nexit 3\n"}}});
         },
         "020000010", L"Unzip.exe -Directories -Overwrite: 3"},
        {"an archive without the job's data file",
         [&] {
             ProgramSetting(L"FILES", L"HD_Path", hd);
             // The archive unpacks, but it holds only another vehicle's file, so the search in
             // temp for the FIN finds nothing.
             Archive(hd / (fin + ".flw"), {{"Morvik/#FXQW00000000000000.cod", {}}});
         },
         "020000010", missing(m_dir / "temp" / "morvik" / ("#F" + fin + "*.cod"))},
        {"a CD-ROM archive without the job's data file",
         [&] {
             Drives("fixed " + c.string() + "\ncdrom " + cd.string() + "\n");
             ProgramSetting(L"FILES", L"CD_Path", "Daten");
             // On the CD road the same case logs text 54901 instead of the missing-file text.
             Archive(cd / "Daten" / (fin + ".flw"), {{"Morvik/#FXQW00000000000000.cod", {}}});
             Cd();
         },
         "020000010", L"[Text 54901]"},
        {"no removable drive",
         [&] {
             Drives("fixed " + c.string() + "\ncdrom " + cd.string() + "\n");
             // Asking for USB without a removable or network drive ends with a code of its own.
             Usb();
         },
         "020000040", L"[Text 114361]"},
        {"a medium with data of other vehicles only",
         [&] {
             Drives("fixed " + c.string() + "\nremovable " + usb.string() + "\n");
             // The removable drive holds data but no FIN*.flw, which gives a code different from
             // having no removable drive at all.
             Lay(usb, {{"pro/#FXQW00000000000000#E1#DX#.pro", {}}});
             Usb();
         },
         "020000042", missing(usb / (fin + "*.flw"))},
        {"no CD path in the program ini",
         [&] {
             Drives("fixed " + c.string() + "\ncdrom " + cd.string() + "\n");
             // Without CD_Path the archive in the drive's root is not found, and the log shows the
             // key with a question mark.
             Archive(cd / (fin + ".flw"), {{kCodingFile, {}}});
             Cd();
         },
         "020000010", L"CD_Path= ?"},
        {"the archive cannot be copied",
         [&] {
             ProgramSetting(L"FILES", L"HD_Path", hd);
             Archive(hd / (fin + ".flw"), {{kCodingFile, {}}});
             // Removing temp makes the copy of the archive to temp/Unzip.exe fail, with its own
             // code.
             fs::remove_all(m_dir / "temp");
         },
         "020000003", L"Kopie von " + Wide(hd / (fin + ".flw")).str() + L" nach " + Wide(m_dir / "temp" / "Unzip.exe").str() +
             L" misslungen"},
    };

    // Every failure must also restore the program folder as the current directory.
    ExpectFailures(failures, [] { return theApp.IsHDSource(); },
                   [this] { EXPECT_EQ(fs::current_path(), m_dir.path()); });
}

// The vehicle archive and the data archive in it unpack into one temporary folder: a link
// that the first leaves there would let the second write the ECU's description files outside
// the workshop. The first unpacking's link is removed and ends the job before the second runs.
TEST_F(DataLocationTest, ALinkInTheVehicleArchiveNeverLetsTheDataArchiveWriteOutside) {
    const fs::path hd = m_dir / "hd";
    const std::string fin = kFin;
    ProgramSetting(L"FILES", L"HD_Path", hd);
    DcFlash();
    Lay(m_dir / "outside", {{"keep.txt", {"kept"}}});
    // The inner DC-flash archive is built first and read as bytes to become the .pro file's
    // content; it would write files below 3.2.7.
    const std::string data = TempDir::read(Archive(
        m_dir / "data.pro", {{"0014464502.cod", {}}, {"3.2.7/MCM21T.cbf", {"from the archive"}}, {"3.2.7/MCM21T.ccf", {}}}));
    // The vehicle archive adds a link 3.2.7 pointing to ../outside. Left in temp after the first
    // unpacking, it would send the inner archive's 3.2.7 files into outside.
    Archive(hd / (fin + ".flw"),
            {{"pro/#F" + fin + "#E0014464502#DMCM21T#V001.pro", {data}}}, {{"3.2.7", "../outside"}});

    CKestrinApp& app = theApp;
    // The && operator runs ExtractProFile only if IsHDSource succeeds. The checks below show that
    // the first unpacking already ends the job.
    EXPECT_FALSE(app.IsHDSource() && app.ExtractProFile());

    std::vector<fs::path> outside;
    // Outside must still hold only an unchanged keep.txt.
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "outside")) outside.push_back(entry.path());
    EXPECT_EQ(outside, std::vector<fs::path>{m_dir / "outside" / "keep.txt"});
    EXPECT_EQ(TempDir::read(m_dir / "outside" / "keep.txt"), "kept");
    // The link must be gone from temp; symlink_status is used so that a dangling link would still
    // count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Temp("3.2.7"))));
    const std::wstring log = LogText();
    EXPECT_NE(log.find(L"Die Verkn\u00fcpfung '" + Temp("3.2.7").wstring() + L"' aus dem Archiv wurde entfernt."),
              std::wstring::npos);
    EXPECT_NE(log.find(L"enth\u00e4lt Verkn\u00fcpfungen und kann nicht entpackt werden."), std::wstring::npos);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    // Both reports mark failure, and the first carries the search's code.
    ExpectFields(reports[0], {{"ReturnCode", "020000010"}, {"Failed", "true"}});
    EXPECT_EQ(Field(reports[1], "Failed"), "true");
    EXPECT_EQ(fs::current_path(), m_dir.path());
}

// The archive keeps its files' times, so the best-before check sees the data's own date. The
// search sends no report of its own: the job's one end sends both.
TEST_F(DataLocationTest, ExpiredDataEndTheSearchWithoutAReportOfItsOwn) {
    ProgramSetting(L"FILES", L"HD_Path", m_dir / "hd");
    // The coding file is dated 31 days before kNow, one day past the limit.
    Archive(m_dir / "hd" / (std::string(kFin) + ".flw"), {{kCodingFile, {"", kNow - 31 * kDay}}});
    EXPECT_EQ(theApp.IsHDSource(), 0);
    EXPECT_EQ(SentReturnCode(), "(none)");
    EXPECT_NE(LogText().find(L"Daten älter als 30 Tage"), std::wstring::npos);
}

TEST_F(DataLocationTest, ValuesThatWouldLeaveTheSearchedFolderAreRefused) {
    // Each refused value would reach outside.cod from the hard-disk folder.
    auto refuse = [this](const char* name, std::function<void()> set) {
        // Each case lays outside.cod beside the hard-disk folder (created through hd/keep) and
        // then sets one value. The search must end with code 020000009 and an empty
        // m_sDataFileName.
        return Failure{name,
                       [this, set] {
                           Lay(m_dir.path(), {{"outside.cod", {}}, {"hd/keep", {}}});
                           ProgramSetting(L"FILES", L"HD_Path", m_dir / "hd");
                           set();
                       },
                       "020000009", L"Parameter wrong"};
    };
    ExpectFailures(
        {
            refuse("FIN with ..", [] { theApp.m_sVin = L"../outside"; }),
            refuse("FIN with a wildcard", [] { theApp.m_sVin = L"*"; }),
            refuse("ECU name with /", [] { theApp.m_sEcuName = L"a/b"; }),
            refuse("part number with ?", [] { theApp.m_asSubstitution[1] = L"00144645?2"; }),
            refuse("-f: file with ..", [this] { GivenFile("../outside.cod"); }),
            refuse("-f: file with \\", [this] { GivenFile("..\\outside.cod"); }),
        },
        [] { return theApp.IsHDSource(); }, [] { EXPECT_EQ(theApp.m_sDataFileName, L""); });
}

TEST_F(DataLocationTest, TheNetworkSearchTakesTheFirstShareWithAnArchiveInItsRoot) {
    // Only empty/ lacks a .flw file, and usb/ has one but is listed as a removable drive.
    Lay(m_dir.path(), {{"empty/readme.txt", {}}, {"second/x.flw", {}}, {"third/y.flw", {}}, {"usb/z.flw", {}}});
    // The search passes over the removable drive, the share without an archive and the absent nfs
    // mount, and it returns the smb3 folder second rather than the later share third.
    Drives("removable " + (m_dir / "usb").string() + "\ncifs " + (m_dir / "empty").string() + "\nnfs " +
           (m_dir / "missing").string() + "\nsmb3 " + (m_dir / "second").string() + "\ncifs " +
           (m_dir / "third").string() + "\n");
    EXPECT_EQ(SearchNetworkResources(L"FLW"), CString(Wide(m_dir / "second")));

    // With no network mount the result is an empty string.
    Drives("removable " + (m_dir / "usb").string() + "\n");
    EXPECT_EQ(SearchNetworkResources(L"FLW"), L"");

    // A drive table that cannot be read gives an error text, of which the first 26 characters are
    // compared.
    m_drives.Set((m_dir / "no-table").c_str());
    EXPECT_EQ(SearchNetworkResources(L"FLW").Left(26), L"Sonstiger Fehler!\nFehlerco");
}

}  // namespace
