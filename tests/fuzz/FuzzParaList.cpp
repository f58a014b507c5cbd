// The parameter list file of the vehicle data, read for the job's FIN from its private copy:
// the list itself stays byte for byte, and the copy's folder is gone afterwards.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FreshApp.h"
#include "FuzzScrambledFile.h"
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

namespace fs = std::filesystem;

namespace {

const std::string kFin = "WDB9630321L000001";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CKestrinApp& app = theApp;
    ResetApplication(app);
    const fs::path temp = fuzz::Folder() / "temp";
    fs::create_directories(temp);
    const std::string bytes = fuzz::ScrambledFile("pl_data.txt", kFin, data, size);
    const fs::path list = fuzz::WriteFile("data/pl_data.txt", bytes);
    app.m_sTempPath = win32::WidePath(temp);
    app.m_sParaListFile = win32::WidePath(list);
    app.m_sVin = CString(win32::AnsiToWide(kFin));

    CPtrArray entries;
    CDCFlashData engine;
    const int read = engine.ReadParaListFile(&entries);
    fuzz::Expect(read == entries.GetSize());
    for (void* entry : entries) delete static_cast<PartNumberEntry*>(entry);

    fuzz::Expect(ReadBytes(list) == bytes);
    fuzz::Expect(fs::is_empty(temp));
    return 0;
}
