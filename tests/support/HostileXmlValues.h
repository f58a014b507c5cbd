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
    };
    return values;
}
