#pragma once
// The variant HRVKWS21 sends the records of its group 0004471230 last, moved from wherever they
// stand in the source file, in their order. Each part of them (a run beginning with its PID's
// record) stays a group of its own: the move changes the order, never what a message holds.
#include "afx/CString.h"

inline bool IsGatheredGroup(const CString& ecuName, const CString& grp) {
    return ecuName.CompareNoCase(L"HRVKWS21") == 0 && grp == L"0004471230";
}
