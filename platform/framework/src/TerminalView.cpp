#include "afx/TerminalView.h"

#include <unistd.h>

#include <algorithm>

#include "afx/MessageBox.h"
#include "TerminalFit.h"
#include "TerminalKind.h"
#include "TerminalScreen.h"
#include "TerminalText.h"
#include "win32/CodePage.h"

namespace {

constexpr int kBarWidth = 25;
// The narrowest bar that still shows how far it is.
constexpr int kNarrowestBar = 1;
// "| " before every line of a dialog.
constexpr int kLineMark = 2;

std::wstring bar(const WindowState& control, int cells) {
    const int span = control.rangeUpper - control.rangeLower;
    int filled = span > 0 ? (control.position - control.rangeLower) * cells / span : 0;
    if (filled < 0) filled = 0;
    if (filled > cells) filled = cells;
    return L"[" + std::wstring(static_cast<std::size_t>(filled), L'#') +
           std::wstring(static_cast<std::size_t>(cells - filled), L'.') + L"] " +
           std::to_wstring(control.position) + L"/" + std::to_wstring(control.rangeUpper);
}

std::wstring button(const WindowState& control) {
    std::wstring label = afx::PrintableText(control.text.str());
    if (label.empty()) label = control.id == IDOK ? L"OK" : L"?";
    return L"[ " + label + L" ]" + (control.id == IDOK ? L" <Enter>" : L"");
}

std::wstring spinner(const WindowState& control) {
    static constexpr wchar_t kFrames[] = L"-\\|/";
    return std::wstring(L"(") + kFrames[control.bitmap % 4] + L") #" + std::to_wstring(control.bitmap);
}

void append(std::wstring& line, const std::wstring& part) {
    if (part.empty()) return;
    if (!line.empty()) line += L"  ";
    line += part;
}

}  // namespace

// Drawn in place only on a terminal that can empty a line; any other gets plain lines.
CTerminalView::CTerminalView() : CTerminalView(stderr, ::isatty(STDERR_FILENO) != 0 && afx::TerminalErasesLines()) {}

CTerminalView::CTerminalView(std::FILE* out, bool terminal)
    : m_screen(afx::TerminalScreen::Of(out)), m_terminal(terminal) {}

CTerminalView::~CTerminalView() { m_screen.Forget(this); }

void CTerminalView::Interrupt() {
    // The live line stays as it is on the screen; only a change draws it again, below.
    m_screen.Forget(this);
}

namespace {

// What a picture shows, split as the view draws it.
struct Shown {
    std::vector<std::wstring> texts;
    std::wstring live;        // everything of the live line, for the terminal
    std::wstring plainKey;    // what is worth a plain line
    std::wstring plainLive;
    int barSlack = 0;         // how much wider the bar's count grows up to its end
};

Shown shownOf(const DialogPicture& picture, int barCells = kBarWidth) {
    // A dialog that waits for its OK shows no animation beside it: nothing turns while the
    // operator is to answer.
    bool waitsForOk = false;
    for (const WindowState& control : picture.controls) {
        if (control.visible && control.kind == ControlKind::Button && control.id == IDOK) waitsForOk = true;
    }
    Shown shown;
    for (const WindowState& control : picture.controls) {
        if (!control.visible) continue;
        switch (control.kind) {
        case ControlKind::Static:
        case ControlKind::Edit:
            if (control.kind == ControlKind::Edit && control.focused) {
                // The field the operator's keys go to, marked even while it is empty.
                shown.texts.push_back(L"> " + afx::PrintableText(control.text.str()));
            } else if (!control.text.IsEmpty()) {
                for (auto& line : afx::PrintableLines(control.text.str())) shown.texts.push_back(std::move(line));
            }
            break;
        case ControlKind::Picture:
            if (control.bitmap != 0 && !waitsForOk) append(shown.live, spinner(control));
            break;
        case ControlKind::Progress: {
            const std::wstring drawn = bar(control, barCells);
            const int countGrows = static_cast<int>(std::to_wstring(control.rangeUpper).size()) -
                                   static_cast<int>(std::to_wstring(control.position).size());
            shown.barSlack = std::max(countGrows, 0);
            append(shown.live, drawn);
            append(shown.plainLive, drawn);
            append(shown.plainKey, control.position >= control.rangeUpper ? L"bar-end" : L"bar");
            break;
        }
        case ControlKind::Button:
            append(shown.live, button(control));
            append(shown.plainLive, button(control));
            append(shown.plainKey, button(control));
            break;
        default:
            break;
        }
    }
    return shown;
}

std::wstring plainCaption(const DialogPicture& picture) {
    return L"== " + afx::PrintableText(picture.caption.str()) + L" ==\n";
}

// What a picture shows in a window `columns` wide (0: a width nobody told): the live line, and
// the plain line of the live controls, narrower than the window, the bar shortened first.
Shown fittedShownOf(const DialogPicture& picture, int columns) {
    Shown shown = shownOf(picture);
    if (columns <= 0) return shown;
    // One column to spare: a line as wide as the window leaves some terminals on the next one.
    const int room = std::max(columns - 1 - kLineMark, 0);
    // The bar keeps one length from its start to its end.
    const int over = std::max(afx::TextColumns(shown.live), afx::TextColumns(shown.plainLive)) + shown.barSlack - room;
    if (over > 0) shown = shownOf(picture, std::max(kBarWidth - over, kNarrowestBar));
    shown.live = afx::CutToColumns(shown.live, room);
    shown.plainLive = afx::CutToColumns(shown.plainLive, room);
    return shown;
}

}  // namespace

std::wstring CTerminalView::PlainText(const DialogPicture& picture) {
    const Shown shown = shownOf(picture);
    std::wstring text = plainCaption(picture);
    for (const auto& line : shown.texts) text += L"| " + line + L"\n";
    if (!shown.plainLive.empty()) text += L"| " + shown.plainLive + L"\n";
    return text;
}

bool CTerminalView::Draw(const DialogPicture& picture, LiveLine liveLine) {
    const bool keep = liveLine == LiveLine::Kept;
    Shown shown = fittedShownOf(picture, m_screen.Columns());
    // A kept line holds what the operator must read (buttons, how far a bar is), never an
    // animation frame; it is shown whole, broken at the window's width, not cut as a line
    // redrawn in place must be.
    const std::wstring kept = keep ? shownOf(picture).plainLive : std::wstring();
    std::vector<std::wstring>& texts = shown.texts;
    const std::wstring& live = shown.live;
    const std::wstring& plainKey = shown.plainKey;
    const std::wstring& plainLive = shown.plainLive;

    const bool captionChanged = !m_drawn || picture.caption != m_caption;
    const bool textsChanged = !m_drawn || texts != m_texts;
    std::wstring liveShown = m_live;
    std::wstring keptShown = m_kept;
    const bool painted = m_screen.Paint(this, [&](afx::TerminalScreen::OwnLine ownLine) {
        afx::TerminalScreen::Text out;
        std::wstring& block = out.text;
        if (m_terminal) {
            bool liveOpen = ownLine == afx::TerminalScreen::OwnLine::Open;
            // Another writer emptied the live line: it is drawn again below what came since.
            if (ownLine == afx::TerminalScreen::OwnLine::Erased) {
                liveShown.clear();
                keptShown.clear();
            }
            if (captionChanged || textsChanged) {
                // The live line gives way to the new lines and is drawn again below them.
                if (liveOpen) block = L"\r\x1b[2K";
                if (captionChanged) block += L"+-- " + afx::PrintableText(picture.caption.str()) + L" --\n";
                if (textsChanged) {
                    for (const auto& line : texts) block += L"| " + line + L"\n";
                }
                liveOpen = false;
                liveShown.clear();
                keptShown.clear();
            }
            if (keep) {
                // The line redrawn in place gives way to the kept one; an animation frame goes.
                if (liveOpen) block += L"\r\x1b[2K";
                if (!kept.empty() && (liveOpen || kept != keptShown)) block += L"| " + kept + L"\n";
                keptShown = kept;
                liveOpen = false;
            } else if (live != liveShown && !live.empty()) {
                block += L"\r\x1b[2K| " + live;
                liveOpen = true;
            } else if (live != liveShown && liveOpen) {
                block += L"\r\x1b[2K";   // the cursor stays on the emptied line
                liveOpen = false;
            }
            liveShown = live;
            out.leavesLineOpen = liveOpen;
        } else {
            if (captionChanged) block += plainCaption(picture);
            if (textsChanged) {
                for (const auto& line : texts) block += L"| " + line + L"\n";
            }
            if (plainKey != m_plainKey && !plainLive.empty()) block += L"| " + plainLive + L"\n";
        }
        return out;
    }, m_redrawRequest);
    // While the operator is asked nothing is drawn: what changed meanwhile is drawn when the
    // redraw request comes through, or by a later call.
    if (!painted) return false;
    m_live = liveShown;
    m_kept = keptShown;
    m_plainKey = plainKey;
    m_drawn = true;
    m_caption = picture.caption;
    m_texts = std::move(texts);
    return true;
}
