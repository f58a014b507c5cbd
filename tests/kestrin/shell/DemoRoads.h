#pragma once
// The demo workshop's two roads, run whole by the built program against the simulated ECU and
// the loopback back-end, and what a test reads back of a run: the ECU's state and the requests
// the ECU received.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoJob.h"
#include "LoopbackBackend.h"
#include "ProgramRunFixture.h"
#include "win32/CodePage.h"

// One road of the demo: its name (in test names), program folder, command line, ECU and the key
// under which the ECU keeps what the job changed.
struct DemoRoad {
    const char* name;
    const char* folder;
    std::vector<std::wstring> job;
    const char* ecu;
    const char* stateKey;
};

inline const DemoRoad kDemoDcFlashRoad{"DcFlash", "Kestrin", kDemoJob, "MCM21T", "dids"};
inline const DemoRoad kDemoLegacyRoad{"Legacy", "KestrinLegacy", kDemoLegacyJob, "HRVDM01", "parameters"};

// A demo road under a name of its own, for another vehicle when a FIN is given.
inline DemoRoad DemoRoadVariant(const DemoRoad& road, const char* name, const wchar_t* fin = nullptr) {
    DemoRoad variant = road;
    variant.name = name;
    if (fin != nullptr) variant.job[0] = fin;
    return variant;
}

// Whether the request for the unlock key counts as one that changes the ECU: it changes what
// the ECU then lets through, but writes nothing the ECU keeps.
enum class KeyRequest { Counts, DoesNotCount };

// Whether the request ("<ECU> <service> ...") can change the ECU: writes by identifier and local
// identifier, routines, resets, input/output control, clearing the fault memory, every step of a
// download and, where it counts, the key.
inline bool ChangesEcu(const std::string& request, KeyRequest key) {
    const std::size_t blank = request.find(' ');
    const std::string service = request.substr(blank + 1, 2);
    if (service == "27") return key == KeyRequest::Counts;
    for (const char* changing : {"2E", "31", "11", "3B", "2F", "14", "34", "35", "36", "37", "38", "3D"}) {
        if (service == changing) return true;
    }
    return false;
}

// A request that the ECU received (a line "<request> @<logBytes> #<call>" of
// KESTRIN_SIM_RECEIVED_LOG): its ECU and bytes, the size of the job's log when it came and the
// runtime call it came in.
struct Received {
    std::string request;
    long long logBytes;
    unsigned long call;
};

// What to do with a line of the received log that is not of that form.
enum class MalformedLine { Fails, Skipped };

// The requests of the received log that can change the ECU, in order.
inline std::vector<Received> ReadChangingRequests(const fs::path& file, KeyRequest key, MalformedLine malformed) {
    std::vector<Received> requests;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t at = line.rfind(" @");
        const std::size_t hash = line.rfind(" #");
        if (at == std::string::npos || hash == std::string::npos || hash < at) {
            if (malformed == MalformedLine::Fails) ADD_FAILURE() << line;
            continue;
        }
        Received received{line.substr(0, at), std::stoll(line.substr(at + 2, hash - at - 2)),
                          std::stoul(line.substr(hash + 2))};
        if (ChangesEcu(received.request, key)) requests.push_back(std::move(received));
    }
    return requests;
}

// Whether the received log holds a reset (service 11) of an ECU: what follows it on the DC-flash
// road is the wait for the ECU to come back.
inline bool EcuWasReset(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos && line.compare(blank + 1, 3, "11 ") == 0) return true;
    }
    return false;
}

// The reports of one job that went well and of one start that was refused beside it: two that
// went well, two that failed with "020000003" (in the first report; the second carries none).
inline void ExpectOneJobAndOneRefusal(const std::vector<std::string>& reports) {
    int succeeded = 0;
    int failed = 0;
    for (const auto& report : reports) {
        if (ReportField(report, "Failed") == "true") {
            ++failed;
            const std::string code = ReportField(report, "ReturnCode");
            EXPECT_TRUE(code.empty() || code == "020000003") << code;
        } else {
            ++succeeded;
        }
    }
    EXPECT_EQ(succeeded, 2);
    EXPECT_EQ(failed, 2);
}

// The built program run on a road of the demo: the simulated ECU keeps its state in the
// workshop's data, and the unlock key comes from the loopback back-end.
class DemoRoadRun : public ProgramRun {
protected:
    void SetUp() override {
        m_programFolder = RoadOf().folder;
        ProgramRun::SetUp();
        m_stateFolder.Set((WorkshopRoot() / "Data" / "Cbf").c_str());
        m_backend.Configure(WorkshopRoot() / "Veld" / "VELD.INF");
    }

    // The road that the run takes; the DC-flash one unless a test says otherwise.
    virtual const DemoRoad& RoadOf() const { return kDemoDcFlashRoad; }

    // The requests the ECU receives are written to ReceivedFile() from now on.
    void LogReceivedRequests() { m_receivedLog.Set(ReceivedFile().c_str()); }

    fs::path ReceivedFile() const { return m_dir / "received.txt"; }
    fs::path StateFile() const { return StateFile(RoadOf()); }
    fs::path StateFile(const DemoRoad& road) const {
        return WorkshopRoot() / "Data" / "Cbf" / (std::string(road.ecu) + ".state");
    }
    fs::path TempFolder() const { return TempFolder(RoadOf()); }
    fs::path TempFolder(const DemoRoad& road) const { return WorkshopRoot() / "Veld" / "Temp" / road.folder; }

    // Everything the simulated ECU keeps; null while it was never changed. The file must be
    // whole JSON whenever it is there.
    nlohmann::json EcuState() const { return EcuState(RoadOf()); }
    nlohmann::json EcuState(const DemoRoad& road) const {
        if (!fs::exists(StateFile(road))) return nullptr;
        const std::string text = TempDir::read(StateFile(road));
        auto state = nlohmann::json::parse(text, nullptr, false);
        EXPECT_FALSE(state.is_discarded()) << text;
        return state;
    }

    // What the ECU keeps of the road's job; empty when it was never changed (or its file is
    // not whole, which EcuState failed on).
    nlohmann::json Kept() const { return Kept(RoadOf()); }
    nlohmann::json Kept(const DemoRoad& road) const {
        const nlohmann::json state = EcuState(road);
        if (!state.is_object()) return nlohmann::json::object();
        return state.value(road.stateKey, nlohmann::json::object());
    }

    // The demo's DC-flash job started by a shell from the folder (a program folder or a copy of
    // one) and run to its end, without the runtime's signal of the test; what it wrote to its
    // standard output and error.
    std::string RunDemoJobIn(const fs::path& folder) const {
        const fs::path out = m_dir / "started-in.txt";
        std::string start = "cd '" + folder.string() + "' && KESTRIN_SIM_SIGNAL_AT= ./Kestrin";
        for (const auto& argument : kDemoJob) start += " '" + win32::WideToUtf8(argument) + "'";
        start += " > '" + out.string() + "' 2>&1";
        EXPECT_EQ(std::system(start.c_str()), 0) << start;
        return TempDir::read(out);
    }

    // The road's job alone from the program folder: what the ECU keeps then. What the job left
    // (the ECU's state, the reports, the logs) is removed, so the next job starts as it did.
    nlohmann::json RunAlone(const DemoRoad& road) {
        EXPECT_EQ(Run(road.job), 0);
        const nlohmann::json kept = Kept(road);
        for (const fs::path& left : {StateFile(road), ProgramFolder() / "Outbox", ProgramFolder() / "Kestrin.log",
                                     ProgramFolder() / "Kestrin.old"}) {
            fs::remove_all(left);
        }
        return kept;
    }

    LoopbackBackend m_backend;
    ScopedEnv m_stateFolder{"KESTRIN_ECU_STATE_FOLDER"};
    ScopedEnv m_receivedLog{"KESTRIN_SIM_RECEIVED_LOG"};
};
