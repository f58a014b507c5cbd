/*
 * Tests the engine's job log by comparing the exact bytes of files written into a temporary
 * folder. The fixture pins the clock to one UTC instant and loads a small thesaurus, so every
 * fresh log starts with the same header and every line with the same time stamp; ExpectedHeader
 * builds those bytes and each test appends its UTF-16LE lines to them. Later tests cover backups
 * blocked by folders, disks that refuse bytes, and a log removed or replaced under an open handle,
 * checking return values, stderr and the engine's failure flag. Global state on theApp and the
 * clock is restored in TearDown.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ScopedFileSizeLimit.h"
#include "TempDir.h"
#include "TestThesaurus.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/VersionInfo.h"

namespace {

// Each entry is a number, a tab and a text; the header's title, version line and date label come
// from these texts, so ExpectedHeader spells out the same words.
constexpr const char* kThesaurus =
    "102514\t%1% Protokoll\n"
    "36606\tKestrin\n"
    "1662\tVersion %1%\n"
    "5689\tDatum:\n"
    "64569\tDie Protokolldatei konnte nicht angelegt werden.\n";

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TZ must be UTC before timegm and any formatting, so the time stamp reads 140709 whatever
        // the host's zone is.
        setenv("TZ", "UTC", 1);
        tzset();
        std::tm when{};
        when.tm_year = 2026 - 1900;
        // tm_mon counts from zero, so 2 is March; 2026-03-05 is a Thursday, matching the header's
        // date line.
        when.tm_mon = 2;
        when.tm_mday = 5;
        when.tm_hour = 14;
        when.tm_min = 7;
        when.tm_sec = 9;
        const std::time_t fixed = timegm(&when);
        // Every clock read in the engine now returns this instant; TearDown installs an empty
        // function to end the override.
        win32::SetClockForTesting([fixed] { return fixed; });
        // An assertion in SetUp stops the test before anything runs against a thesaurus that
        // failed to load.
        ASSERT_TRUE(m_thesaurus.ready());
        theApp.m_sExePath = L"/opt/kestrin/Kestrin";
        // The debug level lives on the global theApp, so it is saved here and put back in TearDown
        // for the next test.
        m_savedLevel = theApp.m_nDebugLevel;
        m_engine.m_strLogFilePath = CString((m_dir / "job.log").wstring());
    }
    void TearDown() override {
        // Closed first, since a test that fails an assertion early can leave the file open.
        m_file.Close();
        theApp.m_nDebugLevel = m_savedLevel;
        win32::SetClockForTesting({});
    }

    // Wide text as the log stores it, two bytes per unit, low byte first.
    static std::string Utf16(const std::wstring& text) { return win32::WideToUtf16le(text); }

    // The bytes every fresh log starts with: the FF FE byte order mark, then title, version,
    // company and date lines ending in CRLF, and a line holding a single space. Version and
    // company are read through the same version query the program uses, so the test hardcodes
    // neither.
    std::string ExpectedHeader() const {
        std::wstring version;
        std::wstring company;
        win32::QueryProgramVersionValue(L"\\StringFileInfo\\040904b0\\FileVersion", version);
        win32::QueryProgramVersionValue(L"\\StringFileInfo\\040904b0\\CompanyName", company);
        return std::string("\xFF\xFE") +
               Utf16(L"Kestrin Protokoll (Kestrin)\r\n"
                     L"Version " + version + L"\r\n" +
                     company + L"\r\n"
                     L"Datum: Thursday, March 05, 2026\r\n"
                     L" \r\n");
    }

    // Declared before m_thesaurus because members are initialised in declaration order and the
    // thesaurus is written into this folder.
    TempDir m_dir;
    TestThesaurus m_thesaurus{m_dir, kThesaurus};
    CDCFlashData m_engine;
    CStdioFile m_file;
    int m_savedLevel = 3;
};

// A debug level and the lines expected after the header when one line is written at each level
// from 1 to 3.
struct LevelCase {
    int debugLevel;
    std::wstring lines;
};

class LogFileLevels : public LogFileTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LogFileLevels, GoldenFileAtEachDebugLevel) {
    theApp.m_nDebugLevel = GetParam().debugLevel;
    ASSERT_EQ(m_engine.OpenLogFile(&m_file), 1);
    for (int level = 1; level <= 3; ++level) {
        m_engine.WriteLog(&m_file, level, L"CKestrinApp", L"DoParaDCFlash()", FormatText(L"Zeile %d", level));
    }
    m_file.Close();
    EXPECT_EQ(TempDir::read(m_dir / "job.log"), ExpectedHeader() + Utf16(GetParam().lines));
}

// The name generator gives the instances names such as Level0 and Level4.
INSTANTIATE_TEST_SUITE_P(
    DebugLevels, LogFileLevels,
    ::testing::Values(
        LevelCase{0, L""},
        LevelCase{1, L"140709:Zeile 1\r\n"},
        LevelCase{2, L"140709:Zeile 1\r\n140709:Zeile 2\r\n"},
        LevelCase{3, L"140709:DoParaDCFlash():Zeile 1\r\n140709:DoParaDCFlash():Zeile 2\r\n"
                     L"140709:DoParaDCFlash():Zeile 3\r\n"},
        LevelCase{4, L"140709:CKestrinApp::DoParaDCFlash():Zeile 1\r\n140709:CKestrinApp::DoParaDCFlash():Zeile 2\r\n"
                     L"140709:CKestrinApp::DoParaDCFlash():Zeile 3\r\n"},
        LevelCase{5, L""}),
    [](const ::testing::TestParamInfo<LevelCase>& param) { return "Level" + std::to_string(param.param.debugLevel); });

TEST_F(LogFileTest, WriteWhileClosedIsDroppedAndLaterLinesStillLand) {
    theApp.m_nDebugLevel = 1;
    // A write before the file is opened is dropped but still answered with 1.
    EXPECT_EQ(m_engine.WriteLog(&m_file, 1, L"C", L"M()", L"vor dem Öffnen"), 1);
    ASSERT_EQ(m_engine.OpenLogFile(&m_file), 1);
    m_engine.CloseAndCopyLogFile(&m_file);
    EXPECT_EQ(m_engine.WriteLog(&m_file, 1, L"C", L"M()", L"geschlossen"), 1);
    // Closing a log that is already closed is answered with 1 as well.
    EXPECT_EQ(m_engine.CloseAndCopyLogFile(&m_file), 1);
    ASSERT_EQ(m_engine.ReopenLogFile(&m_file), 1);
    m_engine.WriteLog(&m_file, 1, L"C", L"M()", L"wieder offen");
    m_file.Close();
    // Only the line written after the reopening reaches the file; the two dropped ones leave no
    // trace.
    EXPECT_EQ(TempDir::read(m_dir / "job.log"), ExpectedHeader() + Utf16(L"140709:wieder offen\r\n"));
}

TEST_F(LogFileTest, BackupReplacesTheOlderBackupAndTheNewLogStartsFresh) {
    m_dir.write("job.log", "previous job");
    m_dir.write("job.old", "job before that");
    CString note = L"before";
    // On success the note is cleared, so "before" must become empty.
    EXPECT_EQ(m_engine.BackupLogFile(&note), 1);
    EXPECT_EQ(note, L"");
    EXPECT_EQ(m_engine.m_strLogBackupPath, CString((m_dir / "job.old").wstring()));
    EXPECT_EQ(TempDir::read(m_dir / "job.old"), "previous job");
    // The log is moved, not copied, so OpenLogFile then writes a file holding only the header.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "job.log"));
    ASSERT_EQ(m_engine.OpenLogFile(&m_file), 1);
    m_file.Close();
    EXPECT_EQ(TempDir::read(m_dir / "job.log"), ExpectedHeader());
}

// The backup is never the log itself nor outside its folder, whatever the log is named: the
// previous log is kept at the backup's name and the new log starts at its own.
TEST_F(LogFileTest, TheBackupNameIsNeverTheLogsOwn) {
    // Names with and without a dot, in any case and shorter than three characters. For example
    // job.log becomes job.old, while a log already named Job.old gets .old appended so that the
    // backup is a different file.
    const struct {
        const char* log;
        const char* backup;
    } cases[] = {{"job.log", "job.old"},   {"Job.old", "Job.old.old"}, {"JOB.OLD", "JOB.OLD.old"},
                 {"xold", "xold.old"},     {"ab", "ab.old"},           {"log", "log.old"},
                 {"job.Old.1", "job.Olold"}, {"job", "job.old"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        // A fresh folder for each case keeps the files of one case from being seen by the next.
        const TempDir folder;
        std::filesystem::create_directories(folder.path() / "logs");
        const auto log = folder.path() / "logs" / c.log;
        std::ofstream(log) << "previous job";
        m_engine.m_strLogFilePath = CString(log.wstring());
        CString note;
        ASSERT_EQ(m_engine.BackupLogFile(&note), 1);
        EXPECT_EQ(m_engine.m_strLogBackupPath, CString((folder.path() / "logs" / c.backup).wstring()));
        EXPECT_EQ(TempDir::read(folder.path() / "logs" / c.backup), "previous job");
        ASSERT_EQ(m_engine.OpenLogFile(&m_file), 1);
        m_file.Close();
        EXPECT_EQ(TempDir::read(log), ExpectedHeader());
        EXPECT_EQ(TempDir::read(folder.path() / "logs" / c.backup), "previous job");
        // The temporary folder must hold only logs, so neither the backup nor the new log landed
        // beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "nothing beside the folder";
    }
}

TEST_F(LogFileTest, BackupWithoutAnExistingLogLeavesTheOldBackupAlone) {
    m_dir.write("job.old", "kept");
    CString note;
    // With no log to move, the call still returns 1 and the existing backup stays as it is.
    EXPECT_EQ(m_engine.BackupLogFile(&note), 1);
    EXPECT_EQ(TempDir::read(m_dir / "job.old"), "kept");
}

// A backup that cannot be replaced never costs the previous log: it is kept at a second name
// (replacing an older one there), and where neither name takes it, the log stays as it is and
// the caller learns why.
TEST_F(LogFileTest, ABackupThatCannotBeReplacedKeepsThePreviousLogAtASecondNameOrRefuses) {
    struct Case {
        const char* name;
        std::vector<std::string> folders;   // below the test's folder, in the way of a backup
        int result;
        const char* keptAt;                 // where the previous log is then
        const wchar_t* note;
    };
    // In the first case the previous log goes to job.old.1 and the call returns 1; in the second
    // both names are folders, the call returns 0 and the log stays at job.log.
    const Case cases[] = {
        {"a folder of the backup's name", {"job.old/x"}, 1, "job.old.1",
         L"Die vorige Logdatei wurde als '@/job.old.1' gesichert, da '@/job.old' nicht ersetzt werden kann: Is a directory"},
        {"folders of both names", {"job.old/x", "job.old.1/x"}, 0, "job.log",
         L"Die vorige Logdatei '@/job.log' kann weder als '@/job.old' noch als '@/job.old.1' gesichert werden (Is a "
         L"directory); der Auftrag wird nicht gestartet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leftover folders from the previous case are removed so each case starts only with its
        // own obstacles.
        std::filesystem::remove_all(m_dir / "job.old");
        std::filesystem::remove_all(m_dir / "job.old.1");
        for (const std::string& folder : c.folders) std::filesystem::create_directories(m_dir / folder);
        m_dir.write("job.log", "previous job");
        CString note;
        EXPECT_EQ(m_engine.BackupLogFile(&note), c.result);
        std::wstring expected = c.note;
        // Every @ in the expected note is replaced with the temporary folder's path, since
        // messages quote full paths.
        for (auto at = expected.find(L'@'); at != std::wstring::npos; at = expected.find(L'@')) {
            expected.replace(at, 1, m_dir.path().wstring());
        }
        EXPECT_EQ(note.str(), expected);
        EXPECT_EQ(TempDir::read(m_dir / c.keptAt), "previous job");
        // The folders that blocked the backup are never removed or replaced.
        for (const std::string& folder : c.folders) EXPECT_TRUE(std::filesystem::is_directory(m_dir / folder));
    }
}

TEST_F(LogFileTest, AFolderAtTheLogPathIsNeverMovedAndTheLogCannotBeOpened) {
    m_dir.write("job.log/earlier/keep.txt", "inside");
    CString note;
    // A folder at the log's path is not moved to the backup name, yet backup still reports 1; only
    // OpenLogFile then fails.
    EXPECT_EQ(m_engine.BackupLogFile(&note), 1);
    EXPECT_EQ(TempDir::read(m_dir / "job.log/earlier/keep.txt"), "inside");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "job.old"));
    EXPECT_EQ(m_engine.OpenLogFile(&m_file), 0);
    EXPECT_FALSE(m_file.IsOpen());
}

TEST_F(LogFileTest, ReopenAppendsWithoutASecondByteOrderMark) {
    theApp.m_nDebugLevel = 1;
    ASSERT_EQ(m_engine.OpenLogFile(&m_file), 1);
    m_engine.WriteLog(&m_file, 1, L"C", L"M()", L"eins");
    m_engine.CloseAndCopyLogFile(&m_file);
    ASSERT_EQ(m_engine.ReopenLogFile(&m_file), 1);
    m_engine.WriteLog(&m_file, 1, L"C", L"M()", L"zwei");
    m_file.Close();
    const std::string bytes = TempDir::read(m_dir / "job.log");
    EXPECT_EQ(bytes, ExpectedHeader() + Utf16(L"140709:eins\r\n140709:zwei\r\n"));
    // Searching from offset 2 skips the first mark, so any second FF FE pair from the reopening
    // would be found.
    EXPECT_EQ(bytes.find("\xFF\xFE", 2), std::string::npos);
}

TEST_F(LogFileTest, UnwritableFolderFailsWithItsMessageBoxNotACrash) {
    m_engine.m_strLogFilePath = CString((m_dir / "missing-folder/job.log").wstring());
    EXPECT_EQ(m_engine.OpenLogFile(&m_file), 0);
    EXPECT_FALSE(m_file.IsOpen());
    // Reopening a log that could never be opened fails the same way.
    EXPECT_EQ(m_engine.ReopenLogFile(&m_file), 0);
    // Writing to a file that never opened is still answered with 1.
    EXPECT_EQ(m_engine.WriteLog(&m_file, 1, L"C", L"M()", L"ins Leere"), 1);
}

// A log on a disk that refuses its bytes (all of them, or from a point on): every write is
// still answered with 1 and the job goes on, the first failure is told once on stderr with
// the file's name, and the engine knows of it.
TEST_F(LogFileTest, AWriteTheDiskRefusesIsToldOnceOnStderrAndTheJobGoesOn) {
    struct Case {
        const char* name;
        std::string fileName;
        // The byte limit for the file; with none, the path is made a link to the device instead.
        std::optional<std::size_t> takes;   // the bytes the file takes; none: a link to the full device
    };
    const Case cases[] = {
        {"a link to the full device", "full.log", std::nullopt},
        {"a disk full from the first byte", "none.log", 0},
        {"a disk full in the middle of a line", "cut.log", ExpectedHeader().size() + 9},
    };
    theApp.m_nDebugLevel = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine per case, so a failure recorded in one case cannot carry over into the
        // next.
        CDCFlashData engine;
        const std::filesystem::path file = m_dir / c.fileName;
        engine.m_strLogFilePath = CString(file.wstring());
        std::optional<ScopedFileSizeLimit> limit;
        if (c.takes) {
            limit.emplace(file.filename().wstring(), *c.takes);
        } else {
            // Writes to /dev/full fail with ENOSPC.
            std::filesystem::create_symlink("/dev/full", file);
        }
        ::testing::internal::CaptureStderr();
        if (!c.takes) {
            // A device is no file a job can hold as its log: refused at the opening, before a
            // byte goes to it.
            EXPECT_EQ(engine.OpenLogFile(&m_file), 0);
            ::testing::internal::GetCapturedStderr();
            // Stderr is drained here so the capture does not stay open into the next case.
            continue;
        }
        ASSERT_EQ(engine.OpenLogFile(&m_file), 1);
        // Each write still returns 1 after the disk refuses it.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(engine.WriteLog(&m_file, 1, L"C", L"M()", L"eine Zeile"), 1);
        EXPECT_EQ(engine.CloseAndCopyLogFile(&m_file), 1);
        const std::string told = ::testing::internal::GetCapturedStderr();

        EXPECT_TRUE(engine.LogWriteFailed());
        // Exactly one message for three failing writes and the close, naming the file and the
        // system's ENOSPC text.
        EXPECT_EQ(told, "Die Logdatei '" + file.string() + "' konnte nicht geschrieben werden: " +
                            std::strerror(ENOSPC) + "\n");
        if (c.takes) {
            const std::string written = ExpectedHeader() + Utf16(L"140709:eine Zeile\r\n");
            // The file holds exactly the bytes the limit let through; with a limit of 0 it is
            // empty.
            EXPECT_EQ(TempDir::read(file), written.substr(0, *c.takes));
        }
    }
    // A log that takes its lines knows of no failure.
    ASSERT_EQ(m_engine.OpenLogFile(&m_file), 1);
    m_engine.WriteLog(&m_file, 1, L"C", L"M()", L"eins");
    EXPECT_FALSE(m_engine.LogWriteFailed());
}

}  // namespace

namespace {

// A job's log at the path, the file of an earlier case gone.
struct JobLogAt {
    // Anything left at the path by an earlier case, file or folder, is removed before the engine
    // is pointed at it.
    explicit JobLogAt(const std::filesystem::path& path) {
        std::filesystem::remove_all(path);
        engine.m_strLogFilePath = CString(path.wstring());
    }
    CDCFlashData engine;
    // Declared after engine, which it is built from, so the engine exists first.
    CJobLogFile log{engine};
};

// The job's log tells the engine of every write it refuses, also of one whose writer drops
// the line and goes on, as the libraries do; a log that cannot be opened again for the next
// lines has lost them as well.
TEST_F(LogFileTest, TheJobsLogTellsTheEngineOfEveryLostLine) {
    struct Case {
        const char* name;
        std::function<void(CDCFlashData&, CJobLogFile&)> lose;
    };
    // Runs a write and discards any CFileException, as a writer that drops the line would; the
    // engine must still learn of the failure through the log itself.
    const auto swallowed = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const CFileException&) {
        }
    };
    const Case cases[] = {
        {"a line that its writer drops",
         [&](CDCFlashData&, CJobLogFile& log) { swallowed([&] { log.WriteString(L"eine Zeile der Bibliothek\r\n"); }); }},
        {"bytes that their writer drops",
         [&](CDCFlashData&, CJobLogFile& log) { swallowed([&] { log.Write("ab", 2); log.Flush(); }); }},
        {"the engine's own line", [](CDCFlashData& engine, CJobLogFile& log) { engine.WriteLog(&log, 1, L"C", L"M()", L"x"); }},
        {"a log no longer at its path when opened again",
         [this](CDCFlashData& engine, CJobLogFile& log) {
             // The log is closed, and a folder takes its path, so reopening it for the next lines
             // fails.
             engine.CloseAndCopyLogFile(&log);
             std::filesystem::remove(m_dir / "job.log");
             std::filesystem::create_directory(m_dir / "job.log");
             engine.ReopenLogFile(&log);
         }},
    };
    theApp.m_nDebugLevel = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobLogAt job(m_dir / "job.log");
        CDCFlashData& engine = job.engine;
        CJobLogFile& log = job.log;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(engine.OpenLogFile(&log), 1);
        EXPECT_FALSE(engine.LogWriteFailed());
        EXPECT_TRUE(engine.LogWriteFailureText().IsEmpty());
        {
            // The limit is the file's current size, so every further byte is refused; the block
            // ends it before the log is closed.
            const ScopedFileSizeLimit full(L"job.log", std::filesystem::file_size(m_dir / "job.log"));
            c.lose(engine, log);
        }
        log.Close();
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(engine.LogWriteFailed());
        const std::string text = win32::WideToUtf8(engine.LogWriteFailureText().str());
        EXPECT_TRUE(text.starts_with("Die Logdatei '" + (m_dir / "job.log").string() + "' konnte nicht geschrieben werden: "))
            << text;
        // Stderr begins with the same text and a newline; a failed reopening may add its message
        // box text after it.
        EXPECT_TRUE(told.starts_with(text + "\n")) << told;   // then a failed reopening's message box
    }
}

}  // namespace

namespace {

// A log that is no longer the file at its path (removed, or replaced by another) takes lines
// that nobody will read: the job learns of it at its next line, as of a refused write, and
// its state then lets nothing more change the ECU.
TEST_F(LogFileTest, ALogNoLongerAtItsPathHasLostItsLines) {
    struct Case {
        const char* name;
        // The captureless lambdas below convert to this plain function pointer.
        void (*move)(const std::filesystem::path& log);
    };
    const Case cases[] = {
        {"removed", [](const std::filesystem::path& log) { std::filesystem::remove(log); }},
        {"replaced",
         [](const std::filesystem::path& log) {
             // The new file is renamed over the log, so the path names another file while the
             // engine still holds the old one open.
             std::ofstream(log.string() + ".new").put('x');
             std::filesystem::rename(log.string() + ".new", log);
         }},
    };
    theApp.m_nDebugLevel = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The job state belongs to the global theApp, so it is cleared before each case and again
        // after the loop.
        theApp.m_JobState.Reset();
        JobLogAt job(m_dir / "job.log");
        CDCFlashData& engine = job.engine;
        CJobLogFile& log = job.log;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(engine.OpenLogFile(&log), 1);
        engine.WriteLog(&log, 1, L"C", L"M()", L"eins");
        // The first line lands while the file is still at its path, so no failure is known yet.
        EXPECT_FALSE(engine.LogWriteFailed());
        c.move(m_dir / "job.log");
        engine.WriteLog(&log, 1, L"C", L"M()", L"zwei");
        log.Close();
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(engine.LogWriteFailed());
        EXPECT_TRUE(theApp.m_JobState.LogLost());
        // Both cases, removed and replaced, report the ENOENT text.
        EXPECT_EQ(told, "Die Logdatei '" + (m_dir / "job.log").string() + "' konnte nicht geschrieben werden: " +
                            std::strerror(ENOENT) + "\n");
    }
    theApp.m_JobState.Reset();
}

}  // namespace
