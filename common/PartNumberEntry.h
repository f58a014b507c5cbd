#pragma once
// One part number with its version and attributes. The program creates and frees the
// entries; the ECU communication library reads fields 1 to 4 in this order (and the
// flash-ware file name when it flashes), so the order of the fields is part of the
// contract between the two and must not change.
#include "afx/CString.h"

struct PartNumberEntry {
    CString m_strPartNumber;      // "A" and 10 characters for ECUs, 11 for parameter sets
    CString m_strPartText;        // read with the part number by the ECU communication library
    int m_nPartValue = 0;         // 0 in every entry the program creates
    CString m_strZGS;             // version of the part number, 3 characters
    CString m_strText4;
    CString m_strText5;
    CString m_strFlashFileName;   // the flash-ware (CFF) file that the flashing loads
    CString m_strText7;
    CString m_strText8;
    CString m_strText9;
    CString m_strText10;
    CString m_strEntryECUName;    // the ECU variant the entry belongs to
    CString m_strText12;
    CString m_strText13;
    CString m_strText14;
    CString m_strFreightCarrier;  // logged as "Freighrkft"
    CString m_strText16;
    CString m_strClassification;  // the software kind, compared with the flash settings
    CString m_strText18;
};
