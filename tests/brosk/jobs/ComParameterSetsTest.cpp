// The two fixed parameter sets read back from an open channel, one log line per parameter
// in the set's order under the set's class name.
#include <string>
#include <vector>

#include "BroskFixture.h"

namespace {

const char* const kEcuJson2 = R"({ "ecu": { "name": "MCM21T", "resources": [ {"pin": 14, "driverType": 4} ],
  "comParams": {"CP_BAUDRATE": 500000, "CPI_UPLOADSIZE": 64, "CP_ADDRESSMODE": 3} } })";

}  // namespace

class ComParameterSetsTest : public BroskTest {
protected:
    void SetUp() override {
        BroskTest::SetUp();
        StartSession(4, "", kEcuJson2);
        OpenChannel(1);
        ClearLog();
    }

    // The set's own lines: "name: value", in order.
    std::vector<std::wstring> SetLines(const std::wstring& className) {
        const std::wstring prefix = Time() + L":" + className + L"::ReadComParameter():";
        std::vector<std::wstring> lines;
        for (const auto& line : LogLines()) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        }
        return lines;
    }
};

TEST_F(ComParameterSetsTest, EachSetLogsEveryParameterInItsOrder) {
    // Lines at the given positions; every line is the member's name and the value it kept.
    const auto check = [&](auto& set, const wchar_t* className,
                           const std::vector<std::pair<std::size_t, std::wstring>>& spots) {
        SCOPED_TRACE(className);
        ClearLog();
        EXPECT_EQ(set.ReadComParameter(session, 1, &log), 1);
        const auto lines = SetLines(className);
        ASSERT_EQ(lines.size(), set.size());
        for (const auto& [index, line] : spots) EXPECT_EQ(lines[index], line);
        for (std::size_t i = 0; i < set.size(); ++i) {
            EXPECT_EQ(lines[i], set[i].m_sName.str() + L": " + std::to_wstring(set[i].m_nValue));
        }
    };
    check(BroskApp().m_KW2CANN, L"CKW2CANN",
          {{0, L"CP_INITTYPE: 1"}, {1, L"CP_ADDRESSREACT: 0"}, {56, L"CP_BAUDRATE: 500000"}, {60, L"CPI_UPLOADSIZE: 64"}});
    check(BroskApp().m_KW2C2N, L"CKW2C2N", {{0, L"CP_ADDRESSMODE: 3"}, {42, L"CP_INITTYPE: 1"}, {98, L"CPI_UPLOADSIZE: 64"}});
    EXPECT_EQ(BroskApp().m_KW2CANN.size(), 61u);
    EXPECT_EQ(BroskApp().m_KW2C2N.size(), 99u);
}

TEST_F(ComParameterSetsTest, ASecondReadOverwritesTheValues) {
    CKW2CANN& can = BroskApp().m_KW2CANN;
    can.ReadComParameter(session, 1, &log);
    EXPECT_EQ(can[56].m_nValue, 500000);
    CComParameter baudrate;
    baudrate.m_sName = L"CP_BAUDRATE";
    baudrate.m_nValue = 125000;
    baudrate.m_nKind = 3;
    ASSERT_EQ(manager().SetComParameter(session, &baudrate, 1, &log), 1) << Error();
    can.ReadComParameter(session, 1, &log);
    EXPECT_EQ(can[56].m_nValue, 125000);
    // A channel that is gone reads as 0 for every parameter.
    can.ReadComParameter(session, 2, &log);
    EXPECT_EQ(can[56].m_nValue, 0);
}
