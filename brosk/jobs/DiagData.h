#pragma once
// The diagnostic data record that carries request bytes and job parameters between
// the program and the ECU communication library. Records and their buffers are made
// and released by the library only (BroskAllocData / BroskDestroyData).
#include "afx/Collections.h"

// Type codes of diagnostic parameters, as the runtime and the service descriptions
// name them.
enum DSP_TYPE : int {
    DSP_TYPE_UBYTE = 0,
    DSP_TYPE_UWORD = 1,
    DSP_TYPE_ULONG = 2,
    DSP_TYPE_SBYTE = 3,
    DSP_TYPE_SWORD = 4,
    DSP_TYPE_SLONG = 5,
    DSP_TYPE_FLOAT = 6,
    DSP_TYPE_UBYTEP = 7,
    DSP_TYPE_UWORDP = 8,
    DSP_TYPE_ULONGP = 9,
    DSP_TYPE_SBYTEP = 10,
    DSP_TYPE_SWORDP = 11,
    DSP_TYPE_SLONGP = 12,
    DSP_TYPE_FLOATP = 13,
    DSP_TYPE_BOOL = 14,
    DSP_TYPE_DUMP = 15,
    DSP_TYPE_APTR = 16,
    DSP_TYPE_STRING = 17,
    DSP_TYPE_CHOICE = 18,
    DSP_TYPE_SPECIAL = 19,
    DSP_TYPE_UNKNOWN = 20,
    DSP_TYPE_STRINGID = 21,
    DSP_TYPE_UNICODE = 22,
    DSP_TYPE_CONSTANT = 23,
    DSP_TYPE_MAX = 24,
};

// Elements of the data buffer and their width: the buffer holds
// DIAG_DATA_CAPACITY * DIAG_DATA_ELEMENT_SIZE bytes.
constexpr int DIAG_DATA_CAPACITY = 4098;
constexpr int DIAG_DATA_ELEMENT_SIZE = 4;
constexpr int DIAG_DATA_BUFFER_BYTES = DIAG_DATA_CAPACITY * DIAG_DATA_ELEMENT_SIZE;

struct DiagData {
    unsigned char* data = nullptr;   // DIAG_DATA_BUFFER_BYTES bytes, zero-filled at creation
    int length = 0;                  // valid bytes in data
    int capacity = 0;                // DIAG_DATA_CAPACITY once created
    int type = 0;                    // DSP_TYPE of the parameter carried
};

// A job's parameters in the service's order; the array belongs to its builder,
// the records to the library.
using PrepPresArray = CPtrArray;
