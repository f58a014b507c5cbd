// Whole runs of the built program in copies of the demo workshop whose settings, temporary
// folder or vehicle data a hostile or careless workshop has changed: nothing the job keeps is
// lost, nothing is unpacked where it should not be, and the job never hangs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DamagedArchive.h"
#include "DeepNest.h"
#include "HangGuard.h"
#include "LoopbackBackend.h"
#include "ProgramRunFixture.h"
#include "Undeletable.h"
#include "win32/FolderTree.h"

extern char** environ;

namespace {

constexpr const char* kFin = "XQW66660123456789";

const std::vector<std::wstring> kJob = {L"XQW66660123456789", L"MCM21T", L"6",
                                        L"DJ_SecurityAccess_RequestSeed#DJ_SecurityAccess_SendKey", L"NONE", L"1",
                                        L"-d:DC_Flash", L"-DriverType:DRIVER_TYPE_CANHS", L"-i:FN_ExtendedSession",
                                        L"-r:FN_HardReset", L"-s:0014464502", L"-ZKB"};

bool Holds(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// Every entry below a folder, links as links.
std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    if (!fs::is_directory(fs::symlink_status(folder))) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) entries.push_back(entry.path());
    return entries;
}

void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The files below the paths (files or folders) with their contents.
std::map<fs::path, std::string> Snapshot(const fs::path& ws, const std::vector<std::string>& kept) {
    std::map<fs::path, std::string> files;
    for (const auto& name : kept) {
        const fs::path path = ws / name;
        if (fs::is_regular_file(path)) files[path] = TempDir::read(path);
        for (const auto& entry : Entries(path)) {
            if (fs::is_regular_file(fs::symlink_status(entry))) files[entry] = TempDir::read(entry);
        }
    }
    return files;
}

struct OverlapCase {
    const char* name;
    const wchar_t* tmpPath;           // [HARVEL] TMPPATH; null: the workshop's
    std::wstring tempPath;            // [FILES] TempPath
    std::vector<std::string> kept;    // below the workshop: files or folders whose files must survive
    std::function<void(const fs::path& ws)> prepare = {};
    bool transfer = false;            // the job runs with -t: naming ws/Transfer
};

class HostileWorkshop : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        m_backend.Configure(Ws() / "Veld" / "VELD.INF");
    }

    fs::path Ws() const { return m_dir / "ws"; }
    fs::path Temp() const { return Ws() / "Veld" / "Temp" / "Kestrin"; }
    fs::path HdArchive() const { return Ws() / "Data" / "Fahrzeugdaten" / (std::string(kFin) + "_1.flw"); }

    void SetVeld(const wchar_t* key, const wchar_t* value) const {
        WritePrivateProfileString(L"HARVEL", key, value, Native(Ws() / "Veld" / "VELD.INF").c_str());
    }

    // How the vehicle's archive on the hard disk is made anew of the demo's data file.
    struct Packing {
        std::vector<std::pair<std::string, std::string>> links = {};   // name, target
        std::vector<std::wstring> zipOptions = {};   // packed by `zip` itself with these (a password)
        std::function<void(const fs::path& staging)> add = {};   // more to pack beside the data file
        bool stored = false;   // files stored as they are (tools/make-archive.sh --store)
    };

    void RepackHdArchive(const Packing& packing) const {
        const fs::path staging = m_dir / "staging";
        fs::create_directories(staging / "pro");
        const fs::path online = Ws() / "Data" / "Online" / kFin;
        const fs::path pro = fs::directory_iterator(online)->path();
        fs::copy_file(pro, staging / "pro" / pro.filename());
        for (const auto& [name, target] : packing.links) fs::create_symlink(target, staging / name);
        if (packing.add) packing.add(staging);
        if (packing.zipOptions.empty()) {
            const fs::path tool = fs::path(KESTRIN_SOURCE_DIR) / "tools" / "make-archive.sh";
            std::vector<std::wstring> command = {Native(tool)};
            if (packing.stored) command.push_back(L"--store");
            command.push_back(Native(HdArchive()));
            command.push_back(Native(staging));
            ASSERT_EQ(win32::RunHidden(command, L"").exitCode, 0);
            return;
        }
        // The archive's own stub with an encrypted payload: what a vehicle archive with a
        // password would be.
        const fs::path payload = m_dir / "payload.zip";
        std::vector<std::wstring> zip = {L"/usr/bin/zip", L"-q", L"-r", L"-y"};
        zip.insert(zip.end(), packing.zipOptions.begin(), packing.zipOptions.end());
        zip.push_back(Native(payload));
        zip.push_back(L".");
        ASSERT_EQ(win32::RunHidden(zip, Native(staging)).exitCode, 0);
        const std::string stub = "#!/bin/sh\nexec unzip -o -qq \"$0\"\n";
        m_dir.write("archive.zip", stub + TempDir::read(payload));
        ASSERT_EQ(win32::RunHidden({L"/usr/bin/zip", L"-q", L"-A", Native(m_dir / "archive.zip")}, L"").exitCode, 0);
        fs::copy_file(m_dir / "archive.zip", HdArchive(), fs::copy_options::overwrite_existing);
        fs::permissions(HdArchive(), fs::perms::owner_all);
    }

    // Runs the job in a mount namespace of its own, after the shell commands `setup` (mounts),
    // and then the shell commands `check` there; the exit status of the check, or nothing when
    // the namespace or a mount cannot be made here.
    std::optional<int> RunWithMounts(const std::string& setup, const std::string& check) const {
        const auto probe = win32::RunHidden(
            {L"/usr/bin/unshare", L"-m", L"--propagation", L"private", L"/bin/sh", L"-c",
             L"mkdir -p \"$1/a\" \"$1/b\" && mount --bind \"$1/a\" \"$1/b\"", L"sh", Native(m_dir / "probe")},
            L"");
        if (!probe.started || probe.exitCode != 0) return std::nullopt;
        std::vector<std::wstring> command = {L"/usr/bin/unshare", L"-m", L"--propagation", L"private", L"/bin/sh",
                                             L"-c", win32::Utf8ToWide("set -e\n" + setup + "\n\"$@\" || true\n" + check),
                                             L"sh", Native(ProgramFolder() / "Kestrin")};
        command.insert(command.end(), kJob.begin(), kJob.end());
        const auto result = win32::RunHidden(command, Native(ProgramFolder()));
        EXPECT_TRUE(result.started);
        return result.exitCode;
    }

    // Runs the job once per case, each in a fresh copy of the workshop. Each setting would make
    // the temporary folder a folder the job keeps, or put it inside or above one: the job ends with
    // its message and 020000003 before anything is deleted there or unpacked into it, and every
    // file of the kept folders stays as it was.
    void ExpectRefused(const std::vector<OverlapCase>& cases) {
        const fs::path pristine = m_dir / "pristine";
        fs::copy(Ws(), pristine, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            fs::remove_all(Ws());
            fs::remove_all(m_dir / "outside");
            fs::copy(pristine, Ws(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            if (c.prepare) c.prepare(Ws());
            if (c.tmpPath) SetVeld(L"TMPPATH", c.tmpPath);
            SetIni(L"FILES", L"TempPath", c.tempPath.c_str());
            const auto before = Snapshot(Ws(), c.kept);
            ASSERT_FALSE(before.empty());
            std::vector<std::wstring> job = kJob;
            if (c.transfer) job.push_back(L"-t:" + Native(Ws() / "Transfer"));

            Run(job);

            const auto after = Snapshot(Ws(), c.kept);
            for (const auto& [file, bytes] : before) {
                EXPECT_TRUE(after.contains(file) && after.at(file) == bytes) << file << " was not kept";
            }
            const std::wstring log = Log();
            EXPECT_TRUE(Holds(log, L"Environment():Der tempor\u00e4re Ordner '")) << win32::WideToUtf8(log);
            EXPECT_TRUE(Holds(log, L"' kann nicht verwendet werden: ")) << win32::WideToUtf8(log);
            EXPECT_FALSE(Holds(log, L"IsHDSource()")) << "no data were searched or unpacked";
            EXPECT_FALSE(Holds(log, L"RunDCFlashPara()"));
            const auto reports = Reports();
            ASSERT_GE(reports.size(), 2u);
            EXPECT_EQ(ReportField(reports[reports.size() - 2], "ReturnCode"), "020000003");
            EXPECT_EQ(ReportField(reports.back(), "Failed"), "true");
        }
    }

    LoopbackBackend m_backend;
};

// ---- Temporary folders over other data ---------------------------------------------------------

TEST_F(HostileWorkshop, ATemporaryFolderOverVehicleDataIsRefusedBeforeAnythingIsDeleted) {
    const std::vector<OverlapCase> cases = {
        {"the hard disk's vehicle data", L"..\\Data", L"Fahrzeugdaten", {"Data/Fahrzeugdaten"}},
        {"the online folder of the vehicle", L"..\\Data\\Online", L"XQW66660123456789", {"Data/Online"}},
        {"the CD-ROM's data folder", L"..\\Drives\\CD", L"DCFlash", {"Drives/CD"}},
        {"inside the USB drive", L"..\\Drives\\USB", L"Temp", {"Drives/USB"}},
        {"the -t: transfer folder", L"..", L"Transfer", {"Transfer"},
         [](const fs::path& ws) { WriteFile(ws / "Transfer/keep.pro", "transfer data"); }, true},
        {"a link to a folder outside the workshop", nullptr, L"Kestrin", {"../outside"},
         [](const fs::path& ws) {
             WriteFile(ws / "../outside/keep.txt", "not the workshop's");
             fs::remove_all(ws / "Veld/Temp/Kestrin");
             fs::create_directory_symlink(ws / "../outside", ws / "Veld/Temp/Kestrin");
         }},
        {"a link on the way below the temporary root", nullptr, L"Weg\\Kestrin", {"../outside"},
         [](const fs::path& ws) {
             WriteFile(ws / "../outside/Kestrin/keep.txt", "not the workshop's");
             fs::create_directory_symlink(ws / "../outside", ws / "Veld/Temp/Weg");
         }},
        // The folder the link leads to lies below the root as well: only the walk along the
        // way sees that the settings name another folder than the one that would be emptied.
        {"a link on the way that stays below the temporary root", nullptr, L"Weg\\Kestrin", {"Veld/Temp/Anders"},
         [](const fs::path& ws) {
             WriteFile(ws / "Veld/Temp/Anders/Kestrin/keep.txt", "another tool's");
             fs::create_directory_symlink("Anders", ws / "Veld/Temp/Weg");
         }},
    };
    ExpectRefused(cases);
}

TEST_F(HostileWorkshop, ATemporaryFolderOverTheProgramsOrTheSystemsFoldersIsRefused) {
    const std::vector<OverlapCase> cases = {
        {"the outbox with earlier reports", L"..", L"Kestrin\\Outbox", {"Kestrin/Outbox"},
         [](const fs::path& ws) { WriteFile(ws / "Kestrin/Outbox/0-earlier.xml", "<Report/>"); }},
        {"the program folder", L"..", L"Kestrin", {"Kestrin/Kestrin.ini", "Kestrin/Kestrin.mod", "Kestrin/Kestrin.thes"}},
        {"above the description folders", L"..", L"Data", {"Data"}},
        {"inside a description folder", L"..\\Data\\Cbf", L"Temp", {"Data/Cbf"},
         [](const fs::path& ws) { WriteFile(ws / "Data/Cbf/MCM21T.state", "{}"); }},
        {"the workshop system's folder", L"..", L"Veld", {"Veld"}},
    };
    ExpectRefused(cases);
}

// ---- What an unpacking leaves ---------------------------------------------------------------------

// An earlier job's leftovers at any depth, a stale data version among them, and links in the
// temporary folder: the job empties the folder whole, follows no link, codes the ECU and
// leaves nothing behind.
TEST_F(HostileWorkshop, NestedLeftoversAndLinksInTheTemporaryFolderAreEmptiedWhole) {
    WriteFile(Temp() / "5.20.99/sub/keep", "a stale data version");
    WriteFile(Temp() / "a/b/big.bin", std::string(64 * 1024, 'x'));
    WriteFile(m_dir / "outside/keep.txt", "not the workshop's");
    fs::create_directory_symlink(m_dir / "outside", Temp() / "Verweis");
    fs::create_symlink(m_dir / "outside/keep.txt", Temp() / "5.20.99/datei");

    Run(kJob);

    const std::wstring log = Log();
    EXPECT_TRUE(Holds(log, L"RunDCFlashPara():ReturnCode:0")) << win32::WideToUtf8(log);
    EXPECT_FALSE(Holds(log, L"Dorvex-Files konnten nicht gefunden werden"));
    EXPECT_TRUE(fs::is_directory(Temp()));
    EXPECT_EQ(Entries(Temp()), std::vector<fs::path>{}) << "the job leaves nothing behind";
    EXPECT_EQ(Entries(m_dir / "outside"), std::vector<fs::path>{m_dir / "outside/keep.txt"});
    EXPECT_EQ(TempDir::read(m_dir / "outside/keep.txt"), "not the workshop's");
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "");
    EXPECT_EQ(ReportField(reports[0], "Failed"), "");
}

// A leftover that cannot be deleted: the job says so and ends before it unpacks anything, so
// that no stale file is taken for this job's data.
TEST_F(HostileWorkshop, ACleanupThatCannotEmptyTheFolderEndsTheJob) {
    WriteFile(Temp() / "5.20.99/sub/keep", "a stale data version");
    const Undeletable held(Temp() / "5.20.99/sub/keep");
    if (!held.held()) GTEST_SKIP() << "only root can keep a file from being deleted here";

    Run(kJob);

    const std::wstring log = Log();
    EXPECT_TRUE(Holds(log, L"DelTempFiles():Die Datei '" + (Temp() / "5.20.99/sub/keep").wstring() +
                               L"' konnte nicht gel\u00f6scht werden")) << win32::WideToUtf8(log);
    EXPECT_TRUE(Holds(log, L"Environment():Der tempor\u00e4re Ordner '" + Temp().wstring() +
                               L"' konnte nicht geleert werden."));
    EXPECT_FALSE(Holds(log, L"-> Ok"));
    EXPECT_FALSE(Holds(log, L"IsHDSource()")) << "nothing was unpacked";
    EXPECT_FALSE(fs::exists(Temp() / "pro"));
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
}

// ---- Mounts and nests deeper than a path ----------------------------------------------------------

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A bind mount shows a folder at another place as well: a temporary folder that is a kept
// folder, lies in one or holds one only where the folders lie on disk is refused before
// anything is deleted.
TEST_F(HostileWorkshop, ATemporaryFolderThatMeetsVehicleDataThroughAMountIsRefused) {
    const fs::path data = Ws() / "Data" / "Fahrzeugdaten";
    const fs::path online = Ws() / "Data" / "Online";
    struct Case {
        const char* name;
        std::string mount;   // the shell command that mounts
        std::string kept;    // below the workshop: the folder whose files must survive
        std::wstring refusal;
    };
    const Case cases[] = {
        {"the vehicle data folder mounted as the temporary folder", "mount --bind " + Quoted(data) + " " + Quoted(Temp()),
         "Data/Fahrzeugdaten", L"er ist der Ordner '" + data.wstring() + L"' (Fahrzeugdaten)."},
        {"one vehicle's online folder mounted as the temporary folder",
         "mount --bind " + Quoted(online / kFin) + " " + Quoted(Temp()), "Data/Online",
         L"er liegt im Ordner '" + online.wstring() + L"' (Fahrzeugdaten)."},
        {"the online folder mounted above a temporary folder that is not there yet",
         "mount --bind " + Quoted(online) + " " + Quoted(Temp().parent_path()),
         "Data/Online", L"er liegt im Ordner '" + online.wstring() + L"' (Fahrzeugdaten)."},
        {"a folder of the temporary folder mounted as the vehicle data folder",
         "mount --bind " + Quoted(Temp() / "Daten") + " " + Quoted(data), "Veld/Temp/Kestrin/Daten",
         L"er enth\u00e4lt den Ordner '" + data.wstring() + L"' (Fahrzeugdaten)."},
    };
    fs::create_directories(Temp() / "Daten");
    fs::copy(data, Temp() / "Daten", fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(ProgramFolder() / "Kestrin.log");
        fs::remove_all(ProgramFolder() / "Outbox");
        const auto before = Snapshot(Ws(), {c.kept});
        ASSERT_FALSE(before.empty());
        const auto status = RunWithMounts(c.mount, "");
        if (!status) GTEST_SKIP() << "no mount namespace or bind mount allowed here (needs root)";

        EXPECT_EQ(Snapshot(Ws(), {c.kept}), before);
        const std::wstring log = Log();
        EXPECT_TRUE(Holds(log, L"Environment():Der tempor\u00e4re Ordner '" + Temp().wstring() +
                                   L"' kann nicht verwendet werden: " + c.refusal)) << win32::WideToUtf8(log);
        EXPECT_FALSE(Holds(log, L"DelTempFiles(): -> Ok"));
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
    }
}

// A mount inside the temporary folder, of another folder of the same file system or of
// another file system, is never entered nor deleted through: the cleanup empties the rest,
// names the mount and ends the job before anything is unpacked.
TEST_F(HostileWorkshop, TheCleanupNeverDeletesThroughAMountInTheTemporaryFolder) {
    const fs::path data = Ws() / "Data" / "Fahrzeugdaten";
    const auto before = Snapshot(Ws(), {"Data/Fahrzeugdaten"});
    // Deeper than the folders the walk keeps open at once.
    fs::path deep;
    for (int level = 0; level < 70; ++level) deep /= "t";
    struct Case {
        const char* name;
        fs::path at;         // the mount point below the temporary folder
        bool file;           // a file is mounted there, not a folder
        std::string source;  // the shell commands that mount at "$at"
        std::string check;   // the shell commands that check, in the namespace, what it holds
    };
    const Case cases[] = {
        {"a bind mount of the vehicle data folder", "Daten", false, "mount --bind " + Quoted(data) + " \"$at\"", ""},
        {"another file system", "Daten", false,
         "mount -t tmpfs kestrin-test \"$at\"\necho fremd > \"$at/keep.txt\"",
         "test \"$(cat " + Quoted(Temp() / "Daten/keep.txt") + ")\" = fremd"},
        {"a bind mount of the vehicle data folder deep in a nest", deep / "Daten", false,
         "mount --bind " + Quoted(data) + " \"$at\"", ""},
        {"a bind mount of a vehicle archive, a file", "a/Daten.flw", true, "mount --bind " + Quoted(HdArchive()) + " \"$at\"",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(ProgramFolder() / "Kestrin.log");
        fs::remove_all(ProgramFolder() / "Outbox");
        WriteFile(Temp() / "alt.txt", "an earlier job's");
        if (c.file) {
            WriteFile(Temp() / c.at, "");
        } else {
            fs::create_directories(Temp() / c.at);
        }
        const auto status = RunWithMounts("at=" + Quoted(Temp() / c.at) + "\n" + c.source, c.check);
        if (!status) GTEST_SKIP() << "no mount namespace or bind mount allowed here (needs root)";

        EXPECT_EQ(*status, 0) << "what the mount holds was deleted";
        EXPECT_EQ(Snapshot(Ws(), {"Data/Fahrzeugdaten"}), before);
        EXPECT_FALSE(fs::exists(Temp() / "alt.txt"));
        const std::wstring log = Log();
        EXPECT_TRUE(Holds(log, std::wstring(c.file ? L"DelTempFiles():Die Datei '" : L"DelTempFiles():Der Ordner '") +
                                   (Temp() / c.at).wstring() + L"' ist eingeh\u00e4ngt und wird nicht gel\u00f6scht."))
            << win32::WideToUtf8(log);
        EXPECT_TRUE(Holds(log, L"' konnte nicht geleert werden."));
        EXPECT_FALSE(Holds(log, L"IsHDSource()")) << "nothing was unpacked";
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
    }
}

// An archive that unpacks a nest whose path is short enough to unpack and too long to name from
// the root: the job codes the ECU and leaves nothing behind, and the next job starts clean.
TEST_F(HostileWorkshop, ANestDeeperThanAPathCanNameIsEmptiedAndTheNextJobRuns) {
    fs::path nest;
    RepackHdArchive({.add = [&nest](const fs::path& staging) { nest = MakeNest(staging, 20, 203); }});
    ASSERT_FALSE(nest.empty());
    ASSERT_LT(nest.string().size(), static_cast<std::size_t>(PATH_MAX));
    ASSERT_GT((Temp() / nest).string().size(), static_cast<std::size_t>(PATH_MAX));
    // The test folder's own removal goes by whole paths.
    win32::EmptyFolderTree(m_dir / "staging");

    for (int job = 1; job <= 2; ++job) {
        SCOPED_TRACE(job);
        fs::remove(ProgramFolder() / "Kestrin.log");
        fs::remove_all(ProgramFolder() / "Outbox");
        Run(kJob);
        const std::wstring log = Log();
        EXPECT_FALSE(Holds(log, L"-Directories -Overwrite: ")) << "the archive unpacked whole";
        EXPECT_TRUE(Holds(log, L"RunDCFlashPara():ReturnCode:0")) << win32::WideToUtf8(log);
        EXPECT_FALSE(Holds(log, L"konnte nicht geleert werden"));
        EXPECT_TRUE(fs::is_empty(Temp()));
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "");
        EXPECT_EQ(ReportField(reports[0], "Failed"), "");
    }
}

// ---- Archives that cannot be unpacked ------------------------------------------------------------

// A copy of the vehicle's archive in which one stored file changed: the unpacker writes it and
// finds its CRC wrong. The job ends as for a damaged archive, and the ECU is never changed.
TEST_F(HostileWorkshop, AnArchiveWithAFileThatFailsItsCrcEndsAsADamagedArchive) {
    const ScopedEnv ecuState("KESTRIN_ECU_STATE_FOLDER");
    ecuState.Set((Ws() / "Data" / "Cbf").c_str());
    RepackHdArchive({.add = [](const fs::path& staging) { WriteFile(staging / "Hinweis.txt", "Daten des Fahrzeugs\n"); },
                     .stored = true});
    ASSERT_TRUE(DamageStoredContent(HdArchive(), "Daten des Fahrzeugs"));
    // Started as usual, and by a starter that leaves SIGCHLD ignored, which would let the
    // system take the unpacker's exit code away.
    const std::vector<std::wstring> starters[] = {{}, {L"/bin/bash", L"-c", L"trap '' CHLD; exec \"$@\"", L"sh"}};
    for (const auto& starter : starters) {
        SCOPED_TRACE(starter.empty() ? "started as usual" : "started with SIGCHLD ignored");
        fs::remove(ProgramFolder() / "Kestrin.log");
        fs::remove_all(ProgramFolder() / "Outbox");
        std::vector<std::wstring> command = starter;
        command.push_back(Native(ProgramFolder() / "Kestrin"));
        command.insert(command.end(), kJob.begin(), kJob.end());
        EXPECT_TRUE(win32::RunHidden(command, Native(ProgramFolder())).started);

        const std::wstring log = Log();
        EXPECT_TRUE(Holds(log, L"-Directories -Overwrite: 2")) << win32::WideToUtf8(log);
        EXPECT_TRUE(Holds(log, L"IsHDSource():Das Archiv '" + HdArchive().wstring() +
                                   L"' ist besch\u00e4digt und kann nicht verwendet werden.")) << win32::WideToUtf8(log);
        EXPECT_FALSE(Holds(log, L"RunDCFlashPara()"));
        EXPECT_FALSE(fs::exists(Ws() / "Data" / "Cbf" / "MCM21T.state")) << "the ECU was changed";
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000010");
        EXPECT_EQ(ReportField(reports[1], "Failed"), "true");
    }
}

// Runs the program as the terminal dialog does: in a session whose controlling terminal is a
// pseudo-terminal. Returns the exit status, or nothing when the run had
// to be stopped after the limit; `shown` gets what the program's processes wrote to the terminal.
// The operator types `typed` into the terminal again and again (a reader that flushes the input
// before it asks still gets it).
std::optional<int> RunWithTerminal(const std::vector<std::wstring>& arguments, const fs::path& folder,
                                   std::chrono::seconds limit, const std::string& typed, std::string* shown) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return std::nullopt;
    const std::string slave = ::ptsname(master);
    std::vector<std::string> narrow;
    for (const auto& argument : arguments) narrow.push_back(win32::WideToUtf8(argument));
    std::vector<char*> argv;
    for (auto& argument : narrow) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string where = folder.string();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe after a fork until the program is started.
        ::setsid();
        const int terminal = ::open(slave.c_str(), O_RDWR);   // becomes the controlling terminal
        const int null = ::open("/dev/null", O_RDWR);
        if (terminal < 0 || null < 0 || ::chdir(where.c_str()) != 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(master);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    std::optional<int> status;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int typings = 0;
    auto nextTyping = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        int raw = 0;
        if (::waitpid(child, &raw, WNOHANG) == child) {
            status = raw;
            break;
        }
        // A few times only: what nobody reads stays in the terminal's input, which must not fill.
        if (!typed.empty() && typings < 40 && std::chrono::steady_clock::now() >= nextTyping) {
            ++typings;
            nextTyping = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            if (::write(master, typed.data(), typed.size()) < 0) break;
        }
        pollfd out{master, POLLIN, 0};
        if (::poll(&out, 1, 20) > 0 && (out.revents & POLLIN)) {
            char buffer[512];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) shown->append(buffer, static_cast<std::size_t>(got));
        }
    }
    if (!status) {
        ::kill(-child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ::close(master);
    return status;
}

// An encrypted vehicle archive, run with a controlling terminal into which the operator has
// already typed the archive's password: the unpacker never reads the operator's terminal (it
// would unpack the data with that password), and the job ends at once as for a damaged archive.
TEST_F(HostileWorkshop, AnArchiveThatAsksForAPasswordNeverGetsTheTerminal) {
    const int probe = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (probe < 0) GTEST_SKIP() << "no pseudo-terminal here";
    ::close(probe);
    RepackHdArchive({.zipOptions = {L"-P", L"geheim"}});
    std::vector<std::wstring> command = {Native(ProgramFolder() / "Kestrin")};
    command.insert(command.end(), kJob.begin(), kJob.end());
    std::string shown;
    const auto status = RunWithTerminal(command, ProgramFolder(), kHangGuard, "geheim\n", &shown);
    ASSERT_TRUE(status.has_value()) << "the job waited for the terminal";
    const std::wstring log = Log();
    EXPECT_FALSE(Holds(log, L"RunDCFlashPara()")) << "the unpacker read the password from the terminal";
    EXPECT_TRUE(Holds(log, L"ist besch\u00e4digt und kann nicht verwendet werden.")) << win32::WideToUtf8(log);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000010");
}

// A vehicle archive that holds links ends as a damaged archive does, and what the links point
// to is never touched.
TEST_F(HostileWorkshop, AnArchiveWithALinkEndsAsADamagedArchive) {
    WriteFile(m_dir / "outside/keep.txt", "not the workshop's");
    RepackHdArchive({.links = {{"5.20.7", (m_dir / "outside").string()}, {"datei", (m_dir / "outside/keep.txt").string()}}});
    Run(kJob);
    const std::wstring log = Log();
    EXPECT_TRUE(Holds(log, L"IsHDSource():Die Verkn\u00fcpfung '")) << win32::WideToUtf8(log);
    EXPECT_TRUE(Holds(log, L"enth\u00e4lt Verkn\u00fcpfungen und kann nicht entpackt werden."));
    EXPECT_FALSE(Holds(log, L"RunDCFlashPara()"));
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000010");
    EXPECT_EQ(Entries(m_dir / "outside"), std::vector<fs::path>{m_dir / "outside/keep.txt"});
    EXPECT_EQ(TempDir::read(m_dir / "outside/keep.txt"), "not the workshop's");
}

}  // namespace

