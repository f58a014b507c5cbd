#include "tavlo/DownloadPlan.h"

#include <algorithm>

#include "tavlo/C25Com.h"
#include "tavlo/DownloadPlanCheck.h"
#include "tavlo/GatheredGroup.h"
#include "tavlo/ParaByteRecords.h"
#include "tavlo/TavloRows.h"

namespace {

using namespace downloadform;

constexpr BYTE kFiller = 0xFF;
constexpr BYTE kFirstPidOfHrvdm01 = 0x50;

BYTE ByteOf(int value) {
    return static_cast<BYTE>(value & 0xFF);
}

CString Number(int value) {
    return FormatText(L"%d", value);
}

bool IsVariant(const CString& ecuName, const wchar_t* variant) {
    return ecuName.CompareNoCase(variant) == 0;
}

// The records of one group: one GRP, one after the other.
struct Group {
    int first = 0;
    int end = 0;
    int Size() const { return end - first; }
};

std::vector<Group> Groups(CC25Com& com) {
    std::vector<Group> groups;
    for (int j = 0; j < RecordCount(com); ++j) {
        if (j == 0 || RecordAt(com, j).GRP != RecordAt(com, j - 1).GRP) groups.push_back({j, j});
        groups.back().end = j + 1;
    }
    return groups;
}

// The group's identifier: the byte its messages carry after their mode.
BYTE Identifier(CC25Com& com, const Group& group) {
    return ByteOf(RecordAt(com, group.first).WERT);
}

class Planner {
public:
    Planner(CC25Com& com, const CString& ecuName, std::optional<BYTE> testValue)
        : m_com(com), m_ecuName(ecuName), m_testValue(testValue) {}

    std::optional<DownloadPlan> Plan() {
        if (!Order()) return std::nullopt;
        const std::vector<Group> groups = Groups(m_com);
        if (groups.empty()) {
            m_com.WriteLog(TavloRowText(931, {Number(0)}), 1);
            return std::nullopt;
        }
        DownloadPlan plan;
        plan.initialisationFirst = !Test() && (m_ecuName == L"SKRABS" || m_ecuName == L"PSM3V6");
        plan.connectionPerPass = IsVariant(m_ecuName, L"HRVABSEU12");
        plan.test = Test();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            std::optional<PlannedPass> pass = PlanPass(groups[g], g + 1 == groups.size());
            if (!pass) return std::nullopt;
            plan.passes.push_back(std::move(*pass));
        }
        if (!PlanIsSound(m_com, plan, m_ecuName)) return std::nullopt;
        return plan;
    }

private:
    bool Test() const { return m_testValue.has_value(); }

    // The variant's order of the groups: HRVDM01 begins with its group of PID 50, HRVKWS21
    // sends its gathered group last.
    bool Order() {
        CPtrArray& records = m_com.m_Records;
        if (IsVariant(m_ecuName, L"HRVDM01")) {
            const std::vector<Group> groups = Groups(m_com);
            const auto first50 = std::find_if(groups.begin(), groups.end(), [&](const Group& group) {
                return Identifier(m_com, group) == kFirstPidOfHrvdm01;
            });
            if (first50 == groups.end()) {
                m_com.WriteLog(TavloRowText(933, {m_ecuName}), 1);
                return false;
            }
            std::rotate(records.begin(), records.begin() + first50->first, records.end());
        }
        if (!Test()) Gather();
        return true;
    }

    // Puts the records of the variant's gathered group last, each part's bytes behind those of
    // the parts before it: its bits go on where the part before it ended. A part begins at bit
    // 1 (the layout checked), also where it directly follows a part at the end of a block.
    void Gather() {
        CPtrArray& records = m_com.m_Records;
        const auto gathered = [&](void* record) {
            return IsGatheredGroup(m_ecuName, static_cast<ParaByteRecord*>(record)->GRP);
        };
        int bytesBefore = 0;
        int offset = 0;
        for (int j = 0; j < RecordCount(m_com); ++j) {
            if (!gathered(records[j])) continue;
            ParaByteRecord& record = RecordAt(m_com, j);
            if (record.STAR == 1) offset = 8 * bytesBefore;
            record.STAR += offset;
            record.ENDE += offset;
            ++bytesBefore;
        }
        std::stable_partition(records.begin(), records.end(), [&](void* record) { return !gathered(record); });
    }

    std::optional<PlannedPass> PlanPass(const Group& group, bool last) {
        const ParaByteRecord& first = RecordAt(m_com, group.first);
        PlannedPass pass;
        pass.grp = first.GRP;
        pass.pid = first.PID;
        pass.mode = first.MODE;
        pass.key = FormatText(L"%02X", Identifier(m_com, group));
        pass.first = group.first;
        pass.end = group.end;
        const BYTE mode = ByteOf(first.MODE);
        if (mode == kGroupMode) {
            if (!PlanGroup(group, last, pass)) return std::nullopt;
        } else if (mode == 0x2E || mode == 0x3B) {
            PlanMessage(group, last, pass);
        } else {
            // A pass that could send nothing would never end.
            m_com.WriteLog(TavloRowText(934, {RecordName(m_com, group.first), FormatText(L"%02X", mode), first.GRP}), 1);
            return std::nullopt;
        }
        return pass;
    }

    // A download group: the header with the group's count and checksum, its data six bytes to
    // a message, each message beginning with the mode of its first record, then the end.
    bool PlanGroup(const Group& group, bool last, PlannedPass& pass) {
        const int h = group.first;
        if (group.Size() < kHeaderBytes) {
            m_com.WriteLog(TavloRowText(948, {RecordAt(m_com, h).GRP, RecordName(m_com, h), Number(group.Size())}), 1);
            return false;
        }
        // The test download sends its value in place of each data byte, but for the group of
        // PID 50 of the variant HRVDM01, which keeps its own bytes.
        const bool keepsBytes = !Test() || (m_ecuName == L"HRVDM01" && Identifier(m_com, group) == kFirstPidOfHrvdm01);
        const auto dataByte = [&](int k) { return keepsBytes ? ByteOf(RecordAt(m_com, k).WERT) : *m_testValue; };
        int checksum = 1;
        for (int k = h + kHeaderBytes; k < group.end; ++k) checksum += dataByte(k);
        const BYTE low = ByteOf(checksum);
        const BYTE high = ByteOf(checksum >> 8);
        RecordAt(m_com, h + 4).WERT = low;
        RecordAt(m_com, h + 5).WERT = high;
        PlannedMessage header;
        header.bytes = {ByteOf(RecordAt(m_com, h).MODE)};
        header.records = {-1};
        for (int k = h; k < h + kHeaderBytes; ++k) {
            header.bytes.push_back(ByteOf(RecordAt(m_com, k).WERT));
            header.records.push_back(k);
        }
        header.checksum = checksum;
        header.checksumPlaces = {5, 6};
        pass.messages.push_back(std::move(header));

        for (int k = h + kHeaderBytes; k < group.end; k += kDataPerMessage) {
            const int end = std::min(k + kDataPerMessage, group.end);
            PlannedMessage message;
            message.bytes.assign(kMessageLength, kFiller);
            message.records.assign(kMessageLength, -1);
            message.bytes[0] = ByteOf(RecordAt(m_com, k).MODE);
            for (int r = k; r < end; ++r) {
                message.bytes[static_cast<std::size_t>(1 + r - k)] = dataByte(r);
                message.records[static_cast<std::size_t>(1 + r - k)] = r;
            }
            if (!Test() && last && end == group.end && end - k < kDataPerMessage) {
                message.recordsEnded = RecordAt(m_com, end - 1).PID;
            }
            pass.messages.push_back(std::move(message));
        }
        PlannedMessage end;
        end.bytes.assign(kMessageLength, kFiller);
        end.bytes[0] = kEndMode;
        end.records.assign(kMessageLength, -1);
        pass.messages.push_back(std::move(end));
        return true;
    }

    // One message of the group's records: its mode, its identifier and the bytes behind it
    // as far as the message reaches, the places behind them the filler; a checksum place that
    // ends the group takes the checksum.
    void PlanMessage(const Group& group, bool last, PlannedPass& pass) {
        const int h = group.first;
        ParaByteRecord& first = RecordAt(m_com, h);
        // HRVABSEU12 takes the messages of its identifiers 20 and 4A cut short.
        int length = kMessageLength;
        if (IsVariant(m_ecuName, L"HRVABSEU12")) {
            if (Identifier(m_com, group) == 0x20) length = 4;
            if (Identifier(m_com, group) == 0x4A) length = 5;
        }
        PlannedMessage message;
        message.bytes.assign(kMessageLength, kFiller);
        message.records.assign(kMessageLength, -1);
        message.bytes[0] = ByteOf(first.MODE);
        if (IsVariant(m_ecuName, L"HRVABSCI12")) message.bytes[0] = 0x29;
        const int placed = std::min(group.end, h + kMessageLength - 1);
        for (int r = h; r < placed; ++r) {
            const auto place = static_cast<std::size_t>(1 + r - h);
            message.bytes[place] = ByteOf(RecordAt(m_com, r).WERT);
            message.records[place] = r;
        }
        if (IsVariant(m_ecuName, L"HRVABSCI12")) message.bytes[1] = ByteOf(first.WERT | 0x80);
        if (Test()) {
            std::fill(message.bytes.begin() + 2, message.bytes.end(), *m_testValue);
            if (first.TYPE == L"C") {
                const int checksum = 1 + 4 * *m_testValue;
                message.bytes[kMessageLength - 1] = ByteOf(checksum);
                first.WERT = ByteOf(checksum);
                message.checksum = checksum;
                message.checksumPlaces = {kMessageLength - 1};
            }
        } else {
            ParaByteRecord& lastRecord = RecordAt(m_com, placed - 1);
            if (placed == group.end && placed - h > 1 && lastRecord.TYPE == L"C") {
                // The checksum over the four bytes behind the identifier stands at its own place.
                const auto place = static_cast<std::size_t>(placed - h);
                message.bytes[place] = 0;
                const int checksum = 1 + message.bytes[2] + message.bytes[3] + message.bytes[4] + message.bytes[5];
                message.bytes[place] = ByteOf(checksum);
                lastRecord.WERT = ByteOf(checksum);
                message.checksum = checksum;
                message.checksumPlaces = {place};
            }
            if (last && group.Size() < kDataPerMessage) message.recordsEnded = lastRecord.PID;
        }
        message.bytes.resize(static_cast<std::size_t>(length));
        message.records.resize(static_cast<std::size_t>(length));
        pass.messages.push_back(std::move(message));
    }

    CC25Com& m_com;
    const CString& m_ecuName;
    std::optional<BYTE> m_testValue;
};

}  // namespace

std::optional<DownloadPlan> PlanDownload(CC25Com& com, const CString& ecuName, std::optional<BYTE> testValue) {
    return Planner(com, ecuName, testValue).Plan();
}
