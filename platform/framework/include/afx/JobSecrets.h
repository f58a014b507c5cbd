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
// wherever they stand. Between two runs of the secret
// any characters that are no letters or digits may stand, or none: the phone "+49 7031 555-0193"
// is spelt "+49-7031-5550193" and "4970315550193" too, the mail address "a.b@c.example" also
// "a b (at) c example". One run of a secret of several runs is no spelling of it ("555" stays).
//   - A secret of three or more letters and digits is masked wherever it stands, inside longer
//     words and numbers too ("xBFE1y").
//   - A secret of only one or two letters or digits is masked only where it is the whole of a
//     quoted value or of an element's text (`"OK"`, `'0'`, `>0<`), never as a status: inside
//     other words and numbers it says nothing, and masking it there would mask the line.
// Masking turns each letter and digit of a spelling into "*": a masked text is never longer
// than its source and keeps its lines and separators.
#include <string>
#include <string_view>
#include <vector>

namespace afx {

// The secret joins the job's set; blanks around it do not count, and an empty one is none.
void AddJobSecret(std::wstring_view secret);
// A text the log shows as it stands wherever it stands, also where it spells a secret (the
// user's id, which names the user to whoever reads the log). Spellings around it are masked.
void AddJobShownText(std::wstring_view text);
// A new job in the same process starts with an empty set and no shown text.
void ForgetJobSecrets();

// The text with every spelling of every secret of the set masked.
std::wstring MaskJobSecrets(std::wstring_view text);
// The same for bytes that hold a text in an unknown form, as a raw write hands them over:
// read as UTF-16LE code units (when they are whole) and as single Windows-1252 bytes, and
// masked in both readings; only letters and digits become "*", so either form stays whole.
void MaskJobSecretsInBytes(std::string& bytes);
// A masked copy of `source` (the same length, place for place) gets the job's shown texts back
// where they stand in the source: for a masker that reads markup.
void KeepShownTexts(std::wstring_view source, std::wstring& masked);
// Writes a message for the operator on stderr as one line, as the log writes outside text:
// masked, every control, line end and direction control shown (afx/OneLine.h), then a line
// feed; one flushed write. Whoever reads stderr line by line (the workshop system) reads the
// message whole, whatever values it carries.
void WriteLineToStderr(std::wstring_view text);

// How the maskers of the job read a text, for one that reads markup around the spellings.
namespace spelling {
// A letter, digit or combining mark: what the runs of a secret are made of.
bool IsLetter(wchar_t ch);
// A character read through wherever it stands: a format character, one that no viewer draws, or
// a control that is no blank.
bool IsIgnored(wchar_t ch);
// Appends the character's case folding on its compatibility decomposition (one or more
// characters; a dot above behind an "i" already there is left out).
void AppendFolded(wchar_t ch, std::wstring& out);
// The text folded, without its ignored characters.
std::wstring Folded(std::wstring_view text);
// The whole of a value: folded, without blanks and ignored characters around or inside it.
std::wstring WholeValue(std::wstring_view text);

// One secret as the job's maskers look for it.
class Spelling {
public:
    explicit Spelling(std::wstring_view secret);
    // Fewer than three letters and digits: looked for only as a whole value.
    bool IsShort() const { return m_letters.size() < 3; }
    bool empty() const { return m_letters.empty(); }
    const std::wstring& Letters() const { return m_letters; }
    // Whether the value (an element's text or a quoted value, blanks and ignored characters
    // around it left aside) is the secret as it was given or a spelling of it and nothing else.
    bool IsWhole(std::wstring_view value) const;
    // Whether a run of the secret begins at its `at`-th letter.
    bool RunBeginsAt(std::size_t at) const;

private:
    std::wstring m_letters;              // folded
    std::vector<std::size_t> m_runStarts;  // of every run but the first, in m_letters
    std::wstring m_literal;              // folded, blanks and ignored characters left out
};
std::vector<Spelling> SpellingsOf(const std::vector<std::wstring>& secrets);

// The characters of a folded text (ignored characters left out, a character that is no letter
// or digit a separator) that are letters of a spelling of a secret of three or more letters:
// `covered` (as long as the text) is set there.
void MarkSpellings(std::wstring_view folded, const std::vector<Spelling>& spellings, std::vector<bool>& covered);
}  // namespace spelling

// The job's set as it stands.
std::vector<std::wstring> JobSecrets();

}  // namespace afx
