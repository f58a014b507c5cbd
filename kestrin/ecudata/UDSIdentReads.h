#pragma once
// The table of the sixteen identification reads of a UDS ECU, in the order in which the
// identification step runs them. Each read is one ReadDataByIdentifier over the request
// pattern; its descriptor says everything else.
#include <span>

#include "afx/CString.h"
#include "afx/StdioFile.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/ecudata/UDSIdBlock.h"
#include "kestrin/ecudata/UDSIdentData.h"
#include "kestrin/ecudata/UDSRequest.h"

class CCommonData;

template <class Record>
struct UDSIdentRead {
    const wchar_t* method;   // the method's name with "()"
    BYTE identifier[2];
    LengthRule rule;
    int length;              // of the whole answer; 0 with AtLeast: any length
    int blockSize;           // 0: one value after the identifier; else the answer's blocks from byte 3
    int lengthRow;
    OnException onException;
    // Stores one value (number 0) or one block (numbered from 0 in the answer's order).
    void (*store)(CCommonData& engine, std::span<const BYTE> bytes, int number, Record& record);
    int Record::*valid;
    int failureRow;          // the identification step's line when the read gives 0
};

enum UDSIdBlockRead : int {
    UDS_READ_ACTIVE_DIAG,
    UDS_READ_VERSION_HW,
    UDS_READ_VERSION_BL,
    UDS_READ_VERSION_SW,
    UDS_READ_PART_NUMBER_HW,
    UDS_READ_PART_NUMBER_SW,
    UDS_READ_SW_FINGERPRINT,
    UDS_READ_CONFIG_FINGERPRINT,
    UDS_READ_ROUTINE_FINGERPRINT,
    UDS_ID_BLOCK_READS,
};

enum UDSIdentDataRead : int {
    UDS_READ_CONFIG_WRITE_COUNTER,
    UDS_READ_SERIAL_NUMBER,
    UDS_READ_REPROG_ATTEMPT_COUNTER,
    UDS_READ_VIN_CURRENT,
    UDS_READ_VIN_ORIGINAL,
    UDS_READ_VIN_ODOMETER,
    UDS_READ_VIN_ODOMETER_LIMIT,
    UDS_IDENT_DATA_READS,
};

extern const UDSIdentRead<UDSIdBlock> kUDSIdBlockReads[UDS_ID_BLOCK_READS];
extern const UDSIdentRead<UDSIdentData> kUDSIdentDataReads[UDS_IDENT_DATA_READS];

// Runs the read on the application's session: 1 when the answer was accepted and stored
// (the valid flag then set), 0 otherwise.
template <class Record>
int RunUDSIdentRead(CCommonData& engine, const UDSIdentRead<Record>& read, Record* record, int channel,
                    CStdioFile* log);
