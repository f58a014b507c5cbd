// Whole jobs of both roads on a system that refuses what the job asks of it every time: an
// unpacker that cannot be started (a noexec mount, no process or memory left) and an outbox on
// a file system without hard links. A preloaded library makes every such call fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DemoRoads.h"
#include "win32/CodePage.h"

namespace {

struct RefusalCase {
    const char* name;
    const DemoRoad* road;
    const char* kind;   // the call that fails
    int error;
    const char* told;   // in the log copy of the second report
};

class SystemRefusals : public DemoRoadRun, public ::testing::WithParamInterface<RefusalCase> {
protected:
    const DemoRoad& RoadOf() const override { return *GetParam().road; }

    void SetUp() override {
        DemoRoadRun::SetUp();
        fs::remove_all(ProgramFolder() / "Outbox");
        fs::remove(StateFile());
    }

    // The job with every call of the kind failing with the error.
    void RunRefused() {
        const RefusalCase& c = GetParam();
        m_preload.Set(KESTRIN_FAIL_NTH_LIBRARY);
        m_kind.Set(c.kind);
        m_at.Set("1");
        m_every.Set("1");
        m_errno.Set(std::to_string(c.error).c_str());
        EXPECT_EQ(Run(RoadOf().job), 0);
        m_preload.Set(nullptr);
    }

    ScopedEnv m_preload{"LD_PRELOAD"};
    ScopedEnv m_kind{"KESTRIN_FAIL_KIND"};
    ScopedEnv m_at{"KESTRIN_FAIL_AT"};
    ScopedEnv m_every{"KESTRIN_FAIL_EVERY"};
    ScopedEnv m_errno{"KESTRIN_FAIL_ERRNO"};
};

// An unpacker the system cannot start is a failure of the workshop's surroundings, told with
// the system's reason, never a damaged archive; the ECU is not touched.
class UnpackerNotStarted : public SystemRefusals {};

TEST_P(UnpackerNotStarted, IsAFailureOfTheSystemWithItsReason) {
    RunRefused();
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
    const std::string copy = ReportLogCopy(reports[1]);
    EXPECT_NE(copy.find(GetParam().told), std::string::npos) << copy;
    EXPECT_NE(copy.find("konnte vom System nicht gestartet werden"), std::string::npos) << copy;
    EXPECT_EQ(copy.find("beschädigt"), std::string::npos) << copy;
    EXPECT_EQ(Kept(), nlohmann::json::object());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UnpackerNotStarted,
    ::testing::Values(RefusalCase{"DcFlashNoexec", &kDemoDcFlashRoad, "execve", EACCES, "Permission denied"},
                      RefusalCase{"DcFlashNoProcess", &kDemoDcFlashRoad, "execve", EAGAIN, "temporarily unavailable"},
                      RefusalCase{"LegacyNoMemory", &kDemoLegacyRoad, "execve", ENOMEM, "Cannot allocate memory"},
                      RefusalCase{"LegacyNoDescriptor", &kDemoLegacyRoad, "execve", EMFILE, "Too many open files"},
                      RefusalCase{"DcFlashArgumentsTooLong", &kDemoDcFlashRoad, "execve", E2BIG, "Argument list too long"},
                      RefusalCase{"DcFlashNoMemory", &kDemoDcFlashRoad, "execve", ENOMEM, "Cannot allocate memory"},
                      RefusalCase{"LegacyNoexec", &kDemoLegacyRoad, "execve", EACCES, "Permission denied"},
                      RefusalCase{"LegacyNoProcess", &kDemoLegacyRoad, "execve", EAGAIN, "temporarily unavailable"}),
    [](const auto& each) { return std::string(each.param.name); });

// An outbox whose file system makes no hard links still takes every report, whole, and the
// job goes as it would elsewhere.
class OutboxWithoutLinks : public SystemRefusals {};

TEST_P(OutboxWithoutLinks, TakesBothReportsOfAJobThatWentWell) {
    // Every change of the outbox is watched: a report's own name is never written to, so it
    // never stands there before it is whole.
    fs::create_directories(ProgramFolder() / "Outbox");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (ProgramFolder() / "Outbox").c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    RunRefused();
    int placed = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t length; (length = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            const std::string name = event->len > 0 ? event->name : "";
            if (name.rfind("RueckDoku-", 0) != 0) continue;
            EXPECT_EQ(event->mask & (IN_MODIFY | IN_CLOSE_WRITE), 0u) << name << " was written under its own name";
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) ++placed;
        }
    }
    close(watch);
    EXPECT_EQ(placed, 2);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        EXPECT_EQ(ReportField(report, "ReturnCode"), "");
        EXPECT_EQ(ReportField(report, "Failed"), "");
    }
    EXPECT_FALSE(ReportLogCopy(reports[1]).empty());
    EXPECT_NE(Kept(), nlohmann::json::object());
    for (const auto& entry : fs::directory_iterator(ProgramFolder() / "Outbox")) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "no hidden file is left";
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, OutboxWithoutLinks,
                         ::testing::Values(RefusalCase{"DcFlashEperm", &kDemoDcFlashRoad, "link", EPERM, ""},
                                           RefusalCase{"LegacyEopnotsupp", &kDemoLegacyRoad, "link", EOPNOTSUPP, ""},
                                           // Nor a rename that replaces nothing: the whole report
                                           // is renamed into place once its name is seen free.
                                           RefusalCase{"DcFlashNoRenameEither", &kDemoDcFlashRoad, "link,noreplace", ENOSYS, ""},
                                           RefusalCase{"LegacyCrossDeviceNoRename", &kDemoLegacyRoad, "link,noreplace", EXDEV, ""},
                                           RefusalCase{"LegacyTooManyLinksNoRename", &kDemoLegacyRoad, "link,noreplace", EMLINK, ""},
                                           RefusalCase{"DcFlashEpermNoRename", &kDemoDcFlashRoad, "link,noreplace", EPERM, ""}),
                         [](const auto& each) { return std::string(each.param.name); });

// Reports lost on the way (a write into the outbox that fails as on a share or a USB drive
// that is gone) on both roads, in every pattern: the failure's code stands in the first report
// that is written after the failure, and in no later one; a job that went well writes no code.
struct LossPattern {
    const char* name;
    const char* at;   // the report whose placing into the outbox fails first ("0": none)
    bool every;       // and every one after it
};

struct LossRoad {
    const char* name;
    const DemoRoad* road;
    const char* stopAt;   // a stop at this runtime call fails the job; nullptr: it goes well
};

class ReportLoss : public DemoRoadRun, public ::testing::WithParamInterface<LossRoad> {
protected:
    const DemoRoad& RoadOf() const override { return *GetParam().road; }

    ScopedEnv m_preload{"LD_PRELOAD"};
    ScopedEnv m_kind{"KESTRIN_FAIL_KIND"};
    ScopedEnv m_at{"KESTRIN_FAIL_AT"};
    ScopedEnv m_every{"KESTRIN_FAIL_EVERY"};
    ScopedEnv m_errno{"KESTRIN_FAIL_ERRNO"};
    ScopedEnv m_stopAt{"KESTRIN_SIM_SIGNAL_AT"};
};

TEST_P(ReportLoss, TheCodeStandsInTheFirstReportWrittenAfterTheFailure) {
    const LossRoad& road = GetParam();
    const LossPattern patterns[] = {
        {"none lost", "0", false},
        {"the first lost", "1", false},
        {"the second lost", "2", false},
        {"both lost", "1", true},
    };
    for (const LossPattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        for (const fs::path& left : {ProgramFolder() / "Outbox", ProgramFolder() / "Kestrin.log", StateFile()}) {
            fs::remove_all(left);
        }
        // The reports are linked into the outbox: the n-th link fails as a vanished drive's write.
        m_preload.Set(KESTRIN_FAIL_NTH_LIBRARY);
        m_kind.Set("link");
        m_at.Set(pattern.at);
        m_every.Set(pattern.every ? "1" : nullptr);
        m_errno.Set(std::to_string(EIO).c_str());
        m_stopAt.Set(road.stopAt ? (std::string(road.stopAt) + ":" + std::to_string(SIGTERM)).c_str() : nullptr);
        EXPECT_EQ(Run(RoadOf().job), 0);
        m_preload.Set(nullptr);

        const int lostFrom = std::stoi(pattern.at);
        std::size_t written = 2;
        if (lostFrom > 0) written = pattern.every ? std::size_t(lostFrom - 1) : 1;
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), written) << win32::WideToUtf8(Log());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            SCOPED_TRACE("written report " + std::to_string(i + 1));
            if (road.stopAt == nullptr) {
                EXPECT_EQ(ReportField(reports[i], "Failed"), "");
                EXPECT_EQ(ReportField(reports[i], "ReturnCode"), "");
                continue;
            }
            EXPECT_EQ(ReportField(reports[i], "Failed"), "true");
            EXPECT_EQ(ReportField(reports[i], "ReturnCode"), i == 0 ? "020000003" : "");
        }
        const std::wstring log = Log();
        if (lostFrom > 0) {
            EXPECT_NE(log.find(lostFrom == 1 ? L"erster Bericht" : L"zweiter Bericht"), std::wstring::npos)
                << win32::WideToUtf8(log);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, ReportLoss,
                         ::testing::Values(LossRoad{"DcFlashFails", &kDemoDcFlashRoad, "3"},
                                           LossRoad{"LegacyFails", &kDemoLegacyRoad, "3"},
                                           LossRoad{"DcFlashGoesWell", &kDemoDcFlashRoad, nullptr},
                                           LossRoad{"LegacyGoesWell", &kDemoLegacyRoad, nullptr}),
                         [](const auto& each) { return std::string(each.param.name); });

// A job killed while it wrote a report leaves the report's temporary file in the outbox: the
// next job removes every such file whose writer has ended, and says so in its log. A file that
// a running writer holds stays, whatever its name's process id says in this PID namespace
// (one of a process that ended here, as for a writer in another namespace); so does every
// other name. A file of a live process that holds it no longer (an id used again) is a leftover.
class OutboxLeftovers : public DemoRoadRun {};

// A second process that holds the lock of a report it writes on the file, until it ends (killed,
// as a job may be while it writes).
class LiveWriter {
public:
    explicit LiveWriter(const fs::path& report) {
        int ready[2];
        if (pipe(ready) != 0) return;
        const std::string path = report.string();
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            const int fd = open(path.c_str(), O_WRONLY);
            const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (write(ready[1], &held, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char held = 'n';
        m_holds = m_pid > 0 && read(ready[0], &held, 1) == 1 && held == 'y';
        close(ready[0]);
    }
    ~LiveWriter() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    bool Holds() const { return m_holds; }

private:
    pid_t m_pid = -1;
    bool m_holds = false;
};

TEST_F(OutboxLeftovers, LeftoversOfEndedJobsAreRemovedFromTheOutbox) {
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string gone = std::to_string(ended);
    const std::string alive = std::to_string(getpid());
    const fs::path outbox = ProgramFolder() / "Outbox";
    fs::remove_all(outbox);
    fs::create_directories(outbox);
    struct Leftover {
        std::string name;
        bool folder;
        bool removed;
        bool written = false;   // a running writer holds it
    };
    const std::vector<Leftover> leftovers = {
        {".report-" + gone + "-0.tmp", false, true},
        {".report-" + gone + "-17.tmp", false, true},
        {".report-" + alive + "-3.tmp", false, true},    // this process writes no report
        {".report-" + gone + "-5.tmp", false, false, true},   // a writer whose id is another here
        {".report-" + alive + "-6.tmp", false, false, true},
        {".report-" + gone + "-4.tmp", true, false},     // no file of a report
        {".report-" + gone + ".tmp", false, false},
        {".report-x-1.tmp", false, false},
        {".report-" + gone + "-1.tmp.keep", false, false},
        {"notes.tmp", false, false},
    };
    std::vector<std::unique_ptr<LiveWriter>> writers;
    for (const Leftover& left : leftovers) {
        if (left.folder) {
            fs::create_directories(outbox / left.name);
        } else {
            std::ofstream(outbox / left.name) << "<?xml version=\"1.0\"?><RueckDoku><Libr";
        }
        if (left.written) {
            writers.push_back(std::make_unique<LiveWriter>(outbox / left.name));
            ASSERT_TRUE(writers.back()->Holds()) << left.name;
        }
    }
    EXPECT_EQ(Run(RoadOf().job), 0);

    const std::wstring log = Log();
    for (const Leftover& left : leftovers) {
        SCOPED_TRACE(left.name);
        EXPECT_EQ(fs::exists(fs::symlink_status(outbox / left.name)), !left.removed);
        const std::wstring told = L"the unfinished report " + win32::WidePath(outbox / left.name) + L" of the ended process";
        EXPECT_EQ(log.find(told) != std::wstring::npos, left.removed) << win32::WideToUtf8(log);
    }
    int reports = 0;
    for (const auto& entry : fs::directory_iterator(outbox)) {
        if (entry.path().filename().string().rfind("RueckDoku-", 0) == 0) ++reports;
    }
    EXPECT_EQ(reports, 2);

    // Their writers ended: the next job removes what they left.
    writers.clear();
    EXPECT_EQ(Run(RoadOf().job), 0);
    for (const Leftover& left : leftovers) {
        if (left.written) {
            EXPECT_FALSE(fs::exists(outbox / left.name)) << left.name;
        }
    }
}

// The real unpacker, in a machine that refuses it its folders or its writes (the library
// preloaded into the unpacker's own process): a folder it cannot create ends it with the
// status of a format error, a write with its own; whatever the status, its words name the
// machine's cause. The job tells that cause as the surroundings' failure, keeps the unpacker's
// words in its log, and never calls the archive damaged.
class UnpackerRefused : public DemoRoadRun {
protected:
    // The unpacker on PATH: the real one, with every call of the kind failing with the error.
    void RefuseUnpacker(const char* kind, int error) {
        const fs::path bin = m_dir / "bin";
        fs::remove_all(bin);
        fs::create_directories(bin);
        // The real one is found on the PATH as it was; its words to the job's pipe are written.
        std::ofstream(bin / "unzip") << "#!/bin/sh\nPATH='" << m_pathBefore << "'\nexport PATH\nLD_PRELOAD='"
                                     << KESTRIN_FAIL_NTH_LIBRARY << "' KESTRIN_FAIL_KIND=" << kind
                                     << " KESTRIN_FAIL_SPARE=pipe: KESTRIN_FAIL_AT=1 KESTRIN_FAIL_EVERY=1 KESTRIN_FAIL_ERRNO="
                                     << error
                                     << " exec unzip \"$@\"\n";
        fs::permissions(bin / "unzip", fs::perms::owner_all);
        m_path.Set((bin.string() + ":" + m_pathBefore).c_str());
    }

    std::string m_pathBefore = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ScopedEnv m_path{"PATH"};
};

TEST_F(UnpackerRefused, AFolderOrAWriteTheMachineRefusesIsToldWithItsCause) {
    struct Case {
        const char* kind;
        int error;
        const char* cause;   // the system's, as the log copy names it
        const char* said;    // what the unpacker said, kept in the log
    };
    const Case cases[] = {
        {"mkdir", ENOSPC, "No space left on device", "checkdir error"},
        {"mkdir", EACCES, "Permission denied", "checkdir error"},
        {"mkdir", EROFS, "Read-only file system", "checkdir error"},
        {"mkdir", EDQUOT, "Disk quota exceeded", "checkdir error"},
        {"write", ENOSPC, "No space left on device", "write error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.cause);
        fs::remove_all(ProgramFolder() / "Outbox");
        fs::remove(StateFile());
        RefuseUnpacker(c.kind, c.error);
        EXPECT_EQ(Run(RoadOf().job), 0);
        m_path.Set(m_pathBefore.c_str());
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
        const std::string copy = ReportLogCopy(reports[1]);
        EXPECT_NE(copy.find(std::string("nicht in den Ordner schreiben: ") + c.cause), std::string::npos) << copy;
        EXPECT_NE(copy.find("Das Entpackprogramm meldete: "), std::string::npos) << copy;
        EXPECT_NE(copy.find(c.said), std::string::npos) << copy;
        EXPECT_EQ(copy.find("besch\xE4""digt"), std::string::npos) << copy;
        EXPECT_EQ(Kept(), nlohmann::json::object()) << "the ECU was not changed";
    }
}

// The job's own writes into its temporary folder (the copy of the parameter list, which the
// reading takes from its own folder there) refused as on a full disk, a quota or a lost
// descriptor: the machine failed, not the list. The job ends with "020000003", the log names the
// copy and the system's cause, no faulty list is reported, the ECU is not changed and the
// temporary folder is left empty.
class TempFolderWritesRefused : public DemoRoadRun {
protected:
    ScopedEnv m_preload{"LD_PRELOAD"};
    ScopedEnv m_kind{"KESTRIN_FAIL_KIND"};
    ScopedEnv m_only{"KESTRIN_FAIL_ONLY"};
    ScopedEnv m_at{"KESTRIN_FAIL_AT"};
    ScopedEnv m_every{"KESTRIN_FAIL_EVERY"};
    ScopedEnv m_errno{"KESTRIN_FAIL_ERRNO"};
};

TEST_F(TempFolderWritesRefused, TheListsCopyOnAFullFolderIsTheSurroundingsFailure) {
    struct Case {
        const char* kind;   // the call on the copy that fails
        int error;
        const char* cause;
    };
    const Case cases[] = {
        {"write", ENOSPC, "No space left on device"},
        {"write", EDQUOT, "Disk quota exceeded"},
        {"open", ENOSPC, "No space left on device"},
        {"open", EMFILE, "Too many open files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.cause);
        for (const fs::path& left : {ProgramFolder() / "Outbox", ProgramFolder() / "Kestrin.log", StateFile()}) {
            fs::remove_all(left);
        }
        m_preload.Set(KESTRIN_FAIL_NTH_LIBRARY);
        m_kind.Set(c.kind);
        m_only.Set("/paralist.");
        m_at.Set("1");
        m_every.Set("1");
        m_errno.Set(std::to_string(c.error).c_str());
        EXPECT_EQ(Run(RoadOf().job), 0);
        m_preload.Set(nullptr);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(ReportField(reports[0], "ReturnCode"), "020000003");
        EXPECT_EQ(ReportField(reports[0], "Failed"), "true");
        const std::string copy = ReportLogCopy(reports[1]);
        const std::string told = std::string("konnte nicht geschrieben werden (") + c.cause + ")";
        EXPECT_NE(copy.find(told), std::string::npos) << copy;
        EXPECT_NE(copy.find("paralist."), std::string::npos) << copy;
        EXPECT_EQ(copy.find("Die Parameterliste von Morvik konnte nicht gelesen werden"), std::string::npos) << copy;
        EXPECT_EQ(copy.find("020000011"), std::string::npos) << copy;
        EXPECT_EQ(Kept(), nlohmann::json::object()) << "the ECU was not changed";
        EXPECT_TRUE(fs::is_empty(TempFolder()));
    }
}

// The temporary folder on an overlay whose layers lie on two file systems (as a container's
// folders are): every file the archive unpacks there carries its layer's device, yet lies on
// the overlay's one mount. The job takes them as its data and runs as on any disk.
class TempFolderOnAnOverlay : public DemoRoadRun {
protected:
    void TearDown() override {
        for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        DemoRoadRun::TearDown();
    }

    // Mounts and remembers it for the end; false where the system lets no file system be mounted.
    bool Mount(const char* source, const fs::path& at, const char* type, const std::string& options) {
        fs::create_directories(at);
        if (::mount(source, at.c_str(), type, 0, options.c_str()) != 0) return false;
        m_mounted.push_back(at);
        return true;
    }

    std::vector<fs::path> m_mounted;
};

TEST_F(TempFolderOnAnOverlay, TheUnpackedDataAreTheJobsOwnOnTheOverlaysOneMount) {
    const fs::path layers = m_dir / "layers";
    if (!Mount("tmpfs", layers / "lower", "tmpfs", "size=4m") || !Mount("tmpfs", layers / "upper", "tmpfs", "size=32m")) {
        GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    }
    fs::create_directories(layers / "upper" / "data");
    fs::create_directories(layers / "upper" / "work");
    fs::remove_all(TempFolder());
    ASSERT_TRUE(Mount("overlay", TempFolder(), "overlay",
                      "lowerdir=" + (layers / "lower").string() + ",upperdir=" + (layers / "upper" / "data").string() +
                          ",workdir=" + (layers / "upper" / "work").string()))
        << std::strerror(errno);
    fs::remove_all(ProgramFolder() / "Outbox");
    fs::remove(StateFile());
    EXPECT_EQ(Run(RoadOf().job), 0);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        EXPECT_EQ(ReportField(report, "ReturnCode"), "") << report;
        EXPECT_EQ(ReportField(report, "Failed"), "") << report;
    }
    const std::string log = win32::WideToUtf8(Log());
    EXPECT_EQ(log.find("Invalid cross-device link"), std::string::npos) << log;
    EXPECT_NE(Kept(), nlohmann::json::object()) << "the ECU was not coded";
    EXPECT_TRUE(fs::is_empty(TempFolder()));
}

}  // namespace

// A machine that will not open the job's files for it (no descriptors left, no permission, an
// I/O error) at any moment of the job: the job ends soundly or as the surroundings' failure
// with the system's cause; a file is never told as missing, a setting never read as its
// default ("ERROR" made into a folder), and the operator is never offered to go on without it.
class OpensRefused : public DemoRoadRun {
protected:
    void SetUp() override {
        DemoRoadRun::SetUp();
        Clean();
    }

    void Clean() {
        for (const fs::path& left : {ProgramFolder() / "Outbox", ProgramFolder() / "Kestrin.log",
                                     ProgramFolder() / "Kestrin.old", StateFile(), DialogFile()}) {
            fs::remove_all(left);
        }
    }

    // The road's job as a child under the start's limits, its dialog and stderr kept.
    void RunJob(const ChildStart& start = {}) {
        const pid_t child = StartChild(RoadOf().job, start);
        ASSERT_GE(child, 0);
        const int status = WaitChild(child);
        EXPECT_TRUE(WIFEXITED(status)) << status;
    }

    // What the run left says one of the two ends, never a missing file; cause: the system's
    // words for the refusal, which a failed end names.
    void ExpectSoundOrSurroundings(const std::string& cause) {
        const std::string dialog = fs::exists(DialogFile()) ? TempDir::read(DialogFile()) : std::string();
        const std::string log = win32::WideToUtf8(Log());
        for (const std::string& text : {dialog, log}) {
            EXPECT_EQ(text.find("wurde nicht gefunden"), std::string::npos) << text;
        }
        for (const auto& entry : fs::recursive_directory_iterator(m_dir / "ws")) {
            EXPECT_NE(entry.path().filename(), "ERROR") << entry.path();
        }
        const auto reports = Reports();
        if (reports.empty()) return;   // the outbox itself was refused: told on stderr
        const std::string code = ReportField(reports[0], "ReturnCode");
        EXPECT_TRUE(code.empty() || code == "020000003") << code << "\n" << dialog;
        if (code.empty()) return;
        const std::string copy = reports.size() > 1 ? ReportLogCopy(reports[1]) : std::string();
        EXPECT_TRUE(dialog.find(cause) != std::string::npos || copy.find(cause) != std::string::npos ||
                    log.find(cause) != std::string::npos)
            << dialog << "\n" << copy << "\n" << log;
    }

    // How many calls of the kind (the preload's) a whole job makes, counted in one run;
    // calls on the paths holding `spare` not among them.
    unsigned long CountCalls(const char* kind, const char* spare) {
        const fs::path counts = m_dir / "counts.txt";
        ScopedEnv preload{"LD_PRELOAD"}, failing{"KESTRIN_FAIL_KIND"}, spared{"KESTRIN_FAIL_SPARE"},
            counting{"KESTRIN_FAIL_COUNTS"};
        preload.Set(KESTRIN_FAIL_NTH_LIBRARY);
        failing.Set(kind);
        spared.Set(spare);
        counting.Set(counts.c_str());
        RunJob();
        std::ifstream in(counts);
        std::string name;
        unsigned long calls = 0;
        while (in >> name >> calls) {
            if (name == kind) return calls;
        }
        return 0;
    }
};

TEST_F(OpensRefused, FewDescriptorsEndTheJobAsTheSurroundingsFailure) {
    for (const std::size_t limit : {9u, 10u, 11u, 12u, 14u, 20u}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        Clean();
        ChildStart start;
        start.descriptorLimit = limit;
        RunJob(start);
        ExpectSoundOrSurroundings("Too many open files");
    }
}

TEST_F(OpensRefused, AnOpenRefusedAtAnyMomentIsNeverAMissingFile) {
    // How many opens a whole job makes, counted once.
    const unsigned long opens = CountCalls("open", ".state");
    ASSERT_GT(opens, 10u);
    ScopedEnv preload{"LD_PRELOAD"}, kind{"KESTRIN_FAIL_KIND"}, at{"KESTRIN_FAIL_AT"}, error{"KESTRIN_FAIL_ERRNO"},
        spare{"KESTRIN_FAIL_SPARE"};
    preload.Set(KESTRIN_FAIL_NTH_LIBRARY);
    kind.Set("open");
    spare.Set(".state");
    struct Cause {
        int error;
        const char* words;
    };
    for (const Cause cause : {Cause{EIO, "Input/output error"}, Cause{EACCES, "Permission denied"}}) {
        error.Set(std::to_string(cause.error).c_str());
        // A sweep of points, offset per cause so that the two meet different opens.
        for (unsigned long n = 1 + static_cast<unsigned long>(cause.error) % 5; n <= opens; n += std::max(1ul, opens / 8)) {
            SCOPED_TRACE(std::string(cause.words) + " at open " + std::to_string(n) + " of " + std::to_string(opens));
            Clean();
            at.Set(std::to_string(n).c_str());
            RunJob();
            ExpectSoundOrSurroundings(cause.words);
        }
    }
}

// A folder listing the machine refuses (no descriptor left) at any moment of the job: where a
// name is looked up in any letter case, where the data are searched, where the temporary
// folder is looked into. Every one ends soundly or as the surroundings' failure with its
// cause, never as a file that is not there (an ECU description, a data file).
TEST_F(OpensRefused, AFolderListingRefusedAtAnyMomentIsNeverAMissingFile) {
    const unsigned long listings = CountCalls("opendir", nullptr);
    ASSERT_GT(listings, 0u);
    ScopedEnv preload{"LD_PRELOAD"}, kind{"KESTRIN_FAIL_KIND"}, at{"KESTRIN_FAIL_AT"}, error{"KESTRIN_FAIL_ERRNO"};
    preload.Set(KESTRIN_FAIL_NTH_LIBRARY);
    kind.Set("opendir");
    error.Set(std::to_string(EMFILE).c_str());
    for (unsigned long n = 1; n <= listings; n += std::max(1ul, listings / 12)) {
        SCOPED_TRACE("listing " + std::to_string(n) + " of " + std::to_string(listings));
        Clean();
        at.Set(std::to_string(n).c_str());
        RunJob();
        ExpectSoundOrSurroundings("Too many open files");
    }
}
