#pragma once
// The variant HRVKWS21 sends the records of its group 0004471230 last, moved from wherever
// they stand in the source file, and works them off by position whatever part they came from.
#include "afx/CString.h"

inline bool IsGatheredGroup(const CString& ecuName, const CString& grp) {
    return ecuName.CompareNoCase(L"HRVKWS21") == 0 && grp == L"0004471230";
}
