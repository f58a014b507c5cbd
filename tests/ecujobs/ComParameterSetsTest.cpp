// The two fixed parameter sets read back from an open channel, one log line per parameter
// in the set's order under the set's class name.
#include <string>
#include <vector>

#include "BroskFixture.h"

namespace {

// The tests look for three of the set parameters: CP_BAUDRATE at index 56 of the CAN set, and
// CP_ADDRESSMODE and CPI_UPLOADSIZE at the two ends of the K-line set.
const char* const kEcuJson2 = R"({ "ecu": { "name": "MCM21T", "resources": [ {"pin": 14, "driverType": 4} ],
  "comParams": {"CP_BAUDRATE": 500000, "CPI_UPLOADSIZE": 64, "CP_ADDRESSMODE": 3} } })";

}  // namespace

class ComParameterSetsTest : public BroskTest {
protected:
    void SetUp() override {
        BroskTest::SetUp();
        // The log is cleared after the channel opens, so SetLines sees only the lines of the reads
        // under test.
        StartSession(4, "", kEcuJson2);
        OpenChannel(1);
        ClearLog();
    }

    // The set's own lines: "name: value", in order.
    std::vector<std::wstring> SetLines(const std::wstring& className) {
        // Only lines beginning with this prefix count, since rfind with position 0 is a
        // starts-with check, and the prefix is cut off.
        const std::wstring prefix = Time() + L":" + className + L"::ReadComParameter():";
        std::vector<std::wstring> lines;
        for (const auto& line : LogLines()) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        }
        return lines;
    }
};

TEST_F(ComParameterSetsTest, EachSetLogsEveryParameterInItsOrder) {
    CKW2CANN& can = BroskApp().m_KW2CANN;
    EXPECT_EQ(can.ReadComParameter(session, 1, &log), 1);
    const auto canLines = SetLines(L"CKW2CANN");
    ASSERT_EQ(canLines.size(), 61u);
    EXPECT_EQ(canLines.front(), L"CP_INITTYPE: 1");
    EXPECT_EQ(canLines[1], L"CP_ADDRESSREACT: 0");
    EXPECT_EQ(canLines[56], L"CP_BAUDRATE: 500000");
    EXPECT_EQ(canLines.back(), L"CPI_UPLOADSIZE: 64");
    // Each logged line must match its entry's name and value, which ties the log order to the
    // set's own order.
    for (std::size_t i = 0; i < can.size(); ++i) {
        EXPECT_EQ(canLines[i], can[i].m_sName.str() + L": " + std::to_wstring(can[i].m_nValue));
    }

    ClearLog();
    CKW2C2N& kline = BroskApp().m_KW2C2N;
    EXPECT_EQ(kline.ReadComParameter(session, 1, &log), 1);
    const auto klineLines = SetLines(L"CKW2C2N");
    ASSERT_EQ(klineLines.size(), 99u);
    EXPECT_EQ(klineLines.front(), L"CP_ADDRESSMODE: 3");
    EXPECT_EQ(klineLines[42], L"CP_INITTYPE: 1");
    EXPECT_EQ(klineLines.back(), L"CPI_UPLOADSIZE: 64");
}

TEST_F(ComParameterSetsTest, ASecondReadOverwritesTheValues) {
    CKW2CANN& can = BroskApp().m_KW2CANN;
    can.ReadComParameter(session, 1, &log);
    EXPECT_EQ(can[56].m_nValue, 500000);
    CComParameter baudrate;
    baudrate.m_sName = L"CP_BAUDRATE";
    baudrate.m_nValue = 125000;
    baudrate.m_nKind = 3;
    // The baud rate is changed on the open channel 1, and the next read must pick up the new
    // value.
    ASSERT_EQ(manager().SetComParameter(session, &baudrate, 1, &log), 1) << Error();
    can.ReadComParameter(session, 1, &log);
    EXPECT_EQ(can[56].m_nValue, 125000);
    // A channel that is gone reads as 0 for every parameter.
    can.ReadComParameter(session, 2, &log);
    EXPECT_EQ(can[56].m_nValue, 0);
}
