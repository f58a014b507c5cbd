#pragma once
// A configuration-CRC record as a coding run leaves it, for the tests of the calculations
// and reads that take it over: made by the ECU communication library, one domain per entry
// with its payload CRC over its bytes, the coded-data buffer zero-filled with the total
// length. Released by the library when the holder goes.
#include <cstring>
#include <string>
#include <vector>

#include "brosk/jobs/Brosk.h"
#include "sumtor/Sumtor.h"

struct CrcDomain {
    const wchar_t* name;
    BYTE high;
    BYTE low;
    std::vector<BYTE> bytes;
    int include = 1;
};

inline BYTE Crc8Of(const std::vector<BYTE>& bytes) {
    return static_cast<BYTE>(CRC8GetCRCByte(bytes.data(), static_cast<int>(bytes.size())));
}

class CrcRecord {
public:
    CrcRecord(CSgCom25* session, CStdioFile* log, const std::vector<CrcDomain>& domains)
        : m_session(session), m_log(log), m_record(BroskCreateConfigCRC8Data(session, 1, log)) {
        for (const CrcDomain& entry : domains) {
            auto* domain = new ConfigCRC8DomainData;
            domain->m_strName = entry.name;
            domain->m_nCount = static_cast<int>(entry.bytes.size());
            domain->m_pBytes = new unsigned char[entry.bytes.size() + 1]();
            std::memcpy(domain->m_pBytes, entry.bytes.data(), entry.bytes.size());
            domain->m_DID[0] = entry.high;
            domain->m_DID[1] = entry.low;
            domain->m_nCRC = Crc8Of(entry.bytes);
            domain->m_bInclude = entry.include;
            m_record->m_Domains.Add(domain);
            m_record->m_nLength += domain->m_nCount;
        }
        m_record->m_pData = new unsigned char[static_cast<std::size_t>(m_record->m_nLength) + 1]();
    }
    ~CrcRecord() { BroskDestroyConfigCRC8Data(m_session, m_record, 1, m_log); }
    CrcRecord(const CrcRecord&) = delete;
    CrcRecord& operator=(const CrcRecord&) = delete;

    ConfigCRC8Data* Get() const { return m_record; }
    ConfigCRC8DomainData& Domain(int index) const { return *static_cast<ConfigCRC8DomainData*>(m_record->m_Domains[index]); }

private:
    CSgCom25* m_session;
    CStdioFile* m_log;
    ConfigCRC8Data* m_record;
};
