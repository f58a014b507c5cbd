// The simulated runtime's JSON files: an ECU description, the state file it names, an
// interface (driver) file and a coding (CCF) file. Whatever they hold, the runtime answers
// with its own error and no exception leaves it.
#include <string>

#include "FuzzSupport.h"
#include "dorvex/Dorvex.h"
#include "dorvex/Simulation.h"

namespace {

bool Construct(const std::string& ecuFile, DorvexErrorHandle* global) {
    const char* gateways[] = {nullptr};
    const char* ecus[] = {ecuFile.empty() ? nullptr : ecuFile.c_str(), nullptr};
    const DorvexConstructRecord record = DORVEX_CONSTRUCT_RECORD_INIT;
    return DorvexConstruct(&record, "deutsch", 0, 0, gateways, ecus, 0, 0, 0, 80, global) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view content = fuzz::Bytes(data + 1, size - 1);
    DorvexErrorHandle global = 0;
    dorvex::sim::Reset();
    switch (data[0] % 4) {
    case 0:
        Construct(fuzz::WriteFile("cbf/ECU.cbf", content).string(), &global);
        break;
    case 1: {
        const std::string state = fuzz::WriteFile("cbf/ECU.state", content).string();
        const std::string ecu =
            fuzz::WriteFile("cbf/STATE.cbf", R"({"ecu": {"name": "ECU", "stateFile": "ECU.state"}})").string();
        Construct(ecu, &global);
        break;
    }
    case 2:
        if (Construct(std::string(), &global)) {
            int32_t driverValue = DorvexDriverValue(4);
            DorvexComConstruct(&driverValue, 5000, 3, fuzz::WriteFile("driver/dorvex.drv", content).c_str(), nullptr, 0,
                               0, 0, &global);
        }
        break;
    default:
        if (Construct(std::string(), &global)) {
            VCAddCCF_Files(fuzz::WriteFile("ccf/ECU.ccf", content).c_str(), 0, &global);
            DIAddCBF_Files(fuzz::WriteFile("cbf/ADDED.cbf", content).c_str(), 0, &global);
        }
        break;
    }
    dorvex::sim::Reset();
    return 0;
}
