// A progress or monitor thread that reads errors and runtime information while the
// main thread starts the runtime (with the pause between two construction attempts)
// and runs a named job whose ECU first answers "response pending" twice: the reader sees
// only its own errors and waits neither for the pause nor for the long call.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "BroskFixture.h"
#include "ScopedWaitRecord.h"
#include "ScopedWaitScale.h"
#include "Watchdog.h"
#include "brosk/jobs/DiagData.h"

using dorvex::sim::FaultKind;
using namespace std::chrono_literals;

class ConcurrentCallsThreadTest : public BroskTest {};

TEST_F(ConcurrentCallsThreadTest, AReaderWaitsForOneRuntimeCallAtMostWhileAnotherThreadStartsTheRuntime) {
    Watchdog watchdog;
    ScopedWaitScale scale;
    scale.Use("2");   // the pause of 3000 ms between two construction attempts lasts 6 s
    WriteWorkshop(1, "", DriverJson(), R"({ "ecu": { "name": "MCM21T",
        "resources": [ {"pin": 14, "driverType": 4} ], "pendingMs": 1000,
        "services": [ {"name": "DT_Read", "request": "22 F1 90"} ],
        "uds": { "dids": [ {"id": "F190", "text": "WDB9634031L123456", "pending": 2} ] } } })");
    CSgCom25* starter = CreateSession();
    ASSERT_NE(starter, nullptr);
    CString properties((dir / "Brosk.ini").wstring());
    CString data((dir / "data").wstring() + L"/");
    CString files(L"FILES"), runtime(L"Dorvex");
    CSgCom25* reader = manager().CreateSgCom(&properties, &data, &files, &runtime, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    // The first construction of the communication fails; the second, after the pause, works.
    Inject("DorvexComConstruct", FaultKind::GlobalError, 1007, "no interface");

    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<long long> longestUs{0};
    std::atomic<int> rounds{0};
    std::thread readerThread([&] {
        while (!done) {
            const auto start = std::chrono::steady_clock::now();
            int version = 0;
            if (manager().DVXAPICNGetDORVEXLibraryVersion(reader, nullptr, &version) != 1) ++wrong;
            if (reader->GetError(nullptr, nullptr, nullptr) != 0) ++wrong;   // no error of the other thread
            if (reader->GetErrorText() != L"") ++wrong;
            const long long us =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
            long long seen = longestUs.load();
            while (us > seen && !longestUs.compare_exchange_weak(seen, us)) {}
            ++rounds;
        }
    });

    std::vector<DWORD> pauses;
    std::wstring startError;
    int jobResult = 0;
    std::thread starterThread([&] {
        ScopedWaitRecord waits;
        if (manager().InitDorvex(starter, nullptr, 1) != 1) startError = starter->GetErrorText().GetString();
        auto& m = manager();
        std::uint32_t resource = 0;
        const bool opened = m.DVXAPICMLockResources(starter, nullptr) == 1 &&
                            m.DVXAPICMGetAvailableEcuResource(starter, nullptr, L"MCM21T", 0, &resource) == 1 &&
                            m.DVXAPICMOpenChannel(starter, nullptr, 1, resource, L"MCM21T") == 1 &&
                            m.DVXAPICMUnlockResources(starter, nullptr) == 1 &&
                            m.DVXAPICMInitChannel(starter, nullptr, 1) == 1;
        if (opened) {
            CString name(L"DT_Read");
            jobResult = m.DoJob(starter, &name, nullptr, nullptr, 0, 0, nullptr, 1, nullptr);
        }
        pauses = waits.Waits();
        done = true;
    });
    starterThread.join();
    readerThread.join();

    EXPECT_EQ(startError, L"");
    EXPECT_EQ(pauses, (std::vector<DWORD>{3000, 1000, 1000}));   // the pause, then the two pending answers
    EXPECT_EQ(jobResult, 1) << starter->GetErrorText().GetString();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(rounds, 0);
    // The pause lasted 6 s and each pending answer 2 s; a reader held behind either would have
    // waited as long. The margin leaves room for a loaded machine and an instrumented build.
    EXPECT_LT(longestUs.load(), 1500000) << "the reader waited " << longestUs.load() << " us";
    manager().DestroySgCom(reader);
}
