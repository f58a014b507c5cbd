#pragma once
// The program's message catalogue and the message formatter.
#include <span>

#include "afx/CString.h"

// The row's text in the application object's scratch text (empty when the row does not
// exist). Valid until the next call: copy it at once.
const wchar_t* LoadCatalogueRow(int row);

// Message "@N" is replaced by thesaurus text N; then %1%, %2%, ... take the arguments in
// order. Placeholders without an argument become empty; surplus arguments are ignored.
CString* FormatMessageTextList(CString* result, CString message, std::span<const CString> arguments);

template <typename... Arguments>
CString* FormatMessageText(CString* result, CString message, const Arguments&... arguments) {
    const CString list[] = {CString(arguments)..., CString()};
    return FormatMessageTextList(result, std::move(message), std::span<const CString>(list, sizeof...(Arguments)));
}
