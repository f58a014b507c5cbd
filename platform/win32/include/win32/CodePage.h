#pragma once
// The one conversion pair between the system's wide texts and the narrow ANSI
// code page (Windows-1252) of the runtime, the files and the protocols, and the
// UTF-16LE and UTF-8 encoders of the files the system keeps in those forms.
#include <string>
#include <string_view>

namespace win32 {

// Case mapping of the letters of Windows-1252, independent of the C locale
// (ß and other letters without a single-letter partner stay as they are).
wchar_t LowerChar(wchar_t ch);
wchar_t UpperChar(wchar_t ch);

// Characters that Windows-1252 cannot hold become '?'.
std::string WideToAnsi(std::wstring_view text);
std::wstring AnsiToWide(std::string_view text);

// UTF-16 little-endian bytes without a byte-order mark; characters beyond the
// basic plane become surrogate pairs. An unpaired surrogate reads as U+FFFD.
std::string WideToUtf16le(std::wstring_view text);
std::wstring Utf16leToWide(std::string_view bytes);

// Malformed UTF-8 reads as U+FFFD; the reader never fails.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view bytes);

// File-system names: UTF-8 both ways, and lossless. A byte of a name that is no part of valid
// UTF-8 becomes the reserved character U+DC00 plus the byte (U+DC80..U+DCFF) and turns back
// into that byte, so that every name on disk can be found again by its wide text. Everywhere
// else such a character is the byte read in the code page: the ANSI conversion gives the byte
// back, and the UTF-16LE and UTF-8 encoders write its Windows-1252 character.
std::string WideToNativeName(std::wstring_view name);
std::wstring NativeNameToWide(std::string_view bytes);

// The character that a text shows for ch: the Windows-1252 character of a name's byte that is
// no UTF-8 (U+DC80..U+DCFF); every other character is itself.
wchar_t TextChar(wchar_t ch);

}  // namespace win32
