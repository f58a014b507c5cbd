#pragma once
// The two halves of a named job around the service's execution: its preparation
// parameters set from the caller's records, and its presentation parameters read into
// them, each by the type the service reports.
#include <cstdint>

#include "brosk/binding/SgCom25.h"

struct JobContext {
    CSgCom25& manager;
    CSgCom25* session;
    CStdioFile* log;
    std::uint32_t io;   // the service's IO object of this attempt
    int channel;
    CString service;
};

// A message of the job, logged at level 1; with errorText it becomes the session's error
// text first.
void JobMessage(const JobContext& job, const CString& message, bool errorText);

// The caller's list against the service's count of parameters of one side: a missing list
// (missingRow) or one of another size (countRow, then afterCountRow when not 0) fails with
// the message in the error text. A service without such parameters takes any list.
bool ListMatches(const JobContext& job, const PrepPresArray* list, WORD count, UINT missingRow, UINT countRow,
                 UINT afterCountRow);

// The record's data block read as a zero-terminated ANSI text.
CString RecordText(const DiagData* record);

// False after a failure, whose message has been written; the caller deletes the IO object.
bool SetPreparations(const JobContext& job, PrepPresArray* preparations);
bool ReadPresentations(const JobContext& job, PrepPresArray* presentations);
