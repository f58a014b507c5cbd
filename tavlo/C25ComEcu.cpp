// The ECU's part number, its reset and its ignition.
#include "dorvex/Services.h"
#include "tavlo/C25Com.h"
#include "tavlo/TavloRows.h"
#include "win32/CodePage.h"

namespace {
// The part number lives in a buffer of 32 characters on the caller's side.
constexpr int kPartNumberChars = 31;
}  // namespace

void CC25Com::ReadQZSachnummer(int channel, wchar_t* diagVersion, wchar_t* shortId, wchar_t* manufacturing) {
    const auto handle = static_cast<DorvexHandle>(channel);
    const DorvexECUIDBlock* block = DMReadECUIDBlock(handle);
    ReportChannelErrorIfSet(handle);
    const std::uint32_t validity = block ? block->validity : 0;

    m_sPartNumber = L"----------";
    if ((validity & PBC_VALID_QZNUMBER) && block->PBC_QZNumber != nullptr) {
        const CString read(win32::AnsiToWide(block->PBC_QZNumber));
        if (read.GetLength() > kPartNumberChars) {
            WriteLog(TavloRowText(932, {read}), 1);
        } else {
            m_sPartNumber = read;
        }
    }
    if (m_bSubstitute) SubstituteQZSachnummer(m_sPartNumber);

    const CString diag = (validity & PBC_VALID_DIAGVERSION) ? FormatText(L"%03d", block->PBC_DiagVersion) : L"---";
    // The ECU's bytes in the code page every other ECU text is read in, as the DC-flash road reads them.
    const CString id = (validity & PBC_VALID_SHORTIDCAN)
                           ? CString(win32::AnsiToWide(std::string_view(block->PBC_ShortIDCAN, sizeof block->PBC_ShortIDCAN)))
                           : L"---";
    constexpr std::uint32_t kDate = PBC_VALID_MANUFACTURINGYEAR | PBC_VALID_MANUFACTURINGWEEK;
    const CString date = (validity & kDate) == kDate
                             ? FormatText(L"%02x%02x", block->PBC_ManufacturingWeek, block->PBC_ManufacturingYear)
                             : L"----";
    // Only shown and reported: a field wider than the caller's text (a 16-bit version of four
    // or five digits) is kept as far as it fits, and the log keeps it whole.
    const auto copy = [this](const CString& text, wchar_t* target, int count, const wchar_t* field) {
        const CString cut = text.Left(count);
        std::wcsncpy(target, cut.GetString(), static_cast<std::size_t>(count));
        target[count] = L'\0';
        if (text.GetLength() <= count) return;
        WriteLog(FormatText(L"%s '%s' hat mehr als %d Zeichen und wird als '%s' gespeichert.", field, text.GetString(),
                            count, cut.GetString()),
                 1);
    };
    copy(diag, diagVersion, 3, L"PBC_DiagVersion");
    copy(id, shortId, 3, L"PBC_ShortIDCAN");
    copy(date, manufacturing, 4, L"PBC_ManufacturingYear && PBC_ManufacturingWeek");
    if (block != nullptr) DMFreeECUIDBlock(block);

    WriteLog(LabelOf(11096) + m_sPartNumber, 1);
}

void CC25Com::SubstituteQZSachnummer(CString& partNumber) {
    if (m_sEcuName != m_asSubstitution[0]) return;
    WriteLog(FormatText(L"ACHTUNG: Die QZ-Sachnummer wird von der Applikation von %s nach %s umgesetzt!",
                        partNumber.GetString(), m_asSubstitution[1].GetString()),
             1);
    partNumber = m_asSubstitution[1];
}

bool CC25Com::ResetEcu(int channel, const CString& /*firstByte*/, const CString& /*secondByte*/,
                       const CString& ecuName, const CString& /*serviceName*/, const CString& /*initJob*/,
                       const CString& preService, const CString& /*postService*/) {
    WriteLog(Thesaurus(66364), 1);
    SendStatus(Thesaurus(66364) + L"\n" + Thesaurus(5658));
    if (!DoRawService(channel, L"27", ecuName, preService)) return false;

    const BYTE request[] = {0x11, 0x81};
    BYTE reply[7] = {};
    int replyCount = 0;
    if (SendCollectionMessage(channel, request, 2, reply, sizeof reply, &replyCount)) return true;
    LogResponse(reply, replyCount);
    WriteLog(Thesaurus(66249), 1);
    SendStatus(Thesaurus(66249) + L"\r\n" + Thesaurus(54916));
    return false;
}
