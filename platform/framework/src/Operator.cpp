#include "afx/Operator.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>

#include "TerminalScreen.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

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

afx::TerminalScreen& screen() { return afx::TerminalScreen::Of(stderr); }

void printErr(const std::wstring& text) {
    screen().Paint(nullptr, [&text](bool) { return afx::TerminalScreen::Text{text, false}; });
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
class QuestionOnScreen {
public:
    QuestionOnScreen() { screen().BeginQuestion(); }
    ~QuestionOnScreen() { screen().EndQuestion(); }
    QuestionOnScreen(const QuestionOnScreen&) = delete;
    QuestionOnScreen& operator=(const QuestionOnScreen&) = delete;
    void Print(const std::wstring& text) { screen().WriteQuestion(text); }
};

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
        std::ifstream in(win32::ResolveNoCase(std::filesystem::path(value)), std::ios::binary);
        if (!in) {
            printErr(L"[operator] cannot read the answer file " + win32::Utf8ToWide(value) + L"; nobody answers\n");
            return;
        }
        std::string line;
        while (std::getline(in, line)) {
            std::wstring answer = trimmed(win32::Utf8ToWide(line));
            if (!answer.empty()) m_answers.push_back(normalised(answer));
        }
    }

    std::optional<std::wstring> Ask(const std::wstring& question, OperatorQuestion kind) {
        std::lock_guard lock(m_lock);
        QuestionOnScreen onScreen;
        onScreen.Print(question + (question.empty() || question.back() == L'\n' ? L"" : L"\n"));
        std::optional<std::wstring> answer;
        const wchar_t* source = L"script";
        if (m_fixed) {
            answer = m_fixed;
        } else if (m_scripted) {
            if (!m_answers.empty()) {
                answer = m_answers.front();
                m_answers.pop_front();
            }
        } else if (::isatty(STDIN_FILENO)) {
            source = L"terminal";
            answer = FromTerminal(kind, onScreen);
        }
        onScreen.Print(answer ? L"[operator: " + traced(*answer) + L" (" + source + L")]\n" : L"[operator: nobody answers]\n");
        return answer;
    }

private:
    static std::optional<std::wstring> FromTerminal(OperatorQuestion kind, QuestionOnScreen& onScreen) {
        onScreen.Print(prompt(kind));
        std::string line;
        if (!std::getline(std::cin, line)) return std::nullopt;
        const std::wstring typed = trimmed(win32::Utf8ToWide(line));
        if (typed.empty()) return kind == OperatorQuestion::Choice ? std::wstring() : std::wstring(L"ok");
        if (kind == OperatorQuestion::Key && !isKeyword(typed)) return L"key=" + typed;
        return normalised(typed);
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

std::optional<std::wstring> AskOperator(const std::wstring& question, OperatorQuestion kind) {
    return theOperator().Ask(question, kind);
}

void ResetOperatorForTesting() {
    Operator& state = theOperator();
    std::lock_guard lock(state.m_lock);
    state.Load();
}
