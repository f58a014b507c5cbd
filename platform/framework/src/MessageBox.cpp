/*
 * Shows a message box as text to the operator instead of a window. The low four bits of the style
 * pick the buttons, the next four bits pick the icon, and MB_DEFBUTTON2 presets the second button.
 * The drawn box and the list of accepted answers go to AskOperator, and the reply is mapped back
 * to a button id. A missing or unmatched reply returns the preset button.
 */
#include "afx/MessageBox.h"

#include <string>
#include <vector>

#include "afx/Operator.h"
#include "afx/WinApp.h"
#include "TerminalText.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

namespace {

struct Button {
    int id;
    const wchar_t* label;
};

// Any button code not listed, MB_OK included, gives a box with OK alone.
std::vector<Button> buttonsOf(UINT type) {
    switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, L"Abort"}, {IDRETRY, L"Retry"}, {IDIGNORE, L"Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, L"Yes"}, {IDNO, L"No"}, {IDCANCEL, L"Cancel"}};
    case MB_YESNO: return {{IDYES, L"Yes"}, {IDNO, L"No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, L"Retry"}, {IDCANCEL, L"Cancel"}};
    default: return {{IDOK, L"OK"}};
    }
}

const wchar_t* iconLabel(UINT type) {
    switch (type & 0xF0) {
    case MB_ICONERROR: return L"Error";
    case MB_ICONQUESTION: return L"Question";
    case MB_ICONWARNING: return L"Warning";
    case MB_ICONINFORMATION: return L"Information";
    default: return nullptr;
    }
}

// For example, MB_OKCANCEL with preset 1 ends in "+ [ OK ] [*Cancel*]". The preset button is
// starred, and each text line is made printable and prefixed with "| ".
std::wstring draw(LPCWSTR text, LPCWSTR caption, UINT type, const std::vector<Button>& buttons, std::size_t preset) {
    std::wstring box = L"+--- ";
    box += afx::PrintableText(caption && *caption ? caption : L"Kestrin");
    if (const wchar_t* icon = iconLabel(type)) box += std::wstring(L" [") + icon + L"]";
    box += L" ---\n";
    for (const auto& line : afx::PrintableLines(text ? text : L"")) box += L"| " + line + L"\n";
    box += L"+";
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        box += i == preset ? L" [*" : L" [ ";
        box += buttons[i].label;
        box += i == preset ? L"*]" : L" ]";
    }
    box += L"\n";
    return box;
}

// The button an answer names; -1 for none that the box offers.
int chosenButton(const std::wstring& answer, const std::vector<Button>& buttons) {
    auto offered = [&buttons](int id) {
        for (const auto& button : buttons) {
            if (button.id == id) return true;
        }
        return false;
    };
    // "ok" always takes the first button, so in a Yes/No box it answers Yes.
    if (answer == L"ok") return buttons.front().id;
    // In an Abort/Retry/Ignore box "cancel" matches nothing and returns -1, so the caller falls
    // back to the preset button.
    if (answer == L"cancel") {
        if (offered(IDCANCEL)) return IDCANCEL;
        if (offered(IDNO)) return IDNO;
        // A box with the OK button alone closes with OK, however it is closed.
        return buttons.size() == 1 ? buttons.front().id : -1;
    }
    for (const auto& button : buttons) {
        if (win32::SameNameNoCase(answer, button.label)) return button.id;
    }
    return -1;
}

// The answers that name one of the box's buttons, as the operator is told them.
std::vector<std::wstring> answersTaken(const std::vector<Button>& buttons) {
    // Only answers that chooseButton maps are offered, without case-insensitive duplicates. For
    // example, Yes/No gives "ok", "cancel", "yes", "no", while OK alone gives "ok", "cancel",
    // since the lowered label "ok" is already there.
    std::vector<std::wstring> answers;
    auto add = [&answers, &buttons](const std::wstring& answer) {
        if (chosenButton(answer, buttons) < 0) return;
        for (const auto& known : answers) {
            if (win32::SameNameNoCase(known, answer)) return;
        }
        answers.push_back(answer);
    };
    add(L"ok");
    add(L"cancel");
    for (const auto& button : buttons) {
        std::wstring lower;
        for (const wchar_t* ch = button.label; *ch; ++ch) lower += win32::LowerChar(*ch);
        add(lower);
    }
    return answers;
}

}  // namespace

int MessageBox(HWND /*owner*/, LPCWSTR text, LPCWSTR caption, UINT type) {
    const std::vector<Button> buttons = buttonsOf(type);
    // Only the MB_DEFBUTTON2 bit is tested, and it presets nothing in a box with a single button.
    const std::size_t preset = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    const std::optional<std::wstring> answer =
        AskOperator(draw(text, caption, type, buttons, preset), OperatorQuestion::Choice, answersTaken(buttons));
    const int chosen = answer ? chosenButton(*answer, buttons) : -1;
    return chosen >= 0 ? chosen : buttons[preset].id;
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT /*helpId*/) {
    const CWinApp* app = AfxGetApp();
    // The caption is the application's name when an application object exists. Otherwise draw
    // falls back to its fixed caption.
    return MessageBox(0, text, app ? app->m_pszAppName.GetString() : nullptr, type);
}
