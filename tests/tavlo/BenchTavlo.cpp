// Reading and preparing a parameter source file of 10,000 lines: FindData (find, check,
// descramble, keep the lines of the FIN) and PrepareData (records, bit layout, bytes).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "ParamSourceFiles.h"
#include "TempDir.h"
#include "TestThesaurus.h"
#include "afx/StdioFile.h"
#include "tavlo/Tavlo.h"
#include "tavlo/TavloApp.h"

namespace {

const std::string kFin = "XQW66660123456789";
const std::string kPart = "0004461402";

// The first line carries the part number; the other count - 1 lines are records. Every eight of
// them share a group, and each record takes the next eight bits: i = 1 gives group 0, bits 1 to 8,
// 'D'; i = 10 gives group 1, bits 9 to 16, 'H'. Group ids wrap at 100, so with 10,000 lines the
// ids of groups 0 to 99 recur.
std::vector<std::string> SourceLines(int count) {
    std::vector<std::string> lines = {paramsource::DataLine(kFin, kPart)};
    for (int i = 1; i < count; ++i) {
        const int group = (i - 1) / 8;
        const int field = (i - 1) % 8;
        char grp[16];
        std::snprintf(grp, sizeof grp, "000447%02d02", group % 100);
        lines.push_back(paramsource::DataLine(
            kFin, paramsource::RecordLine(grp, 0x34, 1 + 8 * field, 8 + 8 * field, field % 2 ? 'H' : 'D', "42")));
    }
    return lines;
}

void FindAndPrepare(benchmark::State& state) {
    TempDir dir;
    TestThesaurus thesaurus(dir, "54900\tFOUND\n");
    dir.write("Kestrin.ini", "[FILES]\r\nDebugLevel=1\r\n");
    CStdioFile log;
    log.Open((dir / "bench.log").wstring().c_str(), CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary);
    // The file's text is built once and only written again on each iteration.
    const std::string file = paramsource::BuildFile(kFin + "_001.par", '7', SourceLines(10000));
    std::atomic<HWND> window{0};
    CString ecu(L"HRVDM01"), ini((dir / "Kestrin.ini").wstring()), mod((dir / "Kestrin.mod").wstring());
    CString substitution[2];
    const int thes = thesaurus.handle();
    const TavloHandle handle = CreateCom(&window, &ecu, &ini, &mod, &thes, &log, substitution, 0, nullptr);
    const CString vin(std::wstring(kFin.begin(), kFin.end()));
    // The part number that QZSachnummerlesen would have read from the ECU.
    TavloApp().m_pCom->m_sPartNumber = CString(std::wstring(kPart.begin(), kPart.end()));
    int records = 0;
    for (auto _ : state) {
        // Writing the source file and building the search pattern stay outside the timed span, so
        // each measured iteration holds only FindData and PrepareData.
        state.PauseTiming();
        dir.write(kFin + "_001.par", file);
        CString pattern((dir / "*.par").wstring());
        state.ResumeTiming();
        FindData(handle, &pattern, &vin);
        records = PrepareData(handle);
    }
    DeleteCom(handle);
    // Only the last iteration's record count is reported.
    state.counters["records"] = records;
}

}  // namespace

BENCHMARK(FindAndPrepare)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
