#pragma once
// Characters that no line and no file name may hold as they are, one of each kind: the line
// ends (CR, LF, NEL, the line and paragraph separators), other C0 controls, DEL, C1 controls, the
// controls that change the direction of what follows and the other format characters (zero-width
// space and joiner, word joiner, soft hyphen, byte-order mark, a tag). `fromEcuPartNumber`: the character
// reaches the program in an ECU's hardware part number too (a Windows-1252 byte that its read
// passes on; it shows the bytes above 0x80 as "x").
#include <string>
#include <vector>

struct UnshownCharacter {
    const char* name;
    wchar_t ch;
    bool fromEcuPartNumber;
    bool lineEnd;
};

inline const std::vector<UnshownCharacter>& UnshownCharacters() {
    static const std::vector<UnshownCharacter> characters = {
        {"CarriageReturn", L'\r', true, true},
        {"LineFeed", L'\n', true, true},
        {"StartOfHeading", L'\x01', true, false},
        {"Escape", L'\x1b', true, false},
        {"UnitSeparator", L'\x1f', true, false},
        {"Delete", L'\x7f', true, false},
        {"NextLine", L'\x85', false, true},
        {"ControlSequenceIntroducer", L'\x9b', false, false},
        {"C1Undefined", L'\x81', false, false},
        {"LineSeparator", L'\u2028', false, true},
        {"ParagraphSeparator", L'\u2029', false, true},
        {"RightToLeftOverride", L'\u202e', false, false},
        {"LeftToRightIsolate", L'\u2066', false, false},
        {"RightToLeftMark", L'\u200f', false, false},
        {"ArabicLetterMark", L'\u061c', false, false},
        {"ZeroWidthSpace", L'\u200b', false, false},
        {"ZeroWidthJoiner", L'\u200d', false, false},
        {"WordJoiner", L'\u2060', false, false},
        {"SoftHyphen", L'\u00ad', false, false},
        {"ByteOrderMark", L'\ufeff', false, false},
        {"TagLatinSmallA", static_cast<wchar_t>(0xE0061), false, false},
    };
    return characters;
}

// How a line shows the character: a pilcrow for a line end, a currency sign for any other.
inline wchar_t ShownAs(const UnshownCharacter& c) { return c.lineEnd ? L'\u00b6' : L'\u00a4'; }
