// The configuration-CRC and key records that the coding shares with the program.
#include "brosk/jobs/Varcoding.h"
#include "brosk/binding/SgCom25.h"

const wchar_t* const kKeyCalculationModelLines = L"C500/C600";

// m_sClassName prefixes the names that Guarded logs, e.g. "CVarcoding" + "::" + "CreateXMLTag()"
// gives "CVarcoding::CreateXMLTag()".
CVarcoding::CVarcoding() : m_sClassName(L"CVarcoding") {}

CVarcoding::~CVarcoding() = default;

ConfigCRC8Data* CVarcoding::CreateConfigCRC8Data(CSgCom25* session, int /*channel*/, CStdioFile* log) {
    // The channel is not read. If allocation or construction throws, Guarded logs it and the
    // caller gets null.
    return Guarded(session, log, L"CreateConfigCRC8Data()", static_cast<ConfigCRC8Data*>(nullptr),
                   [] { return new ConfigCRC8Data; });
}

ConfigCRC8DomainData* CVarcoding::CreateConfigCRC8DomainData(CSgCom25* session, int /*channel*/, CStdioFile* log) {
    return Guarded(session, log, L"CreateConfigCRC8DomainData()", static_cast<ConfigCRC8DomainData*>(nullptr),
                   [] { return new ConfigCRC8DomainData; });
}

int CVarcoding::DestroyConfigCRC8Data(CSgCom25* session, ConfigCRC8Data* record, int /*channel*/, CStdioFile* log) {
    // The record's destructor releases its domain records and buffers.
    Guarded(session, log, L"DestroyConfigCRC8Data()", 1, [&] {
        delete record;
        return 1;
    });
    return 1;
}

ConfigZKBData* CVarcoding::CreateConfigZKBData(CSgCom25* session, CString* fin, CString* /*thirdArgument*/,
                                               CString* seedService, CString* keyService, CString* ecuName,
                                               int channel, CStdioFile* log) {
    return Guarded(session, log, L"CreateConfigZKBData()", static_cast<ConfigZKBData*>(nullptr), [&] {
        auto* record = new ConfigZKBData;
        // Each text is copied into the record, so the caller's strings may be freed after the
        // call. fin, ecuName, seedService and keyService are dereferenced and must not be null.
        record->m_strFIN = *fin;
        record->m_strAccessMode = L"0B";
        record->m_strECUName = *ecuName;
        // The variant is copied only for a valid channel index; otherwise m_strVariant keeps the
        // value the record's constructor gave it.
        if (CSgCom25::IsChannelIndex(channel)) record->m_strVariant = session->m_sChannelVariant[channel];
        record->m_strDivision = L"BUS";
        record->m_strModelLine = kKeyCalculationModelLines;
        record->m_strSeedService = *seedService;
        record->m_strKeyService = *keyService;
        record->m_strSeed = kNoSeedYet;
        return record;
    });
}

int CVarcoding::DestroyConfigZKBData(CSgCom25* /*session*/, ConfigZKBData* record, int /*channel*/,
                                     CStdioFile* /*log*/) {
    // Unlike DestroyConfigCRC8Data, this release is neither guarded nor logged. A null record is a
    // no-op for delete.
    delete record;
    return 1;
}
