/*
 * Checks the identification block and the description getters of a started ECU: which validity
 * bits the block sets for the fields it is given, how long a read block lives and how it is given
 * back, and what the getters report for a full and a sparse description.
 */
#include "DiagFixture.h"

TEST_F(DiagTest, IdentificationBlockReportsTheFieldsItHas) {
    struct Case {
        const char* idBlock;   // JSON member of the ECU, or empty
        uint32_t validity;
    };
    // Each idBlock text ends in a comma so that it fits in before resources. The empty case leaves
    // the block out and expects no validity bit.
    const Case cases[] = {
        {R"("idBlock": {"diagVersion": 3, "swVersion": 412, "manufacturingYear": 35, "manufacturingWeek": 7,
                        "qzNumber": "0014460102", "shortIdCan": "C3T"},)",
         PBC_VALID_DIAGVERSION | PBC_VALID_SWVERSIONNUMBER | PBC_VALID_MANUFACTURINGYEAR | PBC_VALID_MANUFACTURINGWEEK |
             PBC_VALID_QZNUMBER | PBC_VALID_SHORTIDCAN},
        // Each field alone names itself valid and no other.
        {R"("idBlock": {"diagVersion": 3},)", PBC_VALID_DIAGVERSION},
        {R"("idBlock": {"swVersion": 412},)", PBC_VALID_SWVERSIONNUMBER},
        {R"("idBlock": {"manufacturingYear": 35},)", PBC_VALID_MANUFACTURINGYEAR},
        {R"("idBlock": {"manufacturingWeek": 7},)", PBC_VALID_MANUFACTURINGWEEK},
        {R"("idBlock": {"qzNumber": "0014460102"},)", PBC_VALID_QZNUMBER},
        {R"("idBlock": {"shortIdCan": "C3T"},)", PBC_VALID_SHORTIDCAN},
        {"", 0},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh simulation, so each StartEcu constructs the runtime anew.
        dorvex::sim::Reset();
        StartEcu(std::string(R"({"ecu": {"name": "CPC302T", )") + c.idBlock +
                 R"( "resources": [{"pin": 6, "driverType": 4}]}})");
        const DorvexECUIDBlock* block = DMReadECUIDBlock(channel);
        ASSERT_NE(block, nullptr) << c.idBlock;
        EXPECT_EQ(block->validity, c.validity) << c.idBlock;
        // Values are checked only where their bit is set; the content of an unset field is not
        // checked.
        if (block->validity & PBC_VALID_QZNUMBER) {
            EXPECT_STREQ(block->PBC_QZNumber, "0014460102");
        }
        if (block->validity & PBC_VALID_DIAGVERSION) {
            EXPECT_EQ(block->PBC_DiagVersion, 3);
        }
        if (block->validity & PBC_VALID_SWVERSIONNUMBER) {
            EXPECT_EQ(block->PBC_SWVersionNumber, 412);
        }
        if (block->validity & PBC_VALID_MANUFACTURINGYEAR) {
            EXPECT_EQ(block->PBC_ManufacturingYear, 35);
        }
        if (block->validity & PBC_VALID_MANUFACTURINGWEEK) {
            EXPECT_EQ(block->PBC_ManufacturingWeek, 7);
        }
        if (block->validity & PBC_VALID_SHORTIDCAN) {
            // The short CAN id is compared as exactly three characters.
            EXPECT_EQ(std::string(block->PBC_ShortIDCAN, 3), "C3T");
        }
        EXPECT_EQ(DMFreeECUIDBlock(block), 1);
        EXPECT_FALSE(TakeError().set);
    }
}

TEST_F(DiagTest, IdentificationBlockIsGivenBackOnce) {
    StartEcu();
    const DorvexECUIDBlock* block = DMReadECUIDBlock(channel);
    ASSERT_NE(block, nullptr);
    // The block outlives a restart of the simulation until it is given back.
    dorvex::sim::Reset();
    EXPECT_STREQ(block->PBC_QZNumber, "0014460102");
    EXPECT_EQ(DMFreeECUIDBlock(block), 1);
    // A second give-back is refused with an argument error, and so is a block the runtime never
    // handed out. A null block is accepted and leaves no error.
    EXPECT_EQ(DMFreeECUIDBlock(block), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);
    const DorvexECUIDBlock foreign{};
    EXPECT_EQ(DMFreeECUIDBlock(&foreign), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);
    EXPECT_EQ(DMFreeECUIDBlock(nullptr), 1);
    EXPECT_FALSE(TakeError().set);
}

TEST_F(DiagTest, EcuDescriptionOfTheChannelTellsFileVersionsProtocolAndName) {
    StartEcu();
    const DorvexHandle ecu = CHECUHandle(channel);
    // The file name is the full path StartEcu wrote: cbf/CPC302T.cbf inside the temporary folder.
    EXPECT_EQ(std::string(DIECUGetFileName(ecu)), (dir / "cbf" / "CPC302T.cbf").string());
    EXPECT_STREQ(DIGetCBFVersionString(ecu), "2.14.3");
    EXPECT_EQ(DIGetECUDescriptionDataVersion(ecu), 513);
    EXPECT_STREQ(DIGetGPDVersionString(ecu), "1.4.0");
    EXPECT_STREQ(DIGetProtocolName(ecu), "UDS");
    EXPECT_STREQ(DIGetECULongName(ecu, 0), "Central Powertrain Controller");
    EXPECT_EQ(DMClearErrors(channel), 1);
    EXPECT_FALSE(TakeError().set);
    // Handle 0 gives no name and sets an invalid-handle error.
    EXPECT_EQ(DIGetProtocolName(0), nullptr);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
}

TEST_F(DiagTest, SparseEcuDescriptionTakesDefaultVersions) {
    // Without versions or a long name, the description falls back to 1.0.0, 1 and 1.0.0, and the
    // long name falls back to the ECU's own name.
    StartEcu(R"({"ecu": {"name": "ACM21T", "protocol": "uds", "resources": [{"pin": 6, "driverType": 4}]}})",
             "ACM21T");
    const DorvexHandle ecu = CHECUHandle(channel);
    EXPECT_STREQ(DIGetProtocolName(ecu), "uds");   // any spelling is reported as it stands
    EXPECT_STREQ(DIGetCBFVersionString(ecu), "1.0.0");
    EXPECT_EQ(DIGetECUDescriptionDataVersion(ecu), 1);
    EXPECT_STREQ(DIGetGPDVersionString(ecu), "1.0.0");
    EXPECT_STREQ(DIGetECULongName(ecu, 0), "ACM21T");
}
