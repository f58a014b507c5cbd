#pragma once
// A coding run on a simulated ECU of any variant, for the configuration check that follows
// it: the ECU stores what its domains are written with (the test names the domains, their
// DIDs, codings and faults), answers the configuration-CRC routine 31 01 02 2A from what it
// stores, takes the extended session and runs the unlock job "DJ_Unlock". Code() leaves the
// run's CRC record in the engine and the channel closed, as the run does before its check.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineFixture.h"

struct CodedDomain {
    std::string name;
    std::string did;          // "A023"
    std::string coding;       // hex, what the coding writes
    bool keepsWrong = false;  // the ECU keeps something else
};

// The configuration check's table header and verdicts, as the log shows them.
inline const std::wstring kHeader = L"    Status | CRC-Nutzdaten | CRC-ECU |  DID | Domain";
inline const std::wstring kCorrect = L"Die ConfigurationCRC ist korrekt.";
inline const std::wstring kWrong = L"Die ConfigurationCRC ist nicht korrekt.";

// True when the lines appear in this order among the messages.
inline bool InOrder(const std::vector<std::wstring>& messages, const std::vector<std::wstring>& lines) {
    auto at = messages.begin();
    for (const auto& line : lines) {
        at = std::find(at, messages.end(), line);
        if (at == messages.end()) return false;
        ++at;
    }
    return true;
}

class CheckFixture : public EngineFixture {
protected:
    void TearDown() override {
        if (Engine().m_pConfigCRC8Data) BroskDestroyConfigCRC8Data(Session(), Engine().m_pConfigCRC8Data, 1, Log());
        Engine().m_pConfigCRC8Data = nullptr;
        Engine().DestroyComParameterArray(&Engine().m_ComParameterArray, 1);
        for (void* entry : m_partNumbers) delete static_cast<PartNumberEntry*>(entry);
        m_partNumbers.RemoveAll();
        EngineFixture::TearDown();
    }

    // The ECU of the variant with the domains; each domain is written through its own write
    // service by the default string of its own part number.
    static EcuDescription CodedEcu(const std::string& variant, const std::vector<CodedDomain>& domains) {
        EcuDescription ecu("MCM21T");
        nlohmann::json& e = ecu.Ecu();
        e["name"] = variant;
        e["variants"] = {{{"name", variant + "_A"}}};
        e["comParams"] = {{"CP_BAUDRATE", 500000}, {"CP_CS_SUG", 21}, {"CP_REQREPCOUNT", 10}};
        e["services"].push_back({{"name", "DJ_Unlock"}});
        e["uds"]["routines"] = {{{"id", "022A"}, {"effect", "crc"}}};
        e["coding"]["domains"] = nlohmann::json::array();
        for (const CodedDomain& domain : domains) {
            const std::size_t length = (domain.coding.size() + 1) / 3;
            e["uds"]["dids"].push_back({{"id", domain.did},
                                        {"data", Zeros(length)},
                                        {"writable", true},
                                        {"length", length},
                                        {"keepsWrong", domain.keepsWrong}});
            e["services"].push_back({{"name", "WVC_" + domain.name},
                                     {"request", "2E " + domain.did.substr(0, 2) + " " + domain.did.substr(2)}});
            e["coding"]["domains"].push_back({{"name", domain.name}, {"length", length}, {"writeService", "WVC_" + domain.name}});
            e["coding"]["fragments"].push_back({{"name", "F_" + domain.name}, {"qualifier", "Q_" + domain.name},
                                                {"domain", domain.name}, {"bits", 8 * length}, {"type", "dump"}});
        }
        return ecu;
    }

    // Starts the ECU with channel 1 open and lays out the coding: its coding file (the job's
    // m_sCcfFile) with a default string of its own part number for each domain, and those
    // part numbers in m_partNumbers.
    void StartCoding(const EcuDescription& ecu, const std::vector<CodedDomain>& domains) {
        StartEcu(ecu);
        theApp.m_nBaudrate = 500000;
        theApp.m_sPreService = L"DJ_Unlock";
        nlohmann::json strings = nlohmann::json::array();
        for (std::size_t i = 0; i < domains.size(); ++i) {
            const std::string part = "A00100" + std::to_string(10 + i);
            strings.push_back({{"domain", domains[i].name}, {"name", "S" + std::to_string(i)}, {"partNumber", part},
                               {"zgs", 2}, {"data", domains[i].coding}});
            auto* entry = new PartNumberEntry;
            entry->m_strPartNumber = Wide(part);
            entry->m_strZGS = L"002";
            m_partNumbers.Add(entry);
        }
        const nlohmann::json ccf = {{"ccf", {{"name", ecu.Name() + "_1"}, {"ecu", ecu.Name()}, {"defaultStrings", strings}}}};
        theApp.m_sCcfFile = Wide(m_dir.write("data/ccf/" + ecu.Name() + ".ccf", ccf.dump()));
        theApp.m_sCbfFile = Wide(ecu.Name() + ".cbf");
    }

    // Starts the ECU, codes it and leaves the record in the engine with the channel closed;
    // the log, the trace and the ECU's requests start empty after it.
    void Code(const EcuDescription& ecu, const std::vector<CodedDomain>& domains) {
        StartCoding(ecu, domains);
        CString unused;
        CString variant = Wide(ecu.Name());
        CPtrArray before, after;
        Engine().m_pConfigCRC8Data = BroskCreateConfigCRC8Data(Session(), 1, Log());
        ASSERT_NE(Engine().m_pConfigCRC8Data, nullptr);
        ASSERT_EQ(BroskDoVarcoding(Session(), 1, Log(), &m_partNumbers, &theApp.m_sCcfFile, &unused, &before, &after,
                                   &variant, 14, 0, 0, nullptr, Engine().m_pConfigCRC8Data, nullptr, nullptr, 0, nullptr,
                                   nullptr),
                  1)
            << BroskGetErrorText(Session()) << "\n" << win32::WideToUtf8(LogText());
        ASSERT_EQ(BroskCloseCh(Session(), 1, Log()), 1);
        ClearLog();
        dorvex::sim::ClearTrace();
        dorvex::sim::ClearReceived(ecu.Name());
        m_waits.Clear();
    }

    // The dispatcher with the run's arguments.
    int Check() {
        return Engine().CheckConfigurationCRC(Session(), 14, 0, theApp.m_sEcuName, 4, 1);
    }

    // The requests of the configuration-CRC routine and of the read-backs the ECU received.
    static std::vector<std::string> CrcRequests() {
        std::vector<std::string> requests;
        for (const std::string& request : Requests()) {
            if (request.rfind("31 01 02 2A", 0) == 0 || request.rfind("22 ", 0) == 0) requests.push_back(request);
        }
        return requests;
    }

    CPtrArray m_partNumbers;

private:
    static std::string Zeros(std::size_t count) {
        std::string hex;
        for (std::size_t i = 0; i < count; ++i) hex += i == 0 ? "00" : " 00";
        return hex;
    }
};
