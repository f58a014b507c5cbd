#pragma once
// The secrets of the job that runs in this process (its unlock key, the user's name, phone,
// fax and mail address): one set, held from the moment the job learns a secret to the end of
// the process, whoever learnt it (the program, Brosk, Plinth). It lives here, in the framework
// that every deliverable shares one copy of, beside the file class that the log is written
// through, so that the one writer of the log, of stderr and of the terminal masks every
// spelling of every secret, whichever library wrote the line.
//
// A spelling of a secret is the whole secret: its letters and digits, all its runs in their
// order, read on Unicode text with letters in any case and however they are written (full case
// folding of ICU on their compatibility decomposition, so "STRAẞER", "strasser" and "Straßer"
// are one spelling, and so are an accent composed or apart, full-width letters and ligatures;
// the Turkish dotted and dotless i read as "i") and with format characters (soft hyphen,
// zero-width space and joiner, word joiner, direction marks, byte-order mark), the other
// characters no viewer draws and controls other than blanks and line ends read through
// wherever they stand. Letters are also read as they are written in ASCII (ICU's Any-Latin and
// Latin-ASCII transliterations, letter by letter: "Łęczycka" is "Leczycka", "Иванов" is
// "Ivanov"), and a name that holds letters of a script other than Latin also as a word: ICU's
// Any-Latin of the whole of it and each transliteration into Latin that ICU ships for its
// scripts ("Papadopoulos", "Chatzidakis", "Mykola", "Wang Xiaoming"), nothing else (NameSpellings.h).
// Every mark a script writes over or between its letters (an accent, an underline, Hebrew
// points, the Arabic tatweel, Thai and Devanagari vowel signs) is read through like a format
// character, and masked with the letter it stands on; the German ä, ö and ü of a secret are also
// read as "ae", "oe" and "ue", and its "ae", "oe" and "ue" as "a", "o" and "u" ("Joerg Mueller"
// spells "Jörg Müller" and "Müller" spells "Mueller"). Letters of the scripts written without
// spaces between words (Han, kana, Hangul, Thai, Lao, Khmer, Myanmar and their kin, by their
// Unicode script) stay as they are. Between two runs of the secret any characters that are no
// letters or digits may stand, or none: the phone "+49 7031 555-0193" is spelt
// "+49-7031-5550193" and "4970315550193" too, the mail address "a.b@c.example" also
// "a b (@) c/example"; words written as separators are letters, so "a b (at) c example" is no
// spelling of it. One run of a secret of several runs is no spelling of it ("555" stays).
// A phone or fax number (a secret of five or more digits and no other characters than blanks
// and "+-/()." , or such a number, one word for its extension and the extension's digits) is
// read by its digits alone, grouped in any way, and with a leading country code or trunk zero
// as the same number, and the national number alone too ("0711 44 71 60", "711 447160" and
// "+49 711 4471-60" for "0711 4471-60"; "+49 821 5566-301" for "+49 821 5566 Durchwahl 301").
// A number with an extension (behind its word, or behind its last hyphen) is also each form of
// its number, any one word of letters and the extension's digits ("0821 5566 ext. 301" and
// "0821 5566 App 301" for "+49 821 5566-301"): its digits are masked, that word stays.
// A spelling is masked only as a whole token of its kind (OneToken): no digit directly before or
// behind a run of digits it masks, no letter of its script directly before or behind a word it
// masks, so a phone's digits inside a FIN or a part number, and a name inside a longer word,
// stay. The scripts written without spaces make no tokens: there a secret is masked wherever it
// stands.
//   - A secret of three or four letters and digits beside a letter of another kind is masked
//     only where that longer word is none of the fixed texts the system writes itself
//     (AddJobFixedText: the thesaurus, the message tables, the runtime's own words).
//   - A secret of only one or two letters or digits of other scripts is masked only where it is
//     the whole of a quoted value or of an element's text (`"OK"`, `'0'`, `>0<`), never as a
//     status: inside other words and numbers it says nothing, and masking it there would mask
//     the line.
// Masking turns each letter and digit of a spelling into "*" in place: a masked text keeps its
// length, its lines and its separators. It costs time linear in the text, however many and
// however long the secrets are; a text of more than 64Ki characters masked once the job's stop
// is raised is masked whole (every letter and digit), so a stopped job never waits on it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace afx {

// The secret joins the job's set; blanks around it do not count, and an empty one is none.
void AddJobSecret(std::wstring_view secret);
// A new job in the same process starts with an empty set and no shown text.
void ForgetJobSecrets();
// A text the system writes itself into the log (the thesaurus, the message tables of the program
// and the libraries, the runtime's own words in its debug text): its words of four or
// more letters are the words in which a secret of three or four letters is not looked for. Kept
// for the life of the process; a new job keeps them.
void AddJobFixedText(std::wstring_view text);

// The text with every spelling of every secret of the set masked.
std::wstring MaskJobSecrets(std::wstring_view text);
// Bytes of a text in an unknown form (a raw write) are masked by afx/WrittenMasking.h.
// Writes a message for the operator on stderr as one line, as the log writes outside text:
// masked, every control, line end and direction control shown (afx/OneLine.h), then a line
// feed; one flushed write. Whoever reads stderr line by line (the workshop system) reads the
// message whole, whatever values it carries.
void WriteLineToStderr(std::wstring_view text);

// How the maskers of the job read a text, for one that reads markup around the spellings.
namespace spelling {
// A letter, digit or combining mark: what the runs of a secret are made of.
bool IsLetter(wchar_t ch);
// A letter of a script written without spaces between words (by its Unicode script).
bool IsWrittenWithoutSpaces(wchar_t ch);
// Whether two letters side by side belong to one token, so that a secret's form never ends or
// begins between them: two digits, or two letters of one script written with spaces between
// its words. A spelling is masked only as a whole token of its kind.
bool OneToken(wchar_t left, wchar_t right);
// A character read through wherever it stands: a format character, one that no viewer draws, or
// a control that is no blank.
bool IsIgnored(wchar_t ch);
// Appends the character as the maskers read it: its case folding on its compatibility
// decomposition, transliterated to ASCII (none, one or more characters; a combining mark of no
// script of its own gives none).
void AppendFolded(wchar_t ch, std::wstring& out);
// The text folded, without its ignored characters.
std::wstring Folded(std::wstring_view text);
// The whole of a value: folded, without blanks and ignored characters around or inside it.
std::wstring WholeValue(std::wstring_view text);

// One secret as the job's maskers look for it.
class Spelling {
public:
    // Where the secret is looked for.
    enum class Reach {
        Anywhere,            // as a whole token (anywhere in a script written without spaces)
        OutsideFixedWords,   // three or four letters: not inside a longer word the program writes itself
        WholeValue,          // one or two letters of a spaced script: only as a whole value
    };
    explicit Spelling(std::wstring_view secret);
    // The secret and the other forms people write it in (German umlauts spelt out or not; a
    // phone number by its digits, with and without its country code and trunk zero; a name in
    // the transliterations ICU ships for its scripts). Throws std::bad_alloc where they cannot
    // all be made.
    static std::vector<Spelling> FormsOf(std::wstring_view secret);
    // Fewer than three letters and digits of a spaced script: looked for only as a whole value.
    bool IsShort() const { return m_reach == Reach::WholeValue; }
    Reach Where() const { return m_reach; }
    bool empty() const { return m_letters.empty(); }
    const std::wstring& Letters() const { return m_letters; }
    // Whether the value (an element's text or a quoted value, blanks and ignored characters
    // around it left aside) is the secret as it was given or a spelling of it and nothing else.
    bool IsWhole(std::wstring_view value) const;
    // Whether a run of the secret begins at its `at`-th letter.
    bool RunBeginsAt(std::size_t at) const;
    // Of every run but the first, in Letters().
    const std::vector<std::size_t>& RunStarts() const { return m_runStarts; }
    // Every letter begins a run: any separators may stand between any two.
    bool AnySeparators() const { return m_anySeparators; }
    // A phone number's digits: only what groups a number's digits (blanks, dashes, slashes,
    // brackets, dots, a plus) may stand between them, so a time "12:34:56" spells none.
    bool IsPhoneNumber() const { return m_phone; }
    // Of a phone number's form read with its extension behind a word of any letters ("ext.",
    // "App.", "Durchwahl"): the extension's digits, which must follow that one word as a token
    // of their own; the form alone spells nothing. Empty for every other form.
    const std::wstring& ExtensionBehindAWord() const { return m_extension; }

private:
    void SetLetters(std::wstring letters, std::vector<std::size_t> runStarts);

    std::wstring m_letters;              // folded
    std::vector<std::size_t> m_runStarts;  // of every run but the first, in m_letters
    std::wstring m_literal;              // folded, blanks and ignored characters left out
    Reach m_reach = Reach::Anywhere;
    bool m_anySeparators = false;
    bool m_phone = false;
    std::wstring m_extension;            // behind one word; empty: none
};
// The spellings of the secrets, each in all its forms, one of each.
std::vector<Spelling> SpellingsOf(const std::vector<std::wstring>& secrets);

// What begins at a character of a text read out of a document's markup.
enum class Begins : std::uint8_t {
    Nothing,   // the value goes on (markup within a value, a comment or an instruction, is read through)
    Value,     // a value of its own (behind a tag; another name, attribute value or comment)
    Apart,     // a value no spelling reaches into or out of (an answer's status), or the one behind it
};

// The characters of a text read out of a document's markup (an answer's copy: its character
// data, or its names and values one behind the other) that are letters of a spelling looked for
// beyond whole values, each as a whole token as the log reads one (OneToken): `covered` (as long
// as the text) is set there, and on the marks a covered letter carries. `written` holds the
// characters as written (a reference as the character it stands for, markup within a value
// left out and read through) and `begins`, as long, what begins at each character: where a
// value begins a token ends, though no run is split, and the spelling that reaches back over
// the fewest value ends wins, the longest of those; no spelling reaches over a value set apart. So "Tel. 49<!---->711" holds
// "+49 711 …" and "Y<!---->ulia" does not hold "Ulia"; "<a>Ann</a><b>ette</b>" holds "Ann" and
// "<a>B</a><b>FE1</b>" holds "BFE1", while "<a>0</a><b>711 …</b>" holds the national number
// and not the "0" before it as its trunk zero. A found stretch for which `leave(first, last)`
// holds (the places of its first and last letters) is left. One pass over the text for all
// spellings.
void MarkSpellings(std::wstring_view written, const std::vector<Begins>& begins, const std::vector<Spelling>& spellings,
                   std::vector<bool>& covered, const std::function<bool(std::size_t first, std::size_t last)>& leave = {});

// Whether the folded word is one the program writes itself (AddJobFixedText).
bool IsFixedWord(std::wstring_view folded);
}  // namespace spelling

// The job's set as it stands.
std::vector<std::wstring> JobSecrets();

}  // namespace afx
