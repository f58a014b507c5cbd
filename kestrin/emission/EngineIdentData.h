#pragma once
// The seven engine identification entries of a job, in their fixed order.
#include <array>
#include <vector>

#include "afx/CString.h"
#include "afx/Types.h"

struct EngineIdentEntry {
    CString m_strValue;   // as it goes into the log and the ECU data XML
    CString m_strHex;     // the answer's bytes behind the value ("0x%02X", blank-separated); only logged
    int m_bValid = 0;     // read in the current identification cycle; consumers take the value only then
    // The answer's bytes behind the value exactly as read, zero bytes and all: what a value
    // written back into the ECU sends, since the value's text may stop short of them.
    std::vector<BYTE> m_bytes;

    // Nothing read: every text and the bytes empty, the valid flag cleared.
    void Clear() {
        m_strValue.Empty();
        m_strHex.Empty();
        m_bValid = 0;
        m_bytes.clear();
    }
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
