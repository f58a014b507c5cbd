#pragma once
// Answers of the back-end that carry a secret (the key, a user's name, phone or mail address)
// in its element and spell a run of it elsewhere in every way XML can spell it: in another
// letter case, split by comments, instructions, CDATA limits and tags, by character
// references, in attribute values, comments, instructions and inside longer words, with the
// secret element's text starting with characters that are no XML blanks. SecretIn tells
// whether any spelling of a secret stands in a text, read as a reader of the log would read
// it: in any letter case, as it stands or with the markup and references taken out.
//
// UnicodeSpellings spell secrets beyond the code page (Cyrillic, Greek, Polish, German with ß
// and ẞ) and within it in plain text as any writer of a log line may: in the other letter case,
// with format characters (soft hyphen, zero-width space and joiner, word joiner, direction
// marks and overrides, byte-order mark) inside their runs, inside longer words and in quotes.
// UnicodeSecretIn reads a text as a person does: case folded by the C library's wide-character
// mapping under a UTF-8 locale (with ß and ẞ as "ss" and a final sigma as a sigma), format
// characters unseen.
#include <clocale>
#include <cctype>
#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "win32/CodePage.h"

struct SecretSpelling {
    std::string name;
    std::string secret;   // the element's value
    std::string answer;   // the whole answer, as the back-end sends it
};

namespace secret_spelling {

inline std::string Lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// The runs of letters and digits of three or more characters.
inline std::vector<std::string> Runs(const std::string& value) {
    std::vector<std::string> runs;
    std::string run;
    for (const char ch : value + " ") {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            run += ch;
        } else {
            if (run.size() >= 3) runs.push_back(run);
            run.clear();
        }
    }
    return runs;
}

// A text with its CDATA limits, references and markup taken out.
inline std::string Read(std::string text) {
    for (const std::string limit : {"<![CDATA[", "]]>"}) {
        for (std::size_t at; (at = text.find(limit)) != std::string::npos;) text.erase(at, limit.size());
    }
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '<') {
            const std::size_t end = text.find('>', at);
            if (end == std::string::npos) break;
            at = end;
        } else if (text[at] == '&' && at + 2 < text.size() && text[at + 1] == '#') {
            const std::size_t end = text.find(';', at);
            if (end == std::string::npos) {
                out += text[at];
                continue;
            }
            const bool hex = text[at + 2] == 'x';
            try {
                out += static_cast<char>(std::stoul(text.substr(at + (hex ? 3 : 2), end - at - (hex ? 3 : 2)), nullptr, hex ? 16 : 10));
            } catch (...) {
                out += '?';
            }
            at = end;
        } else {
            out += text[at];
        }
    }
    return out;
}

}  // namespace secret_spelling

// The spelling of the secret's runs found in the text; empty when none stands there.
inline std::string SecretIn(const std::wstring& text, const std::string& secret) {
    using namespace secret_spelling;
    const std::string utf8 = Lower(win32::WideToUtf8(text));
    const std::string read = Lower(Read(utf8));
    for (const std::string& run : Runs(secret)) {
        if (utf8.find(Lower(run)) != std::string::npos) return run + " as it stands";
        if (read.find(Lower(run)) != std::string::npos) return run + " as read";
    }
    return {};
}

struct Secret {
    std::string id;
    std::string value;
};

inline std::vector<SecretSpelling> SecretSpellings(const std::vector<Secret>& secrets = {{"key", "BFE1"},
                                                                                         {"userName", "Zwetschge"},
                                                                                         {"phone", "0711 5550"},
                                                                                         {"email", "erika.muster@harvel.example"}}) {
    using namespace secret_spelling;
    // How the secret's own element writes it (UTF-8 forms begin the answer with a mark).
    const struct {
        const char* name;
        std::string before, after;
        bool utf8 = false;
    } elements[] = {
        {"Plain", "", ""}, {"NoBreakSpace", "\xA0", ""}, {"Quote", "\"", ""}, {"ZeroWidthSpace", "\xE2\x80\x8B", "", true},
        {"Cdata", "<![CDATA[", "]]>"}, {"Comment", "<!---->", "<!---->"}, {"Blanks", "\n\t ", " \n"},
    };
    std::vector<SecretSpelling> spellings;
    for (const Secret& secret : secrets) {
        const std::string run = Runs(secret.value).at(0);
        // The run elsewhere, in every form.
        std::vector<std::pair<std::string, std::string>> forms = {
            {"Upper", "<m>" + [&] { std::string u = run; for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c))); return u; }() + "</m>"},
            {"Lower", "<m>" + Lower(run) + "</m>"},
            {"InALongerWord", "<m>x" + run + "y</m>"},
            {"InAnAttribute", "<m a=\"" + run + "\"/>"},
            {"InAComment", "<!--" + run + "-->"},
            {"InAnInstruction", "<?pi " + run + "?>"},
            {"InAnInstructionTarget", "<?p" + run + "?>"},
            {"InAStatus", "<status>1 " + run + "</status>"},
        };
        for (std::size_t at = 1; at < run.size(); ++at) {
            const std::string head = run.substr(0, at), tail = run.substr(at);
            const std::string n = std::to_string(at);
            forms.push_back({"SplitByAComment" + n, "<m>" + head + "<!---->" + tail + "</m>"});
            forms.push_back({"SplitByAnInstruction" + n, "<m>" + head + "<?x?>" + tail + "</m>"});
            forms.push_back({"SplitByCdata" + n, "<m>" + head + "<![CDATA[" + tail + "]]></m>"});
            forms.push_back({"SplitByTags" + n, "<m>" + head + "</m><m>" + tail + "</m>"});
            const auto code = static_cast<unsigned char>(run[at]);
            const std::string decimal = head + "&#" + std::to_string(code) + ";" + tail.substr(1);
            char hex[8];
            std::snprintf(hex, sizeof hex, "&#x%X;", code);
            const std::string hexed = head + hex + tail.substr(1);
            forms.push_back({"DecimalReference" + n, "<m>" + decimal + "</m>"});
            forms.push_back({"HexReferenceInAnAttribute" + n, "<m a='" + hexed + "'/>"});
        }
        for (const auto& element : elements) {
            for (const auto& [formName, form] : forms) {
                const std::string body = "<fennik><response><status>0</status>" + form +
                                         "<responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"" + secret.id + "\">" +
                                         element.before + secret.value + element.after + "</data></responseData>" + form +
                                         "</response></fennik>";
                spellings.push_back({secret.id + "/" + element.name + "/" + formName, secret.value,
                                     (element.utf8 ? "\xEF\xBB\xBF" : "") + body});
            }
        }
    }
    return spellings;
}

namespace secret_spelling {

// The characters a reader of the log does not see: format characters of Unicode.
inline constexpr wchar_t kFormatChars[] = {0x00AD, 0x061C, 0x180E, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x202A,
                                           0x202B, 0x202C, 0x202D, 0x202E, 0x2060, 0x2061, 0x2062, 0x2063, 0x2064,
                                           0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF};

inline bool Unseen(wchar_t ch) {
    for (const wchar_t format : kFormatChars) {
        if (ch == format) return true;
    }
    return false;
}

inline locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

inline std::wstring Fold(std::wstring_view text) {
    std::wstring folded;
    for (const wchar_t ch : text) {
        if (Unseen(ch)) continue;
        const wchar_t lower = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(ch), Utf8Locale()));
        if (lower == 0x00DF || ch == 0x1E9E) {
            folded += L"ss";
        } else {
            folded += lower == 0x03C2 ? wchar_t{0x03C3} : lower;
        }
    }
    return folded;
}

inline std::wstring Upper(std::wstring_view text) {
    std::wstring upper;
    for (const wchar_t ch : text) {
        upper += ch == 0x00DF ? wchar_t{0x1E9E} : static_cast<wchar_t>(towupper_l(static_cast<wint_t>(ch), Utf8Locale()));
    }
    return upper;
}

inline std::wstring LowerWide(std::wstring_view text) {
    std::wstring lower;
    for (const wchar_t ch : text) lower += static_cast<wchar_t>(towlower_l(static_cast<wint_t>(ch), Utf8Locale()));
    return lower;
}

// The runs of three or more letters and digits of a secret, folded.
inline std::vector<std::wstring> WideRuns(std::wstring_view secret) {
    std::vector<std::wstring> runs;
    std::wstring run;
    for (const wchar_t ch : Fold(secret) + L" ") {
        if (iswalnum_l(static_cast<wint_t>(ch), Utf8Locale())) {
            run += ch;
        } else {
            if (run.size() >= 3) runs.push_back(run);
            run.clear();
        }
    }
    return runs;
}

}  // namespace secret_spelling

// The run of the secret that stands in the text, read as a person reads it; empty when none.
inline std::wstring UnicodeSecretIn(const std::wstring& text, const std::wstring& secret) {
    using namespace secret_spelling;
    const std::wstring folded = Fold(text);
    for (const std::wstring& run : WideRuns(secret)) {
        if (folded.find(run) != std::wstring::npos) return run;
    }
    return {};
}

struct UnicodeSpelling {
    std::string name;
    std::wstring secret;
    std::wstring text;   // a text that spells it
};

inline const std::vector<std::wstring>& UnicodeSecrets() {
    static const std::vector<std::wstring> secrets = {L"Иванов", L"Δημήτρης", L"Michał", L"Straßer", L"Quarrington",
                                                      L"BFE1", L"+49 7031 555-0193"};
    return secrets;
}

inline std::vector<UnicodeSpelling> UnicodeSpellings(const std::vector<std::wstring>& secrets = UnicodeSecrets()) {
    using namespace secret_spelling;
    std::vector<UnicodeSpelling> spellings;
    for (const std::wstring& secret : secrets) {
        const std::string name = win32::WideToUtf8(secret) + "/";
        std::wstring upperSs = Upper(secret);
        for (std::size_t at; (at = upperSs.find(wchar_t{0x1E9E})) != std::wstring::npos;) upperSs.replace(at, 1, L"SS");
        std::vector<std::pair<std::string, std::wstring>> forms = {
            {"AsItIs", secret}, {"Upper", Upper(secret)}, {"UpperWithSs", upperSs}, {"Lower", LowerWide(secret)},
            {"InALongerWord", L"x" + secret + L"y"}, {"Quoted", L"'" + Upper(secret) + L"'"},
        };
        // Every format character at every place inside the secret's first run, in either case.
        // From the first run of three or more characters on.
        std::size_t start = 0;
        for (std::size_t at = 0, length = 0; at < secret.size(); ++at) {
            length = iswalnum_l(static_cast<wint_t>(secret[at]), Utf8Locale()) ? length + 1 : 0;
            if (length == 3) {
                start = at - 2;
                break;
            }
        }
        const std::wstring run = secret.substr(start);
        for (const wchar_t format : kFormatChars) {
            for (std::size_t at = 1; at < 4 && at < run.size(); ++at) {
                const std::string suffix = std::to_string(static_cast<unsigned>(format)) + "At" + std::to_string(at);
                forms.push_back({"Format" + suffix, run.substr(0, at) + format + run.substr(at)});
                forms.push_back({"UpperFormat" + suffix, Upper(run.substr(0, at)) + format + Upper(run.substr(at))});
            }
        }
        for (auto& [formName, text] : forms) spellings.push_back({name + formName, secret, text});
    }
    return spellings;
}
