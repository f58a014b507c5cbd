#pragma once
// The fields of a back-end key calculation for the ECU's access protection, with the
// seed read from the ECU and the key to write. Made and released by the ECU
// communication library; the program and the back-end client read and fill it.
// The key is a secret: it is never logged or shown.
#include "afx/CString.h"

// The seed of a record whose seed job has not run yet.
inline constexpr const wchar_t* kNoSeedYet = L"9999";

struct ConfigZKBData {
    ConfigZKBData() = default;
    ~ConfigZKBData() = default;
    ConfigZKBData(const ConfigZKBData&) = delete;
    ConfigZKBData& operator=(const ConfigZKBData&) = delete;

    CString m_strFIN;            // 0
    CString m_strAccessMode;     // 1
    CString m_strECUName;        // 2
    CString m_strVariant;        // 3
    CString m_strDivision;       // 4
    CString m_strModelLine;      // 5
    CString m_strSeedService;    // 6: the job whose result is the seed
    CString m_strKeyService;     // 7: the job that takes the key
    CString m_strSeed;           // 8
    CString m_strKey;            // 9
};
