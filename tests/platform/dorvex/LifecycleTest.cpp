/*
 * Exercises the runtime's lifecycle through its C entry points: building the runtime, then the
 * communication with its driver value, optional cable check and node callback, and tearing both
 * down. The runtime must exist before the communication, channels last only as long as the
 * communication, and each refused call leaves its number in the global store read by TakeError. A
 * set of free functions serve as node callbacks: they walk the interface node list, count it, or
 * change the runtime from inside the callback. The sim namespace reports what is currently
 * constructed, and fault injection reaches calls made inside the callback.
 */
#include <cstring>
#include <stdexcept>

#include "DorvexFixture.h"

namespace sim = dorvex::sim;

TEST_F(DorvexTest, StartsAndStopsAndStartsAgain) {
    StartWorkshop();
    EXPECT_TRUE(sim::RuntimeConstructed());
    EXPECT_TRUE(sim::CommunicationConstructed());
    EXPECT_NE(OpenChannel("MCM21T", 6, 4), 0u);
    EXPECT_EQ(sim::OpenChannelCount(), 1u);

    // Ending the communication closes the channel it opened, so the open channel count drops from
    // 1 to 0.
    EXPECT_EQ(DorvexComDestruct(), 1);
    EXPECT_EQ(sim::OpenChannelCount(), 0u);
    EXPECT_EQ(DorvexDestruct(), 1);
    EXPECT_FALSE(sim::RuntimeConstructed());
    EXPECT_FALSE(TakeError().set);

    // Both teardowns are harmless when nothing is constructed.
    EXPECT_EQ(DorvexComDestruct(), 1);
    EXPECT_EQ(DorvexDestruct(), 1);
    EXPECT_FALSE(TakeError().set);

    // A full restart after teardown works and hands out channels again.
    StartWorkshop();
    EXPECT_NE(OpenChannel("MCM21T", 6, 4), 0u);
}

// DorvexDestruct alone also invalidates the communication's channel handles, so using one
// afterwards gives INVALID_HANDLE.
TEST_F(DorvexTest, ChannelHandlesDieWithTheCommunication) {
    StartWorkshop();
    const DorvexHandle channel = OpenChannel("MCM21T", 6, 4);
    ASSERT_NE(channel, 0u);
    DorvexDestruct();
    EXPECT_EQ(CMInitChannel(channel), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_INVALID_HANDLE);
}

// A second construction is refused while the first runtime lives. A record whose magic was
// altered, or no record at all, is refused with CONSTRUCT_RECORD, and nothing is left constructed.
TEST_F(DorvexTest, RefusesConstructionTwiceAndWithAForeignRecord) {
    const std::string cbf = Write("a.cbf", kEcuJson);
    ASSERT_TRUE(Construct({}, {cbf}));
    EXPECT_FALSE(Construct({}, {cbf}));
    EXPECT_EQ(TakeError().number, DORVEX_E_ALREADY_CONSTRUCTED);
    DorvexDestruct();

    // An empty list closed by nullptr, passed for both list arguments.
    const char* const none[] = {nullptr};
    DorvexConstructRecord foreign = DORVEX_CONSTRUCT_RECORD_INIT;
    foreign.magic[0] = 'X';
    EXPECT_EQ(DorvexConstruct(&foreign, "deutsch", 0, 0, none, none, 0, 0, 0, 80, &global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_CONSTRUCT_RECORD);
    EXPECT_EQ(DorvexConstruct(nullptr, "deutsch", 0, 0, none, none, 0, 0, 0, 80, &global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_CONSTRUCT_RECORD);
    EXPECT_FALSE(sim::RuntimeConstructed());
}

TEST_F(DorvexTest, CommunicationNeedsTheRuntimeAFittingDriverAndACableWhenChecked) {
    const std::string driver = Write("d.drv", kDriverJson);
    // Building the communication before the runtime is refused with NOT_CONSTRUCTED.
    EXPECT_FALSE(ComConstruct(driver));
    EXPECT_EQ(TakeError().number, DORVEX_E_NOT_CONSTRUCTED);

    ASSERT_TRUE(Construct({}, {Write("a.cbf", kEcuJson)}));
    EXPECT_FALSE(ComConstruct(driver, 9));  // the interface serves codes 4 and 2 only
    EXPECT_EQ(TakeError().number, DORVEX_E_DRIVER_VALUE);

    int32_t noDriver = 0;
    // A raw driver value of 0 is refused just like a code the interface does not serve.
    EXPECT_EQ(DorvexComConstruct(&noDriver, 5000, 3, driver.c_str(), nullptr, 0, 0, 0, &global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_DRIVER_VALUE);

    const std::string noCable = Write("nocable.drv", R"({"interface": {"cable": 0}})");
    // The cable is missing in the driver file. The call fails only when the last argument asks for
    // the cable check (1), and succeeds with 0.
    EXPECT_FALSE(ComConstruct(noCable, 4, nullptr, 1));
    EXPECT_EQ(TakeError().number, DORVEX_E_NO_CABLE);
    EXPECT_TRUE(ComConstruct(noCable, 4, nullptr, 0));

    // By now a communication exists, so another construction is refused with COM_CONSTRUCTED.
    EXPECT_FALSE(ComConstruct(driver));
    EXPECT_EQ(TakeError().number, DORVEX_E_COM_CONSTRUCTED);
}

TEST_F(DorvexTest, DriverCodesGiveDriverValuesAndUnknownCodesAnError) {
    // Codes 2, 4, 5, 6, 8, 9, 10 and 11 map to a nonzero value without an error. The gaps 0, 1, 3
    // and 7 and the code 12 give 0 and DRIVER_CODE.
    for (int32_t code : {2, 4, 5, 6, 8, 9, 10, 11}) {
        EXPECT_NE(DorvexDriverValue(code), 0) << code;
        EXPECT_FALSE(TakeError().set);
    }
    for (int32_t code : {0, 1, 3, 7, 12}) {
        EXPECT_EQ(DorvexDriverValue(code), 0) << code;
        EXPECT_EQ(TakeError().number, DORVEX_E_DRIVER_CODE);
    }
}

namespace {

// Sets every node but the closing one, the way the communication library does.
void SetNodesToSlaveFirmware(DorvexInterfaceNode* node) {
    // The walk stops at the node whose link.next is null, so the closing node is never set. A null
    // head does nothing.
    while (node && node->link.next) {
        DorvexNodeSetLoadMode(node, 0);
        DorvexNodeSetFirmwareName(node, "TLSlave");
        DorvexNodeSetResetMode(node, 0);
        DorvexNodeSetEnabled(node, 1);
        node = reinterpret_cast<DorvexInterfaceNode*>(node->link.next);
    }
}

// A plain callback carries no context, so the count goes through this global; tests reset it
// before use.
int g_nodesSeen = 0;
void CountNodes(DorvexInterfaceNode* node) {
    // Counts every node, the closing one included.
    for (; node; node = reinterpret_cast<DorvexInterfaceNode*>(node->link.next)) ++g_nodesSeen;
}

// What a construction callback does to the runtime before the construction ends.
std::string g_innerDriver;
// Builds a second communication from inside the outer construction's callback, from
// g_innerDriver's file. Its error is written to a local handle and discarded.
void ConstructTheCommunication(DorvexInterfaceNode*) {
    int32_t driverValue = DorvexDriverValue(4);
    DorvexErrorHandle handle = 0;
    DorvexComConstruct(&driverValue, 5000, 3, g_innerDriver.c_str(), nullptr, 0, 0, 0, &handle);
}
void DestructTheRuntime(DorvexInterfaceNode*) { DorvexDestruct(); }

struct Thrown {
    std::string text;
};
// The fatal-error callback turns the error into a C++ exception carrying its text, so the test can
// catch it outside ComConstruct.
void ThrowItsText(int32_t, int32_t, const char* text, const char*, int32_t) { throw Thrown{text}; }

}  // namespace

TEST_F(DorvexTest, ConstructionCallbackSetsTheFirmwareOfEveryCard) {
    ASSERT_TRUE(Construct({}, {Write("a.cbf", kEcuJson)}));
    const std::string driver = Write("two.drv", R"({"interface": {"cards": [
        {"id": 1, "bootName": "Boot1"}, {"id": 2, "bootName": "Boot2"}]}})");
    g_nodesSeen = 0;
    ASSERT_TRUE(ComConstruct(driver, 4, CountNodes));
    EXPECT_EQ(g_nodesSeen, 3);  // two cards and the closing node
    DorvexComDestruct();

    // After the callback, both cards report firmware TLSlave and are enabled. The first card's
    // boot name reads back as TLSlave, not Boot1.
    ASSERT_TRUE(ComConstruct(driver, 4, SetNodesToSlaveFirmware));
    for (uint32_t id : {1u, 2u}) {
        const auto settings = sim::CardNodeSettings(id);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->firmwareName, "TLSlave");
        EXPECT_EQ(settings->enabled, 1);
    }
    EXPECT_STREQ(RMGetCardBootName(FirstCard()), "TLSlave");
}

// Each callback changes the runtime while the outer construction runs. The outer call then fails
// with the error that fits the change: COM_CONSTRUCTED when a communication appeared,
// NOT_CONSTRUCTED when the runtime vanished.
TEST_F(DorvexTest, ConstructionEndsWithTheErrorWhenItsCallbackChangedTheRuntime) {
    struct Case {
        DorvexNodeCallback callback;
        uint16_t error;
    };
    const std::string outer = Write("outer.drv", R"({"interface": {"cards": [{"id": 1}]}})");
    g_innerDriver = Write("inner.drv", R"({"interface": {"cards": [{"id": 2}]}})");
    for (const Case& c : {Case{ConstructTheCommunication, DORVEX_E_COM_CONSTRUCTED},
                          Case{DestructTheRuntime, DORVEX_E_NOT_CONSTRUCTED}}) {
        ASSERT_TRUE(Construct({}, {Write("a.cbf", kEcuJson)}));
        EXPECT_FALSE(ComConstruct(outer, 4, c.callback));
        EXPECT_EQ(TakeError().number, c.error);
        DorvexComDestruct();
        DorvexDestruct();
    }
    // The communication that the callback built stays as it was built.
    ASSERT_TRUE(Construct({}, {Write("a.cbf", kEcuJson)}));
    EXPECT_FALSE(ComConstruct(outer, 4, ConstructTheCommunication));
    // Card 2 comes from inner.drv; outer.drv's card 1 never replaces it.
    EXPECT_EQ(RMGetCardID(FirstCard()), 2u);
}

// The setters accept only nodes handed out by a running callback. A stray node is left untouched
// and a null node is refused, both with ARGUMENT.
TEST_F(DorvexTest, NodeSettersRefuseNodesOutsideTheCallback) {
    DorvexInterfaceNode stray{};
    EXPECT_EQ(DorvexNodeSetFirmwareName(&stray, "TLSlave"), 0);
    EXPECT_EQ(stray.firmwareName[0], '\0');
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);
    EXPECT_EQ(DorvexNodeSetEnabled(nullptr, 1), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);
}

TEST_F(DorvexTest, FatalErrorInsideTheConstructionCallbackLeavesTheRuntimeUsable) {
    WithinSeconds(20, [&] {
        ASSERT_TRUE(Construct({}, {Write("a.cbf", kEcuJson)}));
        DorvexSetFatalErrorCallback(ThrowItsText);
        // The fault makes the firmware-name setter inside the callback raise a fatal error, which
        // ThrowItsText turns into an exception leaving ComConstruct.
        sim::InjectFault({.function = "DorvexNodeSetFirmwareName", .kind = sim::FaultKind::Fatal, .text = "firmware lost"});
        const std::string driver = Write("d.drv", kDriverJson);
        try {
            ComConstruct(driver, 4, SetNodesToSlaveFirmware);
            ADD_FAILURE() << "the fatal error did not reach the caller";
        } catch (const Thrown& e) {
            EXPECT_EQ(e.text, "firmware lost");
        }
        // The aborted construction leaves no communication behind. The same call then succeeds, so
        // the injected fault does not hit it again.
        EXPECT_FALSE(sim::CommunicationConstructed());
        ASSERT_TRUE(ComConstruct(driver, 4, SetNodesToSlaveFirmware)) << TakeError().text;
        EXPECT_NE(OpenChannel("MCM21T", 6, 4), 0u);
    });
}

// Both resource calls are refused until the communication exists, and succeed once StartWorkshop
// has built it.
TEST_F(DorvexTest, MoreResourcesNeedTheCommunication) {
    EXPECT_EQ(CMGetMoreDorvexResources(&global), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_COM_NOT_CONSTRUCTED);
    StartWorkshop();
    EXPECT_EQ(CMGetMoreDorvexResources(&global), 1);
    EXPECT_EQ(CMGetMoreDorvexTLResources(&global), 1);
    EXPECT_FALSE(TakeError().set);
}

TEST_F(DorvexTest, VersionIsAnsweredBeforeConstructionAndTakenFromTheDescriptions) {
    // Before construction the built-in version is answered; it prints as 5.20.1.
    const int32_t builtIn = CNGetDORVEXLibraryVersion();
    char text[DORVEX_VERSION_TEXT_SIZE] = {};
    ASSERT_EQ(CNVersionNumberToVersionString(builtIn, text), 1);
    EXPECT_STREQ(text, "5.20.1");
    ASSERT_NE(CNGetDORVEXLibraryCompilationDate(), nullptr);
    EXPECT_NE(std::strlen(CNGetDORVEXLibraryCompilationDate()), 0u);

    // Once a runtime description supplies version and compilation date, both queries answer with
    // those values instead.
    ASSERT_TRUE(Construct({Write("g.gbf", R"({"runtime": {"version": "6.3.12", "compilationDate": "Mar 14 2019"}})")},
                          {Write("a.cbf", kEcuJson)}));
    ASSERT_EQ(CNVersionNumberToVersionString(CNGetDORVEXLibraryVersion(), text), 1);
    EXPECT_STREQ(text, "6.3.12");
    EXPECT_STREQ(CNGetDORVEXLibraryCompilationDate(), "Mar 14 2019");

    // A negative version number and a null text buffer are both refused with 0; the last one
    // leaves ARGUMENT.
    EXPECT_EQ(CNVersionNumberToVersionString(-1, text), 0);
    EXPECT_EQ(CNVersionNumberToVersionString(builtIn, nullptr), 0);
    EXPECT_EQ(TakeError().number, DORVEX_E_ARGUMENT);
}

TEST_F(DorvexTest, SimulationStartBringsUpRuntimeAndCommunicationOrNeither) {
    const std::string cbf = Write("cbf/MCM21T.cbf", kEcuJson);
    std::string error;
    // A missing driver file makes sim::Start fail with an error naming the file, and the runtime
    // is not left half built.
    EXPECT_FALSE(sim::Start({}, {cbf}, dir / "missing.drv", &error));
    EXPECT_NE(error.find("missing.drv"), std::string::npos) << error;
    EXPECT_FALSE(sim::RuntimeConstructed());

    ASSERT_TRUE(sim::Start({}, {cbf}, Write("d.drv", kDriverJson), &error)) << error;
    EXPECT_TRUE(sim::CommunicationConstructed());
    EXPECT_NE(OpenChannel("MCM21T", 6, 4), 0u);
}
