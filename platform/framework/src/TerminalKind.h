#pragma once
// What the terminal the job draws on can take, asked of the system each time a view is made
// (the window may change size, a test's child its TERM).
namespace afx {

// Whether the terminal that TERM names empties a line in place as ECMA-48 terminals do (EL,
// "ESC [ 2 K"): its terminfo entry (ncurses) has an "el" that is such a control sequence. No
// TERM, an empty one, one that terminfo does not know, "dumb" and every other entry without
// "el" (a printing terminal, a glass tty) get no escape sequence: the views print plain lines.
bool TerminalErasesLines();

// The width of the terminal's window in columns (TIOCGWINSZ); 0 when fd is no terminal or the
// terminal does not say.
int TerminalColumns(int fd);

}  // namespace afx
