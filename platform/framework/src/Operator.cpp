#include "afx/Operator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <vector>

#include "OperatorTerminal.h"
#include "TerminalScreen.h"
#include "afx/JobSecrets.h"
#include "afx/OneLine.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"
#include "win32/Stop.h"
#include "win32/TextLines.h"

namespace {

std::wstring trimmed(std::wstring text) {
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) return {};
    const auto last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool isKeyword(const std::wstring& text) {
    return win32::SameNameNoCase(text, L"ok") || win32::SameNameNoCase(text, L"cancel") ||
           (text.size() >= 4 && win32::SameNameNoCase(text.substr(0, 4), L"key="));
}

// A key is what the ECU's key can be: exactly four ASCII letters or digits. Anything else
// would spend one of the ECU's access attempts on a key that cannot be right. The stand-in
// builds on nothing of the system's own code, so it spells the form out for itself.
constexpr std::size_t kKeyChars = 4;
bool isKeyAnswer(const std::wstring& answer) {
    if (answer.rfind(L"key=", 0) != 0) return false;
    const std::wstring key = answer.substr(4);
    const auto keyChar = [](wchar_t ch) {
        return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z');
    };
    return key.size() == kKeyChars && std::all_of(key.begin(), key.end(), keyChar);
}

// Keywords are answered in lower case; the key itself keeps its case.
std::wstring normalised(const std::wstring& answer) {
    if (answer.size() >= 4 && win32::SameNameNoCase(answer.substr(0, 4), L"key=")) return L"key=" + answer.substr(4);
    std::wstring lower;
    for (wchar_t ch : answer) lower += win32::LowerChar(ch);
    return lower;
}

// The trace goes to the terminal and into captured output: a key is never repeated there,
// and an empty answer is named rather than left blank.
std::wstring traced(const std::wstring& answer) {
    if (answer.empty()) return L"leere Eingabe";
    return answer.rfind(L"key=", 0) == 0 ? std::wstring(L"key=****") : answer;
}

// An answer that the question does not take may be a key written without "key=" or meant for
// another question: its letters and digits are not repeated, its length and form are.
std::wstring tracedRefused(const std::wstring& answer) {
    if (answer.empty()) return traced(answer);
    std::wstring shown = answer.rfind(L"key=", 0) == 0 ? answer.substr(0, 4) : std::wstring();
    for (std::size_t at = shown.size(); at < answer.size(); ++at) {
        shown += afx::spelling::IsLetter(answer[at]) ? L'*' : answer[at];
    }
    return shown;
}

afx::TerminalScreen& screen() { return afx::TerminalScreen::Of(stderr); }

void printErr(const std::wstring& text) {
    screen().Paint(nullptr, [&text](afx::TerminalScreen::OwnLine) { return afx::TerminalScreen::Text{text, false}; });
}

// What the operator at the terminal is asked to type, in the interface's language.
const wchar_t* prompt(OperatorQuestion kind) {
    switch (kind) {
    case OperatorQuestion::Key: return L"Entriegelungscode (leere Zeile: OK, \"cancel\": Abbrechen)> ";
    case OperatorQuestion::Choice: return L"Antwort (leere Zeile: vorgewählte Schaltfläche)> ";
    default: return L"Mit Enter bestätigen> ";
    }
}

// The question from its first line to its answer's trace: no dialog draws in between.
// With stdin a terminal and stderr elsewhere, the question is written to both: stderr keeps
// the record, the terminal shows it to the operator who answers it.
class QuestionOnScreen {
public:
    QuestionOnScreen() { screen().BeginQuestion(); }
    ~QuestionOnScreen() { screen().EndQuestion(); }
    QuestionOnScreen(const QuestionOnScreen&) = delete;
    QuestionOnScreen& operator=(const QuestionOnScreen&) = delete;
    void Print(const std::wstring& text) {
        screen().WriteQuestion(text);
        if (m_terminal) m_terminal->Write(text);
    }
    // The terminal that answers, opened for the question.
    void UseTerminal(const afx::OperatorTerminal& terminal) { m_terminal = &terminal; }
    // Shown again where the operator reads it; a stderr elsewhere keeps the question once.
    void ShowAgain(const std::wstring& text) {
        if (m_terminal && m_terminal->SeparateFromStderr()) {
            m_terminal->Write(text);
        } else {
            screen().WriteQuestion(text);
        }
    }
    // The operator's Enter ended the line on the terminal (its echo is no output of ours).
    // A stderr elsewhere (a file, a pipe) saw no Enter: its line is ended here, so that the
    // answer's trace begins a line of its own there too.
    void LineEndedByTheTerminal() {
        if (m_terminal && m_terminal->SeparateFromStderr()) {
            screen().WriteQuestion(L"\n");
            m_terminal->LineEnded();
        } else {
            screen().LineEndedByTheTerminal();
        }
    }

private:
    const afx::OperatorTerminal* m_terminal = nullptr;
};

// The answers a question takes, and how the operator is told them when another was given.
class TakenAnswers {
public:
    TakenAnswers(OperatorQuestion kind, const std::vector<std::wstring>& choices) : m_kind(kind), m_choices(choices) {}

    bool Takes(const std::wstring& answer) const {
        switch (m_kind) {
        case OperatorQuestion::Key: return answer == L"ok" || answer == L"cancel" || isKeyAnswer(answer);
        case OperatorQuestion::Confirm:
            // A scripted key answers every question.
            return answer == L"ok" || answer == L"cancel" || answer.rfind(L"key=", 0) == 0;
        default:
            if (answer.empty() || m_choices.empty()) return true;
            for (const auto& choice : m_choices) {
                if (win32::SameNameNoCase(answer, choice)) return true;
            }
            return false;
        }
    }

    std::wstring Named() const {
        if (m_kind == OperatorQuestion::Confirm) return L"leere Zeile oder ok, cancel";
        if (m_kind == OperatorQuestion::Key) {
            return L"ein Entriegelungscode aus genau vier Zeichen, Buchstaben A-Z oder Ziffern 0-9; cancel; leere Zeile";
        }
        std::wstring named;
        for (const auto& choice : m_choices) named += (named.empty() ? L"" : L", ") + choice;
        return named + L", leere Zeile (vorgewählte Schaltfläche)";
    }

private:
    OperatorQuestion m_kind;
    std::vector<std::wstring> m_choices;
};

std::wstring notTaken(const std::wstring& answer, const TakenAnswers& taken) {
    // What was typed or scripted is outside text: one line, commanding nothing.
    return L"[Bediener: \"" + afx::OneLine(tracedRefused(answer)) + L"\" ist hier keine Antwort; möglich: " + taken.Named() +
           L"]\n";
}

class Operator {
public:
    Operator() { Load(); }

    void Load() {
        m_fixed.reset();
        m_answers.clear();
        m_scripted = false;
        const char* value = std::getenv("KESTRIN_OPERATOR");
        if (!value || !*value) return;
        m_scripted = true;
        const std::wstring text = trimmed(win32::Utf8ToWide(value));
        if (isKeyword(text)) {
            m_fixed = normalised(text);
            return;
        }
        // Read as the drive table is read: a byte-order mark is no answer.
        const std::optional<std::vector<std::string>> lines =
            win32::ReadTextLines(win32::ResolveNoCase(std::filesystem::path(value)));
        if (!lines) {
            printErr(L"[Bediener] Die Antwortdatei " + afx::OneLine(win32::Utf8ToWide(value)) +
                     L" kann nicht gelesen werden; niemand antwortet.\n");
            return;
        }
        for (const std::string& line : *lines) {
            std::wstring answer = trimmed(win32::Utf8ToWide(line));
            if (!answer.empty()) m_answers.push_back(normalised(answer));
        }
    }

    std::optional<std::wstring> Ask(const std::wstring& question, OperatorQuestion kind,
                                    const std::vector<std::wstring>& choices, const std::wstring& shownBefore) {
        std::lock_guard lock(m_lock);
        // Taken before the stop is looked at: a stop that comes later ends the wait.
        const unsigned asked = win32::StopRaises();
        const TakenAnswers taken(kind, choices);
        QuestionOnScreen onScreen;
        if (!OperatorQuestionOpens(kind)) return std::nullopt;
        std::optional<afx::OperatorTerminal> terminal;
        // A job in the background of its terminal has no operator there: it may neither draw
        // nor read on it, and waits for nobody.
        if (!m_scripted && afx::OperatorTerminal::Present() && afx::OperatorTerminal::InForeground()) {
            terminal.emplace();
            onScreen.UseTerminal(*terminal);
            // The terminal did not see the dialog that asks: it is shown there whole.
            if (terminal->SeparateFromStderr() && !shownBefore.empty()) terminal->Write(shownBefore);
        }
        onScreen.Print(question + (question.empty() || question.back() == L'\n' ? L"" : L"\n"));
        if (m_fixed) {
            if (taken.Takes(*m_fixed)) return Traced(onScreen, *m_fixed, L"Skript");
            onScreen.Print(notTaken(*m_fixed, taken));
        } else if (m_scripted) {
            // An answer the question does not take is passed over for the script's next one.
            while (!m_answers.empty()) {
                const std::wstring answer = m_answers.front();
                m_answers.pop_front();
                if (taken.Takes(answer)) return Traced(onScreen, answer, L"Skript");
                onScreen.Print(notTaken(answer, taken));
            }
        } else if (terminal) {
            return FromTerminal(kind, taken, onScreen, asked);
        }
        onScreen.Print(L"[Bediener: niemand antwortet]\n");
        return std::nullopt;
    }

private:
    static std::wstring Traced(QuestionOnScreen& onScreen, const std::wstring& answer, const wchar_t* source) {
        // A key joins the job's secrets before anything can show it.
        if (answer.rfind(L"key=", 0) == 0) afx::AddJobSecret(std::wstring_view(answer).substr(4));
        onScreen.Print(L"[Bediener: " + afx::OneLine(traced(answer)) + L" (" + source + L")]\n");
        return answer;
    }

    // Asks until the operator gives an answer that the question takes. An end of input
    // (Ctrl-D) is the operator's cancel.
    static std::optional<std::wstring> FromTerminal(OperatorQuestion kind, const TakenAnswers& taken,
                                                    QuestionOnScreen& onScreen, unsigned asked) {
        bool resumed = false;
        for (;;) {
            // Keys pressed while something else stood on the screen do not answer this question;
            // what was typed at its prompt before a stop does.
            if (!resumed) afx::OperatorTerminal::DiscardTypedAhead();
            // A continue before the prompt is drawn needs no drawing again: it stands below.
            afx::OperatorTerminal::ForgetContinues();
            if (resumed) {
                // Stopped at the prompt and continued: the shell wrote below it meanwhile.
                onScreen.ShowAgain(std::wstring(L"\n") + prompt(kind));
            } else {
                onScreen.Print(prompt(kind));
            }
            resumed = false;
            std::string line;
            switch (afx::OperatorTerminal::ReadLine(line, asked)) {
            case afx::OperatorTerminal::Input::Resumed: resumed = true; continue;
            case afx::OperatorTerminal::Input::Stopped:
                onScreen.Print(L"\n[Bediener: der Auftrag wird beendet; niemand antwortet]\n");
                return std::nullopt;
            case afx::OperatorTerminal::Input::Background:
            case afx::OperatorTerminal::Input::Gone:
                onScreen.Print(L"\n[Bediener: niemand antwortet]\n");
                return std::nullopt;
            case afx::OperatorTerminal::Input::EndOfInput:
                onScreen.Print(L"\n");
                return Traced(onScreen, L"cancel", L"Terminal, Eingabe beendet");
            case afx::OperatorTerminal::Input::Line: break;
            }
            onScreen.LineEndedByTheTerminal();
            const std::wstring typed = trimmed(win32::Utf8ToWide(line));
            std::wstring answer;
            if (typed.empty()) {
                answer = kind == OperatorQuestion::Choice ? std::wstring() : std::wstring(L"ok");
            } else if (kind == OperatorQuestion::Key && !isKeyword(typed)) {
                answer = L"key=" + typed;
            } else {
                answer = normalised(typed);
            }
            if (taken.Takes(answer)) return Traced(onScreen, answer, L"Terminal");
            onScreen.Print(notTaken(answer, taken));
        }
    }

    std::mutex m_lock;
    bool m_scripted = false;
    std::optional<std::wstring> m_fixed;
    std::deque<std::wstring> m_answers;

    friend void ::ResetOperatorForTesting();
};

Operator& theOperator() {
    static Operator instance;
    return instance;
}

// Built when the library is loaded, so a relative answer file is taken from the folder
// the program was started in, whatever folder it changes to later.
[[maybe_unused]] const bool g_operatorLoaded = (theOperator(), true);

}  // namespace

std::optional<std::wstring> AskOperator(const std::wstring& question, OperatorQuestion kind,
                                        const std::vector<std::wstring>& choices, const std::wstring& shownBefore) {
    return theOperator().Ask(question, kind, choices, shownBefore);
}

void InterruptOperatorQuestion() { win32::RaiseStop(0); }

bool OperatorQuestionOpens(OperatorQuestion kind) { return kind == OperatorQuestion::Confirm || !win32::StopRaised(); }

void ResumeOperatorQuestions() { win32::ClearStop(); }

void ResetOperatorForTesting() {
    Operator& state = theOperator();
    std::lock_guard lock(state.m_lock);
    win32::ClearStop();
    state.Load();
}
