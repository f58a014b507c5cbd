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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackBackend.h"
#include "ProgramRunFixture.h"
#include "Undeletable.h"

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

    // The vehicle's archive on the hard disk made anew of the demo's data file, with the links
    // given (name, target) and packed by `zip` with the arguments given (a password).
    void RepackHdArchive(const std::vector<std::pair<std::string, std::string>>& links,
                         const std::vector<std::wstring>& zipOptions = {}) const {
        const fs::path staging = m_dir / "staging";
        fs::create_directories(staging / "pro");
        const fs::path online = Ws() / "Data" / "Online" / kFin;
        const fs::path pro = fs::directory_iterator(online)->path();
        fs::copy_file(pro, staging / "pro" / pro.filename());
        for (const auto& [name, target] : links) fs::create_symlink(target, staging / name);
        if (zipOptions.empty()) {
            const fs::path tool = fs::path(KESTRIN_SOURCE_DIR) / "tools" / "make-archive.sh";
            ASSERT_EQ(win32::RunHidden({Native(tool), Native(HdArchive()), Native(staging)}, L"").exitCode, 0);
            return;
        }
        // The archive's own stub with an encrypted payload: what a vehicle archive with a
        // password would be.
        const fs::path payload = m_dir / "payload.zip";
        std::vector<std::wstring> zip = {L"/usr/bin/zip", L"-q", L"-r", L"-y"};
        zip.insert(zip.end(), zipOptions.begin(), zipOptions.end());
        zip.push_back(Native(payload));
        zip.push_back(L".");
        ASSERT_EQ(win32::RunHidden(zip, Native(staging)).exitCode, 0);
        const std::string stub = "#!/bin/sh\nexec unzip -o -qq \"$0\"\n";
        m_dir.write("archive.zip", stub + TempDir::read(payload));
        ASSERT_EQ(win32::RunHidden({L"/usr/bin/zip", L"-q", L"-A", Native(m_dir / "archive.zip")}, L"").exitCode, 0);
        fs::copy_file(m_dir / "archive.zip", HdArchive(), fs::copy_options::overwrite_existing);
        fs::permissions(HdArchive(), fs::perms::owner_all);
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

// ---- Archives that cannot be unpacked ------------------------------------------------------------

// Runs the program as the terminal dialog does: in a session whose controlling terminal is a
// pseudo-terminal that nobody types into. Returns the exit status, or nothing when the run had
// to be stopped after the limit; `shown` gets what the program's processes wrote to the terminal.
std::optional<int> RunWithTerminal(const std::vector<std::wstring>& arguments, const fs::path& folder,
                                   std::chrono::seconds limit, std::string* shown) {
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
    while (std::chrono::steady_clock::now() < deadline) {
        int raw = 0;
        if (::waitpid(child, &raw, WNOHANG) == child) {
            status = raw;
            break;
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

// An encrypted vehicle archive, run with a controlling terminal: the unpacker never asks the
// operator's terminal for a password, the job ends at once as for a damaged archive.
TEST_F(HostileWorkshop, AnArchiveThatAsksForAPasswordEndsAsADamagedArchive) {
    const int probe = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (probe < 0) GTEST_SKIP() << "no pseudo-terminal here";
    ::close(probe);
    RepackHdArchive({}, {L"-P", L"geheim"});
    std::vector<std::wstring> command = {Native(ProgramFolder() / "Kestrin")};
    command.insert(command.end(), kJob.begin(), kJob.end());
    std::string shown;
    const auto start = std::chrono::steady_clock::now();
    const auto status = RunWithTerminal(command, ProgramFolder(), std::chrono::seconds(20), &shown);
    ASSERT_TRUE(status.has_value()) << "the job waited for the terminal";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(shown.find("password"), std::string::npos) << shown;
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000010");
    EXPECT_FALSE(Holds(Log(), L"RunDCFlashPara()"));
}

// A vehicle archive that holds links ends as a damaged archive does, and what the links point
// to is never touched.
TEST_F(HostileWorkshop, AnArchiveWithALinkEndsAsADamagedArchive) {
    WriteFile(m_dir / "outside/keep.txt", "not the workshop's");
    RepackHdArchive({{"5.20.7", (m_dir / "outside").string()}, {"datei", (m_dir / "outside/keep.txt").string()}});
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
