#pragma once
// The terminal on stdin, where the operator types. Keys typed before a question are not its
// answer; an end of input (Ctrl-D) is told apart from a line; and a question reaches that
// terminal even when stderr goes elsewhere (a file, a pipe).
#include <string>

namespace afx {

class OperatorTerminal {
public:
    // Whether stdin is a terminal.
    static bool Present();
    // Whether the job is in the foreground of the terminal on stdin: only then may it read,
    // flush or draw there (from the background the terminal would stop the job for it).
    static bool InForeground();
    // The same for fd: false only for the job's controlling terminal while the job is in its
    // background.
    static bool MayUse(int fd);

    // Opens the terminal for the question's output when stderr is not that terminal.
    OperatorTerminal();
    ~OperatorTerminal();
    OperatorTerminal(const OperatorTerminal&) = delete;
    OperatorTerminal& operator=(const OperatorTerminal&) = delete;

    // Whether the question is also written to the terminal itself: stderr shows elsewhere.
    bool SeparateFromStderr() const { return m_output >= 0; }
    // Writes to the terminal itself, no line wider than its window; nothing when stderr is
    // that terminal.
    void Write(const std::wstring& text) const;
    // The operator's Enter, echoed by the terminal, ended the line the cursor stood on.
    void LineEnded() const { m_column = 0; }

    // Throws away what was typed and not yet read.
    static void DiscardTypedAhead();
    // From now on a continue of the process after a stop (SIGCONT) ends a wait of ReadLine;
    // nothing where the program handles SIGCONT itself.
    static void WatchContinues();
    // Forgets the continues so far: a prompt drawn after them stands below whatever was
    // written while the job stood still.
    static void ForgetContinues();

    enum class Input {
        Line,         // a line (or text ended by Ctrl-D)
        EndOfInput,   // Ctrl-D on an empty line
        Gone,         // the terminal cannot be read any more
        Stopped,      // the job was stopped
        Background,   // the job is no longer in the terminal's foreground
        Resumed,      // the job was stopped (Ctrl-Z) and continued in the foreground since the
                      // last ForgetContinues: others wrote meanwhile, nothing of a line was read
    };
    // One line, without its line end. The wait blocks on the terminal and is given up when the
    // job's stop is raised after raisesSeen (win32::StopRaises()).
    static Input ReadLine(std::string& line, unsigned raisesSeen);

private:
    int m_output = -1;
    mutable int m_column = 0;
};

}  // namespace afx
