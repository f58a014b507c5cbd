#pragma once
// The copy of a well-formed answer that the log may show: the answer's own text, character for
// character, with its secrets masked in place, so the copy is never longer than the answer.
//
// A secret element is one with an id (in any namespace and letter case) whose letters and
// digits spell the key, "userName", "firstName", "phone", "fax" or "email" in any letter case.
// Its content and its other attribute values become "*" in place, and every run of letters and digits
// of its content (the text of all it holds; comments, instructions, CDATA limits, references
// and child tags do not split a run, nested secret elements give their own runs too) is masked
// wherever else it stands, in any letter case: in text, attribute values, names, comments and
// instructions, also where markup splits it there. A run of three or more characters is masked
// inside longer runs too; a run of one or two characters only where it stands as a run of its
// own, since inside other words it says nothing and masking it there would mask the answer.
#include <string>
#include <string_view>

// The document must be well-formed (the parser said so); any other text is masked without a
// fault but not necessarily whole.
std::wstring MaskSecretsInPlace(std::wstring_view document);
