// The interface card of a session, its cable and the ignition.
#include <mutex>

#include "dorvex/Cards.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"

namespace {

// Capacity of the callers' buffers for the firmware and hardware names.
constexpr std::size_t kNameChars = 1024;

// The card handle of the session, fetched when it has none.
bool HasCard(CSgCom25& manager, CSgCom25* session, CStdioFile* log) {
    // A card handle already held is used as is. Only a session holding 0 calls GetCardHandle,
    // which takes the card list afresh and keeps its last card.
    return session->m_hCard != 0 || manager.GetCardHandle(session, log) != 0;
}

// Both kinds of further runtime resources fail with the same row.
int LoadMoreResources(CSgCom25& manager, CSgCom25* session, CStdioFile* log, const wchar_t* method,
                      int (CSgCom25::*wrapper)(CSgCom25*, CStdioFile*)) {
    // Without a card handle the wrapper is never called; the card fetch has already reported why.
    if (!HasCard(manager, session, log)) return 0;
    if (!(manager.*wrapper)(session, log)) {
        session->TraceLog(1, session->m_sClassName, method, ResText(166), log);
        return 0;
    }
    return 1;
}

}  // namespace

int CSgCom25::GetCardHandle(CSgCom25* session, CStdioFile* log) {
    // Each failure is reported with the method name and a resource row, and the report's own
    // result becomes the return value.
    const auto fail = [&](UINT row) { return session->ReportError(log, L"GetCardHandle()", ResText(row)); };
    if (!session->m_bDorvexStarted) return fail(72);
    DorvexList* list = nullptr;
    if (!DVXAPIRMLockCardList(session, log, &list)) return fail(219);
    // A fresh take: a list without cards must not leave an earlier card in place.
    session->m_hCard = 0;
    // A handle still 0 after the walk means the list held only its closing node. The list is
    // unlocked on this path too, so a failed take never leaves it locked, and the unlock's own
    // result is not consulted.
    if (!DVXAPIGetCard(session, log, list) || session->m_hCard == 0) {
        fail(221);
        DVXAPIRMUnlockCardList(session, log);
        return 0;
    }
    // On success the handle found stays set even if the unlock then fails; the method still
    // returns the failure.
    if (!DVXAPIRMUnlockCardList(session, log)) return fail(220);
    return 1;
}

int CSgCom25::GetCardId(CSgCom25* session, wchar_t* hardwareName, CStdioFile* log) {
    static const wchar_t* const kMethod = L"GetCardId()";
    if (!HasCard(*this, session, log)) return 0;
    if (!DVXAPIRMGetCardID(session, log)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(143), log);
        return 0;
    }
    session->TraceLog(2, session->m_sClassName, kMethod, FormatText(L"CardId -> '%d'", session->m_nCardId), log);
    // The cable check and the hardware name run on the session after the id is read. Their results
    // do not change the return, so a refused cable is reported by CheckCable while this method
    // still returns 1.
    session->CheckCable(log);
    session->GetHardwareName(log, hardwareName);
    return 1;
}

int CSgCom25::GetCardBootName(CSgCom25* session, CStdioFile* log, wchar_t* bootName) {
    static const wchar_t* const kMethod = L"GetCardBootName()";
    if (!HasCard(*this, session, log)) return 0;
    CString name;
    if (!DVXAPIRMGetCardBootName(session, log, &name)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(165), log);
        return 0;
    }
    WORD version = 0;
    if (!DVXAPIRMGetCardFirmwareVersion(session, log, &version)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(170, name), log);
        return 0;
    }
    WORD revision = 0;
    if (!DVXAPIRMGetCardFirmwareRevision(session, log, &revision)) {
        session->TraceLog(1, session->m_sClassName, kMethod, ResText(171, name), log);
        return 0;
    }
    // Name, version and revision come from three calls in this order, and a failure after the
    // first names the boot name already read. For example, boot name "X", version 3 and revision
    // 12 give "+1:X V 3.12". The caller's buffer must hold kNameChars wide characters.
    CopyText(bootName, kNameChars, FormatText(L"+1:%s V %d.%d", name.GetString(), version, revision));
    return 1;
}

int CSgCom25::GetHardwareName(CStdioFile* log, wchar_t* name) {
    static const wchar_t* const kMethod = L"GetHardwareName()";
    if (!HasCard(*this, this, log)) return 0;
    CString hardware;
    if (!DVXAPIRMGetHardwareName(this, log, &hardware)) {
        TraceLog(1, m_sClassName, kMethod, ResText(196), log);
        return 0;
    }
    CopyText(name, kNameChars, hardware);
    TraceLog(1, m_sClassName, kMethod, ResText(197, hardware), log);
    return 1;
}

int CSgCom25::GetMoreDorvexTLResources(CSgCom25* session, CStdioFile* log) {
    return LoadMoreResources(*this, session, log, L"GetMoreDorvexTLResources()",
                             &CSgCom25::DVXAPICMGetMoreDorvexTLResources);
}

int CSgCom25::GetMoreDorvexResources(CSgCom25* session, CStdioFile* log) {
    return LoadMoreResources(*this, session, log, L"GetMoreDorvexResources()",
                             &CSgCom25::DVXAPICMGetMoreDorvexResources);
}

int CSgCom25::ClearECUErrors(CSgCom25* session, CStdioFile* log, int channel) {
    if (!DVXAPIDMClearErrors(session, log, channel)) {
        session->TraceLog(1, session->m_sClassName, L"ClearECUErrors()", ResText(206), log);
        return 0;
    }
    return 1;
}

int CSgCom25::GetCableID(WORD* cableId, CStdioFile* log) {
    static const wchar_t* const kMethod = L"GetCableID()";
    if (!HasCard(*this, this, log)) return 0;
    if (!DVXAPISIGetCableType(this, log, cableId)) {
        TraceLog(1, m_sClassName, kMethod, ResText(139), log);
        return 0;
    }
    TraceLog(1, m_sClassName, kMethod, TranslateText(CString(L"+1:@22403"), FormatText(L"%d", *cableId)), log);
    return 1;
}

int CSgCom25::CheckCable(CStdioFile* log) {
    static const wchar_t* const kMethod = L"CheckCable()";
    // Cleared first, so that after a failed read m_nCableId holds 0 rather than a cable from an
    // earlier check.
    m_nCableId = 0;
    if (!GetCableID(&m_nCableId, log)) return ReportError(log, kMethod, TranslateText(CString(L"+1:@22402")));
    const CString check = GetProperty(m_sDorvexSection, L"CheckCable");
    const CString allowed = GetProperty(m_sDorvexSection, L"CableId");
    // Only when the property reads exactly "1" is the cable compared with the allowed list;
    // otherwise any cable that could be read passes.
    if (check != L"1") return 1;

    const CString cable = FormatText(L"%d", m_nCableId);
    // The allowed list is split at each ", ". With "3, 7, 12" and cable 7, the first piece is "3";
    // the next starts at 3 and is "7", a match. With cable 5, the last piece "12" runs to the end,
    // start moves to 10, past the length 8, and the error names the list.
    for (int start = 0; start <= allowed.GetLength();) {
        int end = allowed.Find(L", ", start);
        if (end < 0) end = allowed.GetLength();
        if (allowed.Mid(start, end - start) == cable) return 1;
        start = end + 2;
    }
    return ReportError(log, kMethod, TranslateText(CString(L"@22404"), allowed));
}

int CSgCom25::IsIgnitionOn(CSgCom25* session, CStdioFile* log, int* ignitionOn) {
    // The error lock is held across the ignition read and the error check, so the error checked is
    // the one this read left. A runtime state of 0 is reported as 1 (on), any other as 0.
    std::lock_guard lock(DorvexErrorLock());
    *ignitionOn = DorvexCardIgnitionState(session->m_hCard) == 0 ? 1 : 0;
    // An error pending after the read makes the method return 0 even though the output was already
    // written.
    return session->GetError(nullptr, nullptr, log) ? 0 : 1;
}
