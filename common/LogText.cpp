#include "common/LogText.h"

namespace {

// C0 controls and DEL as their control pictures (U+2400 to U+2421), which a reader of the
// log recognises; C1 controls have none and become the replacement character.
wchar_t Visible(wchar_t ch) {
    if (ch < 0x20) return static_cast<wchar_t>(0x2400 + ch);
    if (ch == 0x7F) return static_cast<wchar_t>(0x2421);
    if (ch >= 0x80 && ch <= 0x9F) return static_cast<wchar_t>(0xFFFD);
    return ch;
}

}  // namespace

CString LogText(const CString& text) {
    CString line = text;
    for (wchar_t& ch : line.str()) ch = Visible(ch);
    return line;
}
