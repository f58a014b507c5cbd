// Parameter lines to parameter-byte records.
#include <algorithm>
#include <bit>
#include <memory>
#include <optional>

#include "tavlo/C25Com.h"
#include "tavlo/ParaByte.h"
#include "tavlo/ParaByteRecords.h"
#include "tavlo/TavloRows.h"

namespace {

int DigitValue(wchar_t ch) {
    if (ch >= L'0' && ch <= L'9') return ch - L'0';
    if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
    if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
    return 99;
}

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

// The bits that the number of a value text needs, read as far as ParseDigits reads it but
// without its 32-bit bound; more than 64 reads as 65.
int BitsNeeded(const CString& text, unsigned base) {
    unsigned long long value = 0;
    int significant = 0;
    int leading = 0;
    bool overflow = false;
    for (int i = 0; i < text.GetLength(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= static_cast<int>(base)) break;
        if (significant == 0 && digit == 0) continue;
        if (significant++ == 0) leading = digit;
        if (value > (~0ull - static_cast<unsigned>(digit)) / base) overflow = true;
        if (!overflow) value = value * base + static_cast<unsigned>(digit);
    }
    if (significant == 0) return 0;
    // Binary and hexadecimal digits carry whole bits, so their count is exact however long the text.
    if (base == 2) return significant;
    if (base == 16) return 4 * (significant - 1) + std::bit_width(static_cast<unsigned>(leading));
    return overflow ? 65 : std::bit_width(value);
}

// The bits of a field that its value can reach the ECU in, as BuildByteList turns the value
// into bytes: a decimal field as hexadecimal digits, a little-endian field as whole bytes of
// a 32-bit value. None for a field without a number (a checksum place, an unknown type).
std::optional<int> ValueBits(const ParaByteRecord& record) {
    const int bits = record.BITS + 1;
    if (record.TYPE == L"B" || record.TYPE == L"H") return bits;
    if (record.TYPE == L"D") return bits / 4 > 0 ? std::min(4 * (bits / 4), 32) : bits;
    if (record.TYPE == L"E" || record.TYPE == L"I") return 8 * std::clamp(bits / 8, 0, 4);
    return std::nullopt;
}

unsigned BaseOf(const ParaByteRecord& record) {
    if (record.TYPE == L"B") return 2;
    if (record.TYPE == L"D" || record.TYPE == L"E") return 10;
    return 16;
}

void ClearRecords(CC25Com& com) {
    for (void* record : com.m_Records) delete static_cast<ParaByteRecord*>(record);
    com.m_Records.RemoveAll();
}

}  // namespace

unsigned ParseDigits(const CString& text, unsigned base) {
    unsigned long long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= static_cast<int>(base)) break;
        const unsigned long long next = value * base + static_cast<unsigned>(digit);
        if (next > 0xFFFFFFFFull) break;
        value = next;
    }
    return static_cast<unsigned>(value);
}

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

    int expected = 1;
    for (int j = 0; j < RecordCount(com); ++j) {
        const ParaByteRecord& record = RecordAt(com, j);
        if (j > 0 && RecordAt(com, j - 1).GRP != record.GRP) expected = 1;
        if (record.ORG.IsEmpty() && record.TYPE != L"C") {
            com.WriteLog(com.LabelOf(54910) + FormatText(L"%d", j), 1);
            return 0;
        }
        if (record.STAR != expected) {
            com.WriteLog(com.LabelOf(54898) + com.Thesaurus(54942) + FormatText(L"%d", j), 1);
            return 0;
        }
        // A value wider than its field would reach the ECU cut down to the field: a wrong value
        // that the download would report as sent.
        const std::optional<int> valueBits = ValueBits(record);
        if (valueBits && BitsNeeded(record.ORG, BaseOf(record)) > *valueBits) {
            com.WriteLog(TavloRowText(937, {record.ORG, FormatText(L"%d", j), record.GRP, FormatText(L"%d", *valueBits)}),
                         1);
            return 0;
        }
        expected = record.ENDE + 1;
    }
    return RecordCount(com);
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
            while (record.BITS < 7) {
                if (j + 1 >= RecordCount(com)) {
                    // A run of bit fields that ends before its byte is full.
                    com.WriteLog(TavloRowText(931, {FormatText(L"%d", j)}), 1);
                    return 0;
                }
                ParaByteRecord* next = &RecordAt(com, j + 1);
                record.ORG += next->ORG;
                record.ENDE = next->ENDE;
                record.BITS = record.ENDE - record.STAR;
                delete next;
                com.m_Records.RemoveAt(j + 1);
            }
            record.WERT = static_cast<int>(ParseDigits(record.ORG, 2) & 0xFF);
        } else if (record.TYPE == L"D") {
            record.WERT = static_cast<int>(ParseDigits(record.ORG, 10));
            const int digits = (record.BITS + 1) / 4;
            // ParseLines refused a value with more digits than the field has.
            record.ORG = FormatText(FormatText(L"%s0%dX", L"%", digits), static_cast<unsigned>(record.WERT));
            record.TYPE = L"H";
        } else if (record.TYPE == L"E" || record.TYPE == L"I") {
            record.WERT = static_cast<int>(ParseDigits(record.ORG, record.TYPE == L"E" ? 10 : 16));
            record.TYPE = L"H";
            FormatValue(record);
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
