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
// The variants compare a group's PID as it is written: "050" or a decimal "80" is not "50".
constexpr const wchar_t* kFirstPidOfHrvdm01 = L"50";
constexpr const wchar_t* kPidOfFourBytes = L"20";   // HRVABSEU12's shortened messages
constexpr const wchar_t* kPidOfFiveBytes = L"4A";

bool IsVariant(const CString& ecuName, const wchar_t* variant) {
    return ecuName.CompareNoCase(variant) == 0;
}

// Works the byte records off by position, pass after pass, as the ECU variant sends them: a
// download group's pass runs while its records keep the group's PID, a message takes its first
// record and up to five behind it. A message never reaches into the records of another group:
// where its group ends first, the filler stands in its remaining places. HRVKWS21's parts of its
// group 0004471230, moved to the end one behind the other, are groups like any others.
class Planner {
public:
    Planner(CC25Com& com, const CString& ecuName, const CString& preService, std::optional<BYTE> testValue)
        : m_com(com), m_ecuName(ecuName), m_preService(preService), m_testValue(testValue) {}

    std::optional<DownloadPlan> Plan() {
        if (!Order()) return std::nullopt;
        const int count = RecordCount(m_com);
        if (count == 0) {
            m_com.WriteLog(TavloRowText(931, {Number(0)}), 1);
            return std::nullopt;
        }
        DownloadPlan plan;
        plan.initialisationFirst = !Test() && (m_ecuName == L"SKRABS" || m_ecuName == L"PSM3V6");
        plan.connectionPerPass = IsVariant(m_ecuName, L"HRVABSEU12");
        plan.test = Test();
        // The passes end before a last record that stands alone: the check finds it unsent.
        for (int r = 0; r + 1 < count;) {
            std::optional<PlannedPass> pass = PlanPass(r);
            if (!pass) return std::nullopt;
            r = pass->end;
            plan.passes.push_back(std::move(*pass));
        }
        if (!PlanIsSound(m_com, plan, m_ecuName)) return std::nullopt;
        return plan;
    }

private:
    bool Test() const { return m_testValue.has_value(); }

    // The end of the records of the group of record r, that a pass beginning there may take;
    // laid out once, so that a long group costs no more.
    int GroupEnd(int r) {
        if (m_groupEnds.empty()) {
            const int count = RecordCount(m_com);
            m_groupEnds.assign(static_cast<std::size_t>(count), count);
            for (int k = count - 2; k >= 0; --k) {
                const bool same = RecordAt(m_com, k).GROUP == RecordAt(m_com, k + 1).GROUP;
                m_groupEnds[static_cast<std::size_t>(k)] = same ? m_groupEnds[static_cast<std::size_t>(k + 1)] : k + 1;
            }
        }
        return m_groupEnds[static_cast<std::size_t>(r)];
    }

    // HRVDM01 begins with its first record of PID 50; HRVKWS21 (not in the test download)
    // moves every record of group 0004471230 to the end, in their order.
    bool Order() {
        CPtrArray& records = m_com.m_Records;
        if (IsVariant(m_ecuName, L"HRVDM01")) {
            int first50 = 0;
            while (first50 < RecordCount(m_com) && RecordAt(m_com, first50).PID != kFirstPidOfHrvdm01) ++first50;
            if (first50 == RecordCount(m_com)) {
                m_com.WriteLog(TavloRowText(933, {m_ecuName}), 1);
                return false;
            }
            std::rotate(records.begin(), records.begin() + first50, records.end());
        }
        if (!Test() && IsVariant(m_ecuName, L"HRVKWS21")) {
            std::stable_partition(records.begin(), records.end(), [&](void* record) {
                return !IsGatheredGroup(m_ecuName, static_cast<ParaByteRecord*>(record)->GRP);
            });
        }
        return true;
    }

    std::optional<PlannedPass> PlanPass(int r) {
        const ParaByteRecord& first = RecordAt(m_com, r);
        PlannedPass pass;
        pass.grp = first.GRP;
        pass.pid = first.PID;
        pass.mode = first.MODE;
        pass.key = first.PID;
        pass.first = r;
        // The service is looked up now, whole: only the entries of the keys the passes use are
        // read, and one that the library would run cut stops the download before it sends.
        const std::optional<CString> service = m_com.RawServiceName(pass.key, m_ecuName, m_preService);
        if (!service) return std::nullopt;
        pass.service = *service;
        const BYTE mode = ByteOf(first.MODE);
        if (mode == kGroupMode) {
            if (!SendPidList(r, GroupEnd(r), pass)) return std::nullopt;
        } else if (mode == 0x2E || mode == 0x3B) {
            SendPidListAbs(r, GroupEnd(r), pass);
        } else {
            // A pass that could send nothing would never end.
            m_com.WriteLog(TavloRowText(934, {RecordName(m_com, r), FormatText(L"%02X", mode), first.GRP}), 1);
            return std::nullopt;
        }
        return pass;
    }

    // The test download sends its value in place of a data byte, but for the records of PID 50
    // of the variant HRVDM01 (so written), which keep their own bytes.
    bool KeepsByte(int r) {
        return !Test() || (m_ecuName == L"HRVDM01" && RecordAt(m_com, r).PID == kFirstPidOfHrvdm01);
    }

    BYTE DataByte(int r) { return KeepsByte(r) ? ByteOf(RecordAt(m_com, r).WERT) : *m_testValue; }

    // The messages of a download group's pass, laid out for sending (with a test value, those of
    // the test download): the header of records h to h + 5 with the checksum of the count's data
    // records at its last two places, then data messages of six records each, each beginning with
    // the mode of its first record, while that record keeps the PID of record h + 1; then the
    // end. Records of the group behind its count go out in the data messages as well, with their
    // own bytes: they pad its last message.
    bool SendPidList(int h, int end, PlannedPass& pass) {
        if (end - h < kHeaderBytes) {
            m_com.WriteLog(TavloRowText(948, {RecordAt(m_com, h).GRP, RecordName(m_com, h), Number(end - h)}), 1);
            return false;
        }
        const CString& pid = RecordAt(m_com, h + 1).PID;
        int stop = h + kHeaderBytes;
        while (stop < end && RecordAt(m_com, stop).PID == pid) stop = std::min(stop + kDataPerMessage, end);
        pass.end = stop;

        const int counted = std::min(stop, h + kHeaderBytes + ByteOf(RecordAt(m_com, h + 1).WERT));
        int checksum = 1;
        for (int k = h + kHeaderBytes; k < counted; ++k) checksum += DataByte(k);
        RecordAt(m_com, h + 4).WERT = ByteOf(checksum);
        RecordAt(m_com, h + 5).WERT = ByteOf(checksum >> 8);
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

        for (int k = h + kHeaderBytes; k < stop; k += kDataPerMessage) {
            const int last = std::min(k + kDataPerMessage, stop);
            PlannedMessage message;
            message.bytes.assign(kMessageLength, kFiller);
            message.records.assign(kMessageLength, -1);
            message.bytes[0] = ByteOf(RecordAt(m_com, k).MODE);
            for (int r = k; r < last; ++r) {
                message.bytes[static_cast<std::size_t>(1 + r - k)] = DataByte(r);
                message.records[static_cast<std::size_t>(1 + r - k)] = r;
            }
            if (!Test() && last == RecordCount(m_com) && last - k < kDataPerMessage) {
                message.recordsEnded = RecordAt(m_com, last - 1).PID;
            }
            pass.messages.push_back(std::move(message));
        }
        PlannedMessage endMessage;
        endMessage.bytes.assign(kMessageLength, kFiller);
        endMessage.bytes[0] = kEndMode;
        endMessage.records.assign(kMessageLength, -1);
        pass.messages.push_back(std::move(endMessage));
        return true;
    }

    // The one message of a pass of mode 2E or 3B, laid out for sending (with a test value, the
    // test download's): the mode and byte of record r (29 and the byte with bit 7 set for
    // HRVABSCI12), the bytes of the records behind it as far as the message reaches, the filler
    // at the places left; a checksum record taken last puts 1 + bytes 2 to 5 at the last place.
    // The test download sends its value at places 2 to 6, and the checksum of four of them at the
    // last place when record r is a checksum record. HRVABSEU12 sends four places of PID 20 and
    // five of 4A; the records behind that cut are named when the message goes.
    void SendPidListAbs(int r, int end, PlannedPass& pass) {
        const int last = std::min(end, r + kMessageLength - 1);
        pass.end = last;
        ParaByteRecord& first = RecordAt(m_com, r);
        int length = kMessageLength;
        if (IsVariant(m_ecuName, L"HRVABSEU12")) {
            if (first.PID == kPidOfFourBytes) length = 4;
            if (first.PID == kPidOfFiveBytes) length = 5;
        }
        PlannedMessage message;
        message.bytes.assign(kMessageLength, kFiller);
        message.records.assign(kMessageLength, -1);
        message.bytes[0] = ByteOf(first.MODE);
        for (int k = r; k < last; ++k) {
            const auto place = static_cast<std::size_t>(1 + k - r);
            message.bytes[place] = ByteOf(RecordAt(m_com, k).WERT);
            message.records[place] = k;
        }
        if (IsVariant(m_ecuName, L"HRVABSCI12")) {
            message.bytes[0] = 0x29;
            message.bytes[1] = ByteOf(first.WERT | 0x80);
        }
        constexpr std::size_t kSumPlace = kMessageLength - 1;
        if (Test()) {
            std::fill(message.bytes.begin() + 2, message.bytes.end(), *m_testValue);
            if (first.TYPE == L"C") {
                const int checksum = 1 + 4 * *m_testValue;
                message.bytes[kSumPlace] = ByteOf(checksum);
                first.WERT = ByteOf(checksum);
                message.checksum = checksum;
                message.checksumPlaces = {kSumPlace};
            }
        } else {
            ParaByteRecord& lastRecord = RecordAt(m_com, last - 1);
            if (last - r > 1 && lastRecord.TYPE == L"C") {
                const int checksum = 1 + message.bytes[2] + message.bytes[3] + message.bytes[4] + message.bytes[5];
                message.bytes[kSumPlace] = ByteOf(checksum);
                lastRecord.WERT = ByteOf(checksum);
                message.checksum = checksum;
                message.checksumPlaces = {kSumPlace};
            }
            if (last == RecordCount(m_com) && last - r < kMessageLength - 1) message.recordsEnded = lastRecord.PID;
        }
        CString names, values, lastName;
        for (std::size_t place = static_cast<std::size_t>(length); place < message.records.size(); ++place) {
            const int cut = message.records[place];
            if (cut < 0) continue;
            // A field of several bytes is named once.
            const CString name = RecordName(m_com, cut);
            if (name != lastName) names += (names.IsEmpty() ? L"" : L", ") + name;
            lastName = name;
            values += (values.IsEmpty() ? L"" : L" ") + FormatText(L"%02X", message.bytes[place]);
            message.cutRecords.push_back(cut);
        }
        if (!message.cutRecords.empty()) {
            message.cutNote = TavloRowText(952, {first.GRP, first.PID, Number(length), names, values});
        }
        message.bytes.resize(static_cast<std::size_t>(length));
        message.records.resize(static_cast<std::size_t>(length));
        pass.messages.push_back(std::move(message));
    }

    CC25Com& m_com;
    const CString& m_ecuName;
    const CString& m_preService;
    std::optional<BYTE> m_testValue;
    std::vector<int> m_groupEnds;
};

}  // namespace

std::optional<DownloadPlan> PlanDownload(CC25Com& com, const CString& ecuName, const CString& preService,
                                         std::optional<BYTE> testValue) {
    return Planner(com, ecuName, preService, testValue).Plan();
}
