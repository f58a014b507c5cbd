// The identification of a UDS ECU: every read of the identification block and of the ident
// data, each failure on its own line, and what was read in the log.
#include "kestrin/ecudata/CommonData.h"
#include "kestrin/ecudata/UDSIdentReads.h"

namespace {

// Runs the reads of the table in its order; a read that fails gets its line and its flag
// cleared, and the next read follows.
template <class Record, std::size_t N>
void RunReads(CCommonData& engine, const EngineMethod& method, const UDSIdentRead<Record> (&reads)[N], Record* record,
              int channel, CStdioFile* log) {
    // A failed read writes its row's line and zeroes its flag, so a flag set earlier on the same
    // record does not outlast the failure; the next read still runs.
    for (const UDSIdentRead<Record>& read : reads) {
        if (RunUDSIdentRead(engine, read, record, channel, log)) continue;
        method.WriteRow(read.failureRow);
        record->*read.valid = 0;
    }
}

// The year comes first in the text although the record keeps the week first: week 42, year 21,
// patch 3 give "Year: 21; Week: 42; Patch: 03".
CString VersionText(const VersionRecord& version) {
    return FormatText(L"Year: %02d; Week: %02d; Patch: %02d", version.m_nYear, version.m_nWeek, version.m_nPatch);
}

// For example "A1234567890 ZGS 123".
CString PartNumberText(const PartNumberEntry& entry) {
    return FormatText(L"%s ZGS %s", entry.m_strPartNumber.GetString(), entry.m_strZGS.GetString());
}

// Day first, from the two-digit texts: year "24", month "05", day "09" give "09.05.24".
CString DateText(const FingerPrintRecord& record) {
    return FormatText(L"%s.%s.%s", record.m_strDay.GetString(), record.m_strMonth.GetString(),
                      record.m_strYear.GetString());
}

// The log rows of one fingerprint kind; configuration and routine fingerprints carry no status, so
// their status row is 0.
struct FingerPrintRows {
    int date;
    int maker;
    int status;   // 0: the kind has no status
    int testerId;
};

void LogFingerPrints(const EngineMethod& method, const std::vector<FingerPrintRecord>& records, FingerPrintRows rows) {
    for (const FingerPrintRecord& record : records) {
        // m_nBlock as two digits tags each line: the running number for software fingerprints, the
        // block byte for the other two kinds.
        const CString number = FormatText(L"%02d", record.m_nBlock);
        method.WriteRow(rows.date, number, DateText(record));
        method.WriteRow(rows.maker, number, record.m_strTesterMaker);
        if (rows.status) method.WriteRow(rows.status, number, FormatText(L"%02d", record.m_nStatus));
        method.WriteRow(rows.testerId, number, record.m_strTesterId);
    }
}

}  // namespace

int CCommonData::UDSReadIdBlock(UDSIdBlock* block, int channel, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSReadIdBlock()", log);
    // Neither a failed read nor an exception stops the run's identification: always 1.
    method.Frame(OnException::ReturnZero, [&] {
        CString reading;
        // The message text with "..." opens the step before any read.
        method.Write(*FormatMessageText(&reading, L"@64529") + L"...");
        RunReads(*this, method, kUDSIdBlockReads, block, channel, log);
        // The log's result is the lambda's, which the method drops.
        return UDSLogIdBlock(block, channel, log);
    });
    return 1;
}

int CCommonData::UDSReadIdentData(UDSIdentData* data, int channel, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSReadIdentData()", log);
    // Unlike UDSReadIdBlock, the result of Frame is returned, under PassOn.
    return method.Frame(OnException::PassOn, [&] {
        method.Write(EngineMethod::Message(1315) + L"...");
        RunReads(*this, method, kUDSIdentDataReads, data, channel, log);
        // Its result is dropped: the lambda gives 1 once the reads and the log have run.
        UDSLogIdentData(data, channel, log);
        return 1;
    });
}

int CCommonData::UDSLogIdBlock(UDSIdBlock* block, int, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSLogIdBlock()", log);
    return method.Frame(OnException::PassOn, [&] {
        // Only values whose flag is set are logged, in the table's order, each active-diagnostic
        // byte as 0x and two hex digits.
        if (block->m_bActiveDiagValid) {
            method.WriteRow(1306, FormatText(L"0x%02X", block->m_nActiveDiagStatus));
            method.WriteRow(1307, FormatText(L"0x%02X", block->m_nActiveDiagVariant));
            method.WriteRow(1308, FormatText(L"0x%02X", block->m_nActiveDiagVersion));
            method.WriteRow(1309, FormatText(L"0x%02X", block->m_nActiveDiagSession));
        }
        if (block->m_bHWVersionValid) method.WriteRow(1310, VersionText(block->m_HWVersion));
        if (block->m_bBLVersionValid) method.WriteRow(1311, VersionText(block->m_BLVersion));
        if (block->m_bSWVersionsValid) {
            // Software versions, and the part numbers below, are numbered from 00 in list order.
            int number = 0;
            for (const VersionRecord& version : block->m_SWVersions) {
                method.WriteRow(1312, FormatText(L"%02d", number++), VersionText(version));
            }
        }
        if (block->m_bHWPartNumberValid) method.WriteRow(1313, PartNumberText(block->m_HWPartNumber));
        if (block->m_bSWPartNumbersValid) {
            int number = 0;
            for (const PartNumberEntry& entry : block->m_SWPartNumbers) {
                method.WriteRow(1314, FormatText(L"%02d", number++), PartNumberText(entry));
            }
        }
        // Software fingerprints get four lines each, configuration and routine fingerprints three.
        if (block->m_bSWFingerPrintsValid) LogFingerPrints(method, block->m_SWFingerPrints, {34580, 34581, 34582, 34583});
        if (block->m_bConfigFingerPrintsValid) {
            LogFingerPrints(method, block->m_ConfigFingerPrints, {34585, 34586, 0, 34587});
        }
        if (block->m_bRoutineFingerPrintsValid) {
            LogFingerPrints(method, block->m_RoutineFingerPrints, {34588, 34589, 0, 34590});
        }
        return 1;
    });
}

int CCommonData::UDSLogIdentData(UDSIdentData* data, int, CStdioFile* log) {
    const EngineMethod method(*this, m_strClassName, L"UDSLogIdentData()", log);
    return method.Frame(OnException::PassOn, [&] {
        if (data->m_bSerialNumberValid) method.WriteRow(1324, data->m_strSerialNumber);
        if (data->m_bVINCurrentValid) method.WriteRow(1325, data->m_strVINCurrent);
        if (data->m_bVINOriginalValid) method.WriteRow(1326, data->m_strVINOriginal);
        // Odometer value and limit are single bytes, so these lines show 0 to 255.
        if (data->m_bOdometerValueValid) method.WriteRow(1327, FormatText(L"%d", data->m_nOdometerValue));
        if (data->m_bOdometerLimitValid) method.WriteRow(1328, FormatText(L"%d", data->m_nOdometerLimit));
        if (data->m_bReprogAttemptCountersValid) {
            int number = 0;
            for (const ReprogAttemptCounter& counter : data->m_ReprogAttemptCounters) {
                method.WriteRow(1329, FormatText(L"%02d", number++),
                                FormatText(L"%d/%d", counter.m_nFirst, counter.m_nSecond));
            }
        }
        if (data->m_bConfigWriteCountersValid) {
            // Write counters are tagged by their block byte rather than a running number, in the
            // answer's order.
            for (const ConfigWriteCounter& counter : data->m_ConfigWriteCounters) {
                method.WriteRow(1330, FormatText(L"%02d", counter.m_nBlock), FormatText(L"%d", counter.m_nCounter));
            }
        }
        return 1;
    });
}
