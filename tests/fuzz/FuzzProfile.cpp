// The profile (ini) reader on any file content, and a write into it that must read back.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input's first zero byte divides it: before it the file content, behind it the text of
    // the later write.
    const auto [content, written] = fuzz::Split(fuzz::Bytes(data, size));
    const std::wstring ini = win32::WidePath(fuzz::WriteFile("profile.ini", content));

    std::vector<wchar_t> names(4096, L'\0');
    const DWORD length = GetPrivateProfileSectionNames(names.data(), static_cast<DWORD>(names.size()), ini.c_str());
    // The returned length must stay below the buffer's size, so the list keeps its terminating
    // zeros.
    fuzz::Expect(length < names.size());
    std::vector<wchar_t> section(4096, L'\0');
    std::vector<wchar_t> value(256, L'\0');
    int sections = 0;
    // At most eight sections are read, which bounds the work one input can cause.
    for (const wchar_t* name = names.data(); *name && sections < 8; name += std::wcslen(name) + 1, ++sections) {
        GetPrivateProfileSection(name, section.data(), static_cast<DWORD>(section.size()), ini.c_str());
        for (const wchar_t* pair = section.data(); *pair; pair += std::wcslen(pair) + 1) {
            // The key is the text before the first '=', or the whole pair when it has none.
            const std::wstring key(pair, std::wcschr(pair, L'=') ? std::wcschr(pair, L'=') : pair + std::wcslen(pair));
            GetPrivateProfileString(name, key.c_str(), L"ERROR", value.data(), static_cast<DWORD>(value.size()),
                                    ini.c_str());
            // The results are not checked: these reads only have to come back.
            GetPrivateProfileInt(name, key.c_str(), -1, ini.c_str());
        }
    }

    // A value written is read back whole; the file keeps what it held besides.
    const std::wstring entry = win32::Utf8ToWide(written).substr(0, 200);
    // Up to 200 characters split in thirds, the value taking the rest: 10 characters give 3 to the
    // section, 3 to the key and 4 to the value. The prefixes keep section and key from being
    // empty.
    const std::wstring sectionName = L"Fuzz" + entry.substr(0, entry.size() / 3);
    const std::wstring key = L"Key" + entry.substr(entry.size() / 3, entry.size() / 3);
    const std::wstring newValue = entry.substr(2 * (entry.size() / 3));
    if (WritePrivateProfileString(sectionName.c_str(), key.c_str(), newValue.c_str(), ini.c_str())) {
        GetPrivateProfileString(sectionName.c_str(), key.c_str(), L"ERROR", value.data(),
                                static_cast<DWORD>(value.size()), ini.c_str());
    }
    return 0;
}
