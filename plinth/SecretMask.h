#pragma once
// The copy of a well-formed answer that the log may show: the answer's own text, character for
// character, with its secrets masked in place, so the copy is never longer than the answer.
//
// A secret element is one with an id (in any namespace and letter case) whose letters and
// digits spell the key, "userName", "firstName", "phone", "fax" or "email" in any letter case.
// Its content and its other attribute values become "*" in place. What it holds (its text,
// comments, instructions, CDATA limits and child tags taken out, references read; of a key
// element also the first four characters the ECU would take) is a secret of the answer, and
// each run of three or more of its letters and digits, and its letters across any separators,
// are masked wherever they stand as a token in the answer: in text, attribute values, names,
// comments and instructions, also where markup or references split them there; and a secret of
// one or two letters where it is the whole text of an element or an attribute value. The
// secrets the job knows already, and every spelling of the answer's own, are masked where they
// stand whole, read as the job's one log writer reads a spelling (afx/JobSecrets.h), also where
// markup or references split them. A token is read as the log writer reads one
// (afx::spelling::OneToken); markup within a value (a comment, an instruction, a CDATA limit)
// is read through, and where a value ends (a tag, the step to another name or value) a token
// ends, though no run is split: a secret's run inside a longer number or word ("711" of a phone
// in "A0007114471", "Ann" in "Annette", "Y<!---->ulia") stays, and of the spellings that end at
// one letter the one that reaches back over the fewest value ends wins, none reaching into or
// out of a status, so a status "0" before a number is no trunk zero of it. The copy changes a
// secret's own characters and no other. Letters are
// read on Unicode text with ICU's case folding, format characters read through.
#include <string>
#include <string_view>
#include <vector>

// The document must be well-formed (the parser said so); any other text is masked without a
// fault but not necessarily whole. `known` are the job's secrets; the answer's own are added
// to `own` when it is given. Every spelling of a secret, known or the answer's own, is masked
// wherever it stands, within the `shown` texts (the user's id) too; what is masked beyond the
// spellings (a run of a secret, another attribute value of a secret element) stays where it
// lies within a shown text, and is masked whole where it reaches beyond it (afx/ShownTexts.h).
std::wstring MaskSecretsInPlace(std::wstring_view document, const std::vector<std::wstring>& known = {},
                                std::vector<std::wstring>* own = nullptr, const std::vector<std::wstring>& shown = {});

// A name without its namespace prefix: the protocol knows no namespaces, so a back-end that
// writes its elements with one still means them.
std::wstring_view LocalName(std::wstring_view name);
