// A parameter source file of the legacy download, found by the vehicle's FIN beside another
// vehicle's file, checked, descrambled and parsed into parameter-byte records. The other
// vehicle's file is never changed, and reading never deletes the vehicle's own file (only a
// download that succeeded does).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzScrambledFile.h"
#include "tavlo/C25Com.h"
#include "tavlo/DownloadPlan.h"
#include "tavlo/ParaByte.h"
#include "tavlo/ParaSource.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

namespace fs = std::filesystem;

namespace {

const std::string kFin = "XQW66660123456789";
const std::string kOtherFin = "AAA11110000000001";
const wchar_t* const kPartNumber = L"0004461402";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string otherName = kOtherFin + "_001.par";
    static const std::string otherBytes = paramsource::BuildFile(
        otherName, '3', {paramsource::DataLine(kOtherFin, "0004461402"),
                         paramsource::DataLine(kOtherFin, paramsource::RecordLine("0004471102", 0x34, 1, 8, 'H', "50"))});
    static const fs::path other = fuzz::WriteFile("para/" + otherName, otherBytes);

    const std::string ownName = kFin + "_042.par";
    const fs::path own = fuzz::WriteFile("para/" + ownName,
                                         fuzz::ScrambledFile(ownName, paramsource::DataLine(kFin, ""), data, size));
    CC25Com com;
    com.m_nDebugLevel = 4;
    com.m_sVin = CString(win32::AnsiToWide(kFin));
    com.m_sSourcePath = CString(win32::WidePath(other.parent_path() / "*.par"));
    CParaSource source;
    fuzz::Expect(source.FindSourceFile(com));
    const int lines = source.ReadSource(com);
    fuzz::Expect(fs::exists(own));

    CParaByte records;
    if (lines > 0 && records.ParseLines(com, CString(kPartNumber)) > 0 && records.BuildByteList(com) > 0) {
        // Every variant's plan of what parsed, laid out and checked; nothing is sent.
        for (const wchar_t* variant : {L"HRVXX01", L"HRVDM01", L"HRVKWS21", L"HRVABSCI12", L"HRVABSEU12"}) {
            PlanDownload(com, CString(variant), CString(L"FN_Open"), std::nullopt);
        }
    }

    fuzz::Expect(ReadBytes(other) == otherBytes);
    std::error_code ignored;
    fs::remove(own, ignored);
    return 0;
}
