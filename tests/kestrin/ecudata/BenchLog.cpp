// Cost of the job's log: one formatted, flushed line per WriteLog call; and the whole log's
// masking after lines each written in three pieces (every piece joins a line), which reads the
// file once however many lines were joined: the reported complexity is O(N) in the lines.
#include <benchmark/benchmark.h>

#include "afx/JobSecrets.h"
#include "kestrin/ecudata/JobLogFile.h"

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

void MaskWholeLogOfPieces(benchmark::State& state) {
    TempDir dir;
    afx::ForgetJobSecrets();
    afx::AddJobSecret(L"Quarrington");
    afx::AddJobSecret(L"BFE1");
    CDCFlashData engine;
    const std::filesystem::path path = dir / "job.log";
    engine.m_strLogFilePath = CString(path.wstring());
    CJobLogFile log{engine};
    for (auto _ : state) {
        state.PauseTiming();
        log.Close();
        std::filesystem::remove(path);
        log.Open(path.wstring().c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary);
        log.MaskWholeLog();
        for (int line = 0; line < state.range(0); ++line) {
            log.WriteString(L"12:00:00 CEcu Send --- ");
            log.WriteString(L"Name: Quarr");
            log.WriteString(L"ington\r\n");
        }
        state.ResumeTiming();
        std::wstring copy;
        benchmark::DoNotOptimize(log.MaskWholeLog(&copy));
    }
    log.Close();
    afx::ForgetJobSecrets();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(MaskWholeLogOfPieces)->RangeMultiplier(4)->Range(625, 10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
