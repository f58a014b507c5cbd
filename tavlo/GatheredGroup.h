#pragma once
// The variant HRVKWS21 sends the records of its group 0004471230 last, taken from wherever
// they stand in the source file: gathered, they are one group. Each part of it begins at bit 1
// where it stands; its bytes follow one another in the file's order.
#include "afx/CString.h"

inline bool IsGatheredGroup(const CString& ecuName, const CString& grp) {
    return ecuName.CompareNoCase(L"HRVKWS21") == 0 && grp == L"0004471230";
}
