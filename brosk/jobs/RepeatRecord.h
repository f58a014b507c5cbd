#pragma once
// The optional repeat rule of a coding run, built by a caller that wants repeats.
#include <cstdint>

#include "afx/Collections.h"

struct RepeatRecord {
    std::int32_t m_nReserved = 0;   // not read by the library
    CString m_sDomain;              // the only domain whose meanings and defaults may be selected
    int m_nAttempts = 0;            // attempts; also the factor of the job time-out
    int m_nDelay = 0;               // retry delay of the job groups' jobs, in ms
    CPtrArray m_ToleratedErrors;    // elements point to unsigned 16-bit runtime error numbers
    int m_nRepeated = 0;            // written by the run: 1 in every attempt after the first
};
