#pragma once
// The ECU data XML tree of the emission documentation. The library builds the whole tree
// with every element's opening and closing text (BroskCreateXMLData), adds part-number
// elements (BroskCreateXML_SW_PartNumber) and the coding run's domains and fragments,
// and frees it (BroskDestroyXMLData). The program fills the value texts, sets the
// written flags and writes the file; it never allocates or frees a part of the tree.
#include "afx/Collections.h"

// Wide characters of every text buffer of the tree, the terminating zero included.
constexpr int XML_TEXT_CHARS = 1024;

// One element with a single value; only tags with m_bWritten set go into the file.
struct XMLTag {
    wchar_t* m_pOpen = nullptr;
    wchar_t* m_pValue = nullptr;
    wchar_t* m_pClose = nullptr;
    int m_bWritten = 0;
};

struct XMLHeader {
    wchar_t* m_pOpen = nullptr;
    XMLTag m_McmVersion, m_Crc, m_TimeStamp, m_Vin, m_Min, m_Ain;
    wchar_t* m_pClose = nullptr;
};

// One part number of a list: its number and ZGS elements, each with its priority.
struct XML_SW_PartNumber {
    XMLTag m_Number;
    XMLTag m_Zgs;
};

struct XML_SW_PartNumber_List {
    wchar_t* m_pOpen = nullptr;
    CPtrArray m_Elements;   // XML_SW_PartNumber*
    wchar_t* m_pClose = nullptr;
};

struct XMLECU {
    wchar_t* m_pOpen = nullptr;
    XMLTag m_EcuName, m_DiagPartNumber, m_DiagZgs, m_HwPartNumber, m_HwZgs, m_SerialNumber;
    XML_SW_PartNumber_List m_SwPartNumbers;   // SW-PARTNUMBER-LIST
    XML_SW_PartNumber_List m_DsPartNumbers;   // DS-PARTNUMBER-LIST
    XMLTag m_CbfRevision, m_DiagVersion, m_IdCode, m_ActivationFlag, m_CodingStatus, m_CertificationNumber, m_Cvn,
        m_CalId, m_Plant;
    wchar_t* m_pClose = nullptr;
};

struct XMLVCDDefault {
    wchar_t* m_pOpen = nullptr;
    XMLTag m_DefaultName, m_PartNumber, m_PartZgs;
    wchar_t* m_pClose = nullptr;
};

struct XMLFragment {
    CString m_sName;        // the fragment's name, by which the coding run finds it again
    wchar_t* m_pOpen = nullptr;
    XMLTag m_FragName, m_FragVal, m_FragMeaning, m_FragUnit, m_PartNumber, m_PartZgs;
    wchar_t* m_pClose = nullptr;
};

struct XMLVarcodeDomain {
    wchar_t* m_pOpen = nullptr;
    XMLTag m_Qualifier;     // VCDQUALIFIER
    XMLVCDDefault m_Default;
    CPtrArray m_Fragments;  // XMLFragment*
    wchar_t* m_pClose = nullptr;
};

struct XMLVarcodeDomains {
    wchar_t* m_pOpen = nullptr;
    CPtrArray m_Domains;    // XMLVarcodeDomain*
    wchar_t* m_pClose = nullptr;
};

struct XMLData {
    wchar_t* m_pPath = nullptr;   // the file's path, written by the program
    wchar_t* m_pProlog = nullptr;
    XMLTag m_Root;                // ECUDATA
    XMLHeader m_Header;
    XMLVarcodeDomains m_Domains;
    XMLECU m_ECU;
};
