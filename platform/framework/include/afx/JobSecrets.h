#pragma once
// The secrets of the job that runs in this process (its unlock key, the user's name, phone,
// fax and mail address): one set, held from the moment the job learns a secret to the end of
// the process, whoever learnt it (the program, Brosk, Plinth). It lives here, in the framework
// that every deliverable shares one copy of, beside the file class that the log is written
// through, so that the one writer of the log, of stderr and of the terminal masks every
// spelling of every secret, whichever library wrote the line.
//
// A spelling is read on Unicode text: letters in any case (full case folding of ICU, so
// "STRAẞER", "strasser" and "Straßer" are one spelling), format characters such as the soft
// hyphen, zero-width space and joiner, word joiner, direction marks and the byte-order mark,
// and control characters other than blanks and line ends, read through inside a run.
//   - A run of three or more letters or digits of a secret is masked wherever it stands,
//     inside longer words too.
//   - A secret of several runs is also masked where its letters and digits follow each other
//     with other separators between them ("0711 17-0" as "0711/170").
//   - A secret of only one or two letters or digits is masked only where it is the whole of a
//     quoted value or of an element's text (`"OK"`, `'0'`, `>0<`): inside other words and
//     numbers it says nothing, and masking it there would mask the line.
// Masking turns each letter and digit of a spelling into "*": a masked text is never longer
// than its source and keeps its lines.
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
// Writes a message for the operator on stderr, masked, as one flushed write.
void WriteToStderr(std::wstring_view text);

// How the maskers of the job read a text, for one that reads markup around the spellings.
namespace spelling {
// A letter, digit or combining mark: what the runs of a secret are made of.
bool IsLetter(wchar_t ch);
// A character read through inside a run: a format character or a control that is no blank.
bool IsIgnored(wchar_t ch);
// Appends the character's case folding (one to three characters).
void AppendFolded(wchar_t ch, std::wstring& out);
std::wstring Folded(std::wstring_view text);

// What a set of secrets asks a masker to look for, each folded.
struct Forms {
    std::vector<std::wstring> runs;     // runs of three or more, masked wherever they stand
    std::vector<std::wstring> joined;   // the letters of a secret of several runs, across separators
    std::vector<std::wstring> wholes;   // a secret of one or two letters: only as a whole value
    bool empty() const { return runs.empty() && joined.empty() && wholes.empty(); }
};
Forms FormsOf(const std::vector<std::wstring>& secrets);
// The whole of a value, as a whole secret is compared with it: folded, without blanks and
// ignored characters around or inside it.
std::wstring WholeValue(std::wstring_view text);
}  // namespace spelling

// The job's set as it stands.
std::vector<std::wstring> JobSecrets();
spelling::Forms JobSecretForms();

}  // namespace afx
