#pragma once
// The part numbers of an emission run, filed by their classification. The run creates the
// record, the engine files entries into it, the emission documentation reads it, and
// FreeDCFlashStruct frees it with every entry it was handed.
#include "afx/Collections.h"
#include "afx/CString.h"

struct PartNumberEntry;
struct XMLData;

using PartNumberList = CArrayOf<PartNumberEntry*>;

struct SubECUPartNumber {
    PartNumberEntry* m_pPartNumber = nullptr;
    CString m_strText;
};

struct DCFlashStruct {
    PartNumberList m_ParameterPartNumbers;
    CString m_strCodingFile;
    PartNumberList m_CFFPartNumbers;
    CString m_strCFFFile;
    PartNumberEntry* m_pCBFPartNumber = nullptr;
    CString m_strDescriptionFile;
    PartNumberList m_SDLLanguageFiles;
    PartNumberList m_SDLBitmapFiles;
    PartNumberList m_SDLMenuFiles;
    PartNumberList m_SDLStructureFiles;
    PartNumberEntry* m_pHardwarePartNumber = nullptr;
    CArrayOf<SubECUPartNumber*> m_HardwarePartNumbersSubECU;
    CString m_strText1;
    CString m_strText2;
    CString m_strText3;
    int m_nValue1 = 0;
    int m_nValue2 = 0;
    XMLData* m_pXMLData = nullptr;   // created and freed through the ECU communication library
    // Entries handed to the record that no list holds (an unknown classification, or a
    // hardware or description entry replaced by a later one): the record still owns them.
    PartNumberList m_UnfiledEntries;
};

// Frees every entry the record holds or was handed, each once however often it is filed,
// every sub-ECU item, then the record. m_pXMLData is left to its owner. Always 1.
int FreeDCFlashStruct(DCFlashStruct* record);
