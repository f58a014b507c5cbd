// The property-file reader: an ini file read whole, then asked for what it holds.
#include <string>

#include "FuzzSupport.h"
#include "common/Properties.h"
#include "win32/FileName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is split at its first zero byte: the file content, then the key to ask for.
    const auto [content, asked] = fuzz::Split(fuzz::Bytes(data, size));
    const CString path(win32::WidePath(fuzz::WriteFile("properties.ini", content)));
    CProperties properties;
    if (properties.Load(path)) {
        // Each byte becomes one wide character.
        const std::wstring key(asked.begin(), asked.end());
        for (const wchar_t* section : {L"LOG", L"FILES", L"", L"Online"}) {
            properties.GetValue(section, CString(key));
            properties.GetValue(section, L"LoggingByHarvelInf");
        }
    }
    // Free runs whether or not Load succeeded.
    properties.Free();
    return 0;
}
