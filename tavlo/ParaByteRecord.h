#pragma once
// One parameter field of a part-number block, later one parameter byte.
#include "afx/CString.h"

struct ParaByteRecord {
    CString PID;     // the value text of the first record of the record's group
    CString TYPE;    // "B", "D", "E", "I", "H", "C"
    CString ORG;     // the value text; after building the byte as hexadecimal text
    int WERT = 0;    // the value; after building the byte value
    CString GRP;     // group key, ten characters
    int STAR = 0;    // first bit of the field
    int ENDE = 0;    // last bit
    int BITS = 0;    // ENDE - STAR
    int MODE = 0;    // download mode of the field
    int LINE = -1;   // after building: the index of the field the byte was built from
    int GROUP = -1;  // the number of its group: a new one at every change of GRP and block start
};
