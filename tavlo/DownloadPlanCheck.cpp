#include "tavlo/DownloadPlanCheck.h"

#include <algorithm>
#include <vector>

#include "tavlo/C25Com.h"
#include "tavlo/DownloadPlan.h"
#include "tavlo/ParaByteRecords.h"
#include "tavlo/TavloRows.h"

namespace {

using namespace downloadform;

CString Hex(int value) {
    return FormatText(L"%02X", value & 0xFF);
}

class PlanCheck {
public:
    PlanCheck(CC25Com& com, const CString& ecuName, bool test)
        : m_com(com), m_ecuName(ecuName), m_test(test), m_reached(static_cast<std::size_t>(RecordCount(com)), 0) {}

    bool Pass(const PlannedPass& pass) {
        const bool downloadGroup = (pass.mode & 0xFF) == kGroupMode;
        const ParaByteRecord& first = RecordAt(m_com, pass.first);
        if (!downloadGroup && pass.end - pass.first == 1) {
            m_com.WriteLog(TavloRowText(935, {RecordName(m_com, pass.first), first.GRP}), 1);
            return false;
        }
        if (!downloadGroup && GroupSize(pass.first) > kDataPerMessage) {
            // The records behind the message would begin a message of their own, one of their
            // data bytes taken for its identifier.
            m_com.WriteLog(TavloRowText(940, {first.GRP, first.PID, Number(GroupSize(pass.first)),
                                              Number(kDataPerMessage)}),
                           1);
            return false;
        }
        if (!FirstBytes(pass, downloadGroup)) return false;

        for (const PlannedMessage& message : pass.messages) {
            for (std::size_t p = 0; p < message.records.size(); ++p) {
                const int r = message.records[p];
                if (r < 0) continue;
                const ParaByteRecord& record = RecordAt(m_com, r);
                if (r < pass.first || r >= pass.end || !SameGroup(pass.first, r)) {
                    m_com.WriteLog(TavloRowText(950, {RecordName(m_com, r), record.GRP, first.GRP}), 1);
                    return false;
                }
                const std::vector<std::size_t>& sums = message.checksumPlaces;
                if (!m_test && record.TYPE == L"C" && std::find(sums.begin(), sums.end(), p) == sums.end()) {
                    // A checksum place that no checksum reaches would go out as a zero.
                    m_com.WriteLog(TavloRowText(951, {RecordName(m_com, r), record.GRP}), 1);
                    return false;
                }
                ++m_reached[static_cast<std::size_t>(r)];
            }
        }
        // A variant's short message cuts off the tail of a whole message: records that a group
        // wrote for the places the ECU's message does not have. A group that stops short of a
        // whole message has no such places: its records behind the cut would be lost.
        if (pass.end - pass.first == kDataPerMessage) {
            for (const PlannedMessage& message : pass.messages) {
                for (int r : message.cutRecords) ++m_reached[static_cast<std::size_t>(r)];
            }
        }
        for (int r = pass.first; r < pass.end; ++r) {
            if (m_reached[static_cast<std::size_t>(r)] == 1) continue;
            // A record that its message does not carry: one behind a variant's cut.
            const int room = static_cast<int>(pass.messages.front().bytes.size()) - 1;
            m_com.WriteLog(TavloRowText(947, {first.GRP, first.PID, Number(pass.end - pass.first), Number(room)}), 1);
            return false;
        }
        if (downloadGroup) {
            // The count's data must all be there; records behind them may only fill up the
            // message that carries the last of them, as padding the ECU does not count.
            const ParaByteRecord& counter = RecordAt(m_com, pass.first + 1);
            const int data = pass.end - pass.first - kHeaderBytes;
            const int count = pass.messages.front().bytes[2];
            const int room = (count + kDataPerMessage - 1) / kDataPerMessage * kDataPerMessage;
            if (count > data || data > room) {
                m_com.WriteLog(TavloRowText(count > data ? 936 : 945, {counter.GRP, counter.PID, Number(data),
                                                                       Number(count)}),
                               1);
                return false;
            }
        }
        return true;
    }

    // Every record goes out in exactly one pass.
    bool AllSent() {
        for (std::size_t r = 0; r < m_reached.size(); ++r) {
            if (m_reached[r] == 1) continue;
            const int record = static_cast<int>(r);
            m_com.WriteLog(TavloRowText(935, {RecordName(m_com, record), RecordAt(m_com, record).GRP}), 1);
            return false;
        }
        return true;
    }

private:
    // A message takes the records of its own group only.
    bool SameGroup(int r, int k) const { return RecordAt(m_com, r).GROUP == RecordAt(m_com, k).GROUP; }

    int GroupSize(int r) const {
        int end = r;
        while (end < RecordCount(m_com) && SameGroup(r, end)) ++end;
        return end - r;
    }

    // A download group opens with 34 and ends with 37; its data messages between go out in the
    // mode of their first record, 34 or 36 (transfer data), which the ECU takes alike inside the
    // group: any other would put a request of another service amid it. A message group's
    // messages begin with its mode (29 for HRVABSCI12).
    bool FirstBytes(const PlannedPass& pass, bool downloadGroup) {
        for (std::size_t m = 0; m < pass.messages.size(); ++m) {
            const PlannedMessage& message = pass.messages[m];
            int allowed = pass.mode & 0xFF;
            if (downloadGroup && m + 1 == pass.messages.size()) allowed = kEndMode;
            if (downloadGroup && m > 0 && m + 1 < pass.messages.size() && message.bytes.front() == kTransferMode) {
                continue;
            }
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
    std::vector<int> m_reached;
};

}  // namespace

bool PlanIsSound(CC25Com& com, const DownloadPlan& plan, const CString& ecuName) {
    PlanCheck check(com, ecuName, plan.test);
    for (const PlannedPass& pass : plan.passes) {
        if (!check.Pass(pass)) return false;
    }
    return check.AllSent();
}
