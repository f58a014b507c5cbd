#pragma once
// What the coding run wrote into one coding domain: its bytes, the data identifier of
// its write service and the CRC8 over the bytes. Made and released by the ECU
// communication library; the program reads it and fills in the ECU's CRC and the
// include flag.
#include "afx/CString.h"

struct ConfigCRC8DomainData {
    ConfigCRC8DomainData() = default;
    ~ConfigCRC8DomainData() { delete[] m_pBytes; }
    ConfigCRC8DomainData(const ConfigCRC8DomainData&) = delete;
    ConfigCRC8DomainData& operator=(const ConfigCRC8DomainData&) = delete;

    CString m_strName;                // the domain; empty when its DID was not found
    unsigned char* m_pBytes = nullptr; // m_nCount coding bytes written for the domain
    int m_nCount = 0;
    unsigned char m_DID[2] = {0, 0};  // high byte first, as in the write request
    unsigned char m_nCRC = 0;         // CRC8 over the bytes
    unsigned char m_nCRCEcu = 0;      // written by the program
    int m_bInclude = 0;               // 1 when the DID was found; the program may clear it
};
