// The thesaurus file as the text library and the thesaurus library read it, and the text
// functions on what it holds.
#include <cwchar>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "textlib/Glossik.h"
#include "textlib/Wordal.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [content, text] = fuzz::Split(fuzz::Bytes(data, size));
    fuzz::WriteFile("thesaurus/test.thes", content);
    static const std::filesystem::path ini =
        fuzz::WriteFile("thesaurus/Kestrin.ini", "[FILES]\r\nThesaurusFile=test.thes\r\n");
    const CString folder(win32::WidePath(ini.parent_path()));
    const CString iniPath(win32::WidePath(ini));

    // The buffers are made once: filling a million characters for every input took most of
    // its time. Each use starts with a terminated text, so nothing of an earlier input counts.
    static std::vector<wchar_t> buffer(kWordalBufferChars, L'\0');
    buffer[0] = L'\0';
    if (WordalCreate(&folder, &iniPath, 0)) {
        for (int id : {0, 1, 2, 54804, 64367, -1}) {
            WordalGetThesaurusString(id, buffer.data());
            fuzz::Expect(std::wcslen(buffer.data()) < buffer.size());
        }
        WordalDestroy();
    }

    // The text functions on the second part of the input.
    const std::wstring wide = win32::Utf8ToWide(text);
    const CString message(wide.substr(0, kWordalBufferChars - 1));
    int count = 0;
    WordalGetTokenCount(&message, &count);
    std::wmemcpy(buffer.data(), message.GetString(), static_cast<std::size_t>(message.GetLength()) + 1);
    const CString placeholder(L"%1%");
    WordalModifyText(buffer.data(), wide.substr(0, 64).c_str(), &placeholder);
    fuzz::Expect(std::wcslen(buffer.data()) < buffer.size());

    static std::vector<wchar_t> row(glossik::kTextBufferChars, L'\0');
    const std::wstring rowText = message.str().substr(0, row.size() - 1);
    std::wmemcpy(row.data(), rowText.c_str(), rowText.size() + 1);
    glossik::TransformString(0, row.data());
    glossik::FormatToC1W(0, row.data());
    fuzz::Expect(std::wcslen(row.data()) < row.size());
    return 0;
}
