#pragma once
// How a dialog shows itself on the terminal. On a terminal its caption and texts are printed
// as lines when they change, and one live line below them (animation, progress bar, buttons)
// is redrawn in place. Written to anything else (a log, a pipe) it prints plain lines without
// control sequences, and only when something the operator must see has changed: texts,
// buttons, a progress bar appearing or reaching its end, never an animation frame. The edit
// field that has the focus is marked "> "; a disabled one shows its text as any other.
#include <cstdio>
#include <string>
#include <vector>

#include "afx/Wnd.h"

// What a dialog shows: its caption and its controls in the order of its template.
struct DialogPicture {
    CString caption;
    std::vector<WindowState> controls;
};

class CTerminalView {
public:
    // stderr, drawn as a terminal when it is one.
    CTerminalView();
    CTerminalView(std::FILE* out, bool terminal);

    void Draw(const DialogPicture& picture);
    // Something else is about to print (the operator's question): the live line is ended,
    // so the next drawing starts on a line of its own.
    void Interrupt();

private:
    void Write(const std::wstring& text);

    std::FILE* m_out;
    bool m_terminal;
    bool m_drawn = false;
    bool m_liveOpen = false;
    CString m_caption;
    std::vector<std::wstring> m_texts;
    std::wstring m_live;
    std::wstring m_plainKey;
};
