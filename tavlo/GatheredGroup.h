#pragma once
// The variant HRVKWS21 sends the records of its group 0004471230 last, moved from wherever
// they stand in the source file, and works them off by position whatever part they came from.
#include "afx/CString.h"
#include "tavlo/ParaByteRecord.h"

inline bool IsGatheredGroup(const CString& ecuName, const CString& grp) {
    return ecuName.CompareNoCase(L"HRVKWS21") == 0 && grp == L"0004471230";
}

// Two records go out in one download group when they belong to the same group, or when both
// are HRVKWS21's gathered records. A group never spans two GRP keys, so a gathered record
// never shares its group with one that is not.
inline bool SameDownloadGroup(const CString& ecuName, const ParaByteRecord& a, const ParaByteRecord& b) {
    if (IsGatheredGroup(ecuName, a.GRP)) return IsGatheredGroup(ecuName, b.GRP);
    return a.GROUP == b.GROUP;
}
