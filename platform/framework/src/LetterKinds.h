#pragma once
// What the maskers' letter classes need beside the public ones (afx/JobSecrets.h), shared with
// the build step that writes the ASCII table.
namespace afx::spelling {

// A Unicode scalar value: no surrogate, nothing past U+10FFFF.
bool IsCodePoint(wchar_t ch);

}  // namespace afx::spelling
