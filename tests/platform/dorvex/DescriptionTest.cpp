/*
 * Checks how the runtime loads ECU descriptions and interface files. A malformed, missing or
 * unreadable file makes Construct or ComConstruct fail with DORVEX_E_DESCRIPTION or
 * DORVEX_E_DRIVER_FILE and a text naming the file, and nothing is left constructed. An ECU
 * described twice is refused. Sparse descriptions take defaults, and description texts reach the
 * caller in Windows-1252.
 */
#include <filesystem>

#include "DorvexFixture.h"

namespace sim = dorvex::sim;

TEST_F(DorvexTest, BadEcuDescriptionsGiveACleanErrorThatNamesTheFile) {
    struct Case {
        const char* content;
        const char* expected;  // part of the error text
    };
    // The cases cover broken JSON, a non-object root, numbers beyond a double or out of range,
    // missing fields, wrong value types, names pointing nowhere, the faults section and the format
    // of runtime.version.
    const Case cases[] = {
        {"{ \"ecu\": ", "no valid JSON"},
        {"[1, 2]", "must be a JSON object"},
        {R"({"ecu": {"resources": [{"pin": 1e999, "driverType": 4}]}})", "no valid JSON"},
        {R"({"interface": {}})", "describes no ECU"},
        {R"({"ecu": {"resources": [{"pin": 70000, "driverType": 4}]}})", "ecu.resources[0].pin must lie between 0 and 65535"},
        {R"({"ecu": {"resources": [{"pin": 6}]}})", "ecu.resources[0] needs pin and driverType"},
        {R"({"ecu": {"present": "yes"}})", "ecu.present must be true or false"},
        {R"({"ecu": {"comParams": {"CP_BAUDRATE": "fast"}}})", "ecu.comParams.CP_BAUDRATE must be a whole number"},
        {R"({"ecu": {"variants": [{"name": "A"}], "variant": "B"}})", "ecu.variant names no variant of the ECU"},
        {R"({"ecu": {}, "faults": [{"function": "NoSuchCall"}]})", "the runtime has no NoSuchCall"},
        {R"({"ecu": {}, "faults": [{"function": "CMInitChannel", "kind": "loud"}]})", "faults[0].kind must be"},
        {R"({"ecu": {}, "faults": [{"function": "CMInitChannel", "number": 65536}]})", "faults[0].number must lie between"},
        {R"({"ecu": {}, "runtime": {"version": "5.x"}})", "runtime.version must be a text of the form"},
        {R"({"ecu": {}, "runtime": {"version": "-5.1.1"}})", "runtime.version must be a text of the form"},
        {R"({"ecu": {}, "runtime": {"version": "5.1.1.1"}})", "runtime.version must be a text of the form"},
    };
    for (const Case& c : cases) {
        // Every case rewrites the same bad.cbf, so the expected path is the same each time.
        const std::string file = Write("bad.cbf", c.content);
        EXPECT_FALSE(Construct({}, {file})) << c.content;
        const RuntimeError error = TakeError();
        EXPECT_EQ(error.number, DORVEX_E_DESCRIPTION) << c.content;
        EXPECT_NE(error.text.find("'" + file + "'"), std::string::npos) << error.text;
        EXPECT_NE(error.text.find(c.expected), std::string::npos) << error.text;
        // A failed start leaves the runtime unconstructed.
        EXPECT_FALSE(sim::RuntimeConstructed());
    }
}

TEST_F(DorvexTest, MissingFilesGiveACleanError) {
    const std::string missing = (dir / "cbf" / "NONE.cbf").string();
    EXPECT_FALSE(Construct({}, {missing}));
    RuntimeError error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_DESCRIPTION);
    EXPECT_EQ(error.text, "description file '" + missing + "': cannot be read");

    // The same missing path in Construct's first list fails the same way.
    EXPECT_FALSE(Construct({missing}, {}));
    EXPECT_EQ(TakeError().number, DORVEX_E_DESCRIPTION);

    // A folder in place of a file is a file that cannot be read.
    const std::filesystem::path folder = dir / "cbf" / "FOLDER.cbf";
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(Construct({}, {folder.string()}));
    error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_DESCRIPTION);
    EXPECT_EQ(error.text, "description file '" + folder.string() + "': cannot be read: no regular file");

    // A runtime with no descriptions still starts, so the ComConstruct checks below run on a
    // constructed runtime.
    ASSERT_TRUE(Construct({}, {}));
    // A number that no double holds is a fault of the file as any other.
    const std::string huge = Write("driver/huge.drv", R"({"interface": {"cards": [{"id": 1e999}]}})");
    EXPECT_FALSE(ComConstruct(huge));
    error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_DRIVER_FILE);
    EXPECT_NE(error.text.find("'" + huge + "': holds no valid JSON"), std::string::npos) << error.text;
    EXPECT_FALSE(ComConstruct(missing));
    EXPECT_EQ(TakeError().number, DORVEX_E_DRIVER_FILE);
    EXPECT_FALSE(ComConstruct(folder.string()));
    EXPECT_EQ(TakeError().number, DORVEX_E_DRIVER_FILE);
    // An ECU description passed as an interface file is refused.
    EXPECT_FALSE(ComConstruct(Write("ecu.drv", kEcuJson)));
    error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_DRIVER_FILE);
    EXPECT_NE(error.text.find("describes no interface"), std::string::npos);
    int32_t driverValue = DorvexDriverValue(4);
    // This direct call with these arguments is refused as an argument error and leaves
    // communication unconstructed.
    EXPECT_EQ(DorvexComConstruct(&driverValue, 5000, 3, nullptr, nullptr, 0, 0, 0, &global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);
    EXPECT_FALSE(sim::CommunicationConstructed());
}

TEST_F(DorvexTest, EcuDescribedTwiceIsRefused) {
    // b.cbf names its ECU "mcm21t" in lower case, yet the start is refused as a duplicate of the
    // ECU in a.cbf.
    EXPECT_FALSE(Construct({}, {Write("a.cbf", kEcuJson), Write("b.cbf", R"({"ecu": {"name": "mcm21t"}})")}));
    const RuntimeError error = TakeError();
    EXPECT_EQ(error.number, DORVEX_E_DESCRIPTION);
    EXPECT_NE(error.text.find("described twice"), std::string::npos);
}

TEST_F(DorvexTest, SparseDescriptionsTakeDefaults) {
    // The ECU is named after its file and has one variant of its name; the interface one card.
    StartWorkshop(R"({"ecu": {"resources": [{"pin": 6, "driverType": 4}]}})", R"({"interface": {}})");
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    ASSERT_NE(channel, 0u);
    ASSERT_EQ(CMInitChannel(channel), 1);
    EXPECT_STREQ(CMGetVariantName(channel), "MCM21T");
    const DorvexHandle card = FirstCard();
    EXPECT_NE(card, 0u);
    // The default card reports ignition state 0 and cable type 1.
    EXPECT_EQ(DorvexCardIgnitionState(card), 0);
    EXPECT_EQ(SIGetCableType(card), 1);
}

TEST_F(DorvexTest, TextsOfTheDescriptionReachTheCallerInWindows1252) {
    StartWorkshop(R"({"ecu": {"name": "MCM21T", "resources": [{"pin": 6, "driverType": 4}],
        "variants": [{"name": "Motor_Ä", "partNumber": "A€1"}]}})");
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    ASSERT_EQ(CMInitChannel(channel), 1);
    // "Ä" arrives as the Windows-1252 byte 0xC4.
    EXPECT_STREQ(CMGetVariantName(channel), "Motor_\xC4");
    const char* partNumber = nullptr;
    int32_t zgs = -1;
    ASSERT_EQ(CMGetVariantPartNumber(channel, &partNumber, &zgs), 1);
    // "€" becomes 0x80. The literal is split so that the "1" is not read as part of the hex
    // escape.
    EXPECT_STREQ(partNumber, "A\x80" "1");
    // With no zgs in the description, the variant reports 0.
    EXPECT_EQ(zgs, 0);
    // A variant is selected by its Windows-1252 name.
    EXPECT_EQ(CMSelectVariant(channel, "Motor_\xC4"), 1);
}
