// Cost of the job's log: one formatted, flushed line per WriteLog call; the whole log's masking
// after lines each written in three pieces (every piece joins a line), which reads the file once
// however many lines were joined; and the writing of those lines, each masked on disk as it
// ends, reading that line alone: the reported complexities are O(N) in the lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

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

// The job's log begun anew, its secrets learnt.
void BeginLog(CJobLogFile& log, const std::filesystem::path& path) {
    log.Close();
    std::filesystem::remove(path);
    log.Open(path.wstring().c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary);
    log.MaskWholeLog();
}

// Lines each written in three pieces, a secret split between the last two: each line is masked
// on disk once its line end is written.
void WriteLinesInPieces(CJobLogFile& log, std::int64_t lines) {
    for (std::int64_t line = 0; line < lines; ++line) {
        log.WriteString(L"12:00:00 CEcu Send --- ");
        log.WriteString(L"Name: Quarr");
        log.WriteString(L"ington\r\n");
    }
}

// `run` with a log of the job, its secrets learnt, for each iteration.
template <typename Run>
void WithJobLog(benchmark::State& state, const Run& run) {
    TempDir dir;
    afx::ForgetJobSecrets();
    afx::AddJobSecret(L"Quarrington");
    afx::AddJobSecret(L"BFE1");
    CDCFlashData engine;
    const std::filesystem::path path = dir / "job.log";
    engine.m_strLogFilePath = CString(path.wstring());
    CJobLogFile log{engine};
    for (auto _ : state) run(log, path);
    log.Close();
    afx::ForgetJobSecrets();
    state.SetComplexityN(state.range(0));
}

void MaskWholeLogOfPieces(benchmark::State& state) {
    WithJobLog(state, [&state](CJobLogFile& log, const std::filesystem::path& path) {
        state.PauseTiming();
        BeginLog(log, path);
        WriteLinesInPieces(log, state.range(0));
        state.ResumeTiming();
        std::wstring copy;
        benchmark::DoNotOptimize(log.MaskWholeLog(&copy));
    });
}
BENCHMARK(MaskWholeLogOfPieces)->RangeMultiplier(4)->Range(625, 10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The writes themselves: each line read and masked once more where it stands, never the file,
// so the cost is linear in the lines.
void WriteLogLinesInPieces(benchmark::State& state) {
    WithJobLog(state, [&state](CJobLogFile& log, const std::filesystem::path& path) {
        state.PauseTiming();
        BeginLog(log, path);
        state.ResumeTiming();
        WriteLinesInPieces(log, state.range(0));
    });
}
BENCHMARK(WriteLogLinesInPieces)->RangeMultiplier(4)->Range(625, 10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
