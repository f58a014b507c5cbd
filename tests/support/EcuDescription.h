#pragma once
// The simulated ECUs of tests/support/ecus as a test adapts them: an answer of its own to
// one request, a refusal with a chosen response code, or any member replaced. The text
// goes to the runtime as the ECU's description file.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "TempDir.h"

#ifndef KESTRIN_TEST_ECUS
#define KESTRIN_TEST_ECUS KESTRIN_SOURCE_DIR "/tests/support/ecus"
#endif

class EcuDescription {
public:
    // "MCM21T" (UDS, engine) or "KWP2000" (a KWP2000 ECU with a full identification block).
    explicit EcuDescription(const std::string& name)
        : m_json(nlohmann::json::parse(TempDir::read(std::string(KESTRIN_TEST_ECUS "/") + name + ".json"))) {}
    // A description kept elsewhere, e.g. the demo workshop's (tools/demo/MCM21T.cbf).
    struct File {
        std::string path;
    };
    explicit EcuDescription(const File& file) : m_json(nlohmann::json::parse(TempDir::read(file.path))) {}

    // The ECU answers the request (hex, the whole request) with these bytes, however many,
    // in place of what its model would answer.
    EcuDescription& Answer(const std::string& request, const std::string& answer) {
        return Rule(request, {{{"kind", "complete"}, {"data", answer}}});
    }
    // The ECU refuses the request with 7F <service> <code>.
    EcuDescription& Refuse(const std::string& request, int code) {
        char refusal[16];
        std::snprintf(refusal, sizeof refusal, "7F %.2s %02X", request.c_str(), static_cast<unsigned>(code & 0xFF));
        return Rule(request, {{{"kind", "refuse"}, {"data", refusal}}});
    }
    // Replaces (or adds) the member of "ecu", e.g. Set("name", "mcm21t").
    EcuDescription& Set(const std::string& member, nlohmann::json value) {
        m_json["ecu"][member] = std::move(value);
        return *this;
    }
    // The description's "ecu" object, for a change deeper than one member.
    nlohmann::json& Ecu() { return m_json["ecu"]; }
    const nlohmann::json& Ecu() const { return m_json.at("ecu"); }
    // The ECU's name as the runtime knows it.
    std::string Name() const { return m_json["ecu"]["name"].get<std::string>(); }

    std::string Text() const { return m_json.dump(2); }

private:
    EcuDescription& Rule(const std::string& request, nlohmann::json answer) {
        // "override": an answer of the test's own wins over the ECU's model of the service.
        m_json["ecu"]["raw"]["rules"].push_back({{"request", request}, {"answer", std::move(answer)}, {"override", true}});
        return *this;
    }

    nlohmann::json m_json;
};
