// The ECU identification block of a channel as the texts the caller shows and reports:
// part number, diagnostic version, CAN short id, manufacturing date and software version.
#include <string_view>

#include "dorvex/Types.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// Capacities of the caller's buffers, in wide characters with the terminating zero.
constexpr int kPartNumberChars = 14;
constexpr int kShortIdChars = 4;
constexpr int kDiagVersionChars = 4;
constexpr int kDateChars = 5;
constexpr int kSwVersionChars = 5;

bool IsValid(const DorvexECUIDBlock& block, std::uint32_t flag) { return (block.validity & flag) != 0; }

}  // namespace

int CSgCom25::ReadIdBlock(CSgCom25* session, wchar_t* partNumber, wchar_t* shortId, wchar_t* diagVersion,
                          wchar_t* manufacturingDate, wchar_t* swVersion, CStringArray* substitution,
                          int applySubstitution, int channel, CStdioFile* log) {
    static const wchar_t* const kMethod = L"ReadIdBlock()";
    const DorvexECUIDBlock* block = nullptr;
    if (!DVXAPIDMReadECUIDBlock(session, log, channel, &block) || block == nullptr) {
        if (block != nullptr) DVXAPIDMFreeECUIDBlock(session, log, channel, &block);
        return 0;
    }
    // A field the block does not carry keeps its placeholder and says so; the read goes on.
    const auto missing = [&](const wchar_t* field, const wchar_t* placeholder) {
        session->ReportError(log, kMethod, TranslateText(CString(L"@22406"), field));
        return CString(placeholder);
    };
    // The part number decides which data the job codes: one longer than its buffer is not cut
    // into another part number; the buffer keeps the placeholder and the read fails.
    bool fits = true;
    const auto putWhole = [&](wchar_t* buffer, int capacity, const CString& text, const wchar_t* placeholder) {
        if (text.GetLength() < capacity) {
            CopyText(buffer, static_cast<std::size_t>(capacity), text);
            return;
        }
        session->RefuseOversizedAnswer(log, kMethod, capacity);
        CopyText(buffer, static_cast<std::size_t>(capacity), placeholder);
        fits = false;
    };
    // The other fields are only shown and stored: a value wider than its buffer (a 16-bit
    // version of five digits) is kept as far as it fits, and the log keeps it whole.
    const auto putShown = [&](wchar_t* buffer, int capacity, const CString& text, const wchar_t* field) {
        CopyText(buffer, static_cast<std::size_t>(capacity), text.Left(capacity - 1));
        if (text.GetLength() < capacity) return;
        session->TraceLog(1, session->m_sClassName, kMethod,
                          FormatText(L"%s '%s' hat mehr als %d Zeichen und wird als '%s' gespeichert.", field,
                                     text.GetString(), capacity - 1, buffer),
                          log);
    };

    CString part = IsValid(*block, PBC_VALID_QZNUMBER)
                       ? FormatText(L"A%s", FromAnsi(block->PBC_QZNumber).GetString())
                       : missing(L"PBC_QZNumber", L"-------------");
    if (applySubstitution) ModifyQZSachnummer(session, &part, substitution, channel, log);
    putWhole(partNumber, kPartNumberChars, part, L"-------------");

    putShown(diagVersion, kDiagVersionChars,
        IsValid(*block, PBC_VALID_DIAGVERSION) ? FormatText(L"%03d", block->PBC_DiagVersion)
                                               : missing(L"PBC_DiagVersion", L"---"),
        L"PBC_DiagVersion");
    putShown(shortId, kShortIdChars,
        IsValid(*block, PBC_VALID_SHORTIDCAN)
            ? CString(win32::AnsiToWide(std::string_view(block->PBC_ShortIDCAN, sizeof block->PBC_ShortIDCAN)))
            : missing(L"PBC_ShortIDCAN", L"---"),
        L"PBC_ShortIDCAN");
    putShown(manufacturingDate, kDateChars,
        IsValid(*block, PBC_VALID_MANUFACTURINGYEAR) && IsValid(*block, PBC_VALID_MANUFACTURINGWEEK)
            ? FormatText(L"%02x%02x", block->PBC_ManufacturingWeek, block->PBC_ManufacturingYear)
            : missing(L"PBC_ManufacturingYear && PBC_ManufacturingWeek", L"----"),
        L"PBC_ManufacturingYear && PBC_ManufacturingWeek");
    putShown(swVersion, kSwVersionChars,
        IsValid(*block, PBC_VALID_SWVERSIONNUMBER) ? FormatText(L"%03d", block->PBC_SWVersionNumber)
                                                   : missing(L"PBC_SWVersionNumber", L"----"),
        L"PBC_SWVersionNumber");

    if (!DVXAPIDMFreeECUIDBlock(session, log, channel, &block)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(141), log);
        return 0;
    }
    return fits ? 1 : 0;
}

int CSgCom25::ModifyQZSachnummer(CSgCom25* session, CString* partNumber, CStringArray* substitution, int channel,
                                 CStdioFile* log) {
    static const wchar_t* const kMethod = L"ModifyQZSachnummer()";
    std::uint32_t ecu = 0;
    if (!DVXAPICHECUHandle(session, log, channel, &ecu)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(124), log);
        return 0;
    }
    CString longName;
    if (!DVXAPIDIGetECULongName(session, log, channel, ecu, &longName)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(142), log);
        return 0;
    }
    // The pair: the ECU's long name and the part number it is to report instead. The name is
    // compared as the runtime compares the ECU's name, in any letters of the code page: the
    // caller's name in other letters is the ECU the runtime opened.
    if (substitution == nullptr || substitution->GetSize() < 2 || longName.CompareNoCase(substitution->GetAt(0)) != 0) {
        return 1;
    }
    const CString& replacement = substitution->GetAt(1);
    session->TraceLog(1, session->m_sClassName, kMethod,
                      FormatText(L"ACHTUNG: Die QZ-Sachnummer wird von der Applikation von %s nach %s umgesetzt!",
                                 partNumber->GetString(), replacement.GetString()),
                      log);
    *partNumber = FormatText(L"A%s", replacement.GetString());
    return 1;
}
