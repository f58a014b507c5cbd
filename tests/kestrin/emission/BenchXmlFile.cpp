// Cost of the ECU data XML file: a document of 500 coding domains of 20 fragments each,
// every line flushed as it is written, and its base64 copy.
#include <benchmark/benchmark.h>

#include <string>

#include "TempDir.h"
#include "XmlTree.h"
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "kestrin/shell/KestrinApp.h"

namespace {

// Builds a tree of range(0) domains with range(1) fragments each once, then times only
// CreateXMLFile on it.
void WriteDocument(benchmark::State& state) {
    TempDir dir;
    CKestrinApp& app = theApp;
    app.m_sVin = L"WDB9634031L123456";
    app.m_sLogFolder = CString(dir.path().wstring().c_str());
    app.m_sEcuName = L"MCM21T";
    XmlTree tree;
    for (int d = 0; d < state.range(0); ++d) {
        XMLVarcodeDomain& domain = tree.AddDomain(L"Domain_" + std::to_wstring(d));
        XmlTree::Fill(domain.m_Default.m_DefaultName, L"Standard");
        for (int f = 0; f < state.range(1); ++f) {
            // The value holds & and <, so escaping is part of what is timed.
            XMLFragment& fragment = tree.AddFragment(domain, L"Fragment_" + std::to_wstring(f), L"value & <more>");
            XmlTree::Fill(fragment.m_PartNumber, L"0010001002");
            XmlTree::Fill(fragment.m_PartZgs, L"002");
        }
    }
    DCFlashStruct record;
    // The record borrows the tree's data and the local hardware entry; the file's name is built
    // from the VIN and this part number.
    record.m_pXMLData = tree.Data();
    PartNumberEntry hardware;
    hardware.m_strPartNumber = L"A0014460102";
    record.m_pHardwarePartNumber = &hardware;
    CDCFlashData engine;
    for (auto _ : state) {
        // SkipWithError stops the run and reports it, so a failed write cannot pass as a fast one.
        if (!engine.CreateXMLFile(0, &record, 1)) state.SkipWithError("the file was not written");
    }
    // Counts fragments: 3 iterations × 500 × 20 = 30000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
    // Detached so the record holds no pointer to the tree or the local entry once they go.
    record.m_pXMLData = nullptr;
    record.m_pHardwarePartNumber = nullptr;
    // Frees the base64 copy that the writes leave on the app.
    delete app.m_psXmlBase64;
    app.m_psXmlBase64 = nullptr;
}
BENCHMARK(WriteDocument)->Args({500, 20})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
