#pragma once
// The identification of the run's ECU: when the run started, the KWP2000 identification
// texts and the UDS identification block. The application object holds the one instance;
// the run empties it at its start.
#include "afx/CString.h"
#include "kestrin/ecudata/UDSIdBlock.h"

class CSGIdBlock {
public:
    CSGIdBlock() = default;
    virtual ~CSGIdBlock() = default;

    // Empties the eight texts. Always 1.
    int ClearStrings();
    // Empties the UDS identification block and clears its flags; the hardware version text
    // stays. Always 1.
    int Reset();
    // The start of the run in local time, "%Y%m%d%H%M%S". Always 1.
    int SetTimeStamp();

    CString m_strStartTime;
    CString m_strKWPShortId;            // 3 characters
    CString m_strKWPPartNumber;         // up to 13 characters
    CString m_strKWPManufacturingDate;  // year and week, 4 characters
    CString m_strReserved1;             // emptied with the others; nothing fills them
    CString m_strReserved2;
    CString m_strKWPDiagVersion;        // 3 characters
    CString m_strKWPSWVersion;          // up to 4 characters
    UDSIdBlock m_UDSIdBlock;
};
