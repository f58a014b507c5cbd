/*
 * Checks the simulated runtime's channel layer: ECU resources are listed under a lock, channels
 * open on the resource a pin and driver type pick, and each channel carries its own initialisation
 * state, communication parameters and variant. Most tests start a workshop, open channels through
 * OpenChannel with ECU name, pin and driver type, and then call the runtime directly. Each call's
 * failure is checked through TakeError: with no argument it reads the global error, and with
 * CHErrorHandle(channel) it reads the error kept for that channel.
 */
#include "DorvexFixture.h"

namespace sim = dorvex::sim;

TEST_F(DorvexTest, ResourcesAreFoundByPinAndDriverType) {
    StartWorkshop();
    // Resource queries need this lock; after CMUnlockResources the same count fails with
    // DORVEX_E_NOT_LOCKED.
    ASSERT_EQ(CMLockResources(&global), 1);
    // ECU names are matched without regard to case.
    ASSERT_EQ(CMGetNumberOfAvailableEcuResources("mcm21t", &global), 3);
    struct Expected {
        uint16_t pin;
        int32_t driverType;
    };
    // MCM21T lists its three resources in this order, so index i picks pin 6 driver 2, pin 6
    // driver 4, then pin 14 driver 4.
    const Expected expected[] = {{6, 2}, {6, 4}, {14, 4}};
    for (int32_t i = 0; i < 3; ++i) {
        const DorvexHandle resource = CMGetAvailableEcuResource("MCM21T", i, &global);
        ASSERT_NE(resource, 0u);
        EXPECT_EQ(RMGetResourceNumber(resource), expected[i].pin);
        EXPECT_EQ(RMGetResourceCode(resource), expected[i].driverType);
    }
    EXPECT_FALSE(TakeError().set);

    // Index 3 is one past the last of the three resources, which gives DORVEX_E_INDEX rather than
    // an empty handle with no error.
    EXPECT_EQ(CMGetAvailableEcuResource("MCM21T", 3, &global), 0u);
    EXPECT_EQ(TakeError().number, DORVEX_E_INDEX);
    // An ECU with no resources counts 0 without setting an error.
    EXPECT_EQ(CMGetNumberOfAvailableEcuResources("CPC301T", &global), 0);
    EXPECT_FALSE(TakeError().set);
    EXPECT_EQ(RMGetResourceNumber(0), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);

    CMUnlockResources();
    EXPECT_EQ(CMGetNumberOfAvailableEcuResources("MCM21T", &global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_NOT_LOCKED);
}

TEST_F(DorvexTest, ChannelOpensOnTheResourceOfPinAndDriverType) {
    StartWorkshop();
    const DorvexHandle lowSpeed = OpenChannel("MCM21T", 6, 2);
    const DorvexHandle highSpeed = OpenChannel("MCM21T", 6, 4);
    ASSERT_NE(lowSpeed, 0u);
    ASSERT_NE(highSpeed, 0u);
    // Here connector follows the driver type, 2 for the low speed channel and 4 for the high speed
    // one.
    int32_t connector = 0, gateway = 0, member = 0;
    ASSERT_EQ(CHBusInfo(lowSpeed, &connector, &gateway, &member), 1);
    EXPECT_EQ(connector, 2);
    ASSERT_EQ(CHBusInfo(highSpeed, &connector, &gateway, &member), 1);
    EXPECT_EQ(connector, 4);
    EXPECT_EQ(gateway, 4);
    EXPECT_EQ(member, 2);
    EXPECT_NE(CHECUHandle(highSpeed), 0u);
    // Both channels are on one ECU, so they share its handle.
    EXPECT_EQ(CHECUHandle(highSpeed), CHECUHandle(lowSpeed));
    EXPECT_FALSE(TakeError().set);
}

TEST_F(DorvexTest, ChannelOpeningRefusesWhatDoesNotFit) {
    StartWorkshop();
    ASSERT_EQ(CMLockResources(&global), 1);
    const DorvexHandle resource = CMGetAvailableEcuResource("MCM21T", 0, &global);
    // The open calls below run after the unlock, so opening a channel does not need the resource
    // lock.
    CMUnlockResources();

    struct Case {
        const char* ecu;
        DorvexHandle resource;
        uint16_t error;
    };
    // Each case spoils one argument: an ECU the description lacks, an empty resource handle, and a
    // null ECU name.
    for (const Case& c : {Case{"CPC301T", resource, DORVEX_E_UNKNOWN_ECU}, Case{"MCM21T", 0, DORVEX_E_INVALID_HANDLE},
                          Case{nullptr, resource, DORVEX_E_ARGUMENT}}) {
        EXPECT_EQ(CMOpenChannel(c.ecu, c.resource, 0, 10000, 0, &global), 0u);
        EXPECT_EQ(TakeError().number, c.error);
    }

    const DorvexHandle channel = CMOpenChannel("MCM21T", resource, 0, 10000, 0, &global);
    ASSERT_NE(channel, 0u);
    // The resource is taken while its channel stays open.
    EXPECT_EQ(CMOpenChannel("MCM21T", resource, 0, 10000, 0, &global), 0u);
    EXPECT_EQ(TakeError().number, DORVEX_E_RESOURCE_BUSY);
    EXPECT_EQ(CMCloseChannel(channel), 1);
    EXPECT_NE(CMOpenChannel("MCM21T", resource, 0, 10000, 0, &global), 0u);
    // Closing frees the resource for a new channel, and the closed handle is then invalid even if
    // closed again.
    EXPECT_EQ(CMCloseChannel(channel), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
}

TEST_F(DorvexTest, ChannelCapacityOfTheConstructionLimitsOpenChannels) {
    // The third argument caps open channels at 2, so the third OpenChannel finds none free.
    ASSERT_TRUE(Construct({}, {Write("a.cbf", kEcuJson)}, 2));
    ASSERT_TRUE(ComConstruct(Write("d.drv", kDriverJson)));
    EXPECT_EQ(CMGetNumberOfAvailableChannels(&global), 2);
    ASSERT_NE(OpenChannel("MCM21T", 6, 2), 0u);
    ASSERT_NE(OpenChannel("MCM21T", 6, 4), 0u);
    EXPECT_EQ(CMGetNumberOfAvailableChannels(&global), 0);
    EXPECT_EQ(OpenChannel("MCM21T", 14, 4), 0u);
    EXPECT_EQ(TakeError().number, DORVEX_E_NO_FREE_CHANNEL);
}

TEST_F(DorvexTest, EcuRefusesAnotherInitialisationTypeUntilItIsSet) {
    // The description asks for init type 2, while CP_INITTYPE starts elsewhere, so the first
    // initialisation is refused.
    StartWorkshop(R"({"ecu": {"name": "MCM21T", "initType": 2, "resources": [{"pin": 6, "driverType": 4}]}})");
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    EXPECT_EQ(CMInitChannel(channel), 0);
    EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, DORVEX_E_INIT_TYPE);

    const int32_t two = 2;
    ASSERT_EQ(CCSetComParameter(channel, "CP_INITTYPE", &two, 1, 3), 1);
    EXPECT_EQ(CMInitChannel(channel), 1);
    EXPECT_EQ(CMPrepareChannel(channel), 1);
    EXPECT_EQ(CMExitChannel(channel), 1);
    // CMExitChannel drops the initialisation, so preparing needs CMInitChannel again.
    EXPECT_EQ(CMPrepareChannel(channel), 0);
    EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, DORVEX_E_NOT_INITIALISED);
}

TEST_F(DorvexTest, AbsentEcuDoesNotAnswer) {
    StartWorkshop(R"({"ecu": {"name": "MCM21T", "present": false, "resources": [{"pin": 6, "driverType": 4}]}})");
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(CMInitChannel(channel), 0);
    EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, DORVEX_E_NO_ANSWER);
}

// Both channels start from the description's values; setting one leaves the other's at 500000.
TEST_F(DorvexTest, CommunicationParametersStartFromTheDescriptionAndAreSetPerChannel) {
    StartWorkshop();
    const DorvexHandle first = OpenChannel("MCM21T", 6, 2);
    const DorvexHandle second = OpenChannel("MCM21T", 6, 4);
    int32_t value = 0;
    struct Expected {
        const char* name;
        int32_t value;
    };
    for (const Expected& e : {Expected{"CP_INITTYPE", 1}, Expected{"CP_BAUDRATE", 500000}, Expected{"CP_REQTARGETBYTE", 1}}) {
        EXPECT_EQ(CCGetComParameter(first, e.name, &value, 1), 1) << e.name;
        EXPECT_EQ(value, e.value) << e.name;
    }
    const int32_t baudrate = 250000;
    EXPECT_EQ(CCSetComParameter(first, "CP_BAUDRATE", &baudrate, 1, 3), 1);
    EXPECT_EQ(CCGetComParameter(first, "CP_BAUDRATE", &value, 2), 1);
    EXPECT_EQ(value, 250000);
    EXPECT_EQ(CCGetComParameter(second, "CP_BAUDRATE", &value, 1), 1);
    EXPECT_EQ(value, 500000);

    EXPECT_EQ(CCSetComParameter(first, "CP_NOSUCH", &baudrate, 1, 3), 0);
    EXPECT_EQ(TakeError(CHErrorHandle(first)).number, DORVEX_E_UNKNOWN_COMPARAM);
    // A null value and a zero count are both refused; the argument error lands in the global
    // error, not the channel's.
    EXPECT_EQ(CCSetComParameter(first, "CP_BAUDRATE", nullptr, 1, 3), 0);
    EXPECT_EQ(CCSetComParameter(first, "CP_BAUDRATE", &baudrate, 0, 3), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);
}

TEST_F(DorvexTest, VariantIsReportedAtInitialisationAndCanBeSelected) {
    StartWorkshop();
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    // The variant is known only after CMInitChannel, so asking earlier gives null and
    // DORVEX_E_NOT_INITIALISED.
    EXPECT_EQ(CMGetVariantName(channel), nullptr);
    EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, DORVEX_E_NOT_INITIALISED);

    ASSERT_EQ(CMInitChannel(channel), 1);
    EXPECT_STREQ(CMGetVariantName(channel), "MCM21T_A");
    const char* partNumber = nullptr;
    int32_t zgs = 0;
    ASSERT_EQ(CMGetVariantPartNumber(channel, &partNumber, &zgs), 1);
    EXPECT_STREQ(partNumber, "0014460102");
    EXPECT_EQ(zgs, 7);

    // Unlike ECU names, which match in any case, variant names must match exactly.
    EXPECT_EQ(CMSelectVariant(channel, "mcm21t_b"), 0);  // variant names count their case
    EXPECT_EQ(TakeError(CHErrorHandle(channel)).number, DORVEX_E_UNKNOWN_VARIANT);
    ASSERT_EQ(CMSelectVariant(channel, "MCM21T_B"), 1);
    EXPECT_STREQ(CMGetVariantName(channel), "MCM21T_B");
    partNumber = nullptr;
    // MCM21T_B carries no part number: the call returns 0, leaves the pointer null and sets no
    // error.
    EXPECT_EQ(CMGetVariantPartNumber(channel, &partNumber, &zgs), 0);  // this variant has none
    EXPECT_EQ(partNumber, nullptr);
    EXPECT_FALSE(TakeError().set);
}

TEST_F(DorvexTest, VariantListIsFilledAndRenewed) {
    StartWorkshop();
    const DorvexHandle ecu = CHECUHandle(OpenChannel("MCM21T", 6, 4));
    DorvexList list;
    ASSERT_EQ(DorvexANewList(&list), 1);
    EXPECT_EQ(list.first, nullptr);
    ASSERT_EQ(DIListVariants(ecu, &list, &global), 1);
    std::vector<std::string> names;
    // The walk stops before the last node, whose next is null, as in the card list, so only the
    // variants are read.
    for (DorvexListNode* node = list.first; node && node->next; node = node->next) {
        names.emplace_back(reinterpret_cast<DorvexVariantNode*>(node)->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MCM21T_A", "MCM21T_B"}));
    ASSERT_EQ(DIListVariants(ecu, &list, &global), 1);  // filling again replaces the nodes
    // DorvexANewList empties a filled list back to a null first node.
    EXPECT_EQ(DorvexANewList(&list), 1);
    EXPECT_EQ(list.first, nullptr);

    EXPECT_EQ(DIListVariants(0, &list, &global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
}

TEST_F(DorvexTest, EcuDescribedAnewReportsAVariantOfTheNewDescription) {
    StartWorkshop();
    DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    ASSERT_EQ(CMInitChannel(channel), 1);
    EXPECT_STREQ(CMGetVariantName(channel), "MCM21T_A");
    // Destructing ends the first construction, so the old channel handle is dropped and a new one
    // is opened below.
    DorvexDestruct();

    // The same ECU, described in another file with other variants, in the same process.
    ASSERT_TRUE(Construct({}, {Write("cbf2/MCM21T.cbf", R"({"ecu": {"name": "MCM21T",
        "resources": [{"pin": 6, "driverType": 4}], "variants": [{"name": "MCM21T_C"}, {"name": "MCM21T_D"}]}})")}));
    ASSERT_TRUE(ComConstruct(Write("driver/dorvex.drv", kDriverJson)));
    channel = OpenChannel("MCM21T", 6, 4);
    ASSERT_EQ(CMInitChannel(channel), 1);
    // MCM21T_C comes from the new file, so nothing of the first description's variants stays in
    // the process.
    EXPECT_STREQ(CMGetVariantName(channel), "MCM21T_C");
    EXPECT_FALSE(TakeError(CHErrorHandle(channel)).set);
}
