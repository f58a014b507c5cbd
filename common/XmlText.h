#pragma once
// The one way the system writes a value into an XML document, as element text or as an
// attribute value in double quotes. The value reads back exactly as given, but for the
// characters that XML 1.0 cannot hold at all: those become "?", as in the reports.
#include <string>
#include <string_view>

// "&", "<", ">" and '"' become entities; tab, line feed and carriage return become character
// references, so that no parser turns them into blanks or line feeds; every other control
// character, an unpaired surrogate, U+FFFE, U+FFFF and anything beyond U+10FFFF become "?".
std::wstring XmlEscaped(std::wstring_view value);

// The character reference a tab, line feed or carriage return is written as; nullptr for any
// other character.
const wchar_t* XmlLineReference(wchar_t ch);

// Whether XML 1.0 can hold the character at all.
bool IsXmlChar(char32_t ch);

// The version for an XML declaration: a value of the form "1." digits, else "1.0". The
// declaration takes no references, so a value that is no version cannot be written there.
std::wstring XmlDeclarationVersion(std::wstring_view value);
