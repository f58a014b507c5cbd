// Parameter lines to parameter-byte records.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "tavlo/C25Com.h"
#include "tavlo/ParaByte.h"
#include "tavlo/ParaByteRecords.h"
#include "tavlo/ParaValueText.h"
#include "tavlo/TavloRows.h"

namespace {

constexpr int kByteBits = 8;

// The columns of a record line: GRP 0-9, MODE 10-11, STAR 15-17, ENDE 18-20, TYPE 21, the value
// from 22 on.
constexpr int kGrpColumns = 10;
constexpr int kRecordColumns = 22;

// Whether the line goes on with the block of the part number whose last two characters are
// the suffix: a line of that part number's records. A line no longer than a GRP (the part number
// of another ECU, whose last two characters may be ours too, an empty line) holds none of a
// record's other fields and ends the block. A longer one is a record, whole or cut short.
bool ContinuesBlock(const CString& line, const CString& suffix) {
    return line.GetLength() > kGrpColumns && line.Mid(8, 2) == suffix;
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

// Bit fields of one group share bytes with the bit fields behind them, and with no other field.
bool ContinuesBitRun(const ParaByteRecord& record, const ParaByteRecord& next) {
    return record.TYPE == L"B" && next.TYPE == L"B" && next.GROUP == record.GROUP;
}

// A value text as a log line can show it: a control character would cut or break the line.
CString Shown(const CString& text) {
    std::wstring shown = text.str();
    std::replace_if(shown.begin(), shown.end(), [](wchar_t ch) { return ch < L' ' || ch == 0x7F; }, L'?');
    return CString(std::move(shown));
}

// Whether the value text of record j can reach the ECU as the number it reads as: digits of
// its type only, no wider than its field's bits. Logs the refusal.
bool ValueFits(CC25Com& com, const ParaByteRecord& record, int j) {
    const std::optional<unsigned> base = ValueBase(record);
    if (!base) return true;
    // A conversion stops at the first character that is no digit and reads the rest as nothing.
    const std::optional<std::vector<BYTE>> number = NumberBytes(record.ORG, *base);
    if (!number) {
        com.WriteLog(TavloRowText(938, {Shown(record.ORG), Number(j), record.GRP, record.TYPE}), 1);
        return false;
    }
    // A value wider than its field would reach the ECU cut down to the field: a wrong value
    // that the download would report as sent. A hexadecimal text is no such number: its digits
    // go out as written, and only its cut below can lose any.
    if (record.TYPE != L"H" && BitLength(*number) > record.BITS + 1) {
        com.WriteLog(TavloRowText(937, {record.ORG, Number(j), record.GRP, Number(record.BITS + 1)}), 1);
        return false;
    }
    // A decimal number goes out in the hexadecimal digits of its field, cut two to a byte from
    // the left: a number that needs more of them would put its digits into other bytes.
    if (record.TYPE == L"D" && !WidthDigits(*number, record.BITS + 1)) {
        com.WriteLog(TavloRowText(944, {record.ORG, Number(j), record.GRP, Number(FieldDigitCount(record.BITS + 1)),
                                        Number(record.BITS + 1)}),
                     1);
        return false;
    }
    // A hexadecimal text is cut as it is written, two digits to a byte from the left: digits
    // left over for the last byte beyond what it holds would be cut off on the way.
    if (record.TYPE == L"H" && !CutFromLeft(record.ORG, record.BITS + 1)) {
        const int bytes = (record.BITS + 8) / 8;
        com.WriteLog(TavloRowText(943, {record.ORG, Number(j), record.GRP, Number(bytes), record.ORG.Mid(2 * (bytes - 1))}),
                     1);
        return false;
    }
    return true;
}

// Whether the run of bit fields from record first to record last fills whole bytes: the
// bits of a byte that no bit field of the run reaches would take the field behind the run.
// Logs the refusal.
bool BitRunFillsBytes(CC25Com& com, int first, int last) {
    const int bits = RecordAt(com, last).ENDE - RecordAt(com, first).STAR + 1;
    if (bits % kByteBits == 0) return true;
    if (last + 1 == RecordCount(com)) {
        com.WriteLog(TavloRowText(931, {Number(first)}), 1);
    } else {
        com.WriteLog(TavloRowText(939, {Number(first), Number(last), RecordAt(com, first).GRP, Number(bits)}), 1);
    }
    return false;
}

// Checks the records, field by field, for a layout whose bytes are the fields' own and values
// that can reach the ECU as written. A group's fields follow each other from bit 1 on, each a
// known type of at least one bit holding a value that fits it; a run of bit fields fills whole
// bytes, so that it never takes a bit of the field behind it. Logs the first fault.
bool LayoutIsSound(CC25Com& com) {
    const int count = RecordCount(com);
    int expected = 1;
    int bitRunStart = 0;
    for (int j = 0; j < count; ++j) {
        const ParaByteRecord& record = RecordAt(com, j);
        const bool newGroup = j == 0 || RecordAt(com, j - 1).GROUP != record.GROUP;
        if (newGroup) expected = 1;
        if (!IsKnownType(record.TYPE)) {
            com.WriteLog(TavloRowText(941, {Number(j), record.GRP, Shown(record.TYPE)}), 1);
            return false;
        }
        // The two lines of their own name the record by its index; the next one names its group.
        const auto refuseWith = [&](const CString& line) {
            com.WriteLog(line, 1);
            com.WriteLog(TavloRowText(949, {Number(j), record.GRP, Number(record.STAR), Number(record.ENDE),
                                            Shown(record.TYPE)}),
                         1);
            return false;
        };
        if (record.ORG.IsEmpty() && record.TYPE != L"C") return refuseWith(com.LabelOf(54910) + Number(j));
        if (record.STAR != expected) return refuseWith(com.LabelOf(54898) + com.Thesaurus(54942) + Number(j));
        if (record.BITS < 0) {
            com.WriteLog(TavloRowText(942, {Number(j), record.GRP, Number(record.STAR), Number(record.ENDE)}), 1);
            return false;
        }
        if (!ValueFits(com, record, j)) return false;
        const bool continuesRun = j > 0 && !newGroup && ContinuesBitRun(RecordAt(com, j - 1), record);
        if (!continuesRun) bitRunStart = j;
        const bool bitRunEnds = record.TYPE == L"B" && (j + 1 == count || !ContinuesBitRun(record, RecordAt(com, j + 1)));
        if (bitRunEnds && !BitRunFillsBytes(com, bitRunStart, j)) return false;
        expected = record.ENDE + 1;
    }
    return true;
}

void ClearRecords(CC25Com& com) {
    for (void* record : com.m_Records) delete static_cast<ParaByteRecord*>(record);
    com.m_Records.RemoveAll();
}

// The byte values of the unit of fields from record first to one before end (a run of bit
// fields, or one other field): bit fields at the bits their STAR and ENDE name, the first bit
// the highest; an H text cut as written, two digits to a byte from the left, the last byte
// holding what remains ("FF" in 16 bits: FF 00); a D number written in its field's hexadecimal
// digits, one for every whole four bits, and cut so (a 10-bit 5: 05 00); an E or I number least
// significant byte first; a checksum place one zero byte. The fields are those ParseLines checked.
std::vector<BYTE> UnitBytes(CC25Com& com, int first, int end) {
    const ParaByteRecord& record = RecordAt(com, first);
    const int fieldBits = record.BITS + 1;
    if (record.TYPE == L"C") return {0};
    if (record.TYPE == L"H") return CutFromLeft(record.ORG, fieldBits).value_or(std::vector<BYTE>{});
    if (record.TYPE != L"B") {
        const std::vector<BYTE> number =
            NumberBytes(record.ORG, ValueBase(record).value_or(16)).value_or(std::vector<BYTE>{});
        if (record.TYPE == L"D") {
            const std::optional<CString> digits = WidthDigits(number, fieldBits);
            return digits ? CutFromLeft(*digits, fieldBits).value_or(std::vector<BYTE>{}) : std::vector<BYTE>{};
        }
        return FieldBytes(number, fieldBits, true).value_or(std::vector<BYTE>{});
    }
    std::vector<bool> bits;
    for (int r = first; r < end; ++r) {
        const ParaByteRecord& field = RecordAt(com, r);
        const std::vector<BYTE> value =
            FieldBytes(NumberBytes(field.ORG, 2).value_or(std::vector<BYTE>{}), field.BITS + 1, false)
                .value_or(std::vector<BYTE>{});
        const int width = field.BITS + 1;
        const int spare = 8 * static_cast<int>(value.size()) - width;
        for (int b = spare; b < 8 * static_cast<int>(value.size()); ++b) {
            bits.push_back(((value[static_cast<std::size_t>(b / 8)] >> (7 - b % 8)) & 1) != 0);
        }
    }
    std::vector<BYTE> bytes(bits.size() / kByteBits, 0);
    for (std::size_t b = 0; b < bytes.size() * kByteBits; ++b) {
        if (bits[b]) bytes[b / kByteBits] = static_cast<BYTE>(bytes[b / kByteBits] | (0x80 >> (b % kByteBits)));
    }
    return bytes;
}

}  // namespace

int CParaByte::ParseLines(CC25Com& com, const CString& partNumber) {
    com.WriteLog(com.Thesaurus(54933), 3);
    ClearRecords(com);
    const CString suffix = partNumber.Right(2);
    const CStringArray& lines = com.m_SourceLines;
    const int count = lines.GetSize();
    // A line that a blank cut, where it would end our block or hide its beginning: its records,
    // and every one behind it, would be lost in silence. The data are refused, naming the line.
    const auto cut = [&](int i) -> const CutSourceLine* {
        const auto found = com.m_CutSourceLines.find(i);
        return found != com.m_CutSourceLines.end() ? &found->second : nullptr;
    };
    const auto refuseCut = [&](const CutSourceLine& line) {
        com.WriteLog(TavloRowText(958, {Number(line.fileLine), Shown(line.read)}), 1);
        com.ForgetSourceLines();
        return 0;
    };
    // Where a record of the block may stand: a line cut short of a whole record is none, nor a
    // part number (but ours, whose next block begins there, as any line of our part number).
    const auto cutInBlock = [&](int i) {
        return cut(i) != nullptr && lines[i] != partNumber && lines[i].GetLength() < kRecordColumns;
    };
    int group = -1;
    int i = 0;
    while (i < count) {
        if (lines[i] != partNumber) {
            // A line of our part number cut before its text begins would hide our block.
            if (cut(i) != nullptr && cut(i)->behind == partNumber) return refuseCut(*cut(i));
            ++i;
            continue;
        }
        ++i;
        if (i >= count) {
            // A part number with nothing behind it: the block it announces is missing.
            com.WriteLog(TavloRowText(931, {Number(RecordCount(com))}), 1);
            com.ForgetSourceLines();
            return 0;
        }
        if (cutInBlock(i)) return refuseCut(*cut(i));
        if (lines[i].Mid(3, 3) != L"447") {
            com.WriteLog(com.LabelOf(54898) + com.Thesaurus(54942), 1);
            return 0;
        }
        const ParaByteRecord* previous = nullptr;
        for (; i < count && (cutInBlock(i) || ContinuesBlock(lines[i], suffix)); ++i) {
            if (cutInBlock(i)) return refuseCut(*cut(i));
            // A record cut short (its type cut off at a blank, say) would end the block in silence
            // and the records behind it with it: the data are refused, naming the line.
            if (lines[i].GetLength() < kRecordColumns) {
                com.WriteLog(TavloRowText(956, {Shown(lines[i]), Number(RecordCount(com)), lines[i].Left(kGrpColumns),
                                                Number(lines[i].GetLength())}),
                             1);
                com.ForgetSourceLines();
                return 0;
            }
            std::unique_ptr<ParaByteRecord> record = RecordFromLine(lines[i]);
            // A group is the records of one GRP one after the other within a block; its PID is
            // the value text of its first record.
            if (previous == nullptr || previous->GRP != record->GRP) {
                ++group;
                record->PID = record->ORG;
            } else {
                record->PID = previous->PID;
            }
            record->GROUP = group;
            previous = record.get();
            com.m_Records.Add(record.release());
        }
    }
    com.ForgetSourceLines();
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

// Replaces the fields, checked by ParseLines, by one record per byte, in the fields' order, with
// the mode, PID and group of the field it came from, TYPE "H" for a value byte and "C" for a
// checksum place. A byte's place in its message is its position among the records; the bits
// name only which part of its field it holds.
int CParaByte::BuildByteList(CC25Com& com) {
    std::vector<ParaByteRecord*> bytes;
    const int count = RecordCount(com);
    for (int j = 0; j < count;) {
        int end = j + 1;
        if (RecordAt(com, j).TYPE == L"B") {
            while (end < count && ContinuesBitRun(RecordAt(com, end - 1), RecordAt(com, end))) ++end;
        }
        const int first = RecordAt(com, j).STAR;
        const int last = RecordAt(com, end - 1).ENDE;
        const std::vector<BYTE> values = UnitBytes(com, j, end);
        int from = j;
        for (std::size_t b = 0; b < values.size(); ++b) {
            // A byte of a run of bit fields belongs to the field that holds its first bit.
            const int star = first + kByteBits * static_cast<int>(b);
            while (from + 1 < end && RecordAt(com, from).ENDE < star) ++from;
            const ParaByteRecord& field = RecordAt(com, from);
            auto* byte = new ParaByteRecord(field);
            byte->STAR = star;
            byte->ENDE = b + 1 == values.size() ? last : star + kByteBits - 1;
            byte->BITS = byte->ENDE - byte->STAR;
            byte->TYPE = field.TYPE == L"C" ? L"C" : L"H";
            byte->WERT = values[b];
            byte->ORG = field.TYPE == L"C" ? CString(L"0") : FormatText(L"%02X", values[b]);
            byte->LINE = from;
            bytes.push_back(byte);
        }
        j = end;
    }
    ClearRecords(com);
    for (ParaByteRecord* byte : bytes) com.m_Records.Add(byte);
    if (com.m_nDebugLevel >= 2) LogTable(com, false);
    return RecordCount(com);
}
