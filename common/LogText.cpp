#include "common/LogText.h"

#include "afx/JobSecrets.h"

namespace {

// The controls that change the direction of what follows (embeddings, overrides, isolates,
// the direction marks): raw in a line they make it display as another.
bool IsDirectionControl(wchar_t ch) {
    return (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069) || ch == 0x200E || ch == 0x200F ||
           ch == 0x061C;
}

// Line ends (CR, LF, NEL, the line and paragraph separators) as a pilcrow, every other
// control as a currency sign: characters that the log's every form holds, the ANSI code page
// too, so the log and its copies agree.
wchar_t Visible(wchar_t ch) {
    if (ch == L'\r' || ch == L'\n' || ch == 0x85 || ch == 0x2028 || ch == 0x2029) return 0x00B6;
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || IsDirectionControl(ch)) return 0x00A4;
    return ch;
}

}  // namespace

CString LogText(const CString& text) {
    // The job's secrets first: a control inside a secret, once shown, would no longer be read
    // through as the masking reads through it.
    CString line(afx::MaskJobSecrets(text.str()));
    for (wchar_t& ch : line.str()) ch = Visible(ch);
    return line;
}
