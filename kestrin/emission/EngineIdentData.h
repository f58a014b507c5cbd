#pragma once
// The seven engine identification entries of a job, in their fixed order.
#include <array>

#include "afx/CString.h"

struct EngineIdentEntry {
    CString m_strValue;   // as it goes into the log and the ECU data XML
    CString m_strHex;     // the answer's bytes behind the value ("0x%02X", blank-separated); only logged
    int m_bValid = 0;     // read in the current identification cycle; consumers take the value only then
};

// Positions of the entries.
enum EngineIdentPosition : int {
    ENGINE_IDENT_MIN = 0,                    // engine number
    ENGINE_IDENT_CALID = 1,
    ENGINE_IDENT_CVN = 2,
    ENGINE_IDENT_CERTIFICATION_NUMBER = 3,
    ENGINE_IDENT_CODING_STATUS = 4,
    ENGINE_IDENT_RESERVED = 5,               // nothing fills or reads it
    ENGINE_IDENT_ID_CODE = 6,
};

struct EngineIdentData {
    static constexpr int kEntries = 7;
    std::array<EngineIdentEntry, kEntries> entries;

    EngineIdentEntry& operator[](EngineIdentPosition position) { return entries[position]; }
    const EngineIdentEntry& operator[](EngineIdentPosition position) const { return entries[position]; }
};

// The two forms of the log of the entries: without and with the answer's bytes.
enum class EngineIdentLogForm { Short, Full };
