#include "tavlo/DownloadPlanCheck.h"

#include <algorithm>
#include <set>
#include <vector>

#include "tavlo/C25Com.h"
#include "tavlo/DownloadPlan.h"
#include "tavlo/ParaByteRecords.h"
#include "tavlo/TavloRows.h"

namespace {

using namespace downloadform;


CString Number(int value) {
    return FormatText(L"%d", value);
}

CString Hex(int value) {
    return FormatText(L"%02X", value & 0xFF);
}

struct Place {
    std::size_t message = 0;
    std::size_t position = 0;
    bool operator==(const Place&) const = default;
};

// Where the byte at bit star of its group stands in its pass: a download group's first six
// bytes in its header behind the mode, its data six to a message behind theirs; a message
// group's bytes behind the mode of its one message.
Place PlaceOfBits(bool downloadGroup, int star) {
    const int byte = (star - 1) / 8;
    if (!downloadGroup || byte < kHeaderBytes) return {0, static_cast<std::size_t>(byte + 1)};
    const int data = byte - kHeaderBytes;
    return {static_cast<std::size_t>(1 + data / kDataPerMessage), static_cast<std::size_t>(1 + data % kDataPerMessage)};
}

class PlanCheck {
public:
    PlanCheck(CC25Com& com, const CString& ecuName, bool test) : m_com(com), m_ecuName(ecuName), m_test(test) {}

    bool Pass(const PlannedPass& pass) {
        const bool downloadGroup = (pass.mode & 0xFF) == kGroupMode;
        const ParaByteRecord& first = RecordAt(m_com, pass.first);
        if (!downloadGroup && pass.end - pass.first == 1) {
            m_com.WriteLog(TavloRowText(935, {RecordName(m_com, pass.first), first.GRP}), 1);
            return false;
        }
        if (!FirstBytes(pass, downloadGroup)) return false;

        std::vector<int> reached(static_cast<std::size_t>(pass.end - pass.first), 0);
        for (std::size_t m = 0; m < pass.messages.size(); ++m) {
            const std::vector<int>& records = pass.messages[m].records;
            for (std::size_t p = 0; p < records.size(); ++p) {
                const int r = records[p];
                if (r < 0) continue;
                if (r < pass.first || r >= pass.end || !(PlaceOfBits(downloadGroup, RecordAt(m_com, r).STAR) == Place{m, p})) {
                    // Never a record of another group, never at another place than its bits.
                    const ParaByteRecord& record = RecordAt(m_com, r);
                    m_com.WriteLog(TavloRowText(950, {RecordName(m_com, r), record.GRP, Number(record.STAR)}), 1);
                    return false;
                }
                const std::vector<std::size_t>& sums = pass.messages[m].checksumPlaces;
                if (!m_test && RecordAt(m_com, r).TYPE == L"C" && std::find(sums.begin(), sums.end(), p) == sums.end()) {
                    // A checksum place that no checksum reaches would go out as a zero.
                    m_com.WriteLog(TavloRowText(951, {RecordName(m_com, r), RecordAt(m_com, r).GRP}), 1);
                    return false;
                }
                ++reached[static_cast<std::size_t>(r - pass.first)];
            }
        }
        for (std::size_t k = 0; k < reached.size(); ++k) {
            if (reached[k] == 1) continue;
            // A record that no message takes: a message group longer than its message.
            const int size = pass.end - pass.first;
            const int room = static_cast<int>(pass.messages.front().bytes.size()) - 1;
            if (room < kDataPerMessage) {
                m_com.WriteLog(TavloRowText(947, {first.GRP, first.PID, Number(size), Number(room)}), 1);
            } else {
                m_com.WriteLog(TavloRowText(940, {first.GRP, first.PID, Number(size), Number(room)}), 1);
            }
            return false;
        }
        if (downloadGroup) {
            const ParaByteRecord& counter = RecordAt(m_com, pass.first + 1);
            const int data = pass.end - pass.first - kHeaderBytes;
            if (pass.messages.front().bytes[2] != data) {
                m_com.WriteLog(TavloRowText(936, {counter.GRP, counter.PID, Number(data),
                                                  Number(pass.messages.front().bytes[2])}),
                               1);
                return false;
            }
        }
        return true;
    }

private:
    // A download group's messages begin with 34 but its end with 37; a message group's with its
    // mode (29 for HRVABSCI12).
    bool FirstBytes(const PlannedPass& pass, bool downloadGroup) {
        for (std::size_t m = 0; m < pass.messages.size(); ++m) {
            const PlannedMessage& message = pass.messages[m];
            int allowed = pass.mode & 0xFF;
            if (downloadGroup && m + 1 == pass.messages.size()) allowed = kEndMode;
            if (!downloadGroup && m_ecuName.CompareNoCase(L"HRVABSCI12") == 0) allowed = 0x29;
            if (message.bytes.front() == allowed) continue;
            const int r = message.records.size() > 1 && message.records[1] >= 0 ? message.records[1] : pass.first;
            m_com.WriteLog(TavloRowText(946, {RecordName(m_com, r), RecordAt(m_com, r).GRP, Hex(message.bytes.front()),
                                              Hex(pass.mode)}),
                           1);
            return false;
        }
        return true;
    }

    CC25Com& m_com;
    const CString& m_ecuName;
    bool m_test;   // the test download sends its value at every data place, checksum places too
};

}  // namespace

bool PlanIsSound(CC25Com& com, const DownloadPlan& plan, const CString& ecuName) {
    PlanCheck check(com, ecuName, plan.test);
    std::set<CString> groups;
    for (const PlannedPass& pass : plan.passes) {
        // A group of a key already sent would go out as a second group of that key.
        if (!groups.insert(pass.grp).second) {
            com.WriteLog(TavloRowText(943, {pass.grp, RecordName(com, pass.first)}), 1);
            return false;
        }
        if (!check.Pass(pass)) return false;
    }
    return true;
}
