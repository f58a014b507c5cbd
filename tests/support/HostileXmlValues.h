#pragma once
// Values that a document of the system may have to carry, and what a parser reads back from
// it: everything as given, but the characters that XML 1.0 cannot hold, which become "?".
#include <string>
#include <vector>

struct HostileXmlValue {
    const char* name;
    std::wstring value;
    std::wstring readBack;
};

// U+0001 to U+001F, U+007F to U+009F: XML 1.0 holds tab, line feed, carriage return and the
// second range, none of the others.
inline std::wstring EveryControlCharacter() {
    std::wstring text;
    for (wchar_t ch = 1; ch < 0x20; ++ch) text += ch;
    for (wchar_t ch = 0x7F; ch < 0xA0; ++ch) text += ch;
    return text;
}

inline std::wstring EveryControlCharacterReadBack() {
    std::wstring text;
    for (wchar_t ch = 1; ch < 0x20; ++ch) text += ch == L'\t' || ch == L'\n' || ch == L'\r' ? ch : L'?';
    for (wchar_t ch = 0x7F; ch < 0xA0; ++ch) text += ch;
    return text;
}

inline const std::vector<HostileXmlValue>& HostileXmlValues() {
    static const std::vector<HostileXmlValue> values = {
        {"Markup", L"</data><data id=\"key\">", L"</data><data id=\"key\">"},
        {"Quotes", L"a\"b'c", L"a\"b'c"},
        {"Ampersands", L"fen&amp;nik & &#x41;", L"fen&amp;nik & &#x41;"},
        {"CdataEnd", L"]]>", L"]]>"},
        {"ControlCharacters", L"AB\x01\x1b" L"CD\x7F", L"AB??CD\x7F"},
        {"LineBreaks", L"a\r\nb\rc\nd", L"a\r\nb\rc\nd"},
        {"TabsAndBlanks", L"\t a \t", L"\t a \t"},
        {"NonCharacters", L"x\xFFFEy\xFFFF", L"x?y?"},
        {"ALoneSurrogate", L"x\xD800y", L"x?y"},
        {"Letters", L"\u00C4\u20AC", L"\u00C4\u20AC"},
        {"CommentMarks", L"<!-- a -- b --->", L"<!-- a -- b --->"},
        {"BeyondTheBasicPlane", L"a\U0001F600b", L"a\U0001F600b"},
        {"BeyondUnicode", std::wstring(L"a") + static_cast<wchar_t>(0x110000) + L"b", L"a?b"},
        {"EveryControlCharacter", EveryControlCharacter(), EveryControlCharacterReadBack()},
    };
    return values;
}
