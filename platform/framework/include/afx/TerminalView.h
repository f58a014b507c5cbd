#pragma once
// How a dialog shows itself on the terminal. On a terminal that can empty a line in place
// (TERM names one) its caption and texts are printed as lines when they change, and one live
// line below them (animation, progress bar, buttons) is redrawn in place. Written to anything
// else (a log, a pipe, a terminal without that, such as TERM=dumb) it prints plain lines
// without control sequences, and only when something the operator must see has changed: texts,
// buttons, a progress bar appearing or reaching its end, never an animation frame. On a
// terminal no line is wider than its window: the progress bar shortens to fit. Where the
// operator must read the live line (the buttons before a question, the dialog's last drawing)
// it is kept instead: its buttons and bar whole on a line of their own, broken at the window's
// width, and an animation frame gone. The edit
// field that has the focus is marked "> "; a disabled one shows its text as any other.
// Every view of a stream shares it with the operator's questions: a view never draws over
// another's line, and draws nothing while the operator is asked (a later drawing shows what
// changed meanwhile).
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "afx/Wnd.h"

// What a dialog shows: its caption and its controls in the order of its template.
struct DialogPicture {
    CString caption;
    std::vector<WindowState> controls;
};

namespace afx {
class TerminalScreen;
}

class CTerminalView {
public:
    // stderr, drawn as a terminal when it is one.
    CTerminalView();
    CTerminalView(std::FILE* out, bool terminal);
    ~CTerminalView();
    CTerminalView(const CTerminalView&) = delete;
    CTerminalView& operator=(const CTerminalView&) = delete;

    // How the live line is drawn: in place, left open for the next frame; or kept, whole and
    // ended, where the operator must read it (the buttons before a question, the last drawing).
    enum class LiveLine { InPlace, Kept };
    // False when nothing could be drawn because the operator is being asked.
    bool Draw(const DialogPicture& picture, LiveLine liveLine = LiveLine::InPlace);
    // The picture as plain lines, whole: for a terminal that did not see it drawn.
    static std::wstring PlainText(const DialogPicture& picture);
    // How the view asks to be drawn again when a drawing had to wait for the operator's
    // answer; called on the question's thread.
    void SetRedrawRequest(std::function<void()> request) { m_redrawRequest = std::move(request); }
    // Something else is about to print (the operator's question): the live line is ended,
    // so the next drawing starts on a line of its own.
    void Interrupt();

private:
    afx::TerminalScreen& m_screen;
    std::function<void()> m_redrawRequest;
    bool m_terminal;
    bool m_drawn = false;
    CString m_caption;
    std::vector<std::wstring> m_texts;
    std::wstring m_live;
    std::wstring m_kept;   // the live line as last kept, where nothing was drawn below it since
    std::wstring m_plainKey;
};
