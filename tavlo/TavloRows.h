#pragma once
// The download library's own string table.

// The row's text; empty for a row that the table does not have.
const wchar_t* TavloRow(int row);

// Text of a row with %1%, %2%, ... replaced by the arguments in order.
#include "afx/CString.h"
CString TavloRowText(int row, const CString& first = CString(), const CString& second = CString());
