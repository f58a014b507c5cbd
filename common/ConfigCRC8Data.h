#pragma once
// The per-domain coding CRCs and data identifiers of one coding run, which the
// program's configuration checks compare with what the ECU reports. Made and released
// by the ECU communication library (the domain records and buffers with it); the
// program fills the CRC bytes, the data buffer and corrects the length.
#include "afx/Collections.h"
#include "common/ConfigCRC8DomainData.h"

struct ConfigCRC8Data {
    ConfigCRC8Data() = default;
    ~ConfigCRC8Data() {
        for (void* domain : m_Domains) delete static_cast<ConfigCRC8DomainData*>(domain);
        delete[] m_pData;
    }
    ConfigCRC8Data(const ConfigCRC8Data&) = delete;
    ConfigCRC8Data& operator=(const ConfigCRC8Data&) = delete;

    unsigned char m_nCRCComputed = 0;  // computed by the program over m_pData
    unsigned char m_nCRCEcu = 0;       // the configuration CRC the ECU reports
    unsigned char* m_pData = nullptr;  // m_nLength bytes, zero-filled after a successful coding
    int m_nLength = 0;                 // sum of the domains' byte counts
    CPtrArray m_Domains;               // ConfigCRC8DomainData*, in coding order
};
