// Parameter lines to parameter-byte records.
#include <algorithm>
#include <memory>
#include <optional>

#include "tavlo/C25Com.h"
#include "tavlo/ParaByte.h"
#include "tavlo/ParaByteRecords.h"
#include "tavlo/ParaValueText.h"
#include "tavlo/TavloRows.h"

namespace {

std::unique_ptr<ParaByteRecord> RecordFromLine(const CString& line) {
    auto record = std::make_unique<ParaByteRecord>();
    record->GRP = line.Left(10);
    record->MODE = static_cast<int>(ParseDigits(line.Mid(10, 2), 16));
    record->STAR = static_cast<int>(ParseDigits(line.Mid(15, 3), 10));
    record->ENDE = static_cast<int>(ParseDigits(line.Mid(18, 3), 10));
    record->TYPE = line.Mid(21, 1);
    record->ORG = line.Mid(22);
    record->BITS = record->ENDE - record->STAR;
    return record;
}

// Bit fields share bytes with the bit fields behind them in their group, and with no other field.
bool ContinuesBitRun(const ParaByteRecord& record, const ParaByteRecord& next) {
    return record.TYPE == L"B" && next.TYPE == L"B" && next.GRP == record.GRP;
}

// A value text as a log line can show it: a control character would cut or break the line.
CString Shown(const CString& text) {
    std::wstring shown = text.str();
    std::replace_if(shown.begin(), shown.end(), [](wchar_t ch) { return ch < L' ' || ch == 0x7F; }, L'?');
    return CString(std::move(shown));
}

// Whether the value text of record j can reach the ECU as the number it reads as: digits of
// its type only, no wider than its field. Logs the refusal.
bool ValueFits(CC25Com& com, const ParaByteRecord& record, int j) {
    const std::optional<unsigned> base = ValueBase(record);
    if (!base) return true;
    const CString index = FormatText(L"%d", j);
    // A conversion stops at the first character that is no digit and reads the rest as nothing.
    if (!IsNumberText(record.ORG, *base)) {
        com.WriteLog(TavloRowText(938, {Shown(record.ORG), index, record.GRP, record.TYPE}), 1);
        return false;
    }
    // A value wider than its field would reach the ECU cut down to the field: a wrong value
    // that the download would report as sent.
    const std::optional<int> valueBits = ValueBits(record);
    if (valueBits && BitsNeeded(record.ORG, *base) > *valueBits) {
        com.WriteLog(TavloRowText(937, {record.ORG, index, record.GRP, FormatText(L"%d", *valueBits)}), 1);
        return false;
    }
    return true;
}

// Whether the run of bit fields from record first to record last fills whole bytes: the
// bits of a byte that no bit field of the run reaches would take the field behind the run.
// Logs the refusal.
bool BitRunFillsBytes(CC25Com& com, int first, int last) {
    const int bits = RecordAt(com, last).ENDE - RecordAt(com, first).STAR + 1;
    if (bits % 8 == 0) return true;
    if (last + 1 == RecordCount(com)) {
        com.WriteLog(TavloRowText(931, {FormatText(L"%d", first)}), 1);
    } else {
        com.WriteLog(TavloRowText(939, {FormatText(L"%d", first), FormatText(L"%d", last), RecordAt(com, first).GRP,
                                        FormatText(L"%d", bits)}),
                     1);
    }
    return false;
}

// Replaces the run of bit fields from record first to one before end by byte records, each
// field's value at the bits that its STAR and ENDE name, the first bit the highest. The
// number of bytes; 0 when the run does not fill whole bytes.
int MergeBitRun(CC25Com& com, int first, int end) {
    CString bits;
    for (int r = first; r < end; ++r) bits += DigitsOf(RecordAt(com, r).ORG, RecordAt(com, r).BITS + 1);
    if (bits.GetLength() % 8 != 0) return 0;
    const ParaByteRecord run = RecordAt(com, first);
    for (int r = first; r < end; ++r) delete &RecordAt(com, r);
    com.m_Records.RemoveAt(first, end - first);
    const int bytes = bits.GetLength() / 8;
    for (int b = 0; b < bytes; ++b) {
        auto byte = std::make_unique<ParaByteRecord>(run);
        byte->STAR = run.STAR + 8 * b;
        byte->ENDE = byte->STAR + 7;
        byte->BITS = 7;
        byte->ORG = bits.Mid(8 * b, 8);
        byte->WERT = static_cast<int>(ParseDigits(byte->ORG, 2));
        com.m_Records.InsertAt(first + b, byte.release());
    }
    return bytes;
}

// Checks the records, field by field, for a bit layout and values that can reach the ECU as
// written: every field starts where the one before it in its group ended, holds a value of its
// type that fits it, and bit fields fill whole bytes. Logs the first fault.
bool LayoutIsSound(CC25Com& com) {
    const int count = RecordCount(com);
    int expected = 1;
    int bitRunStart = 0;
    for (int j = 0; j < count; ++j) {
        const ParaByteRecord& record = RecordAt(com, j);
        if (j > 0 && RecordAt(com, j - 1).GRP != record.GRP) expected = 1;
        if (record.ORG.IsEmpty() && record.TYPE != L"C") {
            com.WriteLog(com.LabelOf(54910) + FormatText(L"%d", j), 1);
            return false;
        }
        if (record.STAR != expected) {
            com.WriteLog(com.LabelOf(54898) + com.Thesaurus(54942) + FormatText(L"%d", j), 1);
            return false;
        }
        if (!ValueFits(com, record, j)) return false;
        if (j == 0 || !ContinuesBitRun(RecordAt(com, j - 1), record)) bitRunStart = j;
        const bool bitRunEnds =
            record.TYPE == L"B" && (j + 1 == count || !ContinuesBitRun(record, RecordAt(com, j + 1)));
        if (bitRunEnds && !BitRunFillsBytes(com, bitRunStart, j)) return false;
        expected = record.ENDE + 1;
    }
    return true;
}

void ClearRecords(CC25Com& com) {
    for (void* record : com.m_Records) delete static_cast<ParaByteRecord*>(record);
    com.m_Records.RemoveAll();
}

}  // namespace

int CParaByte::ParseLines(CC25Com& com, const CString& partNumber) {
    com.WriteLog(com.Thesaurus(54933), 3);
    ClearRecords(com);
    const CString suffix = partNumber.Right(2);
    const CStringArray& lines = com.m_SourceLines;
    const int count = lines.GetSize();
    int i = 0;
    while (i < count) {
        if (lines[i] != partNumber) {
            ++i;
            continue;
        }
        ++i;
        if (i >= count) {
            // A part number with nothing behind it: the block it announces is missing.
            com.WriteLog(TavloRowText(931, {FormatText(L"%d", RecordCount(com))}), 1);
            com.m_SourceLines.RemoveAll();
            return 0;
        }
        if (lines[i].Mid(3, 3) != L"447") {
            com.WriteLog(com.LabelOf(54898) + com.Thesaurus(54942), 1);
            return 0;
        }
        const ParaByteRecord* previous = nullptr;
        for (; i < count && lines[i].Mid(8, 2) == suffix; ++i) {
            std::unique_ptr<ParaByteRecord> record = RecordFromLine(lines[i]);
            record->PID = previous != nullptr && previous->GRP == record->GRP ? previous->PID : record->ORG;
            previous = record.get();
            com.m_Records.Add(record.release());
        }
    }
    com.m_SourceLines.RemoveAll();
    if (RecordCount(com) == 0) return 0;
    if (com.m_nDebugLevel >= 4) LogTable(com, true);

    return LayoutIsSound(com) ? RecordCount(com) : 0;
}

void CParaByte::LogTable(CC25Com& com, bool withOrg) {
    const CString label = com.LabelOf(12209);
    com.WriteLog(label + TavloRow(1001), 2);
    for (int j = 0; j < RecordCount(com); ++j) {
        const ParaByteRecord& r = RecordAt(com, j);
        com.WriteLog(label + FormatText(L"%4d %4s %10s %4d %4d %4d %4s %4d %8s", r.MODE, r.PID.GetString(),
                                        r.GRP.GetString(), r.STAR, r.ENDE, r.BITS + 1, r.TYPE.GetString(), r.WERT,
                                        withOrg ? r.ORG.GetString() : L"-"),
                     2);
    }
}

int CParaByte::BuildByteList(CC25Com& com) {
    for (int j = 0; j < RecordCount(com); ++j) {
        ParaByteRecord& record = RecordAt(com, j);
        if (record.TYPE == L"B") {
            int end = j + 1;
            while (end < RecordCount(com) && ContinuesBitRun(RecordAt(com, end - 1), RecordAt(com, end))) ++end;
            const int bytes = MergeBitRun(com, j, end);
            if (bytes == 0) {
                // A run of bit fields that ends before its byte is full.
                com.WriteLog(TavloRowText(931, {FormatText(L"%d", j)}), 1);
                return 0;
            }
            j += bytes - 1;
            continue;
        }
        if (record.TYPE == L"D") {
            record.WERT = static_cast<int>(ParseDigits(record.ORG, 10));
            const int digits = (record.BITS + 1) / 4;
            // ParseLines refused a value with more digits than the field has.
            record.ORG = FormatText(FormatText(L"%s0%dX", L"%", digits), static_cast<unsigned>(record.WERT));
            record.TYPE = L"H";
        } else if (record.TYPE == L"E" || record.TYPE == L"I") {
            record.WERT = static_cast<int>(ParseDigits(record.ORG, record.TYPE == L"E" ? 10 : 16));
            record.TYPE = L"H";
            FormatValue(record);
        } else if (record.TYPE == L"H") {
            // The bytes are cut from the text by position: a text of more or fewer digits
            // than its field would move every digit behind its first.
            record.ORG = DigitsOf(record.ORG, (record.BITS + 4) / 4);
        }
        if (record.TYPE == L"H") {
            while (record.BITS > 7) {
                auto byte = std::make_unique<ParaByteRecord>(record);
                byte->ENDE = byte->STAR + 7;
                byte->BITS = 7;
                byte->ORG = record.ORG.Left(2);
                byte->WERT = static_cast<int>(ParseDigits(byte->ORG, 16));
                record.STAR = byte->ENDE + 1;
                record.BITS = record.ENDE - record.STAR;
                record.ORG = record.ORG.Mid(2);
                com.m_Records.InsertAt(j, byte.release());
                ++j;
            }
            RecordAt(com, j).WERT = static_cast<int>(ParseDigits(RecordAt(com, j).ORG, 16));
        } else if (record.TYPE == L"C") {
            record.ORG = L"0";
            record.WERT = 0;
        }
    }
    if (com.m_nDebugLevel >= 2) LogTable(com, false);
    return RecordCount(com);
}

void CParaByte::FormatValue(ParaByteRecord& record) {
    const CString hex = FormatText(L"%08X", static_cast<unsigned>(record.WERT));
    const int pairs = std::min((record.BITS + 1) / 8, 4);
    CString org;
    for (int p = 0; p < pairs; ++p) org += hex.Mid(6 - 2 * p, 2);
    record.ORG = org;
}
