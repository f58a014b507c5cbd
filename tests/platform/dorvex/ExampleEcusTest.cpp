// The simulated ECUs that the engine's tests share (tests/support/ecus): every data
// identifier that the identification reads ask answers with a length those reads take,
// the jobs take their results from the ECU's answer, and a test's own answers and
// refusals win over the ECU's model.
#include "DiagFixture.h"
#include "EcuDescription.h"

namespace {

// The UDS ECU on the fixture's pin.
EcuDescription UdsEcu() {
    // Only the resource list is set; every answer comes from the ECU's model unless a test adds
    // its own.
    EcuDescription ecu("MCM21T");
    ecu.Set("resources", nlohmann::json::parse(R"([{"pin": 6, "driverType": 4}])"));
    return ecu;
}

}  // namespace

TEST_F(DiagTest, TheUdsEcuAnswersEveryIdentificationRead) {
    StartEcu(UdsEcu().Text(), "MCM21T");
    struct Case {
        const char* request;
        std::size_t length;   // of the whole answer, as the reads check it
    };
    // Each length counts the three echoed bytes too: for 22 F1 00 the answer is 0x62, F1, 00 and
    // four data bytes, 7 in all.
    const Case cases[] = {
        {"22 F1 00", 7},  {"22 F1 50", 6},  {"22 F1 51", 9},  {"22 F1 53", 6},  {"22 F1 16", 16},
        {"22 F1 26", 29}, {"22 F1 5B", 23}, {"22 F1 5D", 13}, {"22 F1 5F", 13}, {"22 01 09", 9},
        {"22 F1 8C", 13}, {"22 01 00", 7},  {"22 F1 90", 20}, {"22 F1 A0", 20}, {"22 01 03", 4},
        {"22 01 04", 4},  {"22 F8 04", 19}, {"22 F8 10", 6},  {"22 CB 01", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const std::vector<Message> answer = Raw(Hex(c.request));
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer[0].kind, 'C');
        EXPECT_EQ(answer[0].data.size(), c.length);
        const Bytes request = Hex(c.request);
        // A positive UDS answer starts with the service byte plus 0x40, here 0x22 + 0x40 = 0x62,
        // followed by the two identifier bytes that were asked for.
        EXPECT_EQ(Bytes(answer[0].data.begin(), answer[0].data.begin() + 3), (Bytes{0x62, request[1], request[2]}));
    }
}

TEST_F(DiagTest, TheUdsEcuKeepsTheEngineNumberWritten) {
    StartEcu(UdsEcu().Text(), "MCM21T");
    // The written value is fourteen data bytes after 2E CB 01, and the later read of CB 01 returns
    // those same bytes, so a write changes the model's state.
    EXPECT_EQ(Raw(Hex("2E CB 01 57 44 42 31 32 33 34 35 36 37 00 00 00 00")), Positive("6E CB 01"));
    EXPECT_EQ(Raw(Hex("22 CB 01")), Positive("62 CB 01 57 44 42 31 32 33 34 35 36 37 00 00 00 00"));
    // Fourteen bytes, no other length.
    EXPECT_EQ(Raw(Hex("2E CB 01 57 44")), Refused("7F 2E 13"));
}

TEST_F(DiagTest, TheJobsOfTheUdsEcuTakeTheirResultsFromItsAnswers) {
    EcuDescription ecu = UdsEcu();
    // Each Answer replaces the model's reply for one request, and the calls chain so both apply.
    ecu.Answer("22 F1 8C", "62 F1 8C 41 42 43").Answer("22 01 40", "62 01 40 05 07");
    StartEcu(ecu.Text(), "MCM21T");

    // The serial-number job shows the data bytes after 62 F1 8C as a string of type 7, so its
    // result comes from the answer set above.
    DorvexHandle io = Run("DJ_Get_ECU_Serial_Number");
    EXPECT_EQ(DMDiagServiceIOGetPresParamType(io, 0), 7);
    EXPECT_STREQ(DMDiagServiceIOGetStringPresParam(io, 0), "ABC");
    DMDeleteDiagServiceIO(io);

    io = Run("DJ_Read_Z_Status_and_Fuelmap_Status");
    EXPECT_EQ(DMDiagServiceIOGetPresParamType(io, 0), 7);
    EXPECT_STREQ(DMDiagServiceIOGetStringPresParam(io, 0), " ECU is in EURO LOCKED state");
    DMDeleteDiagServiceIO(io);

    // The lookup-table job presents its data as a dump of type 15: the bytes 05 07 that follow the
    // three header bytes of the 22 01 40 answer.
    io = Run("DT_STO_Read_look_up_table_1_sys_look_up_table1_1m");
    EXPECT_EQ(DMDiagServiceIOGetPresParamType(io, 0), 15);
    const uint8_t* dump = nullptr;
    int32_t length = DMDiagServiceIOGetPresParamDumpLength(io, 0);
    ASSERT_EQ(DMDiagServiceIOGetDumpPresParam(io, 0, &dump, &length), 1);
    EXPECT_EQ(Bytes(dump, dump + length), (Bytes{0x05, 0x07}));
    DMDeleteDiagServiceIO(io);
}

TEST_F(DiagTest, ATestsAnswersAndRefusalsWinOverTheEcusModel) {
    EcuDescription ecu = UdsEcu();
    // Refuse takes a request and a response code, and the refusal comes back as 7F, the service
    // byte 22 and that code.
    ecu.Refuse("22 F1 26", 0x31).Refuse("22 F8 10", 0x22).Answer("22 F1 51", "62 F1 51 17 03 05 18");
    StartEcu(ecu.Text(), "MCM21T");
    EXPECT_EQ(Raw(Hex("22 F1 26")), Refused("7F 22 31"));
    EXPECT_EQ(Raw(Hex("22 F8 10")), Refused("7F 22 22"));
    EXPECT_EQ(Raw(Hex("22 F1 51")), Positive("62 F1 51 17 03 05 18"));
    EXPECT_EQ(Raw(Hex("22 F1 50")), Positive("62 F1 50 17 2A 05"));   // the rest as the model answers
}

TEST_F(DiagTest, TheKwpEcuHasAnIdentificationBlockWithOrWithoutItsOptionalFields) {
    // Runs once with the model's full identification block and once with an idBlock that sets only
    // the QZ number.
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full);
        EcuDescription ecu("KWP2000");
        ecu.Set("resources", nlohmann::json::parse(R"([{"pin": 6, "driverType": 4}])"));
        if (!full) ecu.Set("idBlock", nlohmann::json::parse(R"({"qzNumber": "0044462301"})"));
        StartEcu(ecu.Text(), ecu.Name());
        EXPECT_STREQ(DIGetProtocolName(CHECUHandle(channel)), "KWP2000");
        const DorvexECUIDBlock* block = DMReadECUIDBlock(channel);
        ASSERT_NE(block, nullptr);
        EXPECT_STREQ(block->PBC_QZNumber, "0044462301");
        const uint32_t optional = PBC_VALID_DIAGVERSION | PBC_VALID_SWVERSIONNUMBER | PBC_VALID_MANUFACTURINGYEAR |
                                  PBC_VALID_MANUFACTURINGWEEK | PBC_VALID_SHORTIDCAN;
        // Without the optional fields none of their five validity bits is set; with them all five
        // are.
        EXPECT_EQ(block->validity & optional, full ? optional : 0u);
        if (full) {
            // The short CAN id is compared over exactly three characters.
            EXPECT_EQ(std::string(block->PBC_ShortIDCAN, 3), "EB5");
        }
        EXPECT_EQ(DMFreeECUIDBlock(block), 1);
        // TearDown and SetUp restart the fixture so the next round can start its own ECU.
        TearDown();
        SetUp();
    }
}
