#pragma once
// One input parameter of a diagnostic service that the program hands to the library's
// job groups: its DSP type code and its value as written.
#include "afx/CString.h"

struct DiagserviceParam {
    DiagserviceParam() = default;
    ~DiagserviceParam() = default;

    int m_nType = 0;        // a DSP_TYPE code, 0 to 24
    CString m_strValue;     // the value as text, unconverted
};
