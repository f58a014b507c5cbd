/*
 * Looks up catalogue rows and fills message templates with arguments. LoadCatalogueRow keeps the
 * row in the application object, so its pointer lasts only until the next call.
 */
#include "shell/MessageText.h"

#include "MessageFormat.h"
#include "shell/CatalogueTable.h"
#include "shell/KestrinApp.h"

const wchar_t* LoadCatalogueRow(int row) {
    CKestrinApp* app = KestrinApp();
    const wchar_t* text = FindCatalogueRow(row);
    app->m_sCatalogueRow = text ? text : L"";
    return app->m_sCatalogueRow.GetString();
}

CString* FormatMessageTextList(CString* result, CString message, std::span<const CString> arguments) {
    *result = FormatThesaurusMessage(message, arguments);
    return result;
}
