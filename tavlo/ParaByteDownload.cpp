// The download of the parameter-byte records to an older ECU, in passes.
#include <algorithm>
#include <vector>

#include "tavlo/C25Com.h"
#include "tavlo/ParaByte.h"
#include "tavlo/ParaByteRecords.h"
#include "tavlo/TavloRows.h"

namespace {

constexpr BYTE kGroupMode = 0x34;
constexpr int kMessageLength = 7;
constexpr BYTE kEndMessage[kMessageLength] = {0x37, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

BYTE ByteOf(int value) {
    return static_cast<BYTE>(value & 0xFF);
}

bool IsVariant(const CString& ecuName, const wchar_t* variant) {
    return ecuName.CompareNoCase(variant) == 0;
}

bool IsMessageMode(BYTE mode) {
    return mode == 0x2E || mode == 0x3B;
}

// One past the last data record of the MODE 0x34 group at first; -1, with the reason logged,
// when the group does not hold exactly the data records that its count announces: a short
// group would lend records of the next block to its last message, a long one would send its
// surplus where the ECU drops it.
int GroupEnd(CC25Com& com, int first) {
    const int count = RecordCount(com);
    if (first + 5 >= count) {
        com.WriteLog(TavloRowText(931, {FormatText(L"%d", first)}), 1);
        return -1;
    }
    const ParaByteRecord& counter = RecordAt(com, first + 1);
    const int announced = ByteOf(counter.WERT);
    int end = first + 2;
    while (end < count && RecordAt(com, end).PID == counter.PID) ++end;
    const int data = end - (first + 6);
    if (data != announced) {
        com.WriteLog(TavloRowText(936, {RecordAt(com, first).GRP, counter.PID, FormatText(L"%d", std::max(data, 0)),
                                        FormatText(L"%d", announced)}),
                     1);
        return -1;
    }
    return end;
}

// One past the last record of the MODE 0x2E or 0x3B message at first: the records of its
// PID, which the ECU keeps under the PID's byte. -1, with the reason logged, when they do not
// fit into one message: the next message would take a data record for its PID.
int MessageEnd(CC25Com& com, int first) {
    const int count = RecordCount(com);
    const ParaByteRecord& pid = RecordAt(com, first);
    int end = first + 1;
    while (end < count && RecordAt(com, end).PID == pid.PID) ++end;
    if (end - first > kMessageLength - 1) {
        com.WriteLog(TavloRowText(940, {pid.GRP, pid.PID, FormatText(L"%d", end - first),
                                        FormatText(L"%d", kMessageLength - 1)}),
                     1);
        return -1;
    }
    return end;
}

// One past the last record that the pass beginning at first takes; -1, with the reason logged,
// when the records from there cannot go out as a pass.
int PassEnd(CC25Com& com, int first) {
    const BYTE mode = ByteOf(RecordAt(com, first).MODE);
    if (mode == kGroupMode) return GroupEnd(com, first);
    if (IsMessageMode(mode)) return MessageEnd(com, first);
    // A pass that could send nothing would never end.
    com.WriteLog(TavloRowText(934, {FormatText(L"%d", first), FormatText(L"%02X", mode)}), 1);
    return -1;
}

// Moves the records that match to the end of the array, keeping their order.
template <typename Match>
void MoveToEnd(CC25Com& com, Match&& match) {
    std::stable_partition(com.m_Records.begin(), com.m_Records.end(),
                          [&](void* record) { return !match(*static_cast<ParaByteRecord*>(record)); });
}

}  // namespace

void CParaByte::LogChecksum(CC25Com& com, int checksum) {
    const CString hex = FormatText(L"%04X", checksum & 0xFFFF);
    m_sMessage = com.LabelOf(54920) + FormatText(L"%d", checksum) + L" =>> " + hex.Right(2) + L" " + hex.Left(2);
    com.WriteLog(m_sMessage, 1);
}

void CParaByte::LogRecordsEnded(CC25Com& com, const ParaByteRecord& last) {
    m_sMessage = com.LabelOf(54912) + L"PID " + last.PID;
    com.WriteLog(m_sMessage, 1);
}

bool CParaByte::OpenForPass(CC25Com& com, int channel, const ParaByteRecord& first, const CString& ecuName,
                            const CString& initJob, const CString& preService, bool initialisationFirst) {
    const auto rawService = [&] { return com.DoRawService(channel, first.PID, ecuName, preService); };
    const auto initialisation = [&] {
        if (initJob.IsEmpty()) return true;
        const int colon = initJob.Find(L':');
        const CString service = colon < 0 ? CString() : initJob.Left(colon);
        const CString parameter = colon < 0 ? initJob : initJob.Mid(colon + 1);
        return com.DoServiceWithReport(channel, service, parameter) != 0;
    };
    if (initialisationFirst) return initialisation() && rawService();
    return rawService() && initialisation();
}

bool CParaByte::RunDownload(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                            const CString& preService, const CString& postService, int firmware, int driverType,
                            int baudRate) {
    return RunPasses(com, channel, ecuName, initJob, preService, postService, firmware, driverType, baudRate,
                     std::nullopt);
}

bool CParaByte::RunDownloadTest(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                                const CString& preService, const CString& postService, int testValue, int firmware,
                                int driverType, int baudRate) {
    return RunPasses(com, channel, ecuName, initJob, preService, postService, firmware, driverType, baudRate,
                     ByteOf(testValue));
}

bool CParaByte::RunPasses(CC25Com& com, int channel, const CString& ecuName, const CString& initJob,
                          const CString& preService, const CString& postService, int firmware, int driverType,
                          int baudRate, std::optional<BYTE> testValue) {
    const bool test = testValue.has_value();
    const CString separator = TavloRow(1004);
    if (IsVariant(ecuName, L"HRVDM01")) {
        const auto first50 = std::find_if(com.m_Records.begin(), com.m_Records.end(), [](void* record) {
            return static_cast<ParaByteRecord*>(record)->PID == L"50";
        });
        if (first50 == com.m_Records.end()) {
            com.WriteLog(TavloRowText(933, {ecuName}), 1);
            return false;
        }
        std::rotate(com.m_Records.begin(), first50, com.m_Records.end());
    }
    if (!test && IsVariant(ecuName, L"HRVKWS21")) MoveToEnd(com, [](const ParaByteRecord& r) { return r.GRP == L"0004471230"; });

    // Every pass is laid out before the first one is sent: records that cannot go out whole
    // stop the download before the ECU has taken any of them.
    const int count = RecordCount(com);
    int position = 1;
    while (count > 1 && position < count) {
        const int end = PassEnd(com, position - 1);
        if (end < 0) return false;
        position = end + 1;
    }
    // Every record must go out: a record left behind would be reported as downloaded.
    if (position - 1 < count || count == 0) {
        com.WriteLog(TavloRowText(935, {FormatText(L"%d", std::max(count - 1, 0))}), 1);
        return false;
    }

    position = 1;
    while (position < count) {
        --position;
        const ParaByteRecord& first = RecordAt(com, position);
        com.WriteLog(separator, 1);
        if (!test) com.WriteLog(com.LabelOf(11096) + first.GRP, 1);
        com.WriteLog(com.Label(L"PID") + first.PID, 1);
        com.WriteLog(com.Label(L"ModeByte") + FormatText(L"%d", first.MODE), 1);

        // What the ECU takes must stand in the log: a log that lost a line gets no further pass.
        if (com.m_bLogLineLost) return false;
        if (channel == 0) channel = com.StartConnection(ecuName, com.m_nPin, firmware, driverType, baudRate);
        const bool initialisationFirst = !test && (ecuName == L"SKRABS" || ecuName == L"PSM3V6");
        if (!OpenForPass(com, channel, first, ecuName, initJob, preService, initialisationFirst)) return false;

        const bool sent = ByteOf(first.MODE) == kGroupMode ? SendGroup(com, channel, position, ecuName, testValue)
                                                           : SendMessage(com, channel, position, ecuName, testValue);
        if (!sent) return false;
        if (!com.DoDiagServiceWait(channel, postService)) return false;
        if (IsVariant(ecuName, L"HRVABSEU12")) com.CloseChannel(&channel);
    }
    com.WriteLog(separator, 1);
    return true;
}

bool CParaByte::SendPidList(CC25Com& com, int channel, int& position) {
    return SendGroup(com, channel, position, CString(), std::nullopt);
}

bool CParaByte::SendPidListTest(CC25Com& com, int channel, int& position, BYTE testValue, const CString& ecuName) {
    return SendGroup(com, channel, position, ecuName, testValue);
}

bool CParaByte::SendPidListAbs(CC25Com& com, int channel, int& position, const CString& ecuName) {
    return SendMessage(com, channel, position, ecuName, std::nullopt);
}

bool CParaByte::SendPidListAbsTest(CC25Com& com, int channel, int& position, const CString& ecuName,
                                   BYTE testValue) {
    return SendMessage(com, channel, position, ecuName, testValue);
}

bool CParaByte::SendGroup(CC25Com& com, int channel, int& position, const CString& ecuName,
                          std::optional<BYTE> testValue) {
    const int h = position;
    const int end = GroupEnd(com, h);
    if (end < 0) return false;
    // The test download sends its value in place of each data byte, but for the PID 50
    // records of the variant HRVDM01, which keep their own bytes.
    const bool keepsPid50 = ecuName == L"HRVDM01";
    const auto sendsTestValue = [&](const ParaByteRecord& record) {
        return testValue.has_value() && !(keepsPid50 && record.PID == L"50");
    };
    int checksum = 1;
    for (int k = h + 6; k < end; ++k) {
        const ParaByteRecord& record = RecordAt(com, k);
        checksum += sendsTestValue(record) ? *testValue : ByteOf(record.WERT);
    }
    LogChecksum(com, checksum);
    const BYTE low = ByteOf(checksum);
    const BYTE high = ByteOf(checksum >> 8);
    RecordAt(com, h + 4).WERT = low;
    RecordAt(com, h + 5).WERT = high;
    const BYTE first[kMessageLength] = {ByteOf(RecordAt(com, h).MODE), ByteOf(RecordAt(com, h).WERT),
                                        ByteOf(RecordAt(com, h + 1).WERT), ByteOf(RecordAt(com, h + 2).WERT),
                                        ByteOf(RecordAt(com, h + 3).WERT), low, high};
    if (!com.SendCollectionMessage(channel, first, kMessageLength)) return false;

    // Data messages of six bytes each, taken from the group's own records only; the places
    // behind its last record keep the filler FF.
    for (int k = h + 6; k < end;) {
        const ParaByteRecord& record = RecordAt(com, k);
        const int messageEnd = std::min(k + kMessageLength - 1, end);
        BYTE message[kMessageLength] = {ByteOf(record.MODE), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const bool test = sendsTestValue(record);
        for (int r = k; r < messageEnd; ++r) message[1 + r - k] = test ? *testValue : ByteOf(RecordAt(com, r).WERT);
        if (messageEnd - k < kMessageLength - 1) LogRecordsEnded(com, RecordAt(com, messageEnd - 1));
        k = messageEnd;
        if (!com.SendCollectionMessage(channel, message, kMessageLength)) return false;
    }
    position = end + 1;
    return com.SendCollectionMessage(channel, kEndMessage, kMessageLength);
}

bool CParaByte::SendMessage(CC25Com& com, int channel, int& position, const CString& ecuName,
                            std::optional<BYTE> testValue) {
    const int end = MessageEnd(com, position);
    if (end < 0) return false;
    int next = position;
    ParaByteRecord* first = &RecordAt(com, next++);
    BYTE message[kMessageLength] = {ByteOf(first->MODE), ByteOf(first->WERT), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (IsVariant(ecuName, L"HRVABSCI12")) {
        message[0] = 0x29;
        message[1] = ByteOf(first->WERT | 0x80);
    }
    // The record whose TYPE and PID decide the checksum and the length: the last one taken,
    // or in the test download, which takes none behind the first, the first.
    ParaByteRecord* last = first;
    if (testValue.has_value()) {
        std::fill(message + 2, message + kMessageLength, *testValue);
        next = end;
    } else {
        int filled = 2;
        for (; next < end; ++filled) {
            last = &RecordAt(com, next++);
            message[filled] = ByteOf(last->WERT);
        }
        if (filled < kMessageLength) LogRecordsEnded(com, *last);
    }
    if (last->TYPE == L"C") {
        const int checksum = 1 + message[2] + message[3] + message[4] + message[5];
        message[6] = ByteOf(checksum);
        last->WERT = message[6];
        LogChecksum(com, checksum);
    }
    int length = kMessageLength;
    if (IsVariant(ecuName, L"HRVABSEU12")) {
        if (last->PID == L"20") length = 4;
        if (last->PID == L"4A") length = 5;
    }
    position = next + 1;
    return com.SendCollectionMessage(channel, message, length);
}
