#pragma once
// One diagnostic service of a job group: its input parameters in order and its name.
// The program makes and frees it; the library only reads the parameters and the name.
#include "afx/Collections.h"
#include "common/DiagserviceParam.h"

struct DiagserviceStruct {
    DiagserviceStruct() = default;
    ~DiagserviceStruct() = default;

    CPtrArray m_Params;     // DiagserviceParam* in the order the service takes them
    CPtrArray m_Reserved;   // read by nobody
    CString m_strName;      // the job's name in the ECU description
};
