// 10,000 named jobs and 10,000 raw requests through the library against the simulated
// runtime, with the session's log off (debug level 0) and at level 1, and the same runtime
// calls made directly, so that the library's own share of a call can be told apart.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestThesaurus.h"
#include "afx/StdioFile.h"
#include "dorvex/Dorvex.h"
#include "dorvex/Simulation.h"
#include "brosk/binding/BroskApp.h"
#include "win32/CodePage.h"

namespace {

// Every benchmark runs this fixed number of iterations, so the runs can be compared call for call.
constexpr int kCalls = 10000;

// One service with a choice preparation (off/on) and a uword presentation of 873, plus DID F190,
// which the raw request below reads.
const char* const kEcuJson = R"({ "ecu": { "name": "MCM21T", "resources": [ {"pin": 14, "driverType": 4} ],
  "services": [ { "name": "ReadTemperature",
                  "preparations": [ {"type": "choice", "choices": ["off", "on"]} ],
                  "presentations": [ {"type": "uword", "value": 873} ] } ],
  "uds": { "dids": [ {"id": "F190", "text": "WDB9634031L123456"} ] } } })";

// A session with its runtime started and channel 1 open.
class Workshop {
public:
    // Resets the simulation, writes the ECU, driver and ini files with the given debug level,
    // creates the session and opens channel 1 on pin 14; m_open records whether InitSg returned 1.
    explicit Workshop(int debugLevel) {
        dorvex::sim::Reset();
        m_dir.write("data/CBF/MCM21T.cbf", kEcuJson);
        m_dir.write("data/Driver/dorvex.drv", R"({ "interface": { "driverCodes": [4] } })");
        m_dir.write("Brosk.ini", "[FILES]\r\nDriverPath=Driver\\dorvex.drv\r\ncbfPath=CBF\r\nDebugLevel=" +
                                     std::to_string(debugLevel) + "\r\n[Dorvex]\r\nDORVEXDriver=Part_X\r\n");
        m_log.Open((m_dir / "brosk.log").wstring().c_str(),
                   CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary);
        CString properties((m_dir / "Brosk.ini").wstring()), data((m_dir / "data").wstring() + L"/"),
            files(L"FILES"), runtime(L"Dorvex"), ecu(L"MCM21T");
        m_session = Manager().CreateSgCom(&properties, &data, &files, &runtime, &m_log, 0);
        m_open = Manager().InitSg(m_session, &ecu, nullptr, 14, 0, 1, &m_log, 0, 0, 4, nullptr) == 1;
    }
    // Teardown runs in reverse: the connection is closed before the session is destroyed, and the
    // simulation is reset last so that the next Workshop starts clean.
    ~Workshop() {
        Manager().CloseConnection(m_session, 1, &m_log);
        Manager().DestroySgCom(m_session);
        m_log.Close();
        dorvex::sim::Reset();
    }

    // Every Workshop uses the one manager held by the application object.
    static CSgCom25& Manager() { return BroskApp().m_Manager; }
    bool open() const { return m_open; }
    CSgCom25* session() const { return m_session; }
    CStdioFile* log() { return &m_log; }

private:
    TempDir m_dir;
    // m_dir is declared before m_thesaurus and members are built in declaration order, so the
    // directory exists when the thesaurus is written into it.
    TestThesaurus m_thesaurus{m_dir, "22409\tWert %1%\n"};
    CStdioFile m_log;
    CSgCom25* m_session = nullptr;
    bool m_open = false;
};

void BM_NamedJob(benchmark::State& state) {
    // range(0) is the debug level passed by Arg, 0 or 1, which turns the session's log off or sets
    // it to level 1.
    Workshop workshop(static_cast<int>(state.range(0)));
    if (!workshop.open()) return state.SkipWithError("the channel did not open");
    auto& manager = Workshop::Manager();
    DiagData* choice = nullptr;
    DiagData* result = nullptr;
    manager.AllocData(&choice);
    manager.AllocData(&result);
    choice->type = DSP_TYPE_CHOICE;
    // Three bytes copy "on" with its terminating zero as the chosen choice.
    std::memcpy(choice->data, "on", 3);
    PrepPresArray inputs, results;
    inputs.Add(choice);
    results.Add(result);
    CString job(L"ReadTemperature");
    for (auto _ : state) {
        // A failing job skips the run and breaks the loop, so no time is reported for failed
        // calls.
        if (!manager.DoJob(workshop.session(), &job, &inputs, &results, 0, 0, nullptr, 1, workshop.log())) {
            state.SkipWithError("the job failed");
            break;
        }
    }
    manager.DestroyPrepPresArray(&inputs);
    manager.DestroyPrepPresArray(&results);
}
// Arg(0) and Arg(1) run the benchmark twice, once with the log off and once at level 1.
BENCHMARK(BM_NamedJob)->Arg(0)->Arg(1)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_RawRequest(benchmark::State& state) {
    Workshop workshop(static_cast<int>(state.range(0)));
    if (!workshop.open()) return state.SkipWithError("the channel did not open");
    auto& manager = Workshop::Manager();
    DiagData* request = nullptr;
    manager.AllocData(&request);
    // 0x22 is the UDS ReadDataByIdentifier service, so these bytes ask for DID F190 from the ECU
    // file.
    const unsigned char bytes[] = {0x22, 0xF1, 0x90};
    std::memcpy(request->data, bytes, sizeof bytes);
    request->length = sizeof bytes;
    std::vector<unsigned char> payload(RESPONSE_PAYLOAD_BYTES);
    int length = 0;
    std::vector<wchar_t> kind(RESPONSE_KIND_CHARS);
    // The response array holds three pointers in order: the payload buffer, the int for its length
    // and the buffer for the kind text.
    ResponseArray response;
    response.Add(payload.data());
    response.Add(&length);
    response.Add(kind.data());
    for (auto _ : state) {
        if (!manager.ExecDiagService_Response_New(workshop.session(), request, &response, 1, 1, workshop.log())) {
            state.SkipWithError("the request failed");
            break;
        }
    }
    manager.DestroyData(&request);
}
BENCHMARK(BM_RawRequest)->Arg(0)->Arg(1)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

// The runtime calls of one named job, with the error questions of its checks, made directly.
void BM_NamedJobRuntimeOnly(benchmark::State& state) {
    Workshop workshop(0);
    if (!workshop.open()) return state.SkipWithError("the channel did not open");
    // The channel handle opened by the Workshop is used directly, bypassing the library for the
    // rest of this benchmark.
    const DorvexHandle channel = workshop.session()->m_hChannel[1];
    DorvexErrorHandle global = 0;
    // Each round asks the channel and the global error once, as a check in the library does.
    const auto checks = [&](int count) {
        for (int i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(CHIsErrorSet(channel));
            benchmark::DoNotOptimize(DorvexIsErrorSet(&global));
        }
    };
    for (auto _ : state) {
        const DorvexHandle io = DMCreateDiagServiceIO(channel, "ReadTemperature");
        benchmark::DoNotOptimize(DMDiagServiceIOGetNumberOfPrepParams(io));
        benchmark::DoNotOptimize(DMDiagServiceIOGetPrepParamType(io, 0));
        benchmark::DoNotOptimize(DMDiagServiceIOGetPrepParamNumberOfChoices(io, 0));
        benchmark::DoNotOptimize(DMDiagServiceIOGetPrepParamChoiceName(io, 0, 0));
        benchmark::DoNotOptimize(DMDiagServiceIOGetPrepParamChoiceName(io, 0, 1));
        DMDiagServiceIOSetChoicePrepParam(io, 0, 1);
        DMDoDiagService(io, 0);
        benchmark::DoNotOptimize(DMDiagServiceIOIsNegativeResponse(io));
        benchmark::DoNotOptimize(DMDiagServiceIOGetNumberOfPresParams(io));
        benchmark::DoNotOptimize(DMDiagServiceIOGetPresParamType(io, 0));
        benchmark::DoNotOptimize(DMDiagServiceIOGetUWordPresParam(io, 0));
        DMDeleteDiagServiceIO(io);
        // Fourteen rounds of error questions stand for the checks of one named job.
        checks(14);
    }
}
BENCHMARK(BM_NamedJobRuntimeOnly)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

void BM_RawRequestRuntimeOnly(benchmark::State& state) {
    Workshop workshop(0);
    if (!workshop.open()) return state.SkipWithError("the channel did not open");
    const DorvexHandle channel = workshop.session()->m_hChannel[1];
    DorvexErrorHandle global = 0;
    const std::uint8_t bytes[] = {0x22, 0xF1, 0x90};
    for (auto _ : state) {
        // The fields are the ones DVXAPIFillRequest writes for three bytes: both lengths 3, kind
        // 0x44, mode 0x21 and zeros elsewhere.
        RuntimeRequest request{3, 3, 0, 0x44, 0, 0x21, 0, 0, bytes};
        RuntimeMessage message{};
        CCCachedSendCollectionMessage(channel, &request, 0);
        CCCollectMessageStart(channel);
        benchmark::DoNotOptimize(CCCollectMessage(channel, &message));
        CCCollectMessageEnd(channel);
        // Four rounds of error questions stand for the checks of one raw request.
        for (int i = 0; i < 4; ++i) {
            benchmark::DoNotOptimize(CHIsErrorSet(channel));
            benchmark::DoNotOptimize(DorvexIsErrorSet(&global));
        }
    }
}
BENCHMARK(BM_RawRequestRuntimeOnly)->Iterations(kCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
