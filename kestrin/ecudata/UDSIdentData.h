#pragma once
// What the run reads of a UDS ECU's identity besides its identification block: serial
// number, VINs, odometer values and counters. Each value has a valid flag that only its
// read sets; the run empties the record at its start and at its end.
#include <vector>

#include "afx/CString.h"
#include "afx/Types.h"

// Two counters of one reprogramming attempt entry, high byte first in the answer.
struct ReprogAttemptCounter {
    WORD m_nFirst = 0;
    WORD m_nSecond = 0;
};

// The write counter of one configuration block.
struct ConfigWriteCounter {
    WORD m_nCounter = 0;
    BYTE m_nBlock = 0;
};

struct UDSIdentData {
    // Empties the VINs and the serial number, the counter lists and the odometer values and
    // clears their flags. The fuel-map status belongs to the engine read that sets it. Always 1.
    int Clear();

    CString m_strVINCurrent;
    int m_bVINCurrentValid = 0;
    CString m_strVINOriginal;
    int m_bVINOriginalValid = 0;
    CString m_strSerialNumber;
    int m_bSerialNumberValid = 0;
    CString m_strFuelmapStatus;
    int m_bFuelmapStatusValid = 0;
    std::vector<ReprogAttemptCounter> m_ReprogAttemptCounters;
    int m_bReprogAttemptCountersValid = 0;
    BYTE m_nOdometerValue = 0;   // km
    int m_bOdometerValueValid = 0;
    BYTE m_nOdometerLimit = 0;   // km
    int m_bOdometerLimitValid = 0;
    std::vector<ConfigWriteCounter> m_ConfigWriteCounters;
    int m_bConfigWriteCountersValid = 0;
};
