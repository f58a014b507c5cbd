#pragma once
// The terminal on stdin, where the operator types. Keys typed before a question are not its
// answer; an end of input (Ctrl-D) is told apart from a line; and a question reaches that
// terminal even when stderr goes elsewhere (a file, a pipe).
#include <functional>
#include <string>

namespace afx {

class OperatorTerminal {
public:
    // Whether stdin is a terminal.
    static bool Present();

    // Opens the terminal for the question's output when stderr is not that terminal.
    OperatorTerminal();
    ~OperatorTerminal();
    OperatorTerminal(const OperatorTerminal&) = delete;
    OperatorTerminal& operator=(const OperatorTerminal&) = delete;

    // Whether the question is also written to the terminal itself: stderr shows elsewhere.
    bool SeparateFromStderr() const { return m_output >= 0; }
    // Writes to the terminal itself; nothing when stderr is that terminal.
    void Write(const std::wstring& text) const;

    // Throws away what was typed and not yet read.
    static void DiscardTypedAhead();

    enum class Input {
        Line,         // a line (or text ended by Ctrl-D)
        EndOfInput,   // Ctrl-D on an empty line
        Gone,         // the terminal cannot be read any more
        Stopped,      // the wait was given up
    };
    // One line, without its line end. The wait blocks on the terminal and is given up once
    // stopped() says so after a WakeReader().
    static Input ReadLine(std::string& line, const std::function<bool()>& stopped);
    // Wakes a ReadLine that waits, so that it looks at stopped(). Async-signal-safe.
    static void WakeReader();

private:
    int m_output = -1;
};

}  // namespace afx
