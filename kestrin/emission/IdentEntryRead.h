#pragma once
// What the engine identification reads of every family share: an entry read from a data
// identifier of a fixed length, the texts made of the answer's bytes, and the poll of a
// routine that the ECU runs on request.
#include <functional>
#include <span>

#include "afx/CString.h"
#include "afx/Types.h"
#include "kestrin/emission/EngineIdentData.h"

class CDCFlashData;
class EngineMethod;
struct UDSService;

namespace emission {

// "Fatal-Error in '%1%'." as the engine identification logs it.
constexpr int kFatalRow = 33742;
// "Länge der Antwort enthält %1% Byte, muß aber %2% Byte haben."
constexpr int kLengthRow = 33885;

// Result requests of a routine poll, each after kRoutinePollWaitMs: two minutes in all.
constexpr int kRoutinePolls = 120;
constexpr DWORD kRoutinePollWaitMs = 1000;
// The routine status that ends a poll as finished.
constexpr int kRoutineFinished = 3;

// "0x%02X" of each byte, joined by one blank.
CString HexText(std::span<const BYTE> bytes);
// The ECU's bytes are Windows-1252 text, read as every other ECU text is ("€" for 0x80).
// One character per byte up to the first zero byte.
CString CharactersToZero(std::span<const BYTE> bytes);
// One character per non-zero byte; a zero byte adds nothing wherever it stands.
CString NonZeroCharacters(std::span<const BYTE> bytes);
// Two upper-case hexadecimal digits per byte, without separators.
CString HexDigits(std::span<const BYTE> bytes);
// "[%02X]" of a routine status: the %1% of the status lines.
CString StatusText(BYTE status);

// Reads the data identifier of the service (an answer of exactly its length) into the entry
// of the application's EngineIdentData: the value made by `value` of the bytes after the
// identifier, the hex text and the bytes of all of them as read, the valid flag set. 1, or
// 0 as UDSRequest says.
int ReadIdentEntry(CDCFlashData& engine, const EngineMethod& method, int channel, const UDSService& service,
                   EngineIdentPosition position, CString (*value)(std::span<const BYTE>));

// The CAL-ID as characters from 22 F8 04 (19 bytes), zero bytes left out.
int ReadCalIdCharacters(CDCFlashData& engine, const EngineMethod& method, int channel);

// Asks for the routine's results, each time after the wait, until `result` (1 accepted with
// the status in *status, 0 failed) reports the finished status: 1. A failed result read ends
// it with 0; so does a routine still running after kRoutinePolls requests, with its line.
int PollRoutine(const EngineMethod& method, const std::function<int(int* status)>& result);

}  // namespace emission
