#pragma once
// The UDS identification block of the run's ECU: versions, part numbers, fingerprints and
// the active diagnostic information. Each value has a valid flag that only its read sets;
// CSGIdBlock::Reset empties the block between runs.
#include <vector>

#include "common/PartNumberEntry.h"
#include "afx/CString.h"
#include "afx/Types.h"

// The answer carries year, week and patch; the record keeps the week first.
struct VersionRecord {
    int m_nWeek = 0;
    int m_nYear = 0;
    int m_nPatch = 0;
};

// The last access to one software block, configuration block or routine group.
struct FingerPrintRecord {
    // Block 0, the texts empty, status 0. Always 1.
    int Reset();

    int m_nBlock = 0;   // running number for software blocks, else the block's first byte
    CString m_strYear;
    CString m_strMonth;
    CString m_strDay;
    CString m_strTesterId;
    CString m_strTesterMaker;
    BYTE m_nStatus = 0;   // software fingerprints only
};

struct UDSIdBlock {
    std::vector<VersionRecord> m_SWVersions;
    int m_bSWVersionsValid = 0;
    VersionRecord m_HWVersion;
    int m_bHWVersionValid = 0;
    VersionRecord m_BLVersion;
    int m_bBLVersionValid = 0;
    PartNumberEntry m_HWPartNumber;
    int m_bHWPartNumberValid = 0;
    std::vector<PartNumberEntry> m_SWPartNumbers;
    int m_bSWPartNumbersValid = 0;
    std::vector<FingerPrintRecord> m_SWFingerPrints;
    int m_bSWFingerPrintsValid = 0;
    std::vector<FingerPrintRecord> m_ConfigFingerPrints;
    int m_bConfigFingerPrintsValid = 0;
    std::vector<FingerPrintRecord> m_RoutineFingerPrints;
    int m_bRoutineFingerPrintsValid = 0;
    CString m_strHWVersion;   // "%02d%02d%02d" of year, week and patch
    BYTE m_nActiveDiagStatus = 0;
    BYTE m_nActiveDiagVariant = 0;
    BYTE m_nActiveDiagVersion = 0;
    BYTE m_nActiveDiagSession = 0;
    int m_bActiveDiagValid = 0;
};
