// Whole parametrization runs on the simulated telematics unit (tests/support/ecus/CTP01T.json):
// before the identification's end the run reads the unit's installation state and FB software
// version, codes its vehicle net type alone and resets it; the ordinary coding and the reset
// after it follow. A failed net-type coding or reset only leaves a line in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "RunFixture.h"

namespace {

using nlohmann::json;

// The part numbers of the job's FIN: a default string for each of the unit's two domains, the
// net type "Net type 2" and an upload interval of 600 s.
std::vector<std::string> CtpList(const char* fin) {
    const std::string prefix = std::string(fin) + ":";
    return {prefix + "A0014479201:001", prefix + "A0014479202:001", prefix + "A0014479203:001",
            prefix + "A0014479204:001"};
}

std::string CtpCoding() {
    const json ccf = {
        {"ccf",
         {{"name", "CTP01T_1"},
          {"ecu", "CTP01T"},
          {"defaultStrings",
           {{{"domain", "VCD_PID_Vehicle_Net_Type"}, {"name", "Standard"}, {"partNumber", "A0014479201"}, {"zgs", 1},
             {"data", "01"}},
            {{"domain", "VCD_PID_Telematics"}, {"name", "Base"}, {"partNumber", "A0014479202"}, {"zgs", 1},
             {"data", "00 3C 00 01"}}}},
          {"meanings",
           {{{"fragment", "Vehicle_Net_Type"}, {"name", "Net type 2"}, {"partNumber", "A0014479203"}, {"zgs", 1},
             {"value", "Net type 2"}},
            {{"fragment", "Upload_Interval"}, {"name", "600 s"}, {"partNumber", "A0014479204"}, {"zgs", 1},
             {"value", 600}}}}}}};
    return ccf.dump();
}

const std::string kNetTypeWrite = "2E 02 00 02";
const std::string kTelematicsWrite = "2E 02 01 02 58 00 01";
const std::wstring kCodingDomain = L"Die Domain 'VCD_PID_Vehicle_Net_Type' wird parametriert.";
const std::wstring kCodingFailed = L"Die Domain 'VCD_PID_Vehicle_Net_Type' konnte nicht parametriert werden.";
const std::wstring kNetTypeFailed = L"Der Vehicle_Net_Type konnte nicht gesetzt werden.";

struct CtpCase {
    const char* name;
    std::function<void(EcuDescription&)> ecu;   // null: the unit as described
    const char* code;
    // The coding writes and resets of the net type's step: the requests beginning 2E 02 or 11,
    // up to and with the first reset (the whole run's when there is none).
    std::vector<std::string> netTypeStep;
    std::vector<std::wstring> logged;
    std::vector<std::wstring> notLogged;
    int resets;   // requests 11 in the whole run
};

class CTPRunTest : public RunFixture, public ::testing::WithParamInterface<CtpCase> {
protected:
    static std::vector<std::string> NetTypeStep() {
        std::vector<std::string> step;
        for (const std::string& request : Requests()) {
            if (request.rfind("2E 02", 0) != 0 && request.rfind("11", 0) != 0) continue;
            step.push_back(request);
            if (request.rfind("11", 0) == 0) break;
        }
        return step;
    }
};

TEST_P(CTPRunTest, TheNetTypeIsCodedAloneAndTheUnitReset) {
    Watchdog watchdog;
    const CtpCase& c = GetParam();
    EcuDescription ecu("CTP01T");
    if (c.ecu) c.ecu(ecu);
    PrepareJob(ecu, CtpList(kFin), CtpCoding());
    theApp.m_asSubstitution[1] = L"0014465601";
    EXPECT_EQ(Run(), std::string(c.code).empty() ? 1 : 0);
    EXPECT_EQ(FirstReportCode(), c.code);
    EXPECT_EQ(Reports().size(), 2u);
    EXPECT_EQ(NetTypeStep(), c.netTypeStep);
    const auto requests = Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.rfind("11", 0) == 0; }),
              c.resets);
    // Both reads reach the unit on the identifiers of its own.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "22 1D 10"), requests.end());
    EXPECT_NE(std::find(requests.begin(), requests.end(), "22 FD 4F"), requests.end());
    EXPECT_TRUE(Logged(L"Real Time Value                      : Installation OK [0x0009]"));
    EXPECT_TRUE(Logged(L"FB Software-Version                  : Year: 23; Week: 05; Patch: 02"));
    for (const std::wstring& line : c.logged) EXPECT_TRUE(Logged(line)) << win32::WideToUtf8(line);
    for (const std::wstring& line : c.notLogged) EXPECT_FALSE(Logged(line)) << win32::WideToUtf8(line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CTPRunTest,
    ::testing::Values(
        // The net type alone, the unit's reset, then the whole coding and the reset after it.
        CtpCase{"GoodCoding", nullptr, "", {kNetTypeWrite, "11 01"}, {kCodingDomain}, {kCodingFailed, kNetTypeFailed},
                2},
        // The refused net type sends no reset; the ordinary coding is refused too.
        CtpCase{"CodingRefused", [](EcuDescription& ecu) { ecu.Refuse(kNetTypeWrite, 0x22); }, "020000013",
                {kNetTypeWrite, kNetTypeWrite}, {kCodingFailed, kNetTypeFailed}, {}, 0},
        // The net type is coded; the refused reset fails the step without the coding's row, and
        // later the run's own reset.
        CtpCase{"ResetRefused", [](EcuDescription& ecu) { ecu.Refuse("11 01", 0x22); }, "020000034",
                {kNetTypeWrite, "11 01"}, {kNetTypeFailed}, {kCodingFailed}, 2}),
    [](const ::testing::TestParamInfo<CtpCase>& param) { return std::string(param.param.name); });

// The whole coding after the net type's writes both domains; the unit keeps them and the FIN.
TEST_F(CTPRunTest, TheOrdinaryCodingWritesBothDomainsAfterTheNetType) {
    Watchdog watchdog;
    PrepareJob(EcuDescription("CTP01T"), CtpList(kFin), CtpCoding());
    theApp.m_asSubstitution[1] = L"0014465601";
    ASSERT_EQ(Run(), 1);
    std::vector<std::string> writes;
    for (const std::string& request : Requests()) {
        if (request.rfind("2E 02", 0) == 0) writes.push_back(request);
    }
    EXPECT_EQ(writes, (std::vector<std::string>{kNetTypeWrite, kNetTypeWrite, kTelematicsWrite}));
    // Each reset of the unit waits 90 s.
    const std::vector<DWORD> waits = m_waits.Waits();
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 90000u), 2);
}

}  // namespace
