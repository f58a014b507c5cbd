#pragma once
// The download library's own string table.
#include <initializer_list>

#include "afx/CString.h"

// The row's text; empty for a row that the table does not have.
const wchar_t* TavloRow(int row);

// Text of a row with %1%, %2%, ... replaced by the arguments in order.
CString TavloRowText(int row, std::initializer_list<CString> arguments);
