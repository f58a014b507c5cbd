// The sixteen identification reads of a UDS ECU: their table, the conversions of their
// answers and the one function that runs them.
#include "kestrin/ecudata/UDSIdentReads.h"

#include <algorithm>
#include <string>

#include "kestrin/ecudata/CommonData.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/CodePage.h"

namespace {

// take starts every value and every block at this offset and clamps the end to no less than it, so
// a short length gives an empty value rather than a span before the data.
constexpr int kDataStart = 3;   // after the response service identifier and the identifier

// Each byte is one character of the ANSI code page, widened through win32::AnsiToWide; the
// std::string is built from the whole range, so its length is the span's.
CString AnsiText(std::span<const BYTE> bytes) {
    return CString(win32::AnsiToWide(std::string(bytes.begin(), bytes.end())));
}

// The bytes as a C text ("%s" stops at a zero byte) right-aligned in the width, as "%<width>s" makes it.
CString PaddedText(std::span<const BYTE> bytes, int width) {
    // Bytes "12345", 0, ... with width 10 give five spaces and then "12345"; with no zero byte the
    // whole span is the text.
    const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
    return FormatText(L"%*s", width, AnsiText({bytes.begin(), end}).GetString());
}

// The aggregate order is week, year, patch, so answer bytes 21, 42, 3 make year 21, week 42, patch
// 3; the span needs three bytes, which the Exact length 6 and the block size 3 of the version
// reads give.
VersionRecord Version(std::span<const BYTE> bytes) {
    return {bytes[1], bytes[0], bytes[2]};   // the answer: year, week, patch
}

// Reads a ten-byte block: bytes 1 and 2 are the tester code, high first, 3 to 5 are year, month
// and day as two decimal digits, and 6 to 9 are the tester id; byte 0 is left to the caller, as
// status or block number. Date bytes 24, 5, 9 give "24", "05", "09".
FingerPrintRecord FingerPrint(CCommonData& engine, std::span<const BYTE> block, int number) {
    FingerPrintRecord record;
    record.m_nBlock = number;
    engine.FormatFingerPrintTesterCode(static_cast<WORD>(block[1] << 8 | block[2]), &record.m_strTesterMaker);
    record.m_strYear.Format(L"%02d", block[3]);
    record.m_strMonth.Format(L"%02d", block[4]);
    record.m_strDay.Format(L"%02d", block[5]);
    // The four id bytes appear twice, joined and then one by one: 0x12 0x34 0x56 0x78 give
    // "12345678 [0x12 0x34 0x56 0x78]".
    record.m_strTesterId.Format(L"%02X%02X%02X%02X [0x%02X 0x%02X 0x%02X 0x%02X]", block[6], block[7], block[8],
                                block[9], block[6], block[7], block[8], block[9]);
    return record;
}

// Byte 0xFF becomes the letter F and every other byte its ANSI character, so an answer of 17 bytes
// of 0xFF reads as seventeen F.
CString Vin(std::span<const BYTE> bytes) {
    CString vin;
    for (BYTE byte : bytes) vin += byte == 0xFF ? CString(L"F") : AnsiText({&byte, 1});
    return vin;
}

// High byte first: 0x01 and 0x2C give 300.
WORD Word(BYTE high, BYTE low) { return static_cast<WORD>(high << 8 | low); }

// ---- UDSIdBlock --------------------------------------------------------------------------

void StoreActiveDiag(CCommonData&, std::span<const BYTE> bytes, int, UDSIdBlock& block) {
    // The Exact length 7 leaves four bytes after the identifier, stored in answer order.
    block.m_nActiveDiagStatus = bytes[0];
    block.m_nActiveDiagVariant = bytes[1];
    block.m_nActiveDiagVersion = bytes[2];
    block.m_nActiveDiagSession = bytes[3];
}

void StoreVersionHW(CCommonData&, std::span<const BYTE> bytes, int, UDSIdBlock& block) {
    block.m_HWVersion = Version(bytes);
    // The text keeps the answer's order, unlike the record: bytes 21, 42, 3 give "214203".
    block.m_strHWVersion.Format(L"%02d%02d%02d", bytes[0], bytes[1], bytes[2]);
}

void StoreVersionBL(CCommonData&, std::span<const BYTE> bytes, int, UDSIdBlock& block) {
    block.m_BLVersion = Version(bytes);
}

// Called once per three-byte block, so a 12-byte answer appends three versions; nothing here
// empties the list first.
void StoreVersionSW(CCommonData&, std::span<const BYTE> bytes, int, UDSIdBlock& block) {
    block.m_SWVersions.push_back(Version(bytes));
}

// The Exact length 16 gives 13 bytes: "1234567890" then "001" give part number "A1234567890" and
// ZGS "001". A zero byte ends its part early and leading spaces fill the width; 0x80 itself is
// kept.
void StorePartNumberHW(CCommonData&, std::span<const BYTE> bytes, int, UDSIdBlock& block) {
    BYTE text[13];
    // Characters above 0x80 are no part of a part number; they show as "x".
    std::transform(bytes.begin(), bytes.begin() + 13, text, [](BYTE byte) { return byte > 0x80 ? BYTE{'x'} : byte; });
    block.m_HWPartNumber.m_strPartNumber = L"A" + PaddedText({text, 10}, 10);
    block.m_HWPartNumber.m_strZGS = PaddedText({text + 10, 3}, 3);
}

void StorePartNumberSW(CCommonData&, std::span<const BYTE> bytes, int, UDSIdBlock& block) {
    // Each 13-byte block becomes "A" plus 13 characters; the first 11 are the part number and the
    // last 3 the ZGS, so "1234567890123" gives "A1234567890" and "123". No byte turns into "x"
    // here, and a zero byte shifts the text right, so leading spaces enter the part number.
    const CString text = L"A" + PaddedText(bytes, 13);
    PartNumberEntry entry;
    entry.m_strPartNumber = text.Left(11);
    entry.m_strZGS = text.Right(3);
    block.m_SWPartNumbers.push_back(entry);
}

void StoreSWFingerPrint(CCommonData& engine, std::span<const BYTE> bytes, int number, UDSIdBlock& block) {
    // The running number from take becomes m_nBlock and byte 0 the status; the configuration and
    // routine reads use byte 0 as the block number instead and keep status 0.
    FingerPrintRecord record = FingerPrint(engine, bytes, number);
    record.m_nStatus = bytes[0];
    block.m_SWFingerPrints.push_back(record);
}

void StoreConfigFingerPrint(CCommonData& engine, std::span<const BYTE> bytes, int, UDSIdBlock& block) {
    block.m_ConfigFingerPrints.push_back(FingerPrint(engine, bytes, bytes[0]));
}

void StoreRoutineFingerPrint(CCommonData& engine, std::span<const BYTE> bytes, int, UDSIdBlock& block) {
    block.m_RoutineFingerPrints.push_back(FingerPrint(engine, bytes, bytes[0]));
}

// ---- UDSIdentData ------------------------------------------------------------------------

void StoreConfigWriteCounter(CCommonData&, std::span<const BYTE> bytes, int, UDSIdentData& data) {
    // A three-byte block: byte 0 is the block, and bytes 1 and 2 are the counter, high first; the
    // braces follow the field order counter, block.
    data.m_ConfigWriteCounters.push_back({Word(bytes[1], bytes[2]), bytes[0]});
}

void StoreSerialNumber(CCommonData& engine, std::span<const BYTE> bytes, int, UDSIdentData& data) {
    // Whether the bytes are characters depends on the ECU's variant name; otherwise each byte
    // becomes two hex digits, so 0x12 0xAB gives "12AB". The text is appended to, so a second read
    // without emptying the record doubles it.
    const bool characters = engine.IsSerialNumberAscii(KestrinApp()->m_sEcuName);
    for (BYTE byte : bytes) data.m_strSerialNumber += characters ? AnsiText({&byte, 1}) : FormatText(L"%02X", byte);
}

void StoreReprogAttemptCounter(CCommonData&, std::span<const BYTE> bytes, int, UDSIdentData& data) {
    // Each four-byte block is two words, high first: 00 03 00 0A gives 3 and 10.
    data.m_ReprogAttemptCounters.push_back({Word(bytes[0], bytes[1]), Word(bytes[2], bytes[3])});
}

void StoreVINCurrent(CCommonData&, std::span<const BYTE> bytes, int, UDSIdentData& data) {
    data.m_strVINCurrent = Vin(bytes);
}

void StoreVINOriginal(CCommonData&, std::span<const BYTE> bytes, int, UDSIdentData& data) {
    data.m_strVINOriginal = Vin(bytes);
}

// The Exact length 4 leaves one byte, so the value is 0 to 255; the limit below is read the same
// way.
void StoreOdometer(CCommonData&, std::span<const BYTE> bytes, int, UDSIdentData& data) {
    data.m_nOdometerValue = bytes[0];
}

void StoreOdometerLimit(CCommonData&, std::span<const BYTE> bytes, int, UDSIdentData& data) {
    data.m_nOdometerLimit = bytes[0];
}

// Short names keep the table rows below in their columns.
constexpr LengthRule Exact = LengthRule::Exact;
constexpr LengthRule AtLeast = LengthRule::AtLeast;
constexpr OnException PassOn = OnException::PassOn;
constexpr OnException ReturnZero = OnException::ReturnZero;

}  // namespace

// clang-format off
const UDSIdentRead<UDSIdBlock> kUDSIdBlockReads[UDS_ID_BLOCK_READS] = {
    // method                                   identifier    rule    length block length-row  exception
    {L"UDSReadActiveDiagnosticInformation()", {0xF1, 0x00}, Exact,   7,  0,  1295,  PassOn,
     StoreActiveDiag, &UDSIdBlock::m_bActiveDiagValid, 1299},
    {L"UDSReadVersionHW()",                   {0xF1, 0x50}, Exact,   6,  0,  1301,  PassOn,
     StoreVersionHW, &UDSIdBlock::m_bHWVersionValid, 1300},
    {L"UDSReadVersionBL()",                   {0xF1, 0x53}, Exact,   6,  0,  1301,  PassOn,
     StoreVersionBL, &UDSIdBlock::m_bBLVersionValid, 1302},
    {L"UDSReadVersionSW()",                   {0xF1, 0x51}, AtLeast, 6,  3,  1301,  PassOn,
     StoreVersionSW, &UDSIdBlock::m_bSWVersionsValid, 1303},
    {L"UDSReadPartNumberHW()",                {0xF1, 0x16}, Exact,   16, 0,  1301,  PassOn,
     StorePartNumberHW, &UDSIdBlock::m_bHWPartNumberValid, 1304},
    {L"UDSReadPartNumberSW()",                {0xF1, 0x26}, AtLeast, 16, 13, 1301,  PassOn,
     StorePartNumberSW, &UDSIdBlock::m_bSWPartNumbersValid, 1305},
    {L"UDSReadSWFingerPrint()",               {0xF1, 0x5B}, AtLeast, 13, 10, 33885, ReturnZero,
     StoreSWFingerPrint, &UDSIdBlock::m_bSWFingerPrintsValid, 34579},
    {L"UDSReadConfigurationFingerPrint()",    {0xF1, 0x5D}, AtLeast, 13, 10, 33885, ReturnZero,
     StoreConfigFingerPrint, &UDSIdBlock::m_bConfigFingerPrintsValid, 34584},
    {L"UDSReadRoutineFingerPrint()",          {0xF1, 0x5F}, AtLeast, 13, 10, 33885, ReturnZero,
     StoreRoutineFingerPrint, &UDSIdBlock::m_bRoutineFingerPrintsValid, 34591},
};

// As above, a length counts the response identifier and the identifier: 20 for a VIN leaves 17
// characters, and 6 with block size 3 for the write counters asks for at least one block.
const UDSIdentRead<UDSIdentData> kUDSIdentDataReads[UDS_IDENT_DATA_READS] = {
    {L"UDSReadConfigWriteCounter()",          {0x01, 0x09}, AtLeast, 6,  3,  1301,  PassOn,
     StoreConfigWriteCounter, &UDSIdentData::m_bConfigWriteCountersValid, 1317},
    // Any length: every byte after the identifier belongs to the serial number.
    {L"UDSReadECUSerialNumber()",             {0xF1, 0x8C}, AtLeast, 0,  0,  1301,  PassOn,
     StoreSerialNumber, &UDSIdentData::m_bSerialNumberValid, 1318},
    {L"UDSReadReprogAttemptCounter()",        {0x01, 0x00}, AtLeast, 7,  4,  1301,  PassOn,
     StoreReprogAttemptCounter, &UDSIdentData::m_bReprogAttemptCountersValid, 1319},
    {L"UDSReadVINCurrent()",                  {0xF1, 0xA0}, Exact,   20, 0,  1301,  PassOn,
     StoreVINCurrent, &UDSIdentData::m_bVINCurrentValid, 1320},
    {L"UDSReadVINOriginal()",                 {0xF1, 0x90}, Exact,   20, 0,  1301,  PassOn,
     StoreVINOriginal, &UDSIdentData::m_bVINOriginalValid, 1321},
    {L"UDSReadVINOdometer()",                 {0x01, 0x03}, Exact,   4,  0,  1301,  PassOn,
     StoreOdometer, &UDSIdentData::m_bOdometerValueValid, 1322},
    {L"UDSReadVINOdometerLimit()",            {0x01, 0x04}, Exact,   4,  0,  1301,  PassOn,
     StoreOdometerLimit, &UDSIdentData::m_bOdometerLimitValid, 1323},
};
// clang-format on

template <class Record>
int RunUDSIdentRead(CCommonData& engine, const UDSIdentRead<Record>& read, Record* record, int channel,
                    CStdioFile* log) {
    // Each read gets its own EngineMethod named by the row's method text, writing to the given
    // log.
    const EngineMethod method(engine, engine.m_strClassName, read.method, log);
    // The row decides what Frame does with an exception: PassOn for most reads, ReturnZero for the
    // three fingerprint reads.
    return method.Frame(read.onException, [&] {
        // 0x22 is ReadDataByIdentifier, followed by the two identifier bytes; the row's length,
        // rule and length row go with it to UDSRequest.
        const UDSService service{{0x22, read.identifier[0], read.identifier[1]}, read.length, read.rule, read.lengthRow};
        // take is the callback handed to UDSRequest; it gets the answer and a length.
        const auto take = [&](std::span<const BYTE> answer, int length) {
            // end lies between 3 and the answer's size: a length of 12 on a 10-byte answer ends at
            // 10, and a length of 1 ends at 3 and leaves nothing to store.
            const auto end = static_cast<std::size_t>(std::clamp(length, kDataStart, static_cast<int>(answer.size())));
            if (read.blockSize == 0) {
                // One value: everything from byte 3 to end, as number 0, so a 20-byte VIN answer
                // stores 17 bytes.
                read.store(engine, answer.subspan(kDataStart, end - kDataStart), 0, *record);
                return;
            }
            // Only blocks that lie wholly inside the answer: what follows it in the block was
            // never sent by the ECU.
            const auto size = static_cast<std::size_t>(read.blockSize);
            int number = 0;
            // A 25-byte answer with blocks of 10 stores block 0 (bytes 3 to 12) and block 1 (13 to
            // 22); bytes 23 and 24 are dropped.
            for (std::size_t at = kDataStart; at + size <= end; at += size) {
                read.store(engine, answer.subspan(at, size), number++, *record);
            }
        };
        // On failure the flag is left as it was; the identification step clears it.
        if (!engine.UDSRequest(method, KestrinApp()->m_pSession, channel, service, take)) return 0;
        // The member pointer of the row picks which flag is set, and only after the request
        // succeeded.
        record->*read.valid = 1;
        return 1;
    });
}

// The template is defined only here; these two instantiations let other files, such as the
// identification step, call it for both record kinds.
template int RunUDSIdentRead(CCommonData&, const UDSIdentRead<UDSIdBlock>&, UDSIdBlock*, int, CStdioFile*);
template int RunUDSIdentRead(CCommonData&, const UDSIdentRead<UDSIdentData>&, UDSIdentData*, int, CStdioFile*);

// ---- The sixteen methods ------------------------------------------------------------------

#define UDS_ID_BLOCK_READ(name, index)                                                  \
    int CCommonData::name(UDSIdBlock* block, int channel, CStdioFile* log) {            \
        return RunUDSIdentRead(*this, kUDSIdBlockReads[index], block, channel, log);     \
    }
#define UDS_IDENT_DATA_READ(name, index)                                                \
    int CCommonData::name(UDSIdentData* data, int channel, CStdioFile* log) {           \
        return RunUDSIdentRead(*this, kUDSIdentDataReads[index], data, channel, log);    \
    }

// Each method forwards to the table row its enum names, so the header's enums must list the reads
// in the tables' order; the row's method text only names the log and does not choose the row.
UDS_ID_BLOCK_READ(UDSReadActiveDiagnosticInformation, UDS_READ_ACTIVE_DIAG)
UDS_ID_BLOCK_READ(UDSReadVersionHW, UDS_READ_VERSION_HW)
UDS_ID_BLOCK_READ(UDSReadVersionBL, UDS_READ_VERSION_BL)
UDS_ID_BLOCK_READ(UDSReadVersionSW, UDS_READ_VERSION_SW)
UDS_ID_BLOCK_READ(UDSReadPartNumberHW, UDS_READ_PART_NUMBER_HW)
UDS_ID_BLOCK_READ(UDSReadPartNumberSW, UDS_READ_PART_NUMBER_SW)
UDS_ID_BLOCK_READ(UDSReadSWFingerPrint, UDS_READ_SW_FINGERPRINT)
UDS_ID_BLOCK_READ(UDSReadConfigurationFingerPrint, UDS_READ_CONFIG_FINGERPRINT)
UDS_ID_BLOCK_READ(UDSReadRoutineFingerPrint, UDS_READ_ROUTINE_FINGERPRINT)
UDS_IDENT_DATA_READ(UDSReadConfigWriteCounter, UDS_READ_CONFIG_WRITE_COUNTER)
UDS_IDENT_DATA_READ(UDSReadECUSerialNumber, UDS_READ_SERIAL_NUMBER)
UDS_IDENT_DATA_READ(UDSReadReprogAttemptCounter, UDS_READ_REPROG_ATTEMPT_COUNTER)
UDS_IDENT_DATA_READ(UDSReadVINCurrent, UDS_READ_VIN_CURRENT)
UDS_IDENT_DATA_READ(UDSReadVINOriginal, UDS_READ_VIN_ORIGINAL)
UDS_IDENT_DATA_READ(UDSReadVINOdometer, UDS_READ_VIN_ODOMETER)
UDS_IDENT_DATA_READ(UDSReadVINOdometerLimit, UDS_READ_VIN_ODOMETER_LIMIT)
