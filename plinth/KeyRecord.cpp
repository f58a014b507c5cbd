/*
 * Copies seven text fields of the caller's ConfigZKBData into a KeyRequestFields; the pointer must
 * point to a ConfigZKBData.
 */
#include "plinth/KeyRecord.h"

#include "common/ConfigZKBData.h"

KeyRequestFields KeyRequestFieldsOf(const void* configZKBData) {
    const auto& record = *static_cast<const ConfigZKBData*>(configZKBData);
    return KeyRequestFields{record.m_strFIN,  record.m_strAccessMode, record.m_strECUName,  record.m_strVariant,
                            record.m_strSeed, record.m_strDivision,   record.m_strModelLine};
}
