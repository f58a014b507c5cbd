#pragma once
// A simulated workshop in a temporary folder: ECU description and driver files,
// and the calls with which the libraries bring the runtime up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "TempDir.h"
#include "dorvex/Dorvex.h"
#include "dorvex/Simulation.h"

// An ECU with three resources: pin 6 on low- and high-speed CAN, pin 14 on high-speed CAN.
inline const char* const kEcuJson = R"({
  "ecu": {
    "name": "MCM21T",
    "longName": "Motor Control Module",
    "resources": [ {"pin": 6, "driverType": 2}, {"pin": 6, "driverType": 4}, {"pin": 14, "driverType": 4} ],
    "comParams": {"CP_BAUDRATE": 500000, "CP_REQTARGETBYTE": 1},
    "variants": [ {"name": "MCM21T_A", "partNumber": "0014460102", "zgs": 7}, {"name": "MCM21T_B"} ],
    "variant": "MCM21T_A",
    "bus": {"gateway": 4, "member": 2}
  }
})";

inline const char* const kDriverJson = R"({
  "interface": {
    "driverCodes": [4, 2],
    "cable": 5,
    "cards": [ {"id": 4711, "bootName": "DVXMaster", "hardwareName": "Dorvex PART-X",
                "firmwareVersion": 2, "firmwareRevision": 7} ]
  }
})";

struct RuntimeError {
    bool set = false;
    std::uint16_t number = 0;
    std::string text;
};

// Reads an error store through the runtime's own calls and resets it.
inline RuntimeError TakeError(DorvexErrorHandle handle = 0) {
    RuntimeError error;
    error.set = DorvexIsErrorSet(&handle) == 1;
    error.number = DorvexErrorNumber(&handle);
    char* text = DorvexErrorTextAlloc(&handle);
    error.text = text ? text : "";
    DorvexFree(text);
    DorvexResetError(&handle);
    return error;
}

// Runs body on its own thread and ends the process when it does not return in time:
// a lock left held by the runtime would otherwise hang the test.
template <class Body>
void WithinSeconds(int seconds, Body body) {
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::timeout) {
        std::fprintf(stderr, "test body did not end within %d seconds\n", seconds);
        std::fflush(stderr);
        std::_Exit(1);
    }
    done.get();
}

class DorvexTest : public ::testing::Test {
protected:
    void SetUp() override { dorvex::sim::Reset(); }
    void TearDown() override { dorvex::sim::Reset(); }

    std::string Write(const std::string& name, const std::string& content) { return dir.write(name, content).string(); }

    bool Construct(const std::vector<std::string>& gatewayFiles, const std::vector<std::string>& ecuFiles,
                   int32_t channelCapacity = 80) {
        std::vector<const char*> gateways, ecus;
        for (const auto& f : gatewayFiles) gateways.push_back(f.c_str());
        for (const auto& f : ecuFiles) ecus.push_back(f.c_str());
        gateways.push_back(nullptr);
        ecus.push_back(nullptr);
        const DorvexConstructRecord record = DORVEX_CONSTRUCT_RECORD_INIT;
        return DorvexConstruct(&record, "deutsch", 0, 0, gateways.data(), ecus.data(), 0, 0, 0, channelCapacity,
                               &global) == 1;
    }

    bool ComConstruct(const std::string& driverFile, int32_t driverCode = 4, DorvexNodeCallback callback = nullptr,
                      int32_t cableCheck = 0) {
        int32_t driverValue = DorvexDriverValue(driverCode);
        return DorvexComConstruct(&driverValue, 5000, 3, driverFile.c_str(), callback, cableCheck, 0, 0, &global) == 1;
    }

    // The default workshop: one ECU and one interface card.
    void StartWorkshop(const std::string& ecuJson = kEcuJson, const std::string& driverJson = kDriverJson) {
        ASSERT_TRUE(Construct({}, {Write("cbf/MCM21T.cbf", ecuJson)})) << TakeError().text;
        ASSERT_TRUE(ComConstruct(Write("driver/dorvex.drv", driverJson))) << TakeError().text;
    }

    // Finds the resource by pin and driver type and opens a channel on it.
    DorvexHandle OpenChannel(const char* ecu, uint16_t pin, int32_t driverType) {
        DorvexHandle channel = 0;
        if (!CMLockResources(&global)) return 0;
        const uint16_t count = CMGetNumberOfAvailableEcuResources(ecu, &global);
        for (int32_t i = 0; i < count && channel == 0; ++i) {
            const DorvexHandle resource = CMGetAvailableEcuResource(ecu, i, &global);
            if (RMGetResourceNumber(resource) == pin && RMGetResourceCode(resource) == driverType) {
                channel = CMOpenChannel(ecu, resource, 0, 10000, 0, &global);
            }
        }
        CMUnlockResources();
        return channel;
    }

    DorvexHandle FirstCard() {
        DorvexList* list = RMLockCardList();
        DorvexHandle card = 0;
        if (list && list->first && list->first->next) card = reinterpret_cast<DorvexCardNode*>(list->first)->card;
        RMUnlockCardList();
        return card;
    }

    TempDir dir;
    DorvexErrorHandle global = 0;
};
