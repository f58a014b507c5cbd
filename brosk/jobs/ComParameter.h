#pragma once
// One named setting of an ECU channel of the diagnostic runtime (a timing, an
// address, a CAN identifier), written into the channel when it opens.
#include "afx/Collections.h"
#include "brosk/jobs/BroskExport.h"

// Its type information is the program's too: the program holds and reads these objects.
class BROSK_API CComParameter {
public:
    CComParameter() = default;
    virtual ~CComParameter() = default;
    CComParameter(const CComParameter&) = delete;
    CComParameter& operator=(const CComParameter&) = delete;

    // The library's parameter object owns these two; callers go through the exports.
    BROSK_LOCAL CComParameter* CreateComParameter(CString* name, int value, int kind);
    BROSK_LOCAL int DestroyComParameter(CComParameter* parameter);

    CString m_sName;   // the runtime's name of the parameter, e.g. CP_BAUDRATE
    int m_nValue = 0;  // the value to set, or the value read back
    int m_nKind = 0;   // handed to the runtime's set call together with the value
};

// The parameters to write into a channel, in order; elements are CComParameter*.
using ComParameterArray = CPtrArray;
