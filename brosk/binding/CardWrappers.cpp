// Wrappers of the interface card list, the card's properties, the cable type and the
// runtime library's version.
#include "dorvex/Cards.h"
#include "dorvex/Lifecycle.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/RuntimeText.h"

// The list stays locked after this returns; GetCardHandle pairs it with DVXAPIRMUnlockCardList on
// every path past a successful lock.
int CSgCom25::DVXAPIRMLockCardList(CSgCom25* session, CStdioFile* log, DorvexList** list) {
    const WrapperShape shape{L"DVXAPIRMLockCardList()", L"RMLockCardList", CheckKind::ErrorState};
    return CallDorvex(session, log, shape, [&] { *list = RMLockCardList(); });
}

// A null list, or one with only its closing node, leaves the session's card handle as it was.
// GetCardHandle zeroes the handle beforehand, so that such a list reads as no card.
int CSgCom25::DVXAPIGetCard(CSgCom25* session, CStdioFile* log, DorvexList* list) {
    const WrapperShape shape{L"DVXAPIGetCard()", L"forall", CheckKind::ErrorState};
    return CallDorvex(session, log, shape, [&] {
        // Every card visited becomes the card handle, so the last card of the list stays.
        for (DorvexListNode* node = list ? list->first : nullptr; node != nullptr && node->next != nullptr;
             node = node->next) {
            session->m_hCard = reinterpret_cast<const DorvexCardNode*>(node)->card;
        }
    });
}

int CSgCom25::DVXAPIRMUnlockCardList(CSgCom25* session, CStdioFile* log) {
    const WrapperShape shape{L"DVXAPIRMUnlockCardList()", L"RMUnlockCardList", CheckKind::ErrorState};
    return CallDorvex(session, log, shape, [] { RMUnlockCardList(); });
}

int CSgCom25::DVXAPIRMGetCardID(CSgCom25* session, CStdioFile* log) {
    const WrapperShape shape{L"DVXAPIRMGetCardID()", L"RMGetCardID", CheckKind::ErrorState};
    // The id is read for the session's current card handle and narrowed to int into m_nCardId,
    // which GetCardId then traces.
    return CallDorvex(session, log, shape,
                      [&] { session->m_nCardId = static_cast<int>(RMGetCardID(session->m_hCard)); });
}

int CSgCom25::DVXAPIRMGetCardBootName(CSgCom25* session, CStdioFile* log, CString* name) {
    const WrapperShape shape{L"DVXAPIRMGetCardBootName()", L"RMGetCardBootName", CheckKind::ErrorState, Guard::Catch};
    // The runtime's narrow text is widened with FromAnsi into the caller's string. The name is
    // read for the session's card handle, which must be set first.
    return CallDorvex(session, log, shape, [&] { *name = FromAnsi(RMGetCardBootName(session->m_hCard)); });
}

int CSgCom25::DVXAPIRMGetCardFirmwareVersion(CSgCom25* session, CStdioFile* log, WORD* version) {
    const WrapperShape shape{L"DVXAPIRMGetCardFirmwareVersion()", L"RMGetCardFirmwareVersion", CheckKind::ErrorState};
    // Version and revision are separate calls; GetCardBootName joins them as version.revision.
    return CallDorvex(session, log, shape, [&] { *version = RMGetCardFirmwareVersion(session->m_hCard); });
}

int CSgCom25::DVXAPIRMGetCardFirmwareRevision(CSgCom25* session, CStdioFile* log, WORD* revision) {
    const WrapperShape shape{L"DVXAPIRMGetCardFirmwareRevision()", L"RMGetCardFirmwareRevision",
                             CheckKind::ErrorState};
    return CallDorvex(session, log, shape, [&] { *revision = RMGetCardFirmwareRevision(session->m_hCard); });
}

int CSgCom25::DVXAPIRMGetHardwareName(CSgCom25* session, CStdioFile* log, CString* name) {
    const WrapperShape shape{L"DVXAPIRMGetHardwareName()", L"RMGetHardwareName", CheckKind::ErrorState, Guard::Catch};
    // The call holds the error lock, under which the current error handle is read.
    return CallDorvex(session, log, shape,
                      [&] { *name = FromAnsi(RMGetHardwareName(session->m_hCard, *CurrentErrorHandle())); });
}

int CSgCom25::DVXAPISIGetCableType(CSgCom25* session, CStdioFile* log, WORD* cableType) {
    const WrapperShape shape{L"DVXAPISIGetCableType()", L"SIGetCableType", CheckKind::ErrorState};
    // The cable type is read from the session's card and written through the caller's pointer;
    // CheckCable passes its own m_nCableId here.
    return CallDorvex(session, log, shape, [&] { *cableType = SIGetCableType(session->m_hCard); });
}

int CSgCom25::DVXAPICNGetDORVEXLibraryVersion(CSgCom25* session, CStdioFile* log, int* versionNumber) {
    const WrapperShape shape{L"DVXAPICNGetDORVEXLibraryVersion()", L"CNGetDORVEXLibraryVersion",
                             CheckKind::ErrorState};
    // The version comes back as a number; DVXAPICNVersionNumberToVersionString turns such a number
    // into text.
    return CallDorvex(session, log, shape, [&] { *versionNumber = CNGetDORVEXLibraryVersion(); });
}

int CSgCom25::DVXAPICNVersionNumberToVersionString(CSgCom25* session, CStdioFile* log, int versionNumber,
                                                   char** buffer) {
    const WrapperShape shape{L"DVXAPICNVersionNumberToVersionString()", L"CNVersionNumberToVersionString",
                             CheckKind::ErrorState};
    // The runtime writes the text into the buffer the caller's pointer points at; its size is set
    // by the caller, not checked here.
    return CallDorvex(session, log, shape, [&] { CNVersionNumberToVersionString(versionNumber, *buffer); });
}

int CSgCom25::DVXAPICNGetDORVEXLibraryCompilationDate(CSgCom25* session, CStdioFile* log, const char** date) {
    const WrapperShape shape{L"DVXAPICNGetDORVEXLibraryCompilationDate()", L"CNGetDORVEXLibraryCompilationDate",
                             CheckKind::ErrorState};
    // Only the runtime's pointer is stored, so the text is not copied and the caller reads it in
    // the runtime's memory.
    return CallDorvex(session, log, shape, [&] { *date = CNGetDORVEXLibraryCompilationDate(); });
}
