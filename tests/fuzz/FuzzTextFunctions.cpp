// The code page, UTF-8, UTF-16LE and file-name conversions, base64 and the file-name
// functions, each with the promise that its callers rely on.
#include <string>

#include "FuzzSupport.h"
#include "kestrin/shell/Base64.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::Bytes(data, size);

    // Windows-1252: every byte has a character, and the character its byte.
    const std::wstring ansi = win32::AnsiToWide(bytes);
    fuzz::Expect(win32::WideToAnsi(ansi) == bytes);

    // File-system names come back byte for byte.
    const std::wstring name = win32::NativeNameToWide(bytes);
    fuzz::Expect(win32::WideToNativeName(name) == bytes);
    fuzz::Expect(win32::WidePath(win32::NativePath(name)) == name);

    // UTF-8 and UTF-16LE readers never fail, and what they read writes back the same.
    const std::wstring utf8 = win32::Utf8ToWide(bytes);
    fuzz::Expect(win32::Utf8ToWide(win32::WideToUtf8(utf8)) == utf8);
    const std::wstring utf16 = win32::Utf16leToWide(bytes);
    fuzz::Expect(win32::Utf16leToWide(win32::WideToUtf16le(utf16)) == utf16);
    win32::WideToAnsi(utf16);

    const std::string base64 = Base64Encode(data, static_cast<unsigned>(size));
    fuzz::Expect(base64.size() == (size + 2) / 3 * 4);
    fuzz::Expect(base64.find_first_not_of(std::string(g_Base64Alphabet) + "=") == std::string::npos);

    const auto [pattern, candidate] = fuzz::Split(bytes);
    const std::wstring widePattern = win32::Utf8ToWide(pattern);
    const std::wstring wideName = win32::Utf8ToWide(candidate);
    win32::MatchesWildcard(wideName, widePattern);
    fuzz::Expect(win32::SameNameNoCase(wideName, wideName));
    const std::wstring normal = win32::NormalizePathValue(widePattern);
    fuzz::Expect(normal.find(L'\\') == std::wstring::npos);
    win32::IsRelativePath(normal);
    for (wchar_t ch : utf8) win32::UpperChar(win32::LowerChar(ch));
    return 0;
}
