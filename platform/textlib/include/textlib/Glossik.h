#pragma once
// The thesaurus library: texts of the installation's thesaurus by id, and the
// transformation of catalogue rows that name a thesaurus text.
//
// The thesaurus file is named by [FILES] ThesaurusFile of the program ini (a path
// relative to the ini's folder, or absolute); without that key it is "Kestrin.thes"
// beside the ini. Its form is described in the thesaurus file itself and with the
// reader (one "id<TAB>text" line per entry, UTF-8).
//
// The functions live in namespace glossik: the download library hands two of them on
// to the program under their bare names.

#include <string>

namespace glossik {

// Size of the text buffers that the callers pass, terminating zero included.
inline constexpr int kTextBufferChars = 1024;

// Width of the label that FormatToC1W lays out: the text, padded with blanks to this
// many characters, then ": ". A longer text keeps all its characters.
inline constexpr int kLabelColumn = 37;

// The thesaurus file that InitThesaur reads for the program ini, whether it is there or not.
std::wstring ThesaurusFileName(const wchar_t* iniPath);

// Reads the thesaurus of the program ini. A nonzero handle, or 0 when the thesaurus
// file cannot be read. Faulty lines of the file are skipped and reported on stderr.
int InitThesaur(const wchar_t* iniPath);

// A catalogue row "N|German text" in the buffer (kTextBufferChars) becomes thesaurus
// text N, or, when the thesaurus has no text N, the German text after the bar. Any
// other text stays as it is. 1 when the row was transformed, else 0.
int TransformString(int handle, wchar_t* buffer);

// Fills the buffer (kTextBufferChars) with thesaurus text `id`, cut to fit; an id
// without a text (or an unknown handle) gives "[Text <id>]". Returns the buffer
// (null only for a null buffer).
wchar_t* GetThesaurusString(int handle, wchar_t* buffer, int id);

// Lays out the text in its buffer (at least kTextBufferChars) as the label of a log
// line: trailing blanks removed, padded to kLabelColumn, followed by ": ", so that
// the value written behind it lines up. Returns the text (null for a null text).
wchar_t* FormatToC1W(int handle, wchar_t* text);

}  // namespace glossik
