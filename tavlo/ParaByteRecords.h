#pragma once
// Access to the communication object's parameter-byte records by index.
#include "tavlo/C25Com.h"
#include "tavlo/ParaByteRecord.h"

// A number as the log writes it.
inline CString Number(int value) {
    return FormatText(L"%d", value);
}

// A record's value as the byte that goes out: its low eight bits.
inline BYTE ByteOf(int value) {
    return static_cast<BYTE>(value & 0xFF);
}

inline int RecordCount(const CC25Com& com) {
    return com.m_Records.GetSize();
}

inline ParaByteRecord& RecordAt(CC25Com& com, int index) {
    return *static_cast<ParaByteRecord*>(com.m_Records[index]);
}

// The record as the log names it: the field of the source lines a byte record was built from.
inline CString RecordName(CC25Com& com, int index) {
    const int line = RecordAt(com, index).LINE;
    return FormatText(L"%d", line >= 0 ? line : index);
}
