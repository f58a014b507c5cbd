// The transliterations whose rules are too long to compile in a job, made for one text from
// the lines that write its letters, against ICU's own, compiled whole: for every text they write
// the same.
#include <gtest/gtest.h>

#include <unicode/translit.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unicode/uscript.h>

#include "NameSpellings.h"
#include "NarrowedRules.h"

namespace {

std::unique_ptr<icu::Transliterator> Whole(const std::string& id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    EXPECT_TRUE(U_SUCCESS(status) && made) << id;
    return made;
}

std::string Utf8(const icu::UnicodeString& text) {
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

std::wstring Wide(const icu::UnicodeString& text) {
    std::wstring wide;
    for (int32_t at = 0; at < text.length();) {
        const UChar32 c = text.char32At(at);
        wide += static_cast<wchar_t>(c);
        at += U16_LENGTH(c);
    }
    return wide;
}

// Texts of the letters a transliteration reads: each line of context it has, with its letters
// side by side, apart and behind another letter; one to six letters drawn from every letter
// of the script in a row, alone, apart, or beside letters of other scripts and forms its first
// steps change (a compatibility ideograph, a radical, full-width Latin, kana, Cyrillic).
std::vector<icu::UnicodeString> TextsFor(icu::Transliterator& whole) {
    std::vector<icu::UnicodeString> texts;
    icu::UnicodeString rules;
    whole.toRules(rules, false);
    for (int32_t begin = 0; begin < rules.length();) {
        int32_t end = rules.indexOf(u'\n', begin);
        if (end < 0) end = rules.length();
        const icu::UnicodeString line(rules, begin, end - begin);
        begin = end + 1;
        if (line.indexOf(u'{') < 0 || line.startsWith(u"[")) continue;
        icu::UnicodeString letters;
        for (int32_t at = 0; at < line.indexOf(u'>');) {
            const UChar32 c = line.char32At(at);
            at += U16_LENGTH(c);
            if (u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC)) letters.append(c);
        }
        texts.push_back(letters);
        icu::UnicodeString apart;
        for (int32_t at = 0; at < letters.length(); at += U16_LENGTH(letters.char32At(at))) apart.append(letters.char32At(at)).append(u' ');
        texts.push_back(apart);
        texts.push_back(icu::UnicodeString(u"\u738B").append(letters));
        texts.push_back(icu::UnicodeString(u"Anna ").append(letters));
    }
    // Every letter of the script, also those the rules do not write.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeSet source(u"[[:sc=Han:][:Ideographic:]]", status);
    EXPECT_TRUE(U_SUCCESS(status));
    const std::vector<icu::UnicodeString> beside = {u"", u" ", u"-", u"\u00B7", u"Anna", u"\uFF21\uFF4E", u"\u3055\u3068\u3046",
                                                    u"\u0418\u0432\u0430\u043D", u"\uF900", u"\u2F00", u"\u3001", u"1"};
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int32_t> letter(0, source.size() - 1);
    std::uniform_int_distribution<std::size_t> length(1, 6);
    std::uniform_int_distribution<std::size_t> other(0, beside.size() - 1);
    for (int text = 0; text < 1000; ++text) {
        icu::UnicodeString written = beside[other(random)];
        for (std::size_t at = length(random); at > 0; --at) {
            written.append(source.charAt(letter(random)));
            if (text % 3 == 0) written.append(beside[other(random)]);
        }
        texts.push_back(written);
    }
    return texts;
}

class NarrowedRulesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NarrowedRulesTest, WriteEveryTextAsTheWholeRulesDo) {
    ASSERT_TRUE(afx::spelling::IsNarrowed(GetParam()));
    const std::unique_ptr<icu::Transliterator> whole = Whole(GetParam());
    ASSERT_TRUE(whole);
    for (const icu::UnicodeString& text : TextsFor(*whole)) {
        icu::UnicodeString expected(text);
        whole->transliterate(expected);
        const icu::UnicodeString rules = afx::spelling::NarrowedRules(GetParam(), text);
        ASSERT_FALSE(rules.isBogus());
        const std::unique_ptr<icu::Transliterator> narrowed = afx::spelling::TransliteratorOf(rules);
        ASSERT_TRUE(narrowed) << Utf8(rules);
        icu::UnicodeString written(text);
        narrowed->transliterate(written);
        EXPECT_EQ(Utf8(written), Utf8(expected)) << Utf8(text);
    }
}

// Han-Latin, the longest of ICU's, and Han-Latin/Names, which calls it.
INSTANTIATE_TEST_SUITE_P(Han, NarrowedRulesTest, ::testing::Values("Han-Latin", "Han-Latin/Names"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return param.index == 0 ? std::string("Own") : std::string("Calling"); });

// A name's spellings hold ICU's Any-Latin of the whole name, for names of several scripts, and a
// name of Han alone also Han-Latin/Names of it, as ICU writes them with the whole rules.
TEST(NarrowedNameSpellings, AreThoseOfTheWholeRules) {
    const std::unique_ptr<icu::Transliterator> anyLatin = Whole("Any-Latin; Latin-ASCII");
    const std::unique_ptr<icu::Transliterator> names = Whole("NFD; Han-Latin/Names; Latin-ASCII");
    ASSERT_TRUE(anyLatin && names);
    const std::unique_ptr<icu::Transliterator> han = Whole("Han-Latin");
    std::vector<icu::UnicodeString> texts = TextsFor(*han);
    texts.resize(400);
    // A text of more letters than any name, written by the whole rules.
    icu::UnicodeString many;
    for (std::size_t at = 0; at < 300; ++at) many.append(texts[at]);
    texts.push_back(many);
    // Names where Any-Latin's stretch of Han begins before the first Han letter: at the characters
    // of no script before it (which Han-Latin writes too: a bracket or quote it sets apart, an
    // enclosed or squared ideograph), and at those that the stretch before it was written in.
    const icu::UnicodeString mixed[] = {u"Li Wei(\u674E\u4F1F)",           u"Anna\u201C\u738B\u201D",
                                        u"Sony \u3231\u6771\u4EAC",        u"\u30BD\u30CB\u30FC\u3231\u6771\u4EAC",
                                        u"\u0418\u0432\u0430\u043D \u337B\u738B", u"\u0621\u3280\u738B",
                                        u"\u0E01\u0E46\u845B",             u"\U00022B05\u0639\u542F"};
    texts.insert(texts.end(), std::begin(mixed), std::end(mixed));
    std::size_t alone = 0;
    for (const icu::UnicodeString& text : texts) {
        const std::vector<std::wstring> spellings = afx::spelling::WholeNameSpellings(Wide(text));
        icu::UnicodeString whole(text);
        anyLatin->transliterate(whole);
        if (Wide(whole) != Wide(text)) {
            EXPECT_NE(std::find(spellings.begin(), spellings.end(), Wide(whole)), spellings.end()) << Utf8(text) << " -> " << Utf8(whole);
        }
        // A name of Han alone is also written by its script's transliteration as a whole.
        bool hanAlone = true;
        for (int32_t at = 0; at < text.length(); at += U16_LENGTH(text.char32At(at))) {
            UErrorCode status = U_ZERO_ERROR;
            const UScriptCode script = uscript_getScript(text.char32At(at), &status);
            hanAlone = hanAlone && U_SUCCESS(status) && (script == USCRIPT_HAN || text.char32At(at) == u' ');
        }
        icu::UnicodeString named(text);
        names->transliterate(named);
        if (hanAlone && Wide(named) != Wide(text)) {
            ++alone;
            EXPECT_NE(std::find(spellings.begin(), spellings.end(), Wide(named)), spellings.end()) << Utf8(text) << " -> " << Utf8(named);
        }
    }
    EXPECT_GT(alone, 50U);
}

}  // namespace
