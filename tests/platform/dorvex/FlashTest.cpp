/*
 * Exercises the flash calls on one channel of a simulated ECU. Each test starts a workshop with
 * the ECU on pin 6 and driver type 4, initialises the channel and writes a flash-ware file built
 * by FlashWareJson. It then enters flash mode by adding that file and calling DMFlashInit. The
 * tests check the area, meaning and segment table read from the file, the error each out-of-place
 * call leaves, the flash keys the simulated ECU keeps (also across a restart), and how a failing
 * or faulted coding ends. Errors are read back with TakeError, either from the global store or
 * from the channel's own error handle.
 */
#include <fstream>

#include "DorvexFixture.h"
#include "FlashWare.h"

namespace sim = dorvex::sim;

namespace {

// The ECU names a state file; that file is what lets the flashed keys survive sim::Reset in the
// key-keeping test.
const char* const kFlashEcuJson = R"({
  "ecu": { "name": "MCM21T", "resources": [ {"pin": 6, "driverType": 4} ], "stateFile": "MCM21T.state" }
})";

class FlashTest : public DorvexTest {
protected:
    // The order matters: the workshop must be started before OpenChannel, and the channel must be
    // initialised before any flash call. The path that Write returns is the file every test adds.
    void SetUp() override {
        DorvexTest::SetUp();
        StartWorkshop(kFlashEcuJson);
        channel = OpenChannel("MCM21T", 6, 4);
        ASSERT_NE(channel, 0u);
        ASSERT_EQ(CMInitChannel(channel), 1);
        cff = Write("flash/A1234567890.cff", FlashWareJson());
    }

    // Adds the file and enters the flash mode.
    void EnterFlashMode(const std::string& file) {
        // DMFlashAddCFFs reports into the global store it is given, while DMFlashInit reports into
        // the channel's error handle. Each assertion therefore prints the text from the store its
        // own call wrote to.
        ASSERT_EQ(DMFlashAddCFFs(channel, file.c_str(), 0, &global), 1) << TakeError().text;
        ASSERT_EQ(DMFlashInit(channel), 1) << TakeError(CHErrorHandle(channel)).text;
    }

    // Reads the channel's error store; TakeError without an argument reads the global store
    // instead.
    RuntimeError ChannelError() { return TakeError(CHErrorHandle(channel)); }

    DorvexHandle channel = 0;
    std::string cff;
};

}  // namespace

TEST_F(FlashTest, TheFlashTableAnswersFromTheFile) {
    EnterFlashMode(cff);
    ASSERT_EQ(DMFlashGetNumberOfAreas(channel), 2);
    EXPECT_STREQ(DMFlashGetAreaName(channel, 1), "DATA");
    const DorvexHandle code = DMFlashGetAreaHandleByIndex(channel, 0);
    const DorvexHandle data = DMFlashGetAreaHandleByIndex(channel, 1);
    ASSERT_NE(code, 0u);
    EXPECT_NE(code, data);
    EXPECT_EQ(DMFlashAreaNumberOfMeanings(channel, code), 2);
    EXPECT_STREQ(DMFlashAreaGetMeaning(channel, code, 1), "CODE_001");
    EXPECT_STREQ(DMFlashAreaMeaningGetFlashKeyByIndex(channel, code, 1), "1234567890_001");
    EXPECT_EQ(DMFlashGetPriorityByFlashKey(channel, "1234567890_001"), 1);
    // The segments of a meaning are named by the area and the meaning's flash key.
    EXPECT_EQ(DMFlashAreaMeaningGetNumberOfSegments(channel, code, kFlashKey), 2);
    // With the same key, CODE has two segments and DATA one. The segment at index 1 of CODE starts
    // at 0x20000 and is 512 bytes long, as FlashWareJson describes it.
    EXPECT_EQ(DMFlashAreaMeaningGetNumberOfSegments(channel, data, kFlashKey), 1);
    uint32_t start = 0, length = 0;
    EXPECT_EQ(DMFlashAreaMeaningGetSegmentInfo(channel, code, kFlashKey, 1, &start, &length), 1);
    EXPECT_EQ(start, 0x20000u);
    EXPECT_EQ(length, 512u);
    // Both stores stay empty, so none of the successful queries left an error behind.
    EXPECT_FALSE(TakeError().set);
    EXPECT_FALSE(ChannelError().set);
}

TEST_F(FlashTest, CallsOutOfPlaceAreRefusedWithTheirErrors) {
    // The file's only area holds nothing but an empty meanings list. The description error's text
    // must point at the path areas[0].
    const std::string broken = Write("flash/broken.cff", R"({"cff": {"areas": [ {"meanings": []} ]}})");
    const auto expectGlobal = [&](std::uint16_t number) { EXPECT_EQ(TakeError().number, number); };
    const auto expectChannel = [&](std::uint16_t number) { EXPECT_EQ(ChannelError().number, number); };

    // Before the flash mode.
    EXPECT_EQ(DMFlashInit(channel), 0);
    // DMFlashInit with no file added fails on the channel with NO_FLASHWARE, while table queries
    // before init fail with NOT_FLASHING.
    expectChannel(DORVEX_E_NO_FLASHWARE);
    EXPECT_EQ(DMFlashGetNumberOfAreas(channel), 0);
    expectChannel(DORVEX_E_NOT_FLASHING);
    EXPECT_EQ(DMFlashAddCFFs(channel, broken.c_str(), 0, &global), 0);
    const RuntimeError fault = TakeError();
    EXPECT_EQ(fault.number, DORVEX_E_DESCRIPTION);
    EXPECT_NE(fault.text.find("areas[0]"), std::string::npos) << fault.text;
    // The good file was never added, so removing it is refused in the global store.
    EXPECT_EQ(DMFlashRemoveCFFs(channel, cff.c_str(), 0, &global), 0);
    expectGlobal(DORVEX_E_UNKNOWN_FILE);
    EXPECT_EQ(DMFlashAddCFFs(0, cff.c_str(), 0, &global), 0);
    expectGlobal(DORVEX_E_INVALID_HANDLE);

    EnterFlashMode(cff);
    // Adding a file that is already loaded is refused with FILE_LOADED.
    EXPECT_EQ(DMFlashAddCFFs(channel, cff.c_str(), 0, &global), 0);
    expectGlobal(DORVEX_E_FILE_LOADED);
    // There are two areas, so index 2 is out of range; the call returns nullptr.
    EXPECT_EQ(DMFlashGetAreaName(channel, 2), nullptr);
    expectGlobal(DORVEX_E_INDEX);
    EXPECT_EQ(DMFlashAreaNumberOfMeanings(channel, 0), 0);
    expectGlobal(DORVEX_E_INVALID_HANDLE);
    EXPECT_EQ(DMFlashGetPriorityByFlashKey(channel, "CODE_002"), 0);   // a meaning's name is no key
    expectChannel(DORVEX_E_UNKNOWN_FLASHKEY);
    // Key _009 is not in the file, so choosing it fails just like the priority lookup above.
    EXPECT_EQ(DMFlashSetMeaningByFlashKey(channel, "1234567890_009"), 0);
    expectChannel(DORVEX_E_UNKNOWN_FLASHKEY);
    // No meaning was chosen, so the coding has nothing to write.
    EXPECT_EQ(DMFlashDoCoding(channel), 0);
    expectChannel(DORVEX_E_NO_MEANING);

    // Leaving the flash mode ends its table; the file stays until it is removed.
    EXPECT_EQ(DMFlashExit(channel), 1);
    // After DMFlashExit the table queries fail again with NOT_FLASHING, but the file is still
    // registered, so removing it succeeds.
    EXPECT_EQ(DMFlashGetAreaHandleByIndex(channel, 0), 0u);
    expectChannel(DORVEX_E_NOT_FLASHING);
    EXPECT_EQ(DMFlashRemoveCFFs(channel, cff.c_str(), 0, &global), 1);
    EXPECT_FALSE(TakeError().set);
}

// Progress reads 0 before the coding and 100 after it. Both areas record kFlashKey. The lookup by
// "mcm21t" finds the ECU named MCM21T, so ECU names match regardless of case.
TEST_F(FlashTest, TheEcuKeepsTheFlashKeyOfEveryAreaItWasFlashedWith) {
    EnterFlashMode(cff);
    ASSERT_EQ(DMFlashSetMeaningByFlashKey(channel, kFlashKey), 1);
    EXPECT_EQ(DMFlashGetDownloadProgress(channel, &global), 0.0f);
    EXPECT_EQ(DMFlashDoCoding(channel), 1) << TakeError().text;
    EXPECT_EQ(DMFlashGetDownloadProgress(channel, &global), 100.0f);
    const std::map<std::string, std::string> flashed{{"CODE", kFlashKey}, {"DATA", kFlashKey}};
    EXPECT_EQ(sim::FlashedKeys("mcm21t"), flashed);

    // The state file carries them into the next process.
    sim::Reset();
    StartWorkshop(kFlashEcuJson);
    EXPECT_EQ(sim::FlashedKeys("MCM21T"), flashed);
}

// The failure is set at 50 percent with number 1600. The coding returns 0, the error lands in the
// global store rather than the channel's, progress stays at 50 and no key is recorded.
TEST_F(FlashTest, AFailingCodingStopsAtItsShareWithTheGlobalError) {
    const std::string failing =
        Write("flash/failing.cff", FlashWareJson(0, R"({"percent": 50, "number": 1600, "text": "Flash-Abbruch"})"));
    EnterFlashMode(failing);
    ASSERT_EQ(DMFlashSetMeaningByFlashKey(channel, "1234567890_001"), 1);
    EXPECT_EQ(DMFlashDoCoding(channel), 0);
    const RuntimeError error = TakeError();
    EXPECT_EQ(error.number, 1600);
    EXPECT_EQ(error.text, "Flash-Abbruch");
    EXPECT_EQ(DMFlashGetDownloadProgress(channel, &global), 50.0f);
    EXPECT_TRUE(sim::FlashedKeys("MCM21T").empty());
}

// The fault is injected before flash mode, yet the add, the init and the choice of meaning still
// succeed. Only DMFlashDoCoding fails, with 2010 on the channel, and nothing is flashed.
TEST_F(FlashTest, AFaultTakesTheCodingBeforeItStarts) {
    sim::InjectFault({.function = "DMFlashDoCoding", .kind = sim::FaultKind::ChannelError, .number = 2010, .text = "weg"});
    EnterFlashMode(cff);
    ASSERT_EQ(DMFlashSetMeaningByFlashKey(channel, kFlashKey), 1);
    EXPECT_EQ(DMFlashDoCoding(channel), 0);
    EXPECT_EQ(ChannelError().number, 2010);
    EXPECT_TRUE(sim::FlashedKeys("MCM21T").empty());
}
