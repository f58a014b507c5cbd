#include "kestrin/shell/ShellMessageBox.h"

#include "common/LogText.h"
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
    // The box's text carries file names, ini values and ECU texts: in the log it is one line.
    WriteLogStraight(L"--- MessageBox: " + LogText(text) + L"\r\n");
    const int answer = AfxMessageBox(text, type);
    WriteLogStraight(CString(L"--- MessageBox -> ") + buttonName(answer) + L"\r\n");
    return answer;
}
