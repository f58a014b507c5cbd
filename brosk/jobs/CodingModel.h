#pragma once
// The coding model that one coding run reads from the runtime: the ECU's coding domains
// with their fragments, each fragment's meanings and each domain's default strings. The
// engine makes and frees them; they never leave the library.
#include <cstdint>

#include "afx/Collections.h"

struct CodingMeaning {
    CString m_sText3;            // stored, not read
    CString m_sPartNumber;
    CString m_sName;             // the meaning's name
    CString m_sFragmentText;     // the fragment's name as the meaning gives it
    int m_nPartNumberFlag = 0;   // only a meaning tied to a part number can be selected
    int m_nVersionFlag = 0;      // only then does its version count
    int m_bSelected = 0;
    WORD m_nAccessLevel = 0;
    int m_nPartVersion = 0;      // ZGS, compared unsigned
};

struct CodingDefaultString {
    ~CodingDefaultString() { delete[] m_pBlock; }
    CString m_sName;
    CString m_sPartNumber;
    CString m_sText3;
    BYTE* m_pBlock = nullptr;    // the runtime's bytes of it, copied
    int m_nPartVersion = 0;
    int m_nBlockSize = 0;
    WORD m_nAccessLevel = 0;
    int m_bSelected = 0;
    int m_nPartNumberFlag = 0;
    int m_nVersionFlag = 0;
};

struct CodingFragment {
    ~CodingFragment() {
        for (void* meaning : m_Meanings) delete static_cast<CodingMeaning*>(meaning);
    }
    CString m_sName;
    CPtrArray m_Meanings;        // CodingMeaning*, in index order
    WORD m_nBytePosition = 0;
    BYTE m_nBitPosition = 0;
    WORD m_nThirdPosition = 0;
    WORD m_nFirstAccessLevel = 0;
    WORD m_nSecondAccessLevel = 0;
    int m_bAccessValid = 0;      // the access levels are asked for but not used
};

struct CodingDomain {
    ~CodingDomain() {
        for (void* fragment : m_Fragments) delete static_cast<CodingFragment*>(fragment);
        for (void* defaultString : m_DefaultStrings) delete static_cast<CodingDefaultString*>(defaultString);
    }
    CString m_sName;
    CPtrArray m_Fragments;       // CodingFragment*
    CPtrArray m_DefaultStrings;  // CodingDefaultString*
    int m_bSelected = 0;         // a meaning or default string of it was selected
};
