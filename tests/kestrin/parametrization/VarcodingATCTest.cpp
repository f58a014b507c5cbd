// ATC01B coded in two passes on a simulated ECU: the two first domains, the reset and the
// comparison of the configuration CRC over them, then every other domain.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CheckFixture.h"
#include "CrcRecord.h"
#include "common/DorvexFatalError.h"
#include "dorvex/Simulation.h"
#include "kestrin/ecudata/DCFlashStruct.h"

namespace {

const std::vector<CodedDomain> kAtcDomains = {
    {"VCD_Characteristics", "0A01", "11 22 33"}, {"VCD_Parameter", "0A02", "44 55"}, {"VCD_Lights", "0A03", "66 77 88 99"}};

std::vector<CodedDomain> WithFault(int domain) {
    std::vector<CodedDomain> domains = kAtcDomains;
    domains[static_cast<std::size_t>(domain)].keepsWrong = true;
    return domains;
}

class VarcodingATCTest : public CheckFixture {
protected:
    // The ECU with its reset job; the job's reset job is that one.
    void Start(const std::vector<CodedDomain>& domains, bool withRecord) {
        EcuDescription ecu = CodedEcu("ATC01B", domains);
        ecu.Ecu()["services"].push_back({{"name", "FN_HardReset"}, {"request", "11 01"}});
        StartCoding(ecu, domains);
        theApp.m_sResetJob = L"FN_HardReset";
        theApp.m_sResetPrepValue = L"";
        if (withRecord) Engine().m_pConfigCRC8Data = BroskCreateConfigCRC8Data(Session(), 1, Log());
        ClearLog();
        dorvex::sim::ClearReceived("ATC01B");
        m_waits.Clear();
    }

    int Run() {
        JobGroup before, after;
        return Engine().DoVarcodingATC(Session(), 1, 14, 0, &m_partNumbers, &before, &after);
    }

    // The data identifiers the ECU was written, in order.
    static std::vector<std::string> Written() {
        std::vector<std::string> written;
        for (const std::string& request : Requests()) {
            if (request.rfind("2E ", 0) == 0) written.push_back(request.substr(3, 5));
        }
        return written;
    }

    static std::vector<std::string> Received(const char* prefix) {
        std::vector<std::string> received;
        for (const std::string& request : Requests()) {
            if (request.rfind(prefix, 0) == 0) received.push_back(request);
        }
        return received;
    }
};

TEST_F(VarcodingATCTest, TheFirstPassCodesTheTwoDomainsAndTheSecondEveryOther) {
    for (const bool withRecord : {true, false}) {
        SCOPED_TRACE(withRecord ? "with -ConfigurationCRC" : "without");
        Start(kAtcDomains, withRecord);
        EXPECT_EQ(Run(), 1) << win32::WideToUtf8(LogText());
        EXPECT_EQ(Written(), (std::vector<std::string>{"0A 01", "0A 02", "0A 03"}));
        const auto status = dorvex::sim::Status("ATC01B");
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->identifiers.at(0x0A01), (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
        EXPECT_EQ(status->identifiers.at(0x0A02), (std::vector<std::uint8_t>{0x44, 0x55}));
        EXPECT_EQ(status->identifiers.at(0x0A03), (std::vector<std::uint8_t>{0x66, 0x77, 0x88, 0x99}));
        // The reset between the passes, the wait after it, the session and the CRC over the
        // first two domains only.
        const std::vector<std::string> requests = Requests();
        const auto reset = std::find(requests.begin(), requests.end(), "11 01");
        const auto crc = std::find(requests.begin(), requests.end(), "31 01 02 2A 0A 01 0A 02");
        const auto third = std::find_if(requests.begin(), requests.end(), [](const std::string& r) { return r.rfind("2E 0A 03", 0) == 0; });
        ASSERT_NE(crc, requests.end());
        EXPECT_LT(reset, crc);
        EXPECT_LT(crc, third);
        EXPECT_NE(std::find(m_waits.Waits().begin(), m_waits.Waits().end(), 10000u), m_waits.Waits().end());
        const std::vector<std::wstring> messages = Messages();
        EXPECT_NE(std::find(messages.begin(), messages.end(),
                            L"Configuration CRC8 Applikation: " +
                                std::wstring(FormatText(L"%02X", Crc8Of({0x11, 0x22, 0x33, 0x44, 0x55})).GetString())),
                  messages.end());
        if (withRecord) {
            // The run's check works on the second pass's record: the one domain coded last.
            ASSERT_NE(Engine().m_pConfigCRC8Data, nullptr);
            ASSERT_EQ(Engine().m_pConfigCRC8Data->m_Domains.GetSize(), 1);
            EXPECT_EQ(DomainAt(*Engine().m_pConfigCRC8Data, 0)->m_strName, CString(L"VCD_Lights"));
        } else {
            EXPECT_EQ(Engine().m_pConfigCRC8Data, nullptr);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(VarcodingATCTest, AMismatchAfterTheFirstPassStopsBeforeTheSecond) {
    for (const bool withRecord : {true, false}) {
        SCOPED_TRACE(withRecord ? "with -ConfigurationCRC" : "without");
        Start(WithFault(1), withRecord);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(Written(), (std::vector<std::string>{"0A 01", "0A 02"}));
        // The ECU itself holds the first pass's domains and nothing of the second.
        const auto status = dorvex::sim::Status("ATC01B");
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->identifiers.count(0x0A01), 1u);
        EXPECT_EQ(status->identifiers.count(0x0A02), 1u);
        EXPECT_EQ(status->identifiers.count(0x0A03), 0u);
        const std::vector<std::wstring> messages = Messages();
        EXPECT_NE(std::find(messages.begin(), messages.end(), L"Die ConfigurationCRC ist nicht korrekt."), messages.end());
        ASSERT_FALSE(m_status.Texts().empty());
        EXPECT_EQ(m_status.Texts().back().text, L"Die ConfigurationCRC ist nicht korrekt.");
        // The run's record stays for its failure tail; one of the operation's own is gone.
        EXPECT_EQ(Engine().m_pConfigCRC8Data != nullptr, withRecord);
        TearDown();
        SetUp();
    }
}

TEST_F(VarcodingATCTest, TheRuntimesFatalErrorIsPassedOnAndLeavesNoRecordOfTheOperationsOwn) {
    for (const bool withRecord : {true, false}) {
        SCOPED_TRACE(withRecord ? "with -ConfigurationCRC" : "without");
        Start(kAtcDomains, withRecord);
        // The first raw request after the coding and the reset job: the extended session.
        InjectFault("CCCollectMessageStart", dorvex::sim::FaultKind::Fatal);
        EXPECT_THROW(Run(), DorvexFatalError);
        const std::vector<std::wstring> messages = Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), L"Fatal-Error in 'CDCFlashData::DoVarcodingATC()'.");
        EXPECT_EQ(Engine().m_pConfigCRC8Data != nullptr, withRecord);
        TearDown();
        SetUp();
    }
}

TEST_F(VarcodingATCTest, BothPassesFillTheXmlTreeWithoutTheNameOption) {
    Start(kAtcDomains, true);
    auto* record = new DCFlashStruct;
    record->m_pXMLData = BroskCreateXMLData(Session(), 1, Log());
    Engine().m_pDCFlashStruct = record;
    EXPECT_EQ(Run(), 1);
    const CPtrArray& domains = record->m_pXMLData->m_Domains.m_Domains;
    ASSERT_EQ(domains.GetSize(), 3);
    int fragments = 0;
    for (void* domain : domains) {
        for (void* fragment : static_cast<XMLVarcodeDomain*>(domain)->m_Fragments) {
            ++fragments;
            // Without the name option a fragment is written under its qualifier.
            EXPECT_EQ(std::wstring(static_cast<XMLFragment*>(fragment)->m_FragName.m_pValue).rfind(L"Q_", 0), 0u);
        }
    }
    EXPECT_EQ(fragments, 3);
    BroskDestroyXMLData(Session(), record->m_pXMLData, 1, Log());
    record->m_pXMLData = nullptr;
    Engine().ReleaseDCFlashStruct();
}

}  // namespace
