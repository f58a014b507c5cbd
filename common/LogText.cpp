#include "common/LogText.h"

namespace {

// Line ends (CR, LF, NEL, the line and paragraph separators) as a pilcrow, every other
// control as a currency sign: characters that the log's every form holds, the ANSI code page
// too, so the log and its copies agree.
wchar_t Visible(wchar_t ch) {
    if (ch == L'\r' || ch == L'\n' || ch == 0x85 || ch == 0x2028 || ch == 0x2029) return 0x00B6;
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) return 0x00A4;
    return ch;
}

}  // namespace

CString LogText(const CString& text) {
    CString line = text;
    for (wchar_t& ch : line.str()) ch = Visible(ch);
    return line;
}
