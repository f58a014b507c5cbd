#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BoundSocket.h"
#include "DiagFixture.h"
#include "HangGuard.h"
#include "win32/Stop.h"

namespace {

// The description with a state file beside it.
std::string WithStateFile(const std::string& stateFile) {
    std::string json = kDiagEcuJson;
    json.insert(json.find("\"longName\""), "\"stateFile\": \"" + stateFile + "\", ");
    return json;
}

Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const char* const kVin = "57 44 42 39 36 33 34 30 33 31 4C 36 35 34 33 32 31";  // WDB9634031L654321

}  // namespace

TEST_F(DiagTest, WrittenDataIdentifierIsWhatALaterReadReturns) {
    StartEcu();
    EXPECT_EQ(Raw(Hex("22 01 03")), Positive("62 01 03 00"));
    EXPECT_EQ(Raw(Hex("2E 01 03 05")), Positive("6E 01 03"));
    EXPECT_EQ(Raw(Hex("22 01 03")), Positive("62 01 03 05"));
    // A longer value replaces it whole where the identifier fixes no length.
    EXPECT_EQ(Raw(Hex("2E 01 03 06 07")), Positive("6E 01 03"));
    EXPECT_EQ(Raw(Hex("22 01 03")), Positive("62 01 03 06 07"));

    EXPECT_EQ(Raw(Hex("2E F1 90 41")), Refused("7F 2E 31"));  // not writable
    EXPECT_EQ(Raw(Hex("2E 99 99 41")), Refused("7F 2E 31"));  // unknown
    EXPECT_EQ(Raw(Hex("2E 01 03")), Refused("7F 2E 13"));     // no data
}

TEST_F(DiagTest, SecurityAccessUnlocksWithTheKeyOfTheRuleAndRefusesAWrongOne) {
    StartEcu();
    const Bytes vinWrite = Concat(Hex("2E F1 A0"), Hex(kVin));
    EXPECT_EQ(Raw(Hex("27 01")), Refused("7F 27 7F"));  // not in the default session
    EXPECT_EQ(Raw(Hex("10 02")), Refused("7F 10 12"));  // no such session
    EXPECT_EQ(Raw(Hex("10 03")), Positive("50 03"));
    EXPECT_EQ(Raw(vinWrite), Refused("7F 2E 33"));      // locked
    EXPECT_EQ(Raw(Hex("27 02 12 34")), Refused("7F 27 24"));  // a key before a seed

    std::vector<Message> seedAnswer = Raw(Hex("27 01"));
    ASSERT_EQ(seedAnswer.size(), 1u);
    ASSERT_EQ(seedAnswer[0].data.size(), 6u);
    Bytes seed(seedAnswer[0].data.begin() + 2, seedAnswer[0].data.end());
    Bytes wrongKey = seedkey::KeyForSeed(seed);
    wrongKey[1] ^= 0x01;
    EXPECT_EQ(Raw(Concat(Hex("27 02"), wrongKey)), Refused("7F 27 35"));
    // The seed is spent: the right key now comes too late.
    EXPECT_EQ(Raw(Concat(Hex("27 02"), seedkey::KeyForSeed(seed))), Refused("7F 27 24"));

    seedAnswer = Raw(Hex("27 01"));
    const Bytes nextSeed(seedAnswer[0].data.begin() + 2, seedAnswer[0].data.end());
    EXPECT_NE(nextSeed, seed);
    EXPECT_EQ(Raw(Concat(Hex("27 02"), seedkey::KeyForSeed(nextSeed))), Positive("67 02"));
    EXPECT_EQ(Raw(Hex("27 01")), Positive("67 01 00 00 00 00"));  // unlocked already
    EXPECT_EQ(Raw(vinWrite), Positive("6E F1 A0"));
    EXPECT_EQ(Raw(Hex("22 F1 A0")), Positive((std::string("62 F1 A0 ") + kVin).c_str()));
    EXPECT_EQ(Raw(Concat(Hex("2E F1 A0"), Hex("41 42"))), Refused("7F 2E 13"));  // the identifier's length
}

TEST_F(DiagTest, ResetDropsTheSessionAndLocksTheAccess) {
    StartEcu();
    EXPECT_EQ(Raw(Hex("10 03")), Positive("50 03"));
    ASSERT_EQ(UnlockWithServices(), "unlocked");
    const Bytes vinWrite = Concat(Hex("2E F1 A0"), Hex(kVin));
    EXPECT_EQ(Raw(vinWrite), Positive("6E F1 A0"));

    EXPECT_EQ(Raw(Hex("11 01")), Positive("51 01"));
    EXPECT_EQ(Raw(vinWrite), Refused("7F 2E 31"));      // back in the default session
    EXPECT_EQ(Raw(Hex("27 01")), Refused("7F 27 7F"));
    EXPECT_EQ(Raw(Hex("10 03")), Positive("50 03"));
    EXPECT_EQ(Raw(vinWrite), Refused("7F 2E 33"));      // and locked

    // A change of session locks as well.
    ASSERT_EQ(UnlockWithServices(), "unlocked");
    EXPECT_EQ(Raw(Hex("10 03")), Positive("50 03"));
    EXPECT_EQ(Raw(vinWrite), Refused("7F 2E 33"));
}

TEST_F(DiagTest, NamedJobsUnlockTheEcuAndWriteAndReadTheVin) {
    StartEcu();
    DMDeleteDiagServiceIO(Run("FN_ExtendedSession"));
    EXPECT_EQ(UnlockWithServices("XYZ"), "refused");   // no hexadecimal key: sent as it stands
    EXPECT_EQ(UnlockWithServices("0000"), "refused");
    ASSERT_EQ(UnlockWithServices(), "unlocked");

    const DorvexHandle write = DMCreateDiagServiceIO(channel, "WVC_WriteVIN");
    ASSERT_EQ(DMDiagServiceIOSetStringPrepParam(write, 0, "WDB9634031L654321"), 1);
    ASSERT_EQ(DMDoDiagService(write, 0), 1);
    EXPECT_EQ(DMDiagServiceIOIsNegativeResponse(write), 0);
    DMDeleteDiagServiceIO(write);

    const DorvexHandle read = Run("DT_ReadVIN");
    EXPECT_STREQ(DMDiagServiceIOGetStringPresParam(read, 0), "WDB9634031L654321");
    DMDeleteDiagServiceIO(read);
    // The raw read sees the same.
    EXPECT_EQ(Raw(Hex("22 F1 A0")), Positive((std::string("62 F1 A0 ") + kVin).c_str()));

    const DorvexHandle reset = Run("FN_HardReset");
    EXPECT_EQ(DMDiagServiceIOIsNegativeResponse(reset), 0);
    DMDeleteDiagServiceIO(reset);
    EXPECT_EQ(Raw(Hex("27 01")), Refused("7F 27 7F"));
}

TEST_F(DiagTest, StateFileKeepsWrittenDataForTheNextRun) {
    const std::string cbf = Write("cbf/CPC302T.cbf", WithStateFile("CPC302T.state"));
    const std::string driver = Write("driver/dorvex.drv", kDriverJson);
    const auto startRun = [&] {
        ASSERT_TRUE(Construct({}, {cbf})) << TakeError().text;
        ASSERT_TRUE(ComConstruct(driver)) << TakeError().text;
        channel = OpenChannel("CPC302T", 6, 4);
        ASSERT_EQ(CMInitChannel(channel), 1);
    };
    startRun();
    EXPECT_EQ(Raw(Hex("2E 01 03 09")), Positive("6E 01 03"));
    EXPECT_EQ(Raw(Hex("10 03")), Positive("50 03"));
    const std::filesystem::path stateFile = dir / "cbf" / "CPC302T.state";
    ASSERT_TRUE(std::filesystem::exists(stateFile));
    EXPECT_NE(TempDir::read(stateFile).find("\"0103\": \"09\""), std::string::npos) << TempDir::read(stateFile);

    // A new process: only the state file remembers; the session starts anew.
    dorvex::sim::Reset();
    startRun();
    EXPECT_EQ(Raw(Hex("22 01 03")), Positive("62 01 03 09"));
    EXPECT_EQ(Raw(Hex("27 01")), Refused("7F 27 7F"));

    // Without the state file the ECU starts from its description.
    dorvex::sim::Reset();
    std::filesystem::remove(stateFile);
    startRun();
    EXPECT_EQ(Raw(Hex("22 01 03")), Positive("62 01 03 00"));
}

TEST_F(DiagTest, StateFileThatCannotBeWrittenIsReported) {
    StartEcu(WithStateFile("CPC302T.state"));
    // A folder that takes the state file's place after the start cannot be replaced by a file.
    std::filesystem::create_directories(dir / "cbf" / "CPC302T.state" / "in-use");
    EXPECT_EQ(Raw(Hex("2E 01 03 09")), Positive("6E 01 03"));
    const RuntimeError error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_STATE_FILE);
    EXPECT_NE(error.text.find("CPC302T.state' cannot be replaced"), std::string::npos) << error.text;
    // The ECU itself keeps the value.
    EXPECT_EQ(Raw(Hex("22 01 03")), Positive("62 01 03 09"));
}

// The workshop laid out the state file in its own way: the write goes to the file it names
// and leaves it as the workshop made it, readable for the programs of other accounts.
TEST_F(DiagTest, StateFileIsWrittenWhereAndAsTheWorkshopLaidItOut) {
    const std::filesystem::path stateFile = dir / "cbf" / "CPC302T.state";
    const std::filesystem::path elsewhere = dir / "shared" / "CPC302T.json";
    const std::string empty = R"({"dids": {}})";
    struct Case {
        const char* name;
        std::function<void()> lay;
        std::filesystem::path written;   // where the value lands
        std::filesystem::perms mode;     // that file's permissions after the write
    };
    const auto read = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                      std::filesystem::perms::others_read;
    const auto mask = ::umask(0);
    ::umask(mask);
    const auto created = static_cast<std::filesystem::perms>(0666 & ~mask);
    const std::vector<Case> cases = {
        {"none yet", [] {}, stateFile, created},
        {"one that every account may write",
         [&] {
             Write("cbf/CPC302T.state", empty);
             std::filesystem::permissions(stateFile, std::filesystem::perms::all & ~std::filesystem::perms::owner_exec &
                                                          ~std::filesystem::perms::group_exec & ~std::filesystem::perms::others_exec);
         },
         stateFile, static_cast<std::filesystem::perms>(0666)},
        {"a link to a file in another folder",
         [&] {
             Write("shared/CPC302T.json", empty);
             std::filesystem::permissions(elsewhere, read | std::filesystem::perms::owner_write);
             std::filesystem::create_symlink(elsewhere, stateFile);
         },
         elsewhere, read | std::filesystem::perms::owner_write},
        // The workshop named the file before any job wrote it: the first write makes it there.
        {"a link to a file not yet there",
         [&] {
             std::filesystem::create_directories(dir / "shared");
             std::filesystem::create_symlink(elsewhere, stateFile);
         },
         elsewhere, created},
        {"a relative link to a link to a file not yet there",
         [&] {
             std::filesystem::create_directories(dir / "shared");
             std::filesystem::create_symlink("CPC302T.json", dir / "shared" / "current");
             std::filesystem::create_symlink("../shared/current", stateFile);
         },
         elsewhere, created},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dorvex::sim::Reset();
        std::filesystem::remove_all(dir / "cbf");
        std::filesystem::remove_all(dir / "shared");
        std::filesystem::create_directories(dir / "cbf");
        c.lay();
        StartEcu(WithStateFile("CPC302T.state"));
        EXPECT_EQ(Raw(Hex("2E 01 03 09")), Positive("6E 01 03"));
        EXPECT_EQ(TakeError().number, 0);
        EXPECT_NE(TempDir::read(c.written).find("\"0103\": \"09\""), std::string::npos) << TempDir::read(c.written);
        EXPECT_EQ(std::filesystem::status(c.written).permissions(), c.mode);
        if (c.written != stateFile) {
            EXPECT_TRUE(std::filesystem::is_symlink(stateFile)) << "the link stays";
        }
    }
}

// A lock file that is not a plain file of the state folder is never waited on and never followed:
// the write is refused at once with the lock file's name, the ECU keeps its value, and nothing
// is made where a link points.
TEST_F(DiagTest, StateFileLockThatIsNoPlainFileRefusesTheWriteAtOnce) {
    const std::filesystem::path lock = dir / "cbf" / "CPC302T.state.lock";
    const std::filesystem::path outside = dir / "outside" / "made-by-the-lock";
    struct Case {
        const char* name;
        std::function<void()> lay;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }, "is no regular file"},
        {"a socket", [&] { BindSocket(lock); }, "is no regular file"},
        {"a folder", [&] { std::filesystem::create_directories(lock); }, "is no regular file"},
        {"a link to a file not yet there", [&] { std::filesystem::create_symlink(outside, lock); }, "is a link"},
        {"a link to a plain file",
         [&] {
             Write("outside/made-by-the-lock", "");
             std::filesystem::create_symlink(outside, lock);
         },
         "is a link"},
        {"a link to a FIFO",
         [&] {
             std::filesystem::create_directories(outside.parent_path());
             ASSERT_EQ(::mkfifo(outside.c_str(), 0644), 0);
             std::filesystem::create_symlink(outside, lock);
         },
         "is a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dorvex::sim::Reset();
        std::filesystem::remove_all(dir / "cbf");
        std::filesystem::remove_all(dir / "outside");
        std::filesystem::create_directories(dir / "outside");
        StartEcu(WithStateFile("CPC302T.state"));
        c.lay();
        const bool outsideWasThere = std::filesystem::exists(std::filesystem::symlink_status(outside));
        EXPECT_EQ(Raw(Hex("2E 01 03 09")), Positive("6E 01 03"));
        const RuntimeError error = TakeError();
        EXPECT_EQ(error.number, DORVEX_E_STATE_FILE);
        EXPECT_NE(error.text.find("lock file '" + lock.string() + "' " + c.why), std::string::npos) << error.text;
        EXPECT_FALSE(std::filesystem::exists(dir / "cbf" / "CPC302T.state")) << "no write without the lock";
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(outside)), outsideWasThere);
        if (outsideWasThere && std::filesystem::is_regular_file(outside)) {
            EXPECT_EQ(TempDir::read(outside), "");
        }
        EXPECT_EQ(Raw(Hex("22 01 03")), Positive("62 01 03 09")) << "the ECU keeps the value";
    }
}

// A write waits while another writer (a program of another folder on the same ECU) holds the
// state file's lock, takes its turn once that one is done, and gives up as soon as the job is
// asked to stop: the stop is never held up behind another process's write.
TEST_F(DiagTest, StateFileWriterWaitsForItsTurnAndHearsTheStop) {
    struct Case {
        const char* name;
        std::function<void(int held)> meanwhile;   // what happens while the write waits
        bool written;
    };
    const std::vector<Case> cases = {
        {"the other writer ends", [](int held) { ::flock(held, LOCK_UN); }, true},
        {"the job is asked to stop", [](int) { win32::RaiseStop(SIGTERM); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dorvex::sim::Reset();
        win32::ClearStop();
        std::filesystem::remove_all(dir / "cbf");
        StartEcu(WithStateFile("CPC302T.state"));
        const std::filesystem::path lock = dir / "cbf" / "CPC302T.state.lock";
        const int held = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

        std::atomic<bool> done{false};
        std::vector<Message> answer;
        RuntimeError error;
        std::thread writer([&] {
            answer = Raw(Hex("2E 01 03 09"));
            error = TakeError();
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(done) << "the write waits for its turn";
        c.meanwhile(held);
        // The write that waited ends by itself; one that never heard would hold the test here,
        // so past the hang guard the other writer lets go and the stop is raised to free it.
        const auto from = std::chrono::steady_clock::now();
        while (!done && std::chrono::steady_clock::now() - from < kHangGuard) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(done) << "the waiting write never ended";
        if (!done) {
            ::flock(held, LOCK_UN);
            win32::RaiseStop(SIGTERM);
        }
        writer.join();
        ::close(held);
        win32::ClearStop();

        EXPECT_EQ(answer, Positive("6E 01 03"));
        const std::filesystem::path state = dir / "cbf" / "CPC302T.state";
        if (c.written) {
            EXPECT_EQ(error.number, 0) << error.text;
            EXPECT_NE(TempDir::read(state).find("\"0103\": \"09\""), std::string::npos);
        } else {
            EXPECT_EQ(error.number, DORVEX_E_STATE_FILE);
            EXPECT_NE(error.text.find("asked to stop"), std::string::npos) << error.text;
            EXPECT_FALSE(std::filesystem::exists(state)) << "no write without the lock";
        }
    }
}

// A program of another account on the same state folder writes the ECU after this one: the
// lock file and the state file that this account left take its turn as well.
TEST_F(DiagTest, StateFileTakesTheWritesOfAnotherAccount) {
    if (::geteuid() != 0) GTEST_SKIP() << "no other account to run as";
    const std::string json = WithStateFile("CPC302T.state");
    StartEcu(json);
    EXPECT_EQ(Raw(Hex("2E 01 03 09")), Positive("6E 01 03"));
    ASSERT_TRUE(std::filesystem::exists(dir / "cbf" / "CPC302T.state.lock"));
    std::filesystem::permissions(dir.path(), static_cast<std::filesystem::perms>(0755));
    std::filesystem::permissions(dir / "cbf", std::filesystem::perms::all);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        bool ok = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        dorvex::sim::Reset();
        ok = ok && Construct({}, {(dir / "cbf" / "CPC302T.cbf").string()}) && ComConstruct((dir / "driver" / "dorvex.drv").string());
        channel = ok ? OpenChannel("CPC302T", 6, 4) : 0;
        ok = channel != 0 && CMInitChannel(channel) == 1;
        ok = ok && Raw(Hex("2E 01 03 0A")) == Positive("6E 01 03");
        const RuntimeError error = TakeError();
        if (error.number != 0) std::fprintf(stderr, "%s\n", error.text.c_str());
        std::fflush(nullptr);
        _exit(ok && error.number == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string kept = TempDir::read(dir / "cbf" / "CPC302T.state");
    EXPECT_NE(kept.find("\"0103\": \"0A\""), std::string::npos) << kept;
}

// Programs of several folders code one ECU at the same time: each process writes its own data
// identifier over and over, and the state file ends whole, with the last value of every writer.
TEST_F(DiagTest, StateFileTakesTheWritesOfSeveralProcessesOfOneEcu) {
    constexpr int kWriters = 6;
    constexpr int kWrites = 30;
    std::string json = WithStateFile("CPC302T.state");
    std::string dids;
    for (int writer = 0; writer < kWriters; ++writer) {
        char did[80];
        std::snprintf(did, sizeof did, R"({"id": "02%02X", "data": "00", "writable": true}, )", writer);
        dids += did;
    }
    json.insert(json.find(R"({"id": "0103")"), dids);
    const std::string cbf = Write("cbf/CPC302T.cbf", json);
    const std::string driver = Write("driver/dorvex.drv", kDriverJson);

    std::vector<pid_t> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child != 0) {
            writers.push_back(child);
            continue;
        }
        // The writer: exits 0 when every write was taken and filed.
        bool ok = Construct({}, {cbf}) && ComConstruct(driver);
        channel = ok ? OpenChannel("CPC302T", 6, 4) : 0;
        ok = channel != 0 && CMInitChannel(channel) == 1;
        for (int value = 1; ok && value <= kWrites; ++value) {
            const Bytes request = {0x2E, 0x02, static_cast<uint8_t>(writer), static_cast<uint8_t>(value)};
            ok = Raw(request) == std::vector<Message>{{'C', {0x6E, 0x02, static_cast<uint8_t>(writer)}, 0}} &&
                 TakeError().number == 0;
        }
        std::fflush(nullptr);
        _exit(ok ? 0 : 1);
    }
    for (const pid_t child : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << child << ": " << status;
    }

    const std::filesystem::path stateFile = dir / "cbf" / "CPC302T.state";
    const std::string kept = TempDir::read(stateFile);
    for (int writer = 0; writer < kWriters; ++writer) {
        char entry[40];
        std::snprintf(entry, sizeof entry, R"("02%02X": "%02X")", writer, kWrites);
        EXPECT_NE(kept.find(entry), std::string::npos) << entry << " in " << kept;
    }
    // Only the state file and its lock are left beside the description.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "cbf")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "CPC302T.cbf" || name == "CPC302T.state" || name == "CPC302T.state.lock") << name;
    }
    // The next run reads what they left.
    dorvex::sim::Reset();
    StartEcu(json);
    EXPECT_EQ(Raw(Hex("22 02 00")), Positive("62 02 00 1E"));
}

TEST_F(DiagTest, BrokenStateFileStopsTheStart) {
    const char* const stateFile = "cbf/CPC302T.state";
    struct Case {
        const char* what;
        std::function<void()> lay;
        const char* expected;  // part of the error text
    };
    const Case cases[] = {
        {"no data identifier", [&] { Write(stateFile, R"({ "dids": {"01": "09"} })"); }, "01 is no data identifier"},
        {"no JSON", [&] { Write(stateFile, "{ \"dids\": "); }, "holds no valid JSON"},
        {"a number beyond a double", [&] { Write(stateFile, R"({ "variant": 1e999 })"); }, "holds no valid JSON"},
        {"a folder", [&] { std::filesystem::create_directories(dir / stateFile); }, "cannot be read"},
        // Nothing but a plain file is opened: a FIFO would hold the start until a writer came.
        {"a FIFO",
         [&] {
             std::filesystem::create_directories(dir / "cbf");
             ASSERT_EQ(::mkfifo((dir / stateFile).c_str(), 0644), 0);
         },
         "no regular file"},
        {"a socket",
         [&] {
             std::filesystem::create_directories(dir / "cbf");
             BindSocket(dir / stateFile);
         },
         "cannot be read"},
        {"a link to a FIFO",
         [&] {
             std::filesystem::create_directories(dir / "cbf");
             ASSERT_EQ(::mkfifo((dir / "cbf" / "pipe").c_str(), 0644), 0);
             std::filesystem::create_symlink("pipe", dir / stateFile);
         },
         "no regular file"},
        // A lock that no write could take: the ECU never takes a coding it could not keep.
        {"a FIFO at its lock",
         [&] {
             std::filesystem::create_directories(dir / "cbf");
             ASSERT_EQ(::mkfifo((dir / "cbf" / "CPC302T.state.lock").c_str(), 0644), 0);
         },
         "CPC302T.state.lock' is no regular file"},
        {"a link at its lock",
         [&] {
             std::filesystem::create_directories(dir / "cbf");
             std::filesystem::create_symlink(dir / "elsewhere", dir / "cbf" / "CPC302T.state.lock");
         },
         "CPC302T.state.lock' is a link"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "cbf");
        c.lay();
        EXPECT_FALSE(Construct({}, {Write("cbf/CPC302T.cbf", WithStateFile("CPC302T.state"))})) << c.what;
        const RuntimeError error = TakeError();
        EXPECT_EQ(error.number, DORVEX_E_DESCRIPTION) << c.what;
        EXPECT_NE(error.text.find("state file '" + (dir / stateFile).string() + "'"), std::string::npos) << error.text;
        EXPECT_NE(error.text.find(c.expected), std::string::npos) << error.text;
    }
}

// What a service writes comes back whole: a request longer than a message can hold is
// never sent, so no read answer outgrows the 16-bit length of its message.
TEST_F(DiagTest, ServiceRequestLongerThanAMessageIsNotSent) {
    StartEcu(R"({"ecu": {"name": "CPC302T", "resources": [{"pin": 6, "driverType": 4}],
        "services": [{"name": "WVC_WriteText", "request": "2E 01 03", "preparations": [{"type": "string"}]}],
        "uds": {"dids": [{"id": "0103", "data": "00", "writable": true}]}}})");
    const auto write = [&](std::size_t length) {
        const DorvexHandle io = DMCreateDiagServiceIO(channel, "WVC_WriteText");
        EXPECT_EQ(DMDiagServiceIOSetStringPrepParam(io, 0, std::string(length, 'x').c_str()), 1);
        const int16_t result = DMDoDiagService(io, 0);
        const int16_t negative = result ? DMDiagServiceIOIsNegativeResponse(io) : -1;
        DMDeleteDiagServiceIO(io);
        return std::make_pair(result, negative);
    };

    // The longest that fits: three request bytes and 65532 of value.
    EXPECT_EQ(write(65532), std::make_pair(int16_t{1}, int16_t{0}));
    std::vector<Message> answer = Raw(Hex("22 01 03"));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].data.size(), 65535u);

    EXPECT_EQ(write(65533), std::make_pair(int16_t{0}, int16_t{-1}));
    const RuntimeError error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_ARGUMENT);
    EXPECT_EQ(error.text, "the request of WVC_WriteText holds 65536 bytes, more than a message holds");
    answer = Raw(Hex("22 01 03"));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].data.size(), 65535u);  // the value before, whole
}

TEST_F(DiagTest, StateFileValueLongerThanAnAnswerStopsTheStart) {
    Write("cbf/CPC302T.state", R"({"dids": {"0103": ")" + std::string(2 * 65533, 'A') + R"("}})");
    EXPECT_FALSE(Construct({}, {Write("cbf/CPC302T.cbf", WithStateFile("CPC302T.state"))}));
    const RuntimeError error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_DESCRIPTION);
    EXPECT_NE(error.text.find("dids.0103: the value does not fit into an answer"), std::string::npos) << error.text;
}
