// The search for one vehicle's data in a large data folder: 2,000 folders of 10 files each
// (20,000 files) beside the archives of 100 vehicles. The hard-disk road finds the archive,
// unpacks it and checks the data file; the transfer-folder road finds a coding file among the
// same entries. Waits are not scaled into the figures (KESTRIN_WAIT_SCALE=0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/Process.h"
#include "win32/Profile.h"

namespace {

namespace fs = std::filesystem;

// The FIN both benchmarks search for. The other FINs in the tree start with XQW0000 or XQW5555, so
// they can never match its pattern kFin + "*".
constexpr const char* kFin = "XQW66660123456789";

CString Wide(const fs::path& path) { return CString(win32::Utf8ToWide(path.string())); }

void Touch(const fs::path& file, const std::string& content = "") { std::ofstream(file, std::ios::binary) << content; }

// The data tree, laid out once for all runs.
class DataTree {
public:
    // Builds 2,000 folders of 10 coding files each, then two files for each of 100 other vehicles,
    // then the one coding file for kFin. Last, the archive for kFin is made from a staging folder,
    // so the staging file must exist before the script runs.
    DataTree() {
        const fs::path data = m_dir / "hd";
        for (int folder = 0; folder < 2000; ++folder) {
            // Adding 1000000000 always gives ten digits, so every folder name has 17 characters
            // like a FIN. For example, folder 7 gives XQW00001000000007.
            const fs::path sub = data / ("XQW0000" + std::to_string(1000000000 + folder));
            fs::create_directories(sub);
            for (int file = 0; file < 10; ++file) Touch(sub / ("#F" + std::to_string(file) + "_V001.cod"));
        }
        for (int vehicle = 0; vehicle < 100; ++vehicle) {
            const std::string fin = "XQW5555" + std::to_string(1000000000 + vehicle);
            Touch(data / (fin + "_1.flw"));
            Touch(data / (fin + "_V001_T1.cod"));
        }
        Touch(data / (std::string(kFin) + "_V003_T4711.cod"));

        const fs::path staging = m_dir / "staging" / "Morvik";
        fs::create_directories(staging);
        Touch(staging / ("#F" + std::string(kFin) + "_V003_T4711.cod"), "coding data");
        // The script gets the archive to make (kFin + "_2.flw" in the data folder) and the staging
        // folder. The tree counts as ready only if the script started and exited with 0.
        const auto made = win32::RunHidden({win32::Utf8ToWide((fs::path(KESTRIN_SOURCE_DIR) / "tools" / "make-archive.sh").string()),
                                            win32::Utf8ToWide((data / (std::string(kFin) + "_2.flw")).string()),
                                            win32::Utf8ToWide((m_dir / "staging").string())},
                                           L"");
        m_ready = made.started && made.exitCode == 0;
        fs::create_directories(m_dir / "temp");
        // HD_Path points the job's hard-disk search at the data folder built above.
        Touch(m_dir / "Kestrin.ini", "[FILES]\r\nHD_Path=" + data.string() + "\r\n");
    }

    bool ready() const { return m_ready; }
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
    bool m_ready = false;
};

// A function-local static, so the tree is built on the first call only and is then shared by both
// benchmarks and all their iterations.
const DataTree& Tree() {
    static const DataTree tree;
    return tree;
}

// Sets the members a job would have taken from its command line. The pattern is kFin + "*.cod",
// and the CD and USB source flags are cleared.
void PrepareJob(const TempDir& dir) {
    CKestrinApp& app = theApp;
    app.m_sClassName = L"CKestrinApp";
    app.m_sProgramFolder = Wide(dir.path());
    app.m_sAppIniPath = Wide(dir / "Kestrin.ini");
    app.m_sTempPath = Wide(dir / "temp");
    app.m_sVin = CString(win32::Utf8ToWide(kFin));
    app.m_sEcuName = L"MCM21T";
    app.m_sCodFileName = app.m_sVin + L"*.cod";
    app.m_bSourceCd = 0;
    app.m_bSourceUsb = 0;
    app.m_bMhdCheck = 1;
    app.m_nDebugLevel = 1;
}

// Skipped without an archive, because this road unpacks the archive and checks the data file in
// it.
void BM_HardDiskSearchWithUnpacking(benchmark::State& state) {
    const DataTree& tree = Tree();
    if (!tree.ready()) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    PrepareJob(tree.dir());
    for (auto _ : state) {
        // Cleared in every iteration, so each search takes the hard-disk road from the start.
        theApp.m_bTransferPathSet = 0;
        if (theApp.IsHDSource() != 1) state.SkipWithError("the data were not found");
    }
}
BENCHMARK(BM_HardDiskSearchWithUnpacking)->Unit(benchmark::kMillisecond);

// Does not check ready(): this road looks only for the coding file among the tree's entries and
// never uses the archive.
void BM_TransferFolderSearch(benchmark::State& state) {
    const DataTree& tree = Tree();
    PrepareJob(tree.dir());
    for (auto _ : state) {
        theApp.m_bTransferPathSet = 1;
        // The transfer folder is the data folder itself, so this search scans the same 20,000 and
        // more entries as the hard-disk road.
        theApp.m_sUnpackFolder = Wide(tree.dir() / "hd");
        if (theApp.IsHDSource() != 1) state.SkipWithError("the data were not found");
    }
}
BENCHMARK(BM_TransferFolderSearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before ResetWaitScaleForTesting, so the scale is read again as 0 and no wait is
    // counted in the timings.
    setenv("KESTRIN_WAIT_SCALE", "0", 1);
    win32::ResetWaitScaleForTesting();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
