// What the session can tell of the runtime library itself, of the bus and of the ECU
// description that a channel uses.
#include <algorithm>
#include <vector>

#include "dorvex/Lifecycle.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/GuardedMethod.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/SessionTrace.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// Pairs a bus driver code with the name that GetBUSInfo reports for it.
struct DriverTypeName {
    std::uint32_t code;
    const wchar_t* name;
};

// Apart from 0, each code is a single bit, and lookup is by exact match: a code with two bits set,
// such as 6, has no entry and gets the fallback name.
constexpr DriverTypeName kDriverTypeNames[] = {
    {0, L"DRIVER_TYPE_NULL"},    {1, L"DRIVER_TYPE_KLINE"},  {2, L"DRIVER_TYPE_CANLS"},
    {4, L"DRIVER_TYPE_CANHS"},   {8, L"DRIVER_TYPE_D2B"},    {16, L"DRIVER_TYPE_J1708"},
    {32, L"DRIVER_TYPE_MOST"},   {64, L"DRIVER_TYPE_J1850"}, {128, L"DRIVER_TYPE_CCD"},
    {256, L"DRIVER_TYPE_SCIENG"}, {512, L"DRIVER_TYPE_SCITRANS"},
};


// A text of the runtime into one of the caller's information buffers; one that does not
// fit fails with the failing step's row after the reason.
bool PutInfoText(CSgCom25* session, CStdioFile* log, const wchar_t* method, UINT row, wchar_t* buffer,
                 const CString& text) {
    // The length is compared with the capacity itself because CopyText needs one place for the
    // terminating zero; a text of SG_INFO_TEXT_CHARS characters would be cut, so it is refused
    // instead.
    if (text.GetLength() >= SG_INFO_TEXT_CHARS) {
        session->RefuseOversizedAnswer(log, method, SG_INFO_TEXT_CHARS);
        // The oversize reason is logged first, then the row of the step that failed.
        Log(session, log, method, ResText(row));
        return false;
    }
    CopyText(buffer, SG_INFO_TEXT_CHARS, text);
    return true;
}

// The ECU handle of an open channel; 0 without a message when the slot holds no channel.
bool EcuHandleOf(CSgCom25& manager, CSgCom25* session, CStdioFile* log, const wchar_t* method, int channel,
                 std::uint32_t* ecu) {
    // An empty slot returns false without asking the runtime or logging, so callers return 0
    // silently for a channel that is not open.
    if (session->ChannelHandleAt(channel) == 0) return false;
    if (manager.DVXAPICHECUHandle(session, log, channel, ecu)) return true;
    Log(session, log, method, ResText(124));
    return false;
}

// The GPD version and the protocol name: one name of the channel's ECU description each.
int ReadDescriptionName(CSgCom25& manager, CSgCom25* session, CStdioFile* log, const wchar_t* method, UINT row,
                        int channel, wchar_t* buffer,
                        int (CSgCom25::*read)(CSgCom25*, CStdioFile*, int, std::uint32_t, const char**)) {
    std::uint32_t ecu = 0;
    if (!EcuHandleOf(manager, session, log, method, channel, &ecu)) return 0;
    const char* text = nullptr;
    // read is one of the DVXAPIDI name getters, called through the manager; a null text it gives
    // becomes empty in FromAnsi below.
    if (!(manager.*read)(session, log, channel, ecu, &text)) {
        Log(session, log, method, ResText(row));
        return 0;
    }
    // A name too long for the buffer fails with the same row as a failed read.
    return PutInfoText(session, log, method, row, buffer, FromAnsi(text)) ? 1 : 0;
}

}  // namespace

int CSgCom25::GetDORVEXLibVersion(CSgCom25* session, wchar_t* version, wchar_t* date, CStdioFile* log) {
    static const wchar_t* const kMethod = L"GetDORVEXLibVersion()";
    // Capacity of each of the caller's two buffers.
    constexpr std::size_t kVersionChars = SG_INFO_TEXT_CHARS;
    // Checks at compile time that the runtime's version text fits the local buffer that the
    // conversion writes into.
    static_assert(kVersionChars >= DORVEX_VERSION_TEXT_SIZE);

    int number = 0;
    if (!DVXAPICNGetDORVEXLibraryVersion(session, log, &number)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(129), log);
        return 0;
    }
    // Zeroed so the text ends even if the conversion writes less than the whole array.
    char text[kVersionChars] = {};
    char* buffer = text;
    if (!DVXAPICNVersionNumberToVersionString(session, log, number, &buffer)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(130), log);
        return 0;
    }
    // Forces a terminator into the last slot so FromAnsi never reads past the array, whatever the
    // conversion left there.
    text[kVersionChars - 1] = '\0';
    // The version is written before the date is read, so a later failure leaves version filled and
    // date untouched.
    if (!PutInfoText(session, log, kMethod, 130, version, FromAnsi(text))) return 0;
    const char* compiled = nullptr;
    if (!DVXAPICNGetDORVEXLibraryCompilationDate(session, log, &compiled)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(131), log);
        return 0;
    }
    return PutInfoText(session, log, kMethod, 131, date, FromAnsi(compiled)) ? 1 : 0;
}

// There is no break, so the last matching entry wins; that is the only match, because the codes
// are distinct.
void DriverTypeToName(std::uint32_t code, wchar_t* buffer) {
    const wchar_t* name = L"UNBEKANNT";
    for (const auto& entry : kDriverTypeNames) {
        if (entry.code == code) name = entry.name;
    }
    // The copy is bounded by SG_INFO_TEXT_CHARS, so the caller's buffer must have that capacity.
    CopyText(buffer, SG_INFO_TEXT_CHARS, name);
}

int CSgCom25::GetBUSInfo(CSgCom25* session, wchar_t* connector, wchar_t* gateway, wchar_t* member, int channel,
                         CStdioFile* log) {
    // A channel that is not open gives 0 without a message; only a failing runtime query logs row
    // 40.
    if (session->ChannelHandleAt(channel) == 0) return 0;
    int connectorType = 0, gatewayType = 0, memberType = 0;
    if (!DVXAPICHBusInfo(session, log, channel, &connectorType, &gatewayType, &memberType)) {
        Log(session, log, L"GetBUSInfo()", ResText(40));
        return 0;
    }
    // The runtime's int codes are made unsigned before lookup; a negative code becomes a large
    // value that no entry matches, so it gets the fallback name.
    DriverTypeToName(static_cast<std::uint32_t>(connectorType), connector);
    DriverTypeToName(static_cast<std::uint32_t>(gatewayType), gateway);
    DriverTypeToName(static_cast<std::uint32_t>(memberType), member);
    return 1;
}

int CSgCom25::GetCBFInfo(CSgCom25* session, wchar_t* fileName, wchar_t* cbfVersion, wchar_t* sgmlVersion,
                         int chars, int* needed, int channel, CStdioFile* log) {
    static const wchar_t* const kMethod = L"GetCBFInfo()";
    return GuardedMethod(session, log, session->m_sClassName.GetString(), kMethod, L"CSgCom25::GetCBFInfo()", 0, [&] {
        std::uint32_t ecu = 0;
        if (!EcuHandleOf(*this, session, log, kMethod, channel, &ecu)) return 0;
        // One scratch buffer of SG_DESCRIPTION_TEXT_BYTES serves both narrow texts; it is cleared
        // between them so the version cannot end in leftover bytes of the file name.
        std::vector<char> text(SG_DESCRIPTION_TEXT_BYTES, '\0');
        if (!DVXAPIDIECUGetFileName(session, log, channel, ecu, text.data())) {
            Log(session, log, kMethod, ResText(125));
            return 0;
        }
        const CString file = FromAnsi(text.data());
        std::fill(text.begin(), text.end(), '\0');
        if (!DVXAPIDIGetCBFVersionString(session, log, channel, ecu, text.data())) {
            Log(session, log, kMethod, ResText(126));
            return 0;
        }
        const CString version = FromAnsi(text.data());
        int number = 0;
        // The data version comes as a number and is turned into decimal text, so its length is
        // known only after formatting.
        if (!DVXAPIDIGetECUDescriptionDataVersion(session, log, channel, ecu, &number)) {
            Log(session, log, kMethod, ResText(203));
            return 0;
        }
        const CString sgml = FormatText(L"%d", number);
        // The path grows with the workshop's folders: a caller that can grow its buffers is
        // told their size and asks again; nothing is written until all of it fits.
        const int required = std::max({file.GetLength(), version.GetLength(), sgml.GetLength()}) + 1;
        // Example: with chars 20 and a path of 25 characters, required is 26; when needed is given
        // it receives 26, and the call returns 0 with no buffer written.
        if (required > chars) {
            if (needed != nullptr) {
                *needed = required;
                return 0;
            }
            // Without needed, the first field that is too long, checked in the order file,
            // version, data version, picks the row; when file and version both fit, the data
            // version must be the one that is too long.
            const UINT row = file.GetLength() >= chars ? 125 : version.GetLength() >= chars ? 126 : 203;
            const CString& what = row == 125 ? file : row == 126 ? version : sgml;
            session->RefuseOversizedAnswer(log, kMethod, chars);
            Log(session, log, kMethod,
                FormatText(L"'%s' braucht %d Zeichen.", what.GetString(), what.GetLength() + 1));
            Log(session, log, kMethod, ResText(row));
            return 0;
        }
        // All three copies use the same capacity, and the check above ensured that it holds each
        // text with its zero.
        CopyText(fileName, static_cast<std::size_t>(chars), file);
        CopyText(cbfVersion, static_cast<std::size_t>(chars), version);
        CopyText(sgmlVersion, static_cast<std::size_t>(chars), sgml);
        // Row 202 records the data version that was handed out.
        Log(session, log, kMethod, ResText(202, sgml));
        return 1;
    });
}

int CSgCom25::GetGPDVersion(CSgCom25* session, wchar_t* version, int channel, CStdioFile* log) {
    // Row 127 is logged when the GPD version cannot be read or does not fit.
    return ReadDescriptionName(*this, session, log, L"GetGPDVersion()", 127, channel, version,
                               &CSgCom25::DVXAPIDIGetGPDVersionString);
}

int CSgCom25::GetProtocolName(CSgCom25* session, wchar_t* name, int channel, CStdioFile* log) {
    // Follows the same path as GetGPDVersion, with the protocol-name getter and row 128.
    return ReadDescriptionName(*this, session, log, L"GetProtocolName()", 128, channel, name,
                               &CSgCom25::DVXAPIDIGetProtocolName);
}
