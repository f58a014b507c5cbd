// Raw requests and named diagnostic services of the download library.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dorvex/Channels.h"
#include "dorvex/Services.h"
#include "tavlo/C25Com.h"
#include "tavlo/TavloFixedReads.h"
#include "tavlo/TavloRows.h"
#include "win32/ProfileValue.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/Profile.h"

namespace {

// The DSP type codes that the service runners know.
enum : int {
    // Type codes as the library's parameter-type queries return them; the switches below handle
    // only these, and any other type falls to their default and is left untouched.
    kUByte = 0, kUWord = 1, kULong = 2, kSByte = 3, kSWord = 4, kSLong = 5, kFloat = 6, kUBytep = 7,
    kDump = 15, kString = 17, kChoice = 18,
};

// Each byte becomes two upper-case hex digits and a space, so {0x11, 0x81} gives "11 81 " with a
// trailing space; zero bytes give an empty text.
CString HexBytes(const BYTE* bytes, std::size_t count) {
    CString text;
    for (std::size_t i = 0; i < count; ++i) text.AppendFormat(L"%02X ", bytes[i]);
    return text;
}

// A character that is no hex digit counts as 0, so a blank or a stray letter never fails the parse
// but adds nothing.
int HexDigitValue(wchar_t ch) {
    if (ch >= L'0' && ch <= L'9') return ch - L'0';
    if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
    if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
    return 0;
}

// Maps the collected message's kind byte to the name that is logged and shown; any other byte
// gives null, which leaves the request unsuccessful.
const wchar_t* KindText(BYTE kind) {
    switch (kind) {
    case 'D': return L"DATA_MSG";
    case 'L': return L"LAST_MSG";
    case 'C': return L"COMPLETE_MSG";
    case 'R': return L"REFUSE_MSG";
    default: return nullptr;
    }
}

}  // namespace

// For requests whose answer is only logged: the reply is neither kept nor counted.
bool CC25Com::SendCollectionMessage(int channel, const BYTE* request, int length) {
    int ignored = 0;
    return SendCollectionMessage(channel, request, length, nullptr, 0, &ignored);
}

// Sends one raw request, then collects one answer between a collection start and end, checking
// both error stores after each library step so a failure stops the exchange at that point.
bool CC25Com::SendCollectionMessage(int channel, const BYTE* request, int length, BYTE* reply, int replySize,
                                    int* replyCount) {
    const auto handle = static_cast<DorvexHandle>(channel);
    WriteLog(Label(L"SendCollectionMessage") + HexBytes(request, static_cast<std::size_t>(length)), 1);
    // The request is logged before the gate, so a request held back still shows in the log.
    if (!EcuRequestMayLeave(L"SendCollectionMessage")) return false;

    RuntimeRequest record{};
    // Both length fields carry the same request length, and the target byte of the communication
    // object goes with the request.
    record.length = static_cast<std::uint16_t>(length);
    record.length2 = record.length;
    record.kind = 'D';
    record.mode = m_nReqTargetByte;
    record.data = request;
    CCCachedSendCollectionMessage(handle, &record, 0);
    if (ReportRequestErrorIfSet(handle)) return false;
    CCCollectMessageStart(handle);
    if (ReportRequestErrorIfSet(handle)) return false;

    RuntimeMessage message{};
    // A collection that returns 0 without any error ends the collection and goes on with an empty
    // message, which logs no bytes and counts as failure.
    if (CCCollectMessage(handle, &message) == 0) {
        WriteLog(L"Die Message konnte nicht gesendet werden.", 1);
        CCCollectMessageEnd(handle);
        // The collection's own refusal, kept in the global store, fails the request as well.
        if (ReportRequestErrorIfSet(handle)) return false;
        message = RuntimeMessage{};
    }

    CString response;
    // Example: payloadStart 2 and length 5 give the three bytes at indexes 2 to 4; a payloadStart
    // of 9 is clamped to 5 and gives no bytes.
    if (message.data != nullptr && message.length > 0) {
        // The payload runs from its first index to the end of the message.
        const std::size_t start = std::min<std::size_t>(message.payloadStart, message.length);
        const BYTE* payload = message.data + start;
        const std::size_t count = message.length - start;
        response = HexBytes(payload, count);
        if (reply != nullptr && count > 0) {
            // At most replySize bytes are copied, and a negative replySize copies nothing.
            const std::size_t copied = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(replySize, 0)));
            std::memcpy(reply, payload, copied);
            *replyCount = static_cast<int>(copied) - 1;
        }
        if (ReportChannelErrorIfSet(handle)) return false;
    }

    bool success = false;
    // Each of the four known kinds sets the shown message; a last message is not sent to the
    // window, and only a refusal among them counts as failure.
    if (const wchar_t* kind = KindText(message.kind)) {
        m_sMessage = kind;
        if (message.kind != 'L') SendStatus(m_sMessage);
        success = message.kind != 'R';
    }
    // With an unknown kind the line is labelled with whatever message the object held before.
    WriteLog(Label(m_sMessage) + response, 1);
    CCCollectMessageEnd(handle);
    if (ReportRequestErrorIfSet(handle)) return false;
    return success;
}

// The text is right-aligned to two places and only its first two characters are read: "7" becomes
// " 7" and gives 0x07, "123" gives 0x12.
BYTE CC25Com::ParseHexByte(const CString& text) {
    const CString aligned = FormatText(L"%2s", text.GetString());
    return static_cast<BYTE>(16 * HexDigitValue(aligned[0]) + HexDigitValue(aligned[1]));
}

// Runs a named service whose inputs and results are null-terminated pointer arrays, index i naming
// the service's parameter i; returns 1 only for a positive answer, and then the results are
// filled.
int CC25Com::DoDiagService(int channel, const CString& name, void* const* inputs, void** results, WORD* negative) {
    if (!EcuRequestMayLeave(name.GetString())) return 0;
    const auto handle = static_cast<DorvexHandle>(channel);
    CMPrepareChannel(handle);
    // Preparation and creation failures are read into the last error but not reported, so they
    // show neither in the log nor in the status.
    if (GetChannelError(handle) != 0) return 0;
    const DorvexHandle service = DMCreateDiagServiceIO(handle, win32::WideToAnsi(name.str()).c_str());
    if (GetChannelError(handle) != 0 || service == 0) {
        GetRuntimeError();
        if (service != 0) DMDeleteDiagServiceIO(service);
        return 0;
    }
    SetServiceParams(service, inputs);
    // A value the service could not take leaves its input as it was, as it always did; only
    // what the request itself raises fails it.
    GetRuntimeError();
    int result = 0;
    // A failed run with a channel error set ends without a report; a failed run with no channel
    // error goes on to the general check below.
    if (DMDoDiagService(service, 0) == 0 && GetChannelError(handle) != 0) {
        DMDeleteDiagServiceIO(service);
        return 0;
    }
    if (ReportRequestErrorIfSet(handle)) {
        DMDeleteDiagServiceIO(service);
        return 0;
    }
    // The negative flag is handed back before results are read, so a caller learns of a negative
    // answer even though the result is 0.
    const WORD isNegative = static_cast<WORD>(DMDiagServiceIOIsNegativeResponse(service));
    if (negative != nullptr) *negative = isNegative;
    if (isNegative == 0) {
        GetServiceResults(service, results);
        result = 1;
    }
    DMDeleteDiagServiceIO(service);
    return result;
}

// Inputs of a type without a case here, such as bytes or floats, are skipped and keep the
// service's own value.
int CC25Com::SetServiceParams(DorvexHandle service, void* const* inputs) {
    for (int i = 0; inputs != nullptr && inputs[i] != nullptr; ++i) {
        void* entry = inputs[i];
        switch (DMDiagServiceIOGetPrepParamType(service, i)) {
        case kUWord: DMDiagServiceIOSetUWordPrepParam(service, i, *static_cast<std::uint16_t*>(entry)); break;
        case kULong: DMDiagServiceIOSetULongPrepParam(service, i, *static_cast<std::uint32_t*>(entry)); break;
        case kSWord: DMDiagServiceIOSetSWordPrepParam(service, i, *static_cast<std::int16_t*>(entry)); break;
        case kSLong: DMDiagServiceIOSetSLongPrepParam(service, i, *static_cast<std::int32_t*>(entry)); break;
        case kUBytep:
        case kString:
            DMDiagServiceIOSetStringPrepParam(service, i,
                                              win32::WideToAnsi(static_cast<CString*>(entry)->str()).c_str());
            break;
        // Choice 0 is set first, so a wanted name that matches none of the choices leaves the
        // first choice selected.
        case kChoice: {
            const CString& wanted = *static_cast<CString*>(entry);
            DMDiagServiceIOSetChoicePrepParam(service, i, 0);
            const int choices = DMDiagServiceIOGetPrepParamNumberOfChoices(service, i);
            for (int choice = 0; choice < choices; ++choice) {
                const char* choiceName = DMDiagServiceIOGetPrepParamChoiceName(service, i, choice);
                if (choiceName != nullptr && CString(win32::AnsiToWide(choiceName)) == wanted) {
                    DMDiagServiceIOSetChoicePrepParam(service, i, choice);
                    break;
                }
            }
            break;
        }
        default: break;
        }
    }
    return 1;
}

// String results receive the pointer the library returns for the service; number results are
// written through the caller's pointer in the width of their type.
int CC25Com::GetServiceResults(DorvexHandle service, void** results) {
    for (int i = 0; results != nullptr && results[i] != nullptr; ++i) {
        void* target = results[i];
        switch (DMDiagServiceIOGetPresParamType(service, i)) {
        case kUWord: *static_cast<std::uint16_t*>(target) = DMDiagServiceIOGetUWordPresParam(service, i); break;
        case kSWord: *static_cast<std::int16_t*>(target) = DMDiagServiceIOGetSWordPresParam(service, i); break;
        case kULong: *static_cast<std::uint32_t*>(target) = DMDiagServiceIOGetULongPresParam(service, i); break;
        case kSLong: *static_cast<std::int32_t*>(target) = DMDiagServiceIOGetSLongPresParam(service, i); break;
        case kUBytep:
        case kString: *static_cast<const char**>(target) = DMDiagServiceIOGetStringPresParam(service, i); break;
        default: break;
        }
    }
    return 1;
}

// With a parameter, one text is given as input 0; the single result slot is wide enough for any
// result type written above, and its value is not used.
int CC25Com::DoServiceWithReport(int channel, const CString& name, const std::optional<CString>& parameter) {
    CString input = parameter.value_or(CString());
    void* withParameter[] = {&input, nullptr};
    void* none[] = {nullptr};
    std::uintptr_t resultStore = 0;
    void* results[] = {&resultStore, nullptr};
    if (DoDiagService(channel, name, parameter ? withParameter : none, results, nullptr) == 0) {
        SendStatus(Thesaurus(54894) + L"\r\n" + Thesaurus(54916));
        WriteLog(Thesaurus(54907) + L" " + name, 1);
        return 0;
    }
    // The parameter is added to the success line after a colon only when one was given.
    WriteLog(LabelOf(54929) + name + (parameter ? L":" + *parameter : CString()), 1);
    return 1;
}

// The byte buffers are not used: every input of the service is set to a fixed value by its type,
// and results are only logged.
bool CC25Com::DoDiagServiceLogged(int channel, const CString& name, const BYTE* /*inputs*/, int /*inputCount*/,
                                  BYTE* /*results*/, int resultCount) {
    // A channel of 0 is refused before the gate is asked or anything is logged.
    if (channel == 0) return false;
    if (!EcuRequestMayLeave(name.GetString())) return false;
    const auto handle = static_cast<DorvexHandle>(channel);
    const DorvexHandle service = DMCreateDiagServiceIO(handle, win32::WideToAnsi(name.str()).c_str());
    if (service == 0) {
        if (!ReportChannelErrorIfSet(handle) && GetRuntimeError()) ReportRuntimeError();
        return false;
    }
    // Reports a channel error if one is set and then deletes the service, so each step below that
    // fails leaves no service behind.
    const auto failed = [&] {
        if (!ReportChannelErrorIfSet(handle)) return false;
        DMDeleteDiagServiceIO(service);
        return true;
    };

    const int inputs = DMDiagServiceIOGetNumberOfPrepParams(service);
    if (failed()) return false;
    for (int i = 0; i < inputs; ++i) {
        const int type = DMDiagServiceIOGetPrepParamType(service, i);
        if (failed()) return false;
        switch (type) {
        // Every number input gets 1, a float 1.0, a dump zero bytes and a string an empty text.
        case kUByte: DMDiagServiceIOSetUBytePrepParam(service, i, 1); break;
        case kUWord: DMDiagServiceIOSetUWordPrepParam(service, i, 1); break;
        case kULong: DMDiagServiceIOSetULongPrepParam(service, i, 1); break;
        case kSByte: DMDiagServiceIOSetSBytePrepParam(service, i, 1); break;
        case kSWord: DMDiagServiceIOSetSWordPrepParam(service, i, 1); break;
        case kSLong: DMDiagServiceIOSetSLongPrepParam(service, i, 1); break;
        case kFloat: DMDiagServiceIOSetFloatPrepParam(service, i, 1.0); break;
        case kDump: {
            // The callers have only zero bytes to give: a dump of zero bytes of its own length.
            const int length = std::max(DMDiagServiceIOGetPrepParamDumpLength(service, i), 0);
            const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(length), 0);
            DMDiagServiceIOSetDumpPrepParam(service, i, zeros.data(), static_cast<std::uint16_t>(length));
            break;
        }
        case kString: DMDiagServiceIOSetStringPrepParam(service, i, ""); break;
        default: break;
        }
        if (failed()) return false;
    }

    const int done = DMDoDiagService(service, 0);
    if (ReportRequestErrorIfSet(handle) || done == 0) {
        DMDeleteDiagServiceIO(service);
        return false;
    }
    // A negative answer is logged but not sent as a status.
    if (DMDiagServiceIOIsNegativeResponse(service) != 0) {
        DMDeleteDiagServiceIO(service);
        WriteLog(Thesaurus(54909) + L" " + Thesaurus(54916), 1);
        return false;
    }
    const int presentations = DMDiagServiceIOGetNumberOfPresParams(service);
    // A service with no results succeeds here without the unit line.
    if (presentations == 0) {
        DMDeleteDiagServiceIO(service);
        return true;
    }
    double last = 0.0;
    // Only the first resultCount results are read; each number overwrites the previous one, so the
    // unit line shows the last number read.
    for (int i = 0; i < std::min(resultCount, presentations); ++i) {
        switch (DMDiagServiceIOGetPresParamType(service, i)) {
        case kDump: {
            std::int32_t length = DMDiagServiceIOGetPresParamDumpLength(service, i);
            const std::uint8_t* data = nullptr;
            // The length is first taken from the dump's declared length and may be changed by the
            // read; a negative length logs no bytes.
            DMDiagServiceIOGetDumpPresParam(service, i, &data, &length);
            const CString bytes = data != nullptr ? HexBytes(data, static_cast<std::size_t>(std::max(length, 0)))
                                                  : CString();
            WriteLog(Label(FormatText(L"UP (%d)", length)) + bytes, 1);
            WriteLog(L" ", 1);
            break;
        }
        case kUByte: last = DMDiagServiceIOGetUBytePresParam(service, i); break;
        case kUWord: last = DMDiagServiceIOGetUWordPresParam(service, i); break;
        case kULong: last = DMDiagServiceIOGetULongPresParam(service, i); break;
        case kSByte: last = DMDiagServiceIOGetSBytePresParam(service, i); break;
        case kSWord: last = DMDiagServiceIOGetSWordPresParam(service, i); break;
        case kSLong: last = DMDiagServiceIOGetSLongPresParam(service, i); break;
        case kFloat: last = DMDiagServiceIOGetFloatPresParam(service, i); break;
        default: break;
        }
    }
    // The unit is that of result 0, whatever result the number came from.
    const char* unit = DMDiagServiceIOGetPresParamUnit(service, 0);
    if (unit != nullptr && *unit != '\0') {
        WriteLog(FormatText(L"Unit: %f %s", last, win32::AnsiToWide(unit).c_str()), 1);
    }
    // An error the result reads left in the runtime store is cleared without failing the service.
    GetRuntimeError();
    DMDeleteDiagServiceIO(service);
    return true;
}

bool CC25Com::DoDiagServiceWait(int channel, const CString& name) {
    WriteLog(LabelOf(54929) + name, 1);
    BYTE inputs[7] = {};
    BYTE results[7] = {};
    const bool success = DoDiagServiceLogged(channel, name, inputs, 7, results, 7);
    // After a success the thread waits 250 ms before the caller goes on.
    if (success) Sleep(250);
    return success;
}

// Looks up the service name for a one-byte key and runs it; a name that cannot be had fails with a
// status but no run.
bool CC25Com::DoRawService(int channel, const CString& key, const CString& section, const CString& fallback) {
    const std::optional<CString> service = RawServiceName(key, section, fallback);
    if (!service) {
        SendStatus(Thesaurus(54894) + L"\r\n" + Thesaurus(54916));
        return false;
    }
    return RunRawService(channel, *service);
}

std::optional<CString> CC25Com::RawServiceName(const CString& key, const CString& section, const CString& fallback) {
    // The key is parsed as a hex byte and written back in upper case without a leading zero: "27"
    // stays "27", "0a" becomes "A".
    const CString iniKey = FormatText(L"%X", ParseHexByte(key));
    // Read whole, to tell a value that fits the library's buffer from one it would cut.
    const CString entry(win32::GetPrivateProfileValue(section, iniKey, L"", m_sModPath));
    // A configured name longer than the library takes fails the lookup; the fallback is not tried
    // in its place.
    if (entry.GetLength() > static_cast<int>(kTavloModServiceChars)) {
        WriteLog(TavloRowText(953, {entry, iniKey, section, FormatText(L"%u", static_cast<unsigned>(kTavloModServiceChars))}), 1);
        return std::nullopt;
    }
    // Only an empty or absent entry falls back to the caller's name, which has its own length
    // limit.
    if (!entry.IsEmpty()) return entry;
    if (fallback.GetLength() > static_cast<int>(kTavloFallbackServiceChars)) {
        WriteLog(TavloRowText(954, {fallback, iniKey, section,
                                    FormatText(L"%u", static_cast<unsigned>(kTavloFallbackServiceChars))}),
                 1);
        return std::nullopt;
    }
    return fallback;
}

bool CC25Com::RunRawService(int channel, const CString& service) {
    BYTE inputs[7] = {};
    BYTE results[7] = {};
    if (!DoDiagServiceLogged(channel, service, inputs, 7, results, 7)) {
        SendStatus(Thesaurus(54894) + L"\r\n" + Thesaurus(54916));
        WriteLog(Thesaurus(54907) + L" " + service, 1);
        return false;
    }
    WriteLog(LabelOf(54929) + service, 1);
    return true;
}

// Replies shorter than three bytes are only noted; a reply starting with 0x7F has its third byte
// logged as status bits, any other reply logs status 0. The result is true in every case.
bool CC25Com::LogResponse(const BYTE* reply, int length) {
    try {
        if (length < 3) {
            WriteLog(L"Die Antwort konnte nicht ausgewertet werden.", 1);
            return true;
        }
        GetNRCCode(reply[0] == 0x7F ? reply[2] : 0);
    } catch (...) {
        WriteFatalError(L"CC25Com::LogResponse()");
    }
    return true;
}

bool CC25Com::GetNRCCode(BYTE status) {
    try {
        LogStatusBits(status);
    } catch (...) {
        WriteFatalError(L"CC25Com::GetNRCCode()");
    }
    return true;
}

// The status byte is read as four two-bit fields: bits 0–1, 2–3, 4–5 and 6–7. Each field's text is
// chosen by its value, and the hex shown is the field masked but not shifted.
void CC25Com::LogStatusBits(BYTE status) {
    static const wchar_t* const kInterface[] = {
        L"InterfaceBord    : No error, parameterization well done [0x%02X]",
        L"InterfaceBord    : Device not available                 [0x%02X]",
        L"InterfaceBord    : Distribution failed                  [0x%02X]",
        L"InterfaceBord    : Parameter invalid                    [0x%02X]"};
    static const wchar_t* const kCluster[] = {
        L"InstrumentCluster: No error, parameterization well done [0x%02X]",
        L"InstrumentCluster: Device not available                 [0x%02X]",
        L"InstrumentCluster: Distribution failed                  [0x%02X]",
        L"InstrumentCluster: Parameter invalid                    [0x%02X]"};
    static const wchar_t* const kControl[] = {
        L"ControlBoard     : No error, parameterization well done [0x%02X]",
        L"ControlBoard     : ???                                  [0x%02X]",
        L"ControlBoard     : ???                                  [0x%02X]",
        L"ControlBoard     : Parameter invalid                    [0x%02X]"};
    WriteLog(FormatText(kInterface[status & 0x03], status & 0x03), 1);
    WriteLog(FormatText(kCluster[(status & 0x0C) >> 2], status & 0x0C), 1);
    WriteLog(FormatText(kControl[(status & 0x30) >> 4], status & 0x30), 1);
    // Only both top bits set count as failing; the other three values of that field share one
    // line.
    WriteLog(FormatText((status & 0xC0) == 0xC0 ? L"Parameterization fails                                  [0x%02X]"
                                                : L"???                                                     [0x%02X]",
                        status & 0xC0),
             1);
}
