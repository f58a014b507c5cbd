#include "NarrowedRules.h"

#include <unicode/normalizer2.h>
#include <unicode/parseerr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace afx::spelling {
namespace {

// A line of rules: as it stands (`ranges` 0), or the rest of a line that writes each letter of
// `ranges` ranges of kLetters from `first` on alike (" > zhāng;").
struct Line {
    const char* text;
    std::uint32_t first;
    std::uint32_t ranges;
};
// The lines of a transliteration, kLines from `first` on; `own` for a script's own (Han-Latin).
struct Table {
    const char* id;
    bool own;
    std::uint32_t first;
    std::uint32_t count;
};
#include "NarrowedRulesTable.inc"

const Table* TableOf(std::string_view id) {
    for (const Table* table = kTables; table->id != nullptr; ++table) {
        if (id == table->id) return table;
    }
    return nullptr;
}

// The letters the transliteration may meet in the text: its own, the forms its first steps may
// give them (decomposed, or a compatibility ideograph, a radical or a full-width letter in its
// usual form), and every character a line writes, which a later step meets (kNamed), sorted;
// false when a form could not be made.
bool LettersMet(const icu::UnicodeString& text, std::vector<char32_t>& letters) {
    const auto add = [&letters](const icu::UnicodeString& form) {
        for (int32_t at = 0; at < form.length();) {
            const UChar32 c = form.char32At(at);
            at += U16_LENGTH(c);
            letters.push_back(static_cast<char32_t>(c));
        }
    };
    add(text);
    letters.insert(letters.end(), std::begin(kNamed), std::end(kNamed));
    UErrorCode status = U_ZERO_ERROR;
    for (const icu::Normalizer2* form : {icu::Normalizer2::getNFDInstance(status), icu::Normalizer2::getNFKCInstance(status)}) {
        if (U_FAILURE(status) || form == nullptr) return false;
        const icu::UnicodeString normal = form->normalize(text, status);
        if (U_FAILURE(status) || normal.isBogus()) return false;
        add(normal);
    }
    std::sort(letters.begin(), letters.end());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    return true;
}

void AppendAscii(icu::UnicodeString& rules, const char* text) {
    rules.append(icu::UnicodeString(text, -1, icu::UnicodeString::kInvariant));
}

void AppendEscaped(icu::UnicodeString& rules, char32_t letter) {
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\U%08X", static_cast<unsigned>(letter));
    AppendAscii(rules, escaped);
}

// A line calling another transliteration: "::Han-Latin();" or "::Han-Latin;".
const Table* CalledTable(std::string_view line) {
    if (!line.starts_with("::") || !line.ends_with(";")) return nullptr;
    std::string_view id = line.substr(2, line.size() - 3);
    if (id.ends_with("()")) id.remove_suffix(2);
    return TableOf(id);
}

void AppendRules(const Table& table, const std::vector<char32_t>& letters, icu::UnicodeString& rules, std::size_t& written) {
    for (std::uint32_t at = table.first; at < table.first + table.count; ++at) {
        const Line& line = kLines[at];
        if (line.ranges == 0) {
            if (const Table* called = CalledTable(line.text); called != nullptr && called != &table) {
                AppendRules(*called, letters, rules, written);
            } else {
                AppendAscii(rules, line.text);
                rules.append(u'\n');
            }
            continue;
        }
        const char32_t* ranges = kLetters + line.first;
        const char32_t* end = ranges + 2 * line.ranges;
        std::size_t own = 0;
        for (const char32_t letter : letters) {
            // The first range whose end is not below the letter.
            const char32_t* found = ranges;
            std::size_t count = line.ranges;
            while (count > 0) {
                const std::size_t half = count / 2;
                if (found[2 * half + 1] < letter) {
                    found += 2 * (half + 1);
                    count -= half + 1;
                } else {
                    count = half;
                }
            }
            if (found == end || found[0] > letter) continue;
            if (own++ == 0) rules.append(u'[');
            AppendEscaped(rules, letter);
        }
        if (own == 0) continue;
        written += own;
        rules.append(u']');
        AppendAscii(rules, line.text);
        rules.append(u'\n');
    }
}

}  // namespace

bool IsNarrowed(std::string_view id) { return TableOf(id) != nullptr; }

std::vector<std::string_view> NarrowedOwnIds() {
    std::vector<std::string_view> ids;
    for (const Table* table = kTables; table->id != nullptr; ++table) {
        if (table->own) ids.emplace_back(table->id);
    }
    return ids;
}

icu::UnicodeString NarrowedRules(std::string_view id, const icu::UnicodeString& text, std::size_t* written) {
    icu::UnicodeString rules;
    std::size_t count = 0;
    if (const Table* table = TableOf(id); table != nullptr) {
        std::vector<char32_t> letters;
        if (!LettersMet(text, letters)) rules.setToBogus();
        else AppendRules(*table, letters, rules, count);
    }
    if (written != nullptr) *written = count;
    return rules;
}

std::unique_ptr<icu::Transliterator> TransliteratorOf(const icu::UnicodeString& rules) {
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createFromRules(icu::UnicodeString(u"Kestrin-Narrowed"), rules, UTRANS_FORWARD, where, status));
    if (U_FAILURE(status)) made.reset();
    return made;
}

}  // namespace afx::spelling
