#pragma once
// The operator at the terminal. KESTRIN_OPERATOR scripts the answers:
//   "ok" or "cancel"   - that answer to every question;
//   "key=1A2B"         - that answer to every question (the key-entry dialog takes the key);
//   any other value    - a file with one answer per line, taken in order, one per question;
//                        blank lines are passed over; when the answers run out nobody answers.
// Without a script the question goes to the terminal when stdin is one and the job is in its
// foreground; otherwise nobody answers and the caller takes its unattended road (a job in the
// background of its terminal neither reads nor draws there, and waits for nobody). Questions are asked one at a time,
// process-wide.
// At the terminal, keys typed before the question are thrown away; an end of input (Ctrl-D)
// answers "cancel"; an answer that the question does not take is refused, naming those it
// takes, and the question is asked again (a script's next answer is taken; a fixed script
// that the question does not take leaves it unanswered). When stderr is not the terminal on
// stdin, the question and its trace are written to that terminal as well.
#include <optional>
#include <string>
#include <vector>

enum class OperatorQuestion {
    Confirm,   // a wait for OK: Enter (or "ok") confirms
    Choice,    // a message box: the answer names a button ("ok", "cancel", "yes", "no", ...)
    Key,       // the key-entry dialog: at the terminal the typed text is the key
};

// Prints the question on stderr and returns the answer, trimmed: "ok", "cancel", "key=<key>"
// or a button name; nullopt when nobody can answer. At the terminal an empty line answers
// "ok" (a Choice: the empty answer, the default button), and for a Key question a typed
// text other than those forms becomes "key=<text>".
// choices: for a Choice, the answers besides the empty one that name a button (none: any
// answer is taken). shownBefore: the dialog that asks, as plain lines, for a terminal that
// did not see it drawn.
std::optional<std::wstring> AskOperator(const std::wstring& question, OperatorQuestion kind,
                                        const std::vector<std::wstring>& choices = {},
                                        const std::wstring& shownBefore = {});

// The job is stopped (the job's stop of win32/Stop.h, raised): a question waiting for the
// operator ends unanswered, and no later question opens (it is neither shown nor answered,
// whatever the script holds) but a Confirm, the OK at the job's end, which a further stop ends.
// Safe to call from a signal handler.
void InterruptOperatorQuestion();

// Whether a question of the kind would open now: false after a stop for all but a Confirm.
bool OperatorQuestionOpens(OperatorQuestion kind);

// A new job starts: its questions are asked again (the job's stop is lowered).
void ResumeOperatorQuestions();

// Forgets the script and its position and reads KESTRIN_OPERATOR again.
void ResetOperatorForTesting();
