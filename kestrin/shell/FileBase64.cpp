// Base64 copies of the job's UTF-16 files: the log in Windows-1252, the emission XML as ASCII.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/LogText.h"
#include "afx/FileFind.h"
#include "kestrin/shell/Base64.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/MessageText.h"
#include "textlib/XmlText.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

namespace {

// The text with the line ends as stored; a byte-order mark at the start of a line is not part
// of the text.
std::wstring WithoutMarks(const std::wstring& wide) {
    std::wstring text;
    text.reserve(wide.size());
    bool lineStart = true;
    for (wchar_t ch : wide) {
        if (!(lineStart && ch == 0xFEFF)) text += ch;
        lineStart = ch == L'\n';
    }
    return text;
}

std::wstring Utf16Text(const std::string& bytes) {
    return WithoutMarks(win32::Utf16leToWide(std::string_view(bytes).substr(0, bytes.size() & ~std::size_t{1})));
}

// A copy left by an earlier job must not be taken for this job's.
void RemoveCompanion(CString* companionName) {
    CFileFind companion;
    if (!companion.FindFile(*companionName)) return;
    companion.FindNextFile();
    *companionName = companion.GetFilePath();
    companion.Close();
    std::error_code ignored;
    std::filesystem::remove(win32::NativePath(companionName->str()), ignored);
}

CString* Encoded(const std::wstring& text) {
    const std::string ansi = win32::WideToAnsi(text);
    const std::string encoded =
        Base64Encode(reinterpret_cast<const unsigned char*>(ansi.data()), static_cast<unsigned>(ansi.size()));
    return new CString(win32::AnsiToWide(encoded));
}

}  // namespace

CString* CKestrinApp::EncodeJobLogBase64() {
    CString companionName = m_sLogFilePath + L".b64";
    RemoveCompanion(&companionName);
    std::wstring logText;
    // A secret the job learned after a line was written is masked in that line before the copy
    // is taken: the copy is the log as the masking left it, each line read in the form it was
    // written in (a line of single bytes among the UTF-16 lines stays itself).
    if (!m_LogFile.MaskWholeLog(&logText)) {
        CString text;
        FormatMessageText(&text, LoadCatalogueRow(34207), LogText(m_sLogFilePath));
        WriteLogStraight(text);
        return nullptr;
    }
    return Encoded(WithoutMarks(logText));
}

CString* CKestrinApp::EncodeFileBase64(const std::optional<std::string>& written, CString* path, CString* companionName) {
    if (!written) {
        CString text;
        FormatMessageText(&text, LoadCatalogueRow(34207), LogText(*path));
        WriteLogStraight(text);
        return nullptr;
    }
    CFileFind finder;
    if (!finder.FindFile(*path)) {
        if (MachineRefusedAFile()) return nullptr;
        CString text;
        FormatMessageText(&text, L"@64367", LogText(*path));
        WriteLogStraight(text);
        return nullptr;
    }
    finder.FindNextFile();
    *path = finder.GetFilePath();
    finder.Close();

    RemoveCompanion(companionName);
    // The copy carries no declaration, so its reader takes it for UTF-8: as ASCII, with the
    // characters beyond it as references, it reads as the file does.
    const std::optional<std::wstring> ascii =
        XmlAsciiDocument(Utf16Text(*written));
    if (!ascii) {
        CString text;
        FormatMessageText(&text, LoadCatalogueRow(34207), LogText(*companionName));
        WriteLogStraight(text);
        return nullptr;
    }
    return Encoded(*ascii);
}
