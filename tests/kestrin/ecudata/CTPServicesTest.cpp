// The two reads of the telematics unit CTP01T that only go to the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/DorvexFatalError.h"

namespace {

struct CtpReadCase {
    const char* name;
    bool version;          // CTP_ReadFBSWVersion, else CTP_ReadRealTimeData
    const char* data;      // what the unit keeps under the identifier; null: it does not know it
    int result;
    std::wstring last;     // the read's last line
    std::wstring beforeLast;
};

class CTPServicesTest : public EngineFixture, public ::testing::WithParamInterface<CtpReadCase> {};

// Closing line of every failed real-time read, shared by the cases of four answer bytes and of an
// identifier the unit does not know.
const wchar_t* const kStateFailed = L"Die CTP-RealTimeData konnten nicht gelesen werden.";

// The telematics unit of tests/support/ecus answers both reads from its identifiers 1D10 and
// FD4F; a test changes what it keeps there or takes the identifier away.
TEST_P(CTPServicesTest, LogsTheValueOrWhyItWasNotRead) {
    const CtpReadCase& c = GetParam();
    // FD4F serves the software version and 1D10 the real-time state, matching the single request
    // each read sends, "22 FD 4F" or "22 1D 10".
    const std::string identifier = c.version ? "FD4F" : "1D10";
    EcuDescription ecu("CTP01T");
    nlohmann::json& dids = ecu.Ecu()["uds"]["dids"];
    // Only the first entry with the identifier is changed or removed; the loop has to stop right
    // after the erase, because erase leaves `did` unusable for the increment.
    for (auto did = dids.begin(); did != dids.end(); ++did) {
        if ((*did)["id"] != identifier) continue;
        if (c.data) {
            (*did)["data"] = c.data;
        } else {
            dids.erase(did);
        }
        break;
    }
    // The unit is started only after its description is changed, so it answers from the changed
    // data or refuses the removed identifier.
    StartEcu(ecu);
    EXPECT_EQ(c.version ? Engine().CTP_ReadFBSWVersion(1) : Engine().CTP_ReadRealTimeData(1), c.result);
    // Exactly one request in every case: the read neither repeats it nor sends anything else when
    // the answer is short, long or refused.
    EXPECT_EQ(Requests(), std::vector<std::string>{c.version ? "22 FD 4F" : "22 1D 10"});
    const auto messages = Messages();
    // Guards the indexing below: the front, the back and the line before the back need at least
    // two messages.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.front(), c.version ? L"Die FB Software-Version wird gelesen." : L"Die CTP-RealTimeData werden gelesen.");
    EXPECT_EQ(messages.back(), c.last);
    if (!c.beforeLast.empty()) {
        EXPECT_EQ(messages[messages.size() - 2], c.beforeLast);
    }
}

// The length lines count the whole answer, the echoed identifier included: "00" gives 62 1D 10 00,
// four bytes where the real-time read wants five, and "17 05 02 00" gives seven where the version
// read wants six.
INSTANTIATE_TEST_SUITE_P(
    Reads, CTPServicesTest,
    ::testing::Values(
        CtpReadCase{"ActivationOk", false, "00 0A", 1, L"Real Time Value                      : Activation OK [0x000A]", L""},
        CtpReadCase{"Idle", false, "00 00", 1, L"Real Time Value                      : Idle [0x0000]", L""},
        CtpReadCase{"NotAvailable", false, "FF FF", 1, L"Real Time Value                      : SNA [0xFFFF]", L""},
        CtpReadCase{"UnknownState", false, "00 0B", 1,
                 L"Real Time Value                      : Real Time Value: ??? [0x000B]", L""},
        CtpReadCase{"HighByteCounts", false, "01 00", 1,
                 L"Real Time Value                      : Real Time Value: ??? [0x0100]", L""},
        CtpReadCase{"FourBytes", false, "00", 0, kStateFailed,
                 L"Länge der Antwort enthält 4 Byte, muß aber 5 Byte haben."},
        CtpReadCase{"StateUnknownToTheUnit", false, nullptr, 0, kStateFailed, L""},
        CtpReadCase{"Version", true, "17 05 02", 1,
                 L"FB Software-Version                  : Year: 23; Week: 05; Patch: 02", L""},
        CtpReadCase{"VersionTooLong", true, "17 05 02 00", 0,
                 L"Die FB Software-Version konnten nicht gelesen werden.",
                 L"Länge der Antwort enthält 7 Byte, muß aber 6 Byte haben."},
        CtpReadCase{"VersionUnknownToTheUnit", true, nullptr, 0, L"Die FB Software-Version konnten nicht gelesen werden.",
                 L""}),
    [](const ::testing::TestParamInfo<CtpReadCase>& param) { return std::string(param.param.name); });

TEST_F(CTPServicesTest, TheRuntimesFatalErrorIsLoggedAndPassedOn) {
    StartEcu(EcuDescription("CTP01T"));
    InjectFault("CCCachedSendCollectionMessage", dorvex::sim::FaultKind::Fatal);
    // The fatal fault is not caught by the read: it propagates as DorvexFatalError, but only after
    // the read has logged its own fatal line.
    EXPECT_THROW(Engine().CTP_ReadRealTimeData(1), DorvexFatalError);
    EXPECT_EQ(Messages().back(), L"Fatal-Error in 'CDCFlashData::CTP_ReadRealTimeData()'.");
}

}  // namespace
