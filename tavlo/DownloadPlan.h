#pragma once
// The whole download, laid out before its first request: every pass with the key of its open
// service and every message's bytes, in the order and forms of the ECU variant. Sending only
// sends the plan, so records that cannot go out whole stop the download before the ECU took
// anything.
#include <optional>
#include <vector>

#include "afx/CString.h"
#include "afx/Types.h"

class CC25Com;

// The forms of the download's messages.
namespace downloadform {
inline constexpr BYTE kGroupMode = 0x34;    // a download group's header, and data messages
inline constexpr BYTE kTransferMode = 0x36; // its data messages in the transfer-data form
inline constexpr BYTE kEndMode = 0x37;      // its end
inline constexpr int kMessageLength = 7;
inline constexpr int kHeaderBytes = 6;      // identifier, count, two bytes, checksum low and high
inline constexpr int kDataPerMessage = kMessageLength - 1;
}  // namespace downloadform

struct PlannedMessage {
    std::vector<BYTE> bytes;           // as sent, the length included
    // Per byte: the index of the record whose place it is; -1 for the mode, a filler or an end.
    std::vector<int> records;
    std::optional<int> checksum;       // logged before the message goes
    std::vector<std::size_t> checksumPlaces;   // the places that carry it
    std::optional<CString> recordsEnded;   // the PID logged when the records ran out before it was full
    // The records behind a variant's cut of the message, which it does not carry, and the line
    // that names them when the message goes.
    std::vector<int> cutRecords;
    std::optional<CString> cutNote;
};

struct PlannedPass {
    CString grp;                       // its group's key, PID text and mode, for the log
    CString pid;
    int mode = 0;
    CString key;                       // the key of its open service: its group's PID as written
    CString service;                   // the service that opens it: the key's .mod entry, or the pre-service
    int first = 0;                     // its group's records, from first to one before end
    int end = 0;
    std::vector<PlannedMessage> messages;
};

struct DownloadPlan {
    std::vector<PlannedPass> passes;
    bool initialisationFirst = false;  // the initialisation job before the open service
    bool connectionPerPass = false;    // the channel closed after every pass
    bool test = false;                 // the test value sent in place of the data bytes
};

// Plans the download of the communication object's byte records for the ECU variant; with a
// test value, the test download. Puts the records in the variant's order and writes the
// checksums into their records; takes each pass's open service from the ECU's section of the
// .mod file, the pre-service where it has none. None, with the reason logged, when the plan
// does not pass PlanIsSound, a service it would run does not fit what the library reads, or it
// cannot be laid out at all.
std::optional<DownloadPlan> PlanDownload(CC25Com& com, const CString& ecuName, const CString& preService,
                                         std::optional<BYTE> testValue);
