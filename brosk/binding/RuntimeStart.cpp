// Starting the runtime and its communication layer for a session, and stopping both.
#include <cwchar>

#include "afx/MessageBox.h"
#include "common/InterfaceNodeWalk.h"
#include "dorvex/Errors.h"
#include "dorvex/Lifecycle.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"
#include "win32/Clock.h"

namespace {

// Attempts of the communication layer when the interface list is handed to the runtime.
constexpr int kComConstructAttempts = 5;
// The pause before each retry: five attempts mean up to four pauses, 12 seconds in all, before the
// failure is shown.
constexpr DWORD kComConstructPauseMs = 3000;

}  // namespace

int CSgCom25::InitDorvex(CSgCom25* session, CStdioFile* log, int interfaceListMode) {
    static const wchar_t* const kMethod = L"InitDorvex()";
    // Calling again after a successful start does nothing and returns 1.
    if (session->m_bDorvexStarted) return 1;
    // The fatal-error callback is set before either layer is constructed.
    DorvexSetFatalErrorCallback(OnDorvexFatalError);

    // Reports the start failure and clears the started flag; every failing path goes through it.
    const auto fail = [&] {
        session->ReportError(log, kMethod, TranslateText(CString(L"@64609")));
        session->m_bDorvexStarted = 0;
        return 0;
    };
    if (!DVXAPIDorvexConstruct(session, log)) return fail();
    session->TraceLog(2, session->m_sClassName, kMethod, L"DorvexConstruct -> Ok", log);
    if (!ConstructDorvexCom(session, log, interfaceListMode)) {
        // The runtime itself was constructed, so it is destroyed after the failure is reported.
        fail();
        DVXAPIDorvexDestruct(session, log);
        return 0;
    }
    session->TraceLog(2, session->m_sClassName, kMethod, L"DorvexComConstruct -> Ok", log);
    // The flag is set only after both layers are up; DestroyDorvex and fail clear it.
    session->m_bDorvexStarted = 1;

    // GetCardBootName fills this buffer: success logs row 167 with the name and failure logs row
    // 165. Neither outcome fails the start.
    wchar_t firmware[1024] = {};
    const CString line = GetCardBootName(session, log, firmware) ? ResText(167, firmware) : ResText(165);
    session->TraceLog(1, session->m_sClassName, kMethod, line, log);
    return 1;
}

int CSgCom25::DVXAPIDorvexConstruct(CSgCom25* session, CStdioFile* log) {
    static const wchar_t* const kMethod = L"DVXAPIDorvexConstruct()";
    // Built once for the process and passed by address to each construction.
    static const DorvexConstructRecord kRecord = DORVEX_CONSTRUCT_RECORD_INIT;
    const WrapperShape shape{kMethod, L"DorvexConstruct", CheckKind::Plain, Guard::Catch, 0, true};
    return CallDorvex(session, log, shape, [&] {
        DorvexConstruct(&kRecord, "deutsch", 0, 0, session->GbfFileList(), session->CbfFileList(), 0, 0, 0, 80,
                        GlobalErrorHandle());
        // The runtime's error is read right after the call; an error is reported with its text,
        // and that report becomes the wrapper's result.
        if (session->GetError(nullptr, nullptr, log)) {
            return session->ReportError(
                log, kMethod,
                FormatText(L"DorvexConstruct -> Fehler: %s", session->m_sLastDorvexErrorText.GetString()));
        }
        session->TraceLog(2, session->m_sClassName, kMethod, L"DorvexConstruct -> Ok", log);
        return 1;
    });
}

int CSgCom25::ConstructDorvexCom(CSgCom25* session, CStdioFile* log, int interfaceListMode) {
    static const wchar_t* const kMethod = L"ConstructDorvexCom()";
    const WrapperShape shape{kMethod, L"DorvexComConstruct", CheckKind::Plain, Guard::Catch, 0, true};
    // The CheckCable property is read as a base-10 number; only a value that parses to 1 turns the
    // cable check on, and text that is not a number reads as 0.
    const bool cableCheck =
        std::wcstol(session->GetProperty(session->m_sDorvexSection, L"CheckCable").GetString(), nullptr, 10) == 1;

    // Each attempt and the reading of its error hold the error lock; the pauses between
    // attempts and the message boxes hold nothing.
    return GuardDorvex(session, log, shape, [&]() -> int {
        // One attempt, which returns true when the session reports an error afterwards; the
        // callback is null in mode 0 and the node callback otherwise.
        const auto attemptFails = [&](DorvexNodeCallback callback) {
            std::lock_guard lock(DorvexErrorLock());
            DorvexComConstruct(&session->m_nDriverValue, 5000, 3, session->DriverPath(), callback, cableCheck ? 1 : 0,
                               0, 0, GlobalErrorHandle());
            return session->GetError(nullptr, nullptr, log) != 0;
        };
        const auto report = [&](const CString& step) {
            const CString message = TranslateText(CString(L"@22394"), step, session->m_sLastDorvexErrorText);
            session->TraceLog(1, session->m_sClassName, kMethod, message, log);
            return message;
        };

        bool failed = false;
        // Mode 0 tries once without the node callback; any other mode tries up to
        // kComConstructAttempts times with it.
        if (interfaceListMode == 0) {
            failed = attemptFails(nullptr);
        } else if (attemptFails(OnDorvexComConstructNode)) {
            CString message = report(L"DorvexComConstruct - 001:");
            bool started = false;
            // Example: if attempts 1 to 3 fail and attempt 4 succeeds, reports for steps 001, 002
            // and 003 are logged and no box is shown.
            for (int n = 2; n <= kComConstructAttempts && !started; ++n) {
                Sleep(kComConstructPauseMs);
                started = !attemptFails(OnDorvexComConstructNode);
                if (!started) message = report(FormatText(L"DorvexComConstruct 00%d:", n));
            }
            if (!started) {
                // Only the last failure's message is shown in the box; the earlier ones are in the
                // log.
                AfxMessageBox(message, MB_OK | MB_ICONERROR);
                return 0;
            }
        }
        if (failed) {
            AfxMessageBox(report(L"DorvexComConstruct"), MB_OK | MB_ICONERROR);
            return 0;
        }
        session->TraceLog(1, session->m_sClassName, kMethod, L"DorvexComConstruct -> Ok", log);
        return 1;
    });
}

int CSgCom25::DestroyDorvex(CSgCom25* session, CStdioFile* log) {
    // The communication layer goes down before the runtime; if either step fails, the session
    // fields and the started flag keep their values.
    if (!DVXAPIDorvexComDestruct(session, log)) return 0;
    if (!DVXAPIDorvexDestruct(session, log)) return 0;
    session->m_nCableId = 0;
    session->m_hCard = 0;
    session->m_nCardId = 0;
    session->ClearErrors();
    session->TraceLog(2, session->m_sClassName, L"DestroyDorvex()", L"DestroyDorvex -> Ok", log);
    // Cleared last, after the card, the cable and the errors have been reset.
    session->m_bDorvexStarted = 0;
    return 1;
}

int CSgCom25::CloseConnection(CSgCom25* session, int channel, CStdioFile* log) {
    if (!session->m_bDorvexStarted) return 1;
    // A channel that will not close keeps the runtime running.
    if (!CloseChannel(session, channel, log)) return 0;
    // The result of DestroyDorvex is not checked; once the channel has closed, the call returns 1.
    DestroyDorvex(session, log);
    return 1;
}
