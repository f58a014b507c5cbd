#include "NameSpellings.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>

#include "LetterKinds.h"

namespace afx::spelling {
namespace {

constexpr std::array<const char*, 3> kTransliterations = {
    "Any-Latin; Latin-ASCII",
    "Greek-Latin/UNGEGN; Latin-ASCII",
    "Russian-Latin/BGN; Latin-ASCII",
};

// The first is Any-Latin, whose rules of every script are compiled when it is made.
struct Transliterators {
    std::mutex lock;   // a transliterator keeps no state of its own, but Any-Latin caches per script
    std::array<std::unique_ptr<icu::Transliterator>, kTransliterations.size()> all;
    bool made = false;
};

// A letter of every script ICU knows, so that Any-Latin compiles the rules of each now.
icu::UnicodeString EveryScript() {
    icu::UnicodeString text;
    for (int script = 0; script < USCRIPT_CODE_LIMIT; ++script) {
        UChar sample[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uscript_getSampleString(static_cast<UScriptCode>(script), sample, 8, &status);
        if (U_FAILURE(status) || length <= 0) continue;
        text.append(sample, length).append(u' ');
    }
    return text;
}

// Never destroyed: a line may be written while the process ends. None when even the record
// could not be made.
Transliterators* TheTransliterators() {
    static auto* made = [] {
        auto* transliterators = new (std::nothrow) Transliterators();
        if (transliterators == nullptr) return transliterators;
        bool whole = true;
        for (std::size_t at = 0; at < kTransliterations.size(); ++at) {
            UErrorCode status = U_ZERO_ERROR;
            transliterators->all[at].reset(icu::Transliterator::createInstance(kTransliterations[at], UTRANS_FORWARD, status));
            if (U_FAILURE(status) || !transliterators->all[at]) {
                whole = false;
                continue;
            }
            if (at > 0) continue;
            icu::UnicodeString warm = EveryScript();
            transliterators->all[at]->transliterate(warm);
            whole = whole && !warm.isBogus();
        }
        transliterators->made = whole;
        return transliterators;
    }();
    return made;
}

[[maybe_unused]] const bool kTransliteratorsMade = TheTransliterators() != nullptr;

bool IsAsciiName(std::wstring_view name) {
    return std::all_of(name.begin(), name.end(), [](wchar_t ch) { return ch < 0x80; });
}

}  // namespace

std::vector<std::wstring> WholeNameSpellings(std::wstring_view name) {
    if (IsAsciiName(name)) return {};
    Transliterators* transliterators = TheTransliterators();
    if (!transliterators || !transliterators->made) throw std::bad_alloc();
    icu::UnicodeString source;
    for (const wchar_t ch : name) {
        if (IsCodePoint(ch)) source.append(static_cast<UChar32>(ch));
    }
    if (source.isBogus()) throw std::bad_alloc();
    std::vector<std::wstring> spellings;
    std::lock_guard guard(transliterators->lock);
    for (const auto& transliterator : transliterators->all) {
        icu::UnicodeString text(source);
        transliterator->transliterate(text);
        if (text.isBogus()) throw std::bad_alloc();
        std::wstring spelling;
        for (int32_t at = 0; at < text.length();) {
            const UChar32 c = text.char32At(at);
            spelling += static_cast<wchar_t>(c);
            at += U16_LENGTH(c);
        }
        if (spelling != name && std::find(spellings.begin(), spellings.end(), spelling) == spellings.end()) {
            spellings.push_back(std::move(spelling));
        }
    }
    return spellings;
}

}  // namespace afx::spelling
