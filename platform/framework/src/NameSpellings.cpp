#include "NameSpellings.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "LetterKinds.h"
#include "NarrowedRules.h"

namespace afx::spelling {
namespace {

// The ways a name is written in ASCII: ICU's Any-Latin of the whole name, and each
// transliteration into Latin that ICU ships for a script the name holds (its table is written
// when the library is built, from the letters each transliteration reads: Cyrillic-Latin and
// Russian-Latin/BGN for Cyrillic, Armenian-Latin and Armenian-Latin/BGN for Armenian), each
// followed by ICU's Latin-ASCII. A name of several scripts ("Ντίνος Щукин") is written with
// one way of each of its scripts, each on its own letters, in every combination, and a name of
// several words also with each word in each of its own script's ways, as far as the cap on
// spellings leaves. Hangul is written syllable by syllable, so that it is found with or without
// blanks between them, as pinyin is.
struct Way {
    int script;            // a UScriptCode
    const char* id;        // the id of ICU's transliterator
};
constexpr Way kWays[] = {
#include "LatinWaysTable.inc"
};
constexpr std::size_t kMostWays = sizeof kWays / sizeof kWays[0];
constexpr std::size_t kWholeName = kMostWays;   // Any-Latin, for every name

// The most combinations of the ways of a name's scripts taken: more than any name of a few
// scripts has.
constexpr std::size_t kMostCombinations = 64;
constexpr std::size_t kMostSpellings = 1 + kMostCombinations;

// A stretch of a name in one script; the characters of no script of their own (blanks, marks,
// digits, the tatweel) go with the stretch they stand in, or with the next at the name's start.
struct ScriptRun {
    UScriptCode script = USCRIPT_COMMON;
    icu::UnicodeString text;
};

std::vector<ScriptRun> ScriptRuns(const icu::UnicodeString& source) {
    std::vector<ScriptRun> runs(1);
    for (int32_t at = 0; at < source.length();) {
        const UChar32 c = source.char32At(at);
        at += U16_LENGTH(c);
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(c, &status);
        if (U_FAILURE(status)) script = USCRIPT_COMMON;
        const bool own = script != USCRIPT_COMMON && script != USCRIPT_INHERITED;
        if (own && runs.back().script == USCRIPT_COMMON) {
            runs.back().script = script;
        } else if (own && runs.back().script != script) {
            runs.emplace_back().script = script;
        }
        runs.back().text.append(c);
    }
    return runs;
}

// The name with a blank between two Hangul syllables.
icu::UnicodeString SyllablesApart(const icu::UnicodeString& text) {
    icu::UnicodeString apart;
    bool syllable = false;
    for (int32_t at = 0; at < text.length();) {
        const UChar32 c = text.char32At(at);
        at += U16_LENGTH(c);
        const bool now = c >= 0xAC00 && c <= 0xD7A3;
        if (now && syllable) apart.append(static_cast<UChar>(u' '));
        apart.append(c);
        syllable = now;
    }
    return apart;
}

bool IsAsciiName(std::wstring_view name) {
    return std::all_of(name.begin(), name.end(), [](wchar_t ch) { return ch < 0x80; });
}

// A character of no script of its own: Any-Latin writes it with the stretch of a script beside it.
bool OfNoScript(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    return U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
}

// The transliterators of the ways, each made on its first use in the process and kept: a
// script's rules are compiled once, however many names and readings of names the process
// learns. The narrowed ones (NarrowedRules.h: Han-Latin, Han-Latin/Names) are made for each
// text instead, from the lines that write its letters, and kept for the texts met last. One
// name is written at a time; a transliterator is no object for two threads at once.
class Transliterators {
public:
    // The text written the way; false when its transliterator could not be made.
    bool Write(std::size_t way, icu::UnicodeString& text) {
        text = SyllablesApart(text);
        if (text.isBogus()) return false;
        if (way == kWholeName) return WriteWholeName(text);
        icu::Transliterator* made = nullptr;
        if (IsNarrowed(kWays[way].id)) {
            const Narrowed* narrowed = NarrowedFor(kWays[way].id, text, true);
            if (narrowed == nullptr) return false;
            made = narrowed->made.get();
        } else {
            std::unique_ptr<icu::Transliterator>& kept = m_made[way];
            if (!kept) {
                // Korean reads a Hangul syllable's jamo, so Hangul is decomposed first; every other
                // script is read composed, as its transliteration writes a letter as given
                // otherwise than its parts ("й" as "y" where "и" and a breve are "i").
                const char* form = kWays[way].script == USCRIPT_HANGUL ? "NFD; " : "NFC; ";
                if (!Make(std::string(form) + kWays[way].id + "; Latin-ASCII", kept)) return false;
            }
            made = kept.get();
        }
        made->transliterate(text);
        return !text.isBogus();
    }

private:
    struct Narrowed {
        std::unique_ptr<icu::Transliterator> made;   // none where the tables write no letter of the text
    };

    // The narrowed `id` made for `text`, decomposed before and in ASCII after where `inAscii` (as
    // a way writes); nullptr when it cannot be made.
    const Narrowed* NarrowedFor(std::string_view id, const icu::UnicodeString& text, bool inAscii) {
        icu::UnicodeString key = icu::UnicodeString::fromUTF8(std::string(id) + (inAscii ? "\n" : "\t")).append(text);
        if (key.isBogus()) return nullptr;
        if (const auto found = m_narrowed.find(key); found != m_narrowed.end()) return &found->second;
        Narrowed narrowed;
        if (text.length() > kMostNarrowedUnits) {
            // Made of the whole rules (the registry keeps them compiled for the process).
            if (!Make(inAscii ? "NFD; " + std::string(id) + "; Latin-ASCII" : std::string(id), narrowed.made)) return nullptr;
        } else {
            std::size_t letters = 0;
            icu::UnicodeString rules = NarrowedRules(id, text, &letters);
            if (inAscii) rules = icu::UnicodeString(u"::NFD;\n").append(rules).append(u"::Latin-ASCII;\n");
            if (rules.isBogus()) return nullptr;
            if (letters > 0 || inAscii) {
                narrowed.made = TransliteratorOf(rules);
                if (!narrowed.made) return nullptr;
            }
        }
        if (m_narrowed.size() >= kNarrowedKept) m_narrowed.clear();
        return &m_narrowed.emplace(std::move(key), std::move(narrowed)).first->second;
    }

    static bool Make(const std::string& id, std::unique_ptr<icu::Transliterator>& made) {
        UErrorCode status = U_ZERO_ERROR;
        made.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !made) made.reset();
        return made != nullptr;
    }

    // The script's own transliteration into Latin, as Any-Latin takes it ("Cyrl-Latin"), made on
    // its first use and kept; nullptr where ICU has none. False when it could not be made.
    bool ScriptWriter(UScriptCode script, const icu::Transliterator*& writer) {
        const auto found = m_scripts.find(script);
        if (found != m_scripts.end()) {
            writer = found->second.get();
            return true;
        }
        const char* name = uscript_getShortName(script);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made;
        if (name != nullptr && script != USCRIPT_LATIN) {
            made.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(std::string(name) + "-Latin"), UTRANS_FORWARD, status));
        }
        if (status == U_MEMORY_ALLOCATION_ERROR) return false;
        if (U_FAILURE(status)) made.reset();
        writer = made.get();
        m_scripts.emplace(script, std::move(made));
        return true;
    }

    // The whole name as ICU's Any-Latin and Latin-ASCII write it. Any-Latin writes the name
    // stretch by stretch, in order: a stretch is the letters of one script with the characters of
    // no script around it, those before it as the stretches before have written them (Han-Latin
    // also writes an enclosed ideograph or sets a bracket apart there), each by its script's own
    // transliteration with all the text around it for context. A stretch of a script whose own
    // is narrowed is written by that one made for the stretch.
    bool WriteWholeName(icu::UnicodeString& text) {
        std::unique_ptr<icu::Transliterator>& ascii = m_made[kWholeName];
        if (!ascii && !Make("Latin-ASCII", ascii)) return false;
        const std::vector<std::string_view> own = NarrowedOwnIds();
        int32_t limit = text.length();
        for (int32_t done = 0; done < limit;) {
            int32_t start = done;
            while (start > 0 && OfNoScript(text.char32At(start - 1))) start -= U16_LENGTH(text.char32At(start - 1));
            UScriptCode script = USCRIPT_INVALID_CODE;
            int32_t end = done;
            while (end < limit) {
                const UChar32 c = text.char32At(end);
                if (!OfNoScript(c)) {
                    UErrorCode found = U_ZERO_ERROR;
                    const UScriptCode of = uscript_getScript(c, &found);
                    if (script == USCRIPT_INVALID_CODE) script = of;
                    else if (of != script) break;
                }
                end += U16_LENGTH(c);
            }
            const icu::Transliterator* writer = nullptr;
            const char* name = script == USCRIPT_INVALID_CODE ? nullptr : uscript_getName(script);
            const auto ownId = std::find_if(own.begin(), own.end(), [name](std::string_view id) { return name != nullptr && id.substr(0, id.find('-')) == name; });
            if (ownId != own.end()) {
                const Narrowed* narrowed = NarrowedFor(*ownId, icu::UnicodeString(text, start, end - start), false);
                if (narrowed == nullptr) return false;
                writer = narrowed->made.get();
            } else if (script != USCRIPT_INVALID_CODE && !ScriptWriter(script, writer)) {
                return false;
            }
            if (writer != nullptr) {
                UTransPosition stretch{0, text.length(), start, end};
                writer->finishTransliteration(text, stretch);
                limit += stretch.limit - end;
                end = stretch.limit;
            }
            done = end;
        }
        ascii->transliterate(text);
        return !text.isBogus();
    }

    // More than the texts of a few names and their readings.
    static constexpr std::size_t kNarrowedKept = 64;
    // A text longer than this (no one's name: thousands of different letters) would cost the
    // narrowed rules, which name each of its letters alone, more to compile than the whole rules
    // (about ten times as much for every letter of the script): it is written by the whole ones.
    static constexpr int32_t kMostNarrowedUnits = 1000;
    std::array<std::unique_ptr<icu::Transliterator>, kMostWays + 1> m_made;
    std::map<icu::UnicodeString, Narrowed> m_narrowed;
    std::map<UScriptCode, std::unique_ptr<icu::Transliterator>> m_scripts;
};

// The run's words, each with the blanks and punctuation behind it: the places where the
// people who write a name of several words may spell each word another way.
std::vector<icu::UnicodeString> WordsOf(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> words(1);
    bool apart = false;
    for (int32_t at = 0; at < text.length();) {
        const UChar32 c = text.char32At(at);
        at += U16_LENGTH(c);
        const bool separator = u_isUWhiteSpace(c) || u_ispunct(c);
        if (apart && !separator) words.emplace_back();
        words.back().append(c);
        apart = separator;
    }
    return words;
}

// The spellings of the name; false when a transliterator could not be made or a text not
// written.
bool MakeSpellings(Transliterators& ways, const icu::UnicodeString& source, std::vector<icu::UnicodeString>& made) {
    // Each spelling once: many ways write many words alike, and the cap counts spellings.
    const auto take = [&made](const icu::UnicodeString& text) {
        if (made.size() < kMostSpellings && std::find(made.begin(), made.end(), text) == made.end()) made.push_back(text);
    };
    icu::UnicodeString whole(source);
    if (!ways.Write(kWholeName, whole)) return false;
    take(whole);
    // The usual ways of each script the name holds, in the order its scripts come.
    const std::vector<ScriptRun> runs = ScriptRuns(source);
    std::vector<UScriptCode> scripts;
    std::vector<std::vector<std::size_t>> waysOf;
    for (const ScriptRun& run : runs) {
        if (std::find(scripts.begin(), scripts.end(), run.script) != scripts.end()) continue;
        std::vector<std::size_t> own;
        for (std::size_t way = 0; way < kMostWays; ++way) {
            if (kWays[way].script == run.script) own.push_back(way);
        }
        if (own.empty()) continue;
        scripts.push_back(run.script);
        waysOf.push_back(std::move(own));
    }
    const auto scriptOf = [&scripts](const ScriptRun& run) {
        return static_cast<std::size_t>(std::find(scripts.begin(), scripts.end(), run.script) - scripts.begin());
    };
    // Every combination of one way per script, counted like the digits of a number: a name
    // written all in one way per script comes first, so no cap ever costs it.
    std::vector<std::size_t> chosen(scripts.size(), 0);
    for (std::size_t combination = 0; !scripts.empty() && combination < kMostCombinations; ++combination) {
        icu::UnicodeString text;
        for (const ScriptRun& run : runs) {
            icu::UnicodeString part(run.text);
            const std::size_t script = scriptOf(run);
            if (script < scripts.size() && !ways.Write(waysOf[script][chosen[script]], part)) return false;
            text.append(part);
        }
        if (text.isBogus()) return false;
        take(text);
        std::size_t digit = 0;
        while (digit < chosen.size() && ++chosen[digit] == waysOf[digit].size()) chosen[digit++] = 0;
        if (digit == chosen.size()) break;
    }
    // People mix the ways word by word ("Dinos Chatzidakis": the first word as one way writes
    // it, the second as another): each word of a script of several ways in each of its own
    // spellings. The mixes nearest a name written in one way come first, one word written
    // otherwise before two, so that under the cap every word of a long name, its last (the
    // surname) as much as its first, is still found written another way than the rest.
    std::vector<std::vector<icu::UnicodeString>> options;
    std::size_t mostWays = 1;
    for (const ScriptRun& run : runs) {
        const std::size_t script = scriptOf(run);
        if (script == scripts.size() || waysOf[script].size() < 2) {
            icu::UnicodeString part(run.text);
            if (script < scripts.size() && !ways.Write(waysOf[script][0], part)) return false;
            options.push_back({part});
            continue;
        }
        mostWays = std::max(mostWays, waysOf[script].size());
        for (const icu::UnicodeString& word : WordsOf(run.text)) {
            std::vector<icu::UnicodeString>& own = options.emplace_back();
            for (const std::size_t way : waysOf[script]) {
                own.emplace_back(word);
                if (!ways.Write(way, own.back())) return false;
            }
        }
    }
    // Words that are written alike in every way (digits, a letter of one reading) never differ.
    std::vector<std::size_t> differing(options.size() + 1, 0);
    for (std::size_t at = options.size(); at-- > 0;) {
        const bool alike = std::all_of(options[at].begin(), options[at].end(), [&](const icu::UnicodeString& o) { return o == options[at][0]; });
        differing[at] = differing[at + 1] + (alike ? 0 : 1);
    }
    std::vector<std::size_t> pick(options.size(), 0);
    std::size_t tried = 0;
    const auto full = [&] { return made.size() >= kMostSpellings || tried >= 16 * kMostSpellings; };
    // Every way of writing `left` more of the words from `from` on otherwise than `pick` has them,
    // until the cap is reached; `bogus` once a text cannot be made.
    bool bogus = false;
    const auto otherwise = [&](const auto& self, std::size_t from, std::size_t left) -> void {
        if (full() || bogus || differing[from] < left) return;
        if (left == 0) {
            ++tried;
            icu::UnicodeString text;
            for (std::size_t at = 0; at < options.size(); ++at) text.append(options[at][pick[at]]);
            bogus = text.isBogus();
            if (!bogus) take(text);
            return;
        }
        for (std::size_t at = from; at < options.size() && !full(); ++at) {
            const std::vector<icu::UnicodeString>& own = options[at];
            const std::size_t was = pick[at];
            for (std::size_t way = 0; way < own.size(); ++way) {
                // Each spelling of the word once, and only one it does not have yet.
                const auto before = own.begin() + static_cast<std::ptrdiff_t>(way);
                if (own[way] == own[was] || std::find(own.begin(), before, own[way]) != before) continue;
                pick[at] = way;
                self(self, at + 1, left - 1);
            }
            pick[at] = was;
        }
    };
    for (std::size_t apart = 0; apart <= differing[0] && !full() && !bogus; ++apart) {
        for (std::size_t way = 0; way < mostWays && !full() && !bogus; ++way) {
            for (std::size_t at = 0; at < options.size(); ++at) pick[at] = way < options[at].size() ? way : 0;
            otherwise(otherwise, 0, apart);
        }
    }
    return !bogus;
}

// Whether the name holds a letter of a script that ICU transliterates into Latin: a name of
// Latin letters alone is read letter by letter (AsciiSpellingOf), as the whole name is, and its
// readings in other code pages (Latin letters too) cost nothing more.
bool HoldsOtherScript(std::wstring_view name) {
    for (const wchar_t ch : name) {
        if (ch < 0x80 || !IsCodePoint(ch) || !u_isalpha(static_cast<UChar32>(ch))) continue;
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(static_cast<UChar32>(ch), &status);
        if (U_SUCCESS(status) && script != USCRIPT_LATIN && script != USCRIPT_COMMON && script != USCRIPT_INHERITED) return true;
    }
    return false;
}

// What the process has made: the transliterators, and the names written so far, so that a name
// learnt again (by a later job of the process, or after the set was forgotten) costs nothing.
// Never destroyed: a secret may be learnt while the process ends.
struct Made {
    std::mutex lock;
    Transliterators ways;
    std::map<std::wstring, std::vector<std::wstring>, std::less<>> names;
};
constexpr std::size_t kNamesKept = 4096;

Made& TheMade() {
    static Made* made = new Made();
    return *made;
}

}  // namespace

std::vector<std::wstring> WholeNameSpellings(std::wstring_view name) {
    if (IsAsciiName(name) || !HoldsOtherScript(name)) return {};
    Made& made = TheMade();
    std::lock_guard guard(made.lock);
    if (const auto found = made.names.find(name); found != made.names.end()) return found->second;
    icu::UnicodeString source;
    for (const wchar_t ch : name) {
        if (IsCodePoint(ch)) source.append(static_cast<UChar32>(ch));
    }
    std::vector<icu::UnicodeString> texts;
    if (source.isBogus() || !MakeSpellings(made.ways, source, texts)) throw std::bad_alloc();
    std::vector<std::wstring> spellings;
    for (const icu::UnicodeString& text : texts) {
        std::wstring spelling;
        for (int32_t at = 0; at < text.length();) {
            const UChar32 c = text.char32At(at);
            spelling += static_cast<wchar_t>(c);
            at += U16_LENGTH(c);
        }
        if (spelling != name && std::find(spellings.begin(), spellings.end(), spelling) == spellings.end()) spellings.push_back(std::move(spelling));
    }
    if (made.names.size() < kNamesKept) {
        try {
            made.names.emplace(std::wstring(name), spellings);
        } catch (const std::bad_alloc&) {
            // Kept or not, the spellings are whole: the next learning of the name makes them again.
        }
    }
    return spellings;
}

}  // namespace afx::spelling
