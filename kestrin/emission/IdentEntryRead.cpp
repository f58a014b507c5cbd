/*
 * Reads one fixed-length UDS data identifier into an entry of the application's engine
 * identification and turns the answer's bytes into the texts kept there. ReadIdentEntry gives
 * UDSRequest a callback that drops the three leading answer bytes, passes the rest to the chosen
 * text maker, and fills the entry's value, hex text, raw bytes and valid flag. PollRoutine waits
 * before each status request and stops on a failed read, on the finished status or at the poll
 * limit.
 */
#include "kestrin/emission/IdentEntryRead.h"

#include <algorithm>
#include <string>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"

namespace emission {

CString HexText(std::span<const BYTE> bytes) {
    CString hex;
    // The first byte gets no leading blank: bytes 0x01 0xAB give "0x01 0xAB", and an empty span
    // gives an empty text.
    for (BYTE byte : bytes) hex.AppendFormat(hex.IsEmpty() ? L"0x%02X" : L" 0x%02X", byte);
    return hex;
}

CString CharactersToZero(std::span<const BYTE> bytes) {
    // With no zero byte, find returns end and every byte is used; a leading zero gives an empty
    // text.
    const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
    return CString(win32::AnsiToWide(std::string(bytes.begin(), end)));
}

CString NonZeroCharacters(std::span<const BYTE> bytes) {
    std::string characters;
    for (BYTE byte : bytes) {
        // Unlike CharactersToZero, bytes after a zero still count: 0x41 0x00 0x42 gives "AB" here
        // but "A" there.
        if (byte != 0) characters += static_cast<char>(byte);
    }
    return CString(win32::AnsiToWide(characters));
}

CString HexDigits(std::span<const BYTE> bytes) {
    CString digits;
    // Bytes 0x0A 0xFF give "0AFF".
    for (BYTE byte : bytes) digits.AppendFormat(L"%02X", byte);
    return digits;
}

CString StatusText(BYTE status) { return FormatText(L"[%02X]", status); }

int ReadIdentEntry(CDCFlashData& engine, const EngineMethod& method, int channel, const UDSService& service,
                   EngineIdentPosition position, CString (*value)(std::span<const BYTE>)) {
    CKestrinApp* app = KestrinApp();
    // ReadIdentEntry returns what UDSRequest returns; the callback's second argument is not used.
    return engine.UDSRequest(method, app->m_pSession, channel, service, [&](std::span<const BYTE> answer, int) {
        // The skipped three bytes are the positive response and the two identifier bytes, and the
        // slice has service.length minus 3 bytes. For the CAL-ID's 19 that leaves 16, so the
        // answer must be at least service.length long.
        const std::span<const BYTE> bytes = answer.subspan(3, static_cast<std::size_t>(service.length - 3));
        EngineIdentEntry& entry = app->m_EngineIdent[position];
        entry.m_strValue = value(bytes);
        entry.m_strHex = HexText(bytes);
        // The raw bytes are kept because a text made by CharactersToZero cannot give back zero
        // bytes; WriteMINMCM sends these bytes back.
        entry.m_bytes.assign(bytes.begin(), bytes.end());
        entry.m_bValid = 1;
    });
}

int ReadCalIdCharacters(CDCFlashData& engine, const EngineMethod& method, int channel) {
    const UDSService service{{0x22, 0xF8, 0x04}, 19, LengthRule::Exact, kLengthRow};
    return ReadIdentEntry(engine, method, channel, service, ENGINE_IDENT_CALID, NonZeroCharacters);
}

int PollRoutine(const EngineMethod& method, const std::function<int(int* status)>& result) {
    // An ECU that never finishes must not hold the run for ever.
    for (int poll = 0; poll < kRoutinePolls; ++poll) {
        // The wait comes before each request, so even a routine that is finished at once costs one
        // wait.
        Sleep(kRoutinePollWaitMs);
        int status = 0;
        // A failed result read ends the poll at once, without the timeout row.
        if (!result(&status)) return 0;
        if (status == kRoutineFinished) return 1;
    }
    // Reached only after all kRoutinePolls requests have gone by without the finished status.
    method.WriteRow(2010, FormatText(L"%d", kRoutinePolls));
    return 0;
}

}  // namespace emission
