#pragma once
// The caller's three blocks that receive the answer of a raw diagnostic request. The
// caller allocates them with exactly these sizes and frees them; the library only writes
// into them and never past them.
#include "afx/Collections.h"

using ResponseArray = CPtrArray;

enum ResponseBlock : int {
    RESPONSE_PAYLOAD = 0,   // unsigned char[RESPONSE_PAYLOAD_BYTES]: the payloads, one after the other
    RESPONSE_LENGTH = 1,    // int: the number of payload bytes
    RESPONSE_KIND = 2,      // wchar_t[RESPONSE_KIND_CHARS]: kind of the last message, e.g. "COMPLETE_MSG"
    RESPONSE_BLOCKS = 3,
};

constexpr int RESPONSE_PAYLOAD_BYTES = 4098;
constexpr int RESPONSE_KIND_CHARS = 4098;
