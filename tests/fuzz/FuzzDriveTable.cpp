// The drive table that KESTRIN_DRIVES names: every root handed out is one text, without a
// zero inside, that the list of drive strings can carry.
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "win32/Drives.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path table = fuzz::WriteFile("drives.txt", fuzz::Bytes(data, size));
    setenv("KESTRIN_DRIVES", table.c_str(), 1);
    std::vector<win32::Drive> drives;
    if (!win32::ListDrives(&drives)) return 0;
    for (const win32::Drive& drive : drives) {
        fuzz::Expect(!drive.root.empty() && drive.root.find(L'\0') == std::wstring::npos);
        fuzz::Expect(GetDriveTypeW(drive.root.c_str()) == drive.type);
    }
    const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
    std::vector<wchar_t> list(needed + 1, L'x');
    GetLogicalDriveStringsW(static_cast<DWORD>(list.size()), list.data());
    std::size_t roots = 0;
    for (const wchar_t* root = list.data(); *root; root += std::wcslen(root) + 1) ++roots;
    fuzz::Expect(roots == drives.size());
    win32::SystemDriveRoot();
    return 0;
}
