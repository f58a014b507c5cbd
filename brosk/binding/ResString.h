#pragma once
// Rows of the library's own message catalogue.
#include "afx/Types.h"
#include "brosk/binding/TranslateText.h"

// The text of the row; when the row does not exist, the text of the last row found
// on this thread (empty before the first). Valid for the life of the process.
const wchar_t* GetResString(UINT row);

// The row formatted with its arguments.
template <typename... Args>
CString ResText(UINT row, const Args&... args) {
    return TranslateText(CString(GetResString(row)), args...);
}
