#include "kestrin/shell/MessageText.h"

#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "MessageFormat.h"
#include "kestrin/shell/CatalogueTable.h"
#include "kestrin/shell/KestrinApp.h"
#include "textlib/Glossik.h"
#include "textlib/Wordal.h"

const wchar_t* LoadCatalogueRow(int row) {
    CKestrinApp* app = KestrinApp();
    const wchar_t* text = FindCatalogueRow(row);
    app->m_sCatalogueRow = text ? text : L"";
    return app->m_sCatalogueRow.GetString();
}

namespace {

// Rows of the catalogue that give the German default of a thesaurus text, "N|text", for the
// texts that the start-up may need before the text library is there.
constexpr int kEarlyTextRows[] = {2020};

// The thesaurus beside the program, read once for each program ini.
int ThesaurusBesideTheProgram(const CString& iniPath) {
    static std::mutex lock;
    static std::map<std::wstring, int> handles;
    std::lock_guard guard(lock);
    const auto [at, added] = handles.try_emplace(iniPath.str(), 0);
    if (added) at->second = glossik::InitThesaur(iniPath);
    return at->second;
}

// Thesaurus text "@N" before the text library has started: from the thesaurus beside the
// program, else the catalogue's German default, so that the operator reads a text and not
// its number.
CString EarlyThesaurusText(const CKestrinApp& app, const CString& message) {
    const int id = static_cast<int>(std::wcstol(message.GetString() + 1, nullptr, 10));
    std::vector<wchar_t> buffer(glossik::kTextBufferChars, L'\0');
    if (WordalGetThesaurusString(id, buffer.data())) return CString(buffer.data());
    const int handle = app.m_hThesaurus ? app.m_hThesaurus : ThesaurusBesideTheProgram(app.m_sAppIniPath);
    for (const int row : kEarlyTextRows) {
        const CString text(FindCatalogueRow(row));
        if (std::wcstol(text.GetString(), nullptr, 10) != id || text.Find(L'|') < 0) continue;
        std::wcsncpy(buffer.data(), text.GetString(), buffer.size() - 1);
        glossik::TransformString(handle, buffer.data());
        return CString(buffer.data());
    }
    return CString(glossik::GetThesaurusString(handle, buffer.data(), id));
}

}  // namespace

CString* FormatMessageTextList(CString* result, CString message, std::span<const CString> arguments) {
    if (!KestrinApp()->m_bWordalCreated && message.GetLength() > 1 && message[0] == L'@') {
        *result = FillPlaceholders(EarlyThesaurusText(*KestrinApp(), message), arguments);
    } else {
        *result = FormatThesaurusMessage(message, arguments);
    }
    return result;
}
