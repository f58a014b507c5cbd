#pragma once
// Which ECUs the legacy job resets after their download.
#include "afx/CString.h"

// The job resets the ECUs whose names begin with "HRVDM", in any letters; the reset's raw
// service looks up the .mod key "27".
inline bool LegacyJobResetsEcu(const CString& ecuName) {
    return ecuName.Left(5).CompareNoCase(L"HRVDM") == 0;
}

inline constexpr const wchar_t* kLegacyResetModKey = L"27";
