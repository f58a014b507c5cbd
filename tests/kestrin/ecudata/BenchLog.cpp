// Cost of the job's log: one formatted, flushed line per WriteLog call.
#include <benchmark/benchmark.h>

#include "TempDir.h"
#include "TestThesaurus.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

void WriteLogLines(benchmark::State& state) {
    TempDir dir;
    TestThesaurus thesaurus(dir, "102514\t%1%\n36606\tKestrin\n1662\tVersion %1%\n5689\tDatum:\n");
    theApp.m_nDebugLevel = 4;
    CDCFlashData engine;
    engine.m_strLogFilePath = CString((dir / "bench.log").wstring());
    CStdioFile log;
    engine.OpenLogFile(&log);
    const CString message(L"Version DORVEX: 5.2.1; Datum: 2026-03-05 mit etwas Text dahinter");
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            engine.WriteLog(&log, 1, L"CDCFlashData", L"ReadDORVEXLibVersion()", message);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    log.Close();
}
BENCHMARK(WriteLogLines)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
