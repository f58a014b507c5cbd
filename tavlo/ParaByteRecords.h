#pragma once
// Access to the communication object's parameter-byte records by index.
#include "tavlo/C25Com.h"
#include "tavlo/ParaByteRecord.h"

inline int RecordCount(const CC25Com& com) {
    return com.m_Records.GetSize();
}

inline ParaByteRecord& RecordAt(CC25Com& com, int index) {
    return *static_cast<ParaByteRecord*>(com.m_Records[index]);
}
