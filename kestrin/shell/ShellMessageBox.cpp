#include "kestrin/shell/ShellMessageBox.h"

#include "kestrin/shell/LogStraight.h"

namespace {

const wchar_t* buttonName(int answer) {
    switch (answer) {
    case IDOK: return L"OK";
    case IDCANCEL: return L"Cancel";
    case IDABORT: return L"Abort";
    case IDRETRY: return L"Retry";
    case IDIGNORE: return L"Ignore";
    case IDYES: return L"Yes";
    case IDNO: return L"No";
    default: return L"?";
    }
}

}  // namespace

int ShellMessageBox(const CString& text, UINT type) {
    WriteLogStraight(L"--- MessageBox:\r\n" + text + L"\r\n");
    const int answer = AfxMessageBox(text, type);
    WriteLogStraight(CString(L"--- MessageBox -> ") + buttonName(answer) + L"\r\n");
    return answer;
}
