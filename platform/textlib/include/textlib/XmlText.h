#pragma once
// The one way the system writes a value into an XML document, as element text or as an
// attribute value in double quotes: the program's reports and requests and the return
// documentation's stand-in write through it. The document reads back the same under XML 1.0
// and XML 1.1, whichever it declares.
#include <optional>
#include <string>
#include <string_view>

// "&", "<", ">" and '"' become entities; tab, line feed and carriage return become character
// references, so that no parser turns them into blanks or line feeds; the characters XML 1.1
// takes only as references (DEL and the C1 controls) and the ones it reads as line ends (NEL,
// U+2028) become character references, which XML 1.0 reads as the same characters. The other
// C0 controls, which XML 1.0 cannot hold at all, an unpaired surrogate, U+FFFE, U+FFFF and
// anything beyond U+10FFFF become "?". A file name's byte that is no UTF-8 is written as its
// Windows-1252 character, as the log shows it.
std::wstring XmlEscaped(std::wstring_view value);

// The character reference a tab, line feed or carriage return is written as; nullptr for any
// other character.
const wchar_t* XmlLineReference(wchar_t ch);

// Whether XML 1.0 can hold the character at all.
bool IsXmlChar(char32_t ch);

// The version for an XML declaration: a value of the form "1." digits, else "1.0". The
// declaration takes no references, so a value that is no version cannot be written there.
std::wstring XmlDeclarationVersion(std::wstring_view value);

// The document as ASCII text: every character beyond ASCII in its text and attribute values
// written as its decimal character reference, which every XML reader reads as that character
// whatever encoding it takes the bytes for (a copy without a declaration is read as UTF-8); a
// document of ASCII alone stays as it is. A reference stands nowhere else: a character beyond
// ASCII in a name, a comment, a processing instruction, a CDATA section or a declaration gives
// nothing, since no ASCII copy could carry it.
std::optional<std::wstring> XmlAsciiDocument(std::wstring_view document);
