#pragma once
// The line of dashes that sets a block of the coding's log apart.
#include "afx/CString.h"

inline const CString kLogRule(L'-', 125);
