// The FIN, the write-once FIN WORM and its counter of a KWP2000 ECU: each text travels in
// five parts (4, 4, 4, 4 and 1 characters) under its own identifier, each answer 8 bytes.
// The runtime's exception passes through to the run.
#include <array>
#include <string_view>

#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/CodePage.h"

namespace {

// WriteFIN accepts only a text of exactly this length, which is also the sum of kPartLength:
// 4+4+4+4+1 = 17.
constexpr int kFinLength = 17;
// Every part request (read, write or counter) expects an answer of exactly this many bytes; a read
// part's characters begin at answer byte 4, so four characters fill bytes 4 to 7.
constexpr int kAnswerLength = 8;
constexpr int kPartLengthRow = 1243;
constexpr int kParts = 5;
constexpr std::array<int, kParts> kPartLength{4, 4, 4, 4, 1};
// Index i of either identifier table pairs with kPartLength[i], so 0x0A and 0x05 carry the single
// seventeenth character.
constexpr std::array<BYTE, kParts> kFinIds{0x06, 0x07, 0x08, 0x09, 0x0A};
constexpr std::array<BYTE, kParts> kFinWormIds{0x01, 0x02, 0x03, 0x04, 0x05};
// The option SetFINWORM passes when it reads the counter; its later set passes m_nFinWormValue in
// the same byte.
constexpr BYTE kReadCounter = 0xFF;

// The five parts read into the text; the first that fails is logged with its number.
int ReadParts(CDCFlashData& engine, const EngineMethod& method, CSgCom25* session, const std::array<BYTE, kParts>& ids,
              int failedRow, CString* text) {
    // Parts are appended to text, which is never cleared first, so the caller passes an empty
    // string; after a failure, text keeps the parts already read.
    for (int part = 0; part < kParts; ++part) {
        if (!engine.ReadFIN_Teil(session, ids[part], kPartLength[part], text)) {
            // The part number is 1-based: a failure at the third part logs "3".
            method.WriteRow(failedRow, FormatText(L"%d", part + 1));
            return 0;
        }
    }
    return 1;
}

}  // namespace

// Sends 0x22 0x03 id, then converts count bytes from answer byte 4 onward through the ANSI code
// page and appends them; count must stay at most 4 to remain inside the 8-byte answer.
int CDCFlashData::ReadFIN_Teil(CSgCom25* session, BYTE id, int count, CString* text) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadFIN_Teil()");
    return FINPartRequest(method, session, {{0x22, 0x03, id}, kAnswerLength, LengthRule::Exact, kPartLengthRow},
                          [&](std::span<const BYTE> answer, int) {
                              const auto* characters = reinterpret_cast<const char*>(answer.data() + 4);
                              for (wchar_t ch : win32::AnsiToWide(std::string_view(characters, static_cast<std::size_t>(count)))) {
                                  *text += ch;
                              }
                          });
}

int CDCFlashData::WriteFIN_Teil(CSgCom25* session, BYTE id, int count, const CString& part) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteFIN_Teil()");
    UDSService service{{0x2E, 0x03, id}, kAnswerLength, LengthRule::Exact, kPartLengthRow};
    // At most count characters go out, each cut to its low byte; a shorter part sends fewer bytes,
    // e.g. "AB" with count 4 gives 0x2E 0x03 id 'A' 'B'.
    for (int i = 0; i < count && i < part.GetLength(); ++i) service.request.push_back(static_cast<BYTE>(part[i] & 0xFF));
    return FINPartRequest(method, session, service);
}

// The same request reads or sets, depending on option; on success, counter takes answer byte 3.
int CDCFlashData::FINWORMCounter(CSgCom25* session, BYTE option, int* counter) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"FINWORMCounter()");
    return FINPartRequest(method, session, {{0x31, 0xFA, option}, kAnswerLength, LengthRule::Exact, kPartLengthRow},
                          [&](std::span<const BYTE> answer, int) { *counter = answer[3]; });
}

int CDCFlashData::ReadFIN(CSgCom25* session, CString* fin) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadFIN()");
    return ReadParts(*this, method, session, kFinIds, 1247, fin);
}

int CDCFlashData::ReadFINWORM(CSgCom25* session, CString* finWorm) {
    const EngineMethod method(*this, m_strDCFlashClassName, L"ReadFINWORM()");
    return ReadParts(*this, method, session, kFinWormIds, 1251, finWorm);
}

int CDCFlashData::WriteFIN(CSgCom25* session) {
    const CString& fin = KestrinApp()->m_sVin;
    const EngineMethod method(*this, m_strDCFlashClassName, L"WriteFIN()");
    // A shorter FIN would leave parts of the old one behind, or write characters it lacks; a
    // longer one, cut, would be another FIN.
    if (fin.GetLength() != kFinLength) {
        method.WriteRow(fin.GetLength() < kFinLength ? 1961 : 1962, fin);
        return 0;
    }
    // start runs 0, 4, 8, 12, 16, so the last Mid(16, 1) takes the seventeenth character.
    for (int part = 0, start = 0; part < kParts; start += kPartLength[part], ++part) {
        if (!WriteFIN_Teil(session, kFinIds[part], kPartLength[part], fin.Mid(start, kPartLength[part]))) {
            method.WriteRow(1262, FormatText(L"%d", part + 1));
            return 0;
        }
    }
    return 1;
}

int CDCFlashData::SetFINWORM(CSgCom25* session, HWND /*statusWindow*/) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"SetFINWORM()");
    // Every failure from here on ends the diagnostic mode; row 0 writes no line, and only the
    // unlock failure uses it.
    const auto fail = [&](int row) {
        if (row != 0) method.WriteRow(row);
        EndDiagnosticMode(session);
        return 0;
    };
    // Only an HRVEBS03 is unlocked first, and its name is compared without regard to case.
    if (app->m_sEcuName.CompareNoCase(KnownEcu(L"HRVEBS03").Name()) == 0 && !UnlockBeforeReset(session)) return fail(0);

    method.WriteRow(1255);
    CString fin;
    // A failed FIN or FIN WORM read both end with 1242, after ReadParts has already logged the
    // failing part.
    if (!ReadFIN(session, &fin)) return fail(1242);
    method.WriteRow(1249, fin);

    method.WriteRow(1256);
    CString finWorm;
    if (!ReadFINWORM(session, &finWorm)) return fail(1242);
    method.WriteRow(1250, finWorm);

    method.WriteRow(1257);
    int counter = 0;
    if (!FINWORMCounter(session, kReadCounter, &counter)) return fail(1258);
    method.WriteRow(1259, FormatText(L"%d", counter));

    method.WriteRow(1260, app->m_sVin);
    if (!WriteFIN(session)) return fail(1261);

    method.WriteRow(1263, FormatText(L"%d", app->m_nFinWormValue));
    // The option byte keeps only the low 8 bits of m_nFinWormValue, so 300 would send 44.
    if (!FINWORMCounter(session, static_cast<BYTE>(app->m_nFinWormValue), &counter)) return fail(1264);
    return EndDiagnosticMode(session);
}
