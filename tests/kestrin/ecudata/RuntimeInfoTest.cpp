// What the engine reads of the runtime and the ECU description once the channel is open, and
// how a failure or the runtime's fatal error in one read shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

// Adds a filter over the fixture's log so that comparisons see only the engine's own lines,
// whatever the library writes around them.
class RuntimeInfoTest : public EngineFixture {
protected:
    // The engine's own lines among the library's.
    std::vector<std::wstring> EngineLines() const {
        // Each prefix differs from the others within its first four characters, so a message
        // matches at most one of them and is added once; the result keeps the log's order, not
        // this array's.
        static const wchar_t* const kTexts[] = {L"Version DORVEX", L"Treiber-Type", L"Verwendetes", L"GPD-Version",
                                                L"Fatal-Error"};
        std::vector<std::wstring> lines;
        for (const auto& message : Messages()) {
            for (const wchar_t* text : kTexts) {
                if (message.starts_with(text)) lines.push_back(message);
            }
        }
        return lines;
    }
};

TEST_F(RuntimeInfoTest, AllReadsAreLoggedAndTheDescriptionsFactsKept) {
    // With the default description the Member line reads DRIVER_TYPE_CANHS, as the fault cases
    // show; this bus entry is what turns it into DRIVER_TYPE_CANLS here.
    StartEcu(EcuDescription("MCM21T").Set("bus", {{"gateway", 4}, {"member", 2}}));
    EXPECT_EQ(Engine().GetDORVEXInfo(Session(), 1, Log()), 1);
    EXPECT_EQ(EngineLines(), (std::vector<std::wstring>{L"Version DORVEX: 5.20.1; Datum: Mar 14 2019",
                                                        L"Treiber-Type Connector: DRIVER_TYPE_CANHS",
                                                        L"Treiber-Type Gateway: DRIVER_TYPE_CANHS",
                                                        L"Treiber-Type Member: DRIVER_TYPE_CANLS",
                                                        L"Verwendetes CBF-File: <dir>/data/cbf/MCM21T.cbf; Version: 2.14.3",
                                                        L"GPD-Version: 1.4.0",
                                                        L"Verwendetes Protokoll: UDS"}));
    // Of all the lines read, only the CBF version and the protocol name are also kept in members
    // of the engine.
    EXPECT_EQ(Engine().m_strCBFVersion, CString(L"2.14.3"));
    EXPECT_EQ(Engine().m_strProtocol, CString(L"UDS"));
}

// One protocol read: kept is what m_strProtocol must hold afterwards, the empty text when the read
// fails.
struct ProtocolCase {
    const char* name;
    const char* ecu;
    bool readFails;
    const wchar_t* kept;
};

class ProtocolTest : public RuntimeInfoTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(ProtocolTest, OnlyAReadUdsNameSelectsTheUdsPaths) {
    const ProtocolCase& c = GetParam();
    StartEcu(EcuDescription(c.ecu));
    // A GlobalError on DIGetProtocolName still lets ReadProtocolName return 1; the FailedRead case
    // shows the protocol is then left empty.
    if (c.readFails) InjectFault("DIGetProtocolName", dorvex::sim::FaultKind::GlobalError);
    EXPECT_EQ(Engine().ReadProtocolName(Session(), 1, Log()), 1);
    EXPECT_EQ(Engine().m_strProtocol, CString(c.kept));
}

INSTANTIATE_TEST_SUITE_P(Protocols, ProtocolTest,
                         ::testing::Values(ProtocolCase{"Uds", "MCM21T", false, L"UDS"},
                                           ProtocolCase{"Kwp2000", "KWP2000", false, L"KWP2000"},
                                           ProtocolCase{"FailedRead", "MCM21T", true, L""}),
                         [](const ::testing::TestParamInfo<ProtocolCase>& param) {
                             // Test names come from the case's name field, which therefore has to
                             // be a valid identifier for gtest.
                             return std::string(param.param.name);
                         });

// One injected fault: result is what GetDORVEXInfo must return, and lines is the whole filtered
// log in order.
struct FaultCase {
    const char* name;
    const char* function;
    dorvex::sim::FaultKind kind;
    int result;
    std::vector<std::wstring> lines;
};

class RuntimeInfoFaultTest : public RuntimeInfoTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RuntimeInfoFaultTest, AFailedReadLeavesItsLinesOutAndAFatalErrorEndsTheInformation) {
    const FaultCase& c = GetParam();
    StartEcu();
    InjectFault(c.function, c.kind);
    // Traced through the cases: a ChannelError in the bus read drops the three Treiber-Type lines
    // while the rest still runs and returns 1; a Fatal there logs the ReadBUSInfo line, then the
    // GetDORVEXInfo line, and ends with 0; a Fatal in the last read, the protocol, logs its own
    // line only and leaves the result at 1.
    EXPECT_EQ(Engine().GetDORVEXInfo(Session(), 1, Log()), c.result);
    EXPECT_EQ(EngineLines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RuntimeInfoFaultTest,
    ::testing::Values(
        FaultCase{"BusReadFails", "CHBusInfo", dorvex::sim::FaultKind::ChannelError, 1,
                  {L"Version DORVEX: 5.20.1; Datum: Mar 14 2019", L"Verwendetes CBF-File: <dir>/data/cbf/MCM21T.cbf; Version: 2.14.3",
                   L"GPD-Version: 1.4.0", L"Verwendetes Protokoll: UDS"}},
        FaultCase{"FatalInTheBusRead", "CHBusInfo", dorvex::sim::FaultKind::Fatal, 0,
                  {L"Version DORVEX: 5.20.1; Datum: Mar 14 2019", L"Fatal-Error in 'CCommonData::ReadBUSInfo()'.",
                   L"Fatal-Error in 'CCommonData::GetDORVEXInfo()'."}},
        FaultCase{"FatalInTheProtocolRead", "DIGetProtocolName", dorvex::sim::FaultKind::Fatal, 1,
                  {L"Version DORVEX: 5.20.1; Datum: Mar 14 2019", L"Treiber-Type Connector: DRIVER_TYPE_CANHS",
                   L"Treiber-Type Gateway: DRIVER_TYPE_CANHS", L"Treiber-Type Member: DRIVER_TYPE_CANHS",
                   L"Verwendetes CBF-File: <dir>/data/cbf/MCM21T.cbf; Version: 2.14.3", L"GPD-Version: 1.4.0",
                   L"Fatal-Error in 'CCommonData::ReadProtocolName()'."}}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST_F(RuntimeInfoTest, TheProtocolReadEndsAFatalErrorWithZero) {
    StartEcu();
    InjectFault("DIGetProtocolName", dorvex::sim::FaultKind::Fatal);
    // Called alone, ReadProtocolName returns 0 on the fatal error, whereas GetDORVEXInfo still
    // returns 1 when the same fault hits its protocol read.
    EXPECT_EQ(Engine().ReadProtocolName(Session(), 1, Log()), 0);
    EXPECT_EQ(EngineLines(), (std::vector<std::wstring>{L"Fatal-Error in 'CCommonData::ReadProtocolName()'."}));
    EXPECT_TRUE(Engine().m_strProtocol.IsEmpty());
}

}  // namespace
