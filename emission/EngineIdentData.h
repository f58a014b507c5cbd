#pragma once
// The seven engine identification entries of a job; the first is the engine number.
#include <array>

#include "afx/CString.h"

struct EngineIdentEntry {
    CString value;
    CString secondText;
    int valid = 0;
};

struct EngineIdentData {
    static constexpr int kEntries = 7;
    std::array<EngineIdentEntry, kEntries> entries;
};
