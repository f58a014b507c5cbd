#pragma once
// The diagnostic runtime's fatal error, as it travels from the runtime's callback to
// the nearest guarded operation of the ECU communication library, or on to the
// program. It crosses shared-library boundaries, so its type information must be one
// in the whole process: hence default visibility, whatever the including target's.
#include "afx/CString.h"

struct __attribute__((visibility("default"))) DorvexFatalError {
    int m_nParam1 = 0;
    int m_nParam2 = 0;
    CString m_sErrorText;
    CString m_sFileName;
    int m_nLine = 0;
};
