// Cost of reading a parameter list: a private copy, the header check and every line
// descrambled, for a list of 10,000 lines of which 100 belong to the job's FIN.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ParamSourceWriter.h"
#include "TempDir.h"
#include "common/PartNumberEntry.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

// Builds the list once, outside the timed loop. lines / 100 sets the spacing of the lines that
// carry the job's FIN: with 10,000 lines, every 100th line (i = 0, 100, ..., 9900) is ours. An
// argument below 100 would divide by zero.
void ReadParaList(benchmark::State& state) {
    TempDir dir;
    const int lines = static_cast<int>(state.range(0));
    std::vector<std::string> plain;
    for (int i = 0; i < lines; ++i) {
        char line[64];
        const bool ours = i % (lines / 100) == 0;
        // Our lines carry the number 1, which matches m_sVin below; every other line uses i + 2,
        // which is never 1, so it names another vehicle.
        std::snprintf(line, sizeof line, "WDB9630321L%06d0000A%010d %03d", ours ? 1 : i + 2, i, i % 1000);
        plain.emplace_back(line);
    }
    const std::filesystem::path list = dir / "PL_BENCH.TXT";
    std::ofstream(list, std::ios::binary) << paramsource::BuildFile("PL_BENCH.TXT", '5', plain);
    dir.write("Kestrin.ini", "[DCFlash]\r\nParameterPartNumber=PARA\r\n");

    CKestrinApp& app = theApp;
    app.m_nDebugLevel = 1;
    app.m_Properties.Load(CString((dir / "Kestrin.ini").wstring()));
    app.m_sTempPath = CString((dir / "temp").wstring());
    app.m_sVin = L"WDB9630321L000001";
    CDCFlashData engine;
    engine.m_strLogFilePath = CString((dir / "bench.log").wstring());
    engine.OpenLogFile(&app.m_LogFile);
    std::size_t read = 0;
    // Only reading the list and freeing its entries are timed; the engine and the log file are set
    // up once above.
    for (auto _ : state) {
        app.m_sParaListFile = CString(list.wstring());
        CPtrArray entries;
        read = static_cast<std::size_t>(engine.ReadParaListFile(&entries));
        engine.FreePartNumberEntryArray(&entries);
    }
    // The counter records the entry count of the last iteration's read.
    state.counters["entries"] = static_cast<double>(read);
    // Throughput counts every line of the list, not only the matching ones.
    state.SetItemsProcessed(state.iterations() * lines);
    app.m_LogFile.Close();
    app.m_Properties.Free();
}
BENCHMARK(ReadParaList)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
