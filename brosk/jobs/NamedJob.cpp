// A named diagnostic job of the ECU description on an open channel: its inputs set, the
// service run, its results read. A tolerated runtime error or a negative answer repeats
// the whole job after the retry delay while the time-out has not passed.
#include <algorithm>
#include <mutex>

#include "dorvex/Services.h"
#include "brosk/binding/EcuGate.h"
#include "brosk/jobs/JobParameters.h"
#include "brosk/binding/DorvexWrapper.h"
#include "brosk/binding/ErrorState.h"
#include "brosk/binding/ResString.h"
#include "brosk/binding/RuntimeText.h"
#include "win32/Clock.h"

namespace {

// How an attempt ended.
enum class Attempt { Failed, Succeeded, Repeat };

}  // namespace

int CSgCom25::DoJob(CSgCom25* session, CString* service, PrepPresArray* preparations, PrepPresArray* presentations,
                    int retryDelay, int timeout, CPtrArray* tolerated, int channel, CStdioFile* log) {
    const CString name = *service;
    const DWORD start = GetTickCount();
    // The tick count wraps; the difference does not.
    const auto timedOut = [&] { return GetTickCount() - start > static_cast<DWORD>(timeout); };
    const auto message = [&](const CString& text) { session->ReportError(log, L"DoJob()", text); };
    // After a tolerated error or a negative answer the job is repeated while there is time left.
    const auto giveUp = [&] {
        message(TranslateText(CString(L"@22400"), name));
        return Attempt::Failed;
    };
    const auto scheduleRepeat = [&] {
        message(TranslateText(CString(L"@22401")));
        Sleep(static_cast<DWORD>(std::max(retryDelay, 0)));
        return Attempt::Repeat;
    };

    const auto attempt = [&]() -> Attempt {
        if (session->TraceShows(2)) {
            session->TraceLog(2, session->m_sClassName, L"DoJob()", FormatText(L"Pelgrindienst '%s'", name.GetString()),
                              log);
        }
        std::uint32_t io = 0;
        if (!DVXAPIDMCreateDiagServiceIO(session, log, channel, name, &io)) {
            session->TraceLog(1, session->m_sClassName, L"DoJob()", ResText(109, name), log);
            return Attempt::Failed;
        }
        const JobContext job{*this, session, log, io, channel, name};
        const auto deleteIo = [&] { return DVXAPIDMDeleteDiagServiceIO(session, log, io, channel); };
        if (!SetPreparations(job, preparations)) {
            deleteIo();
            return Attempt::Failed;
        }

        // The service's own result says nothing; the error it leaves on the channel, or else
        // globally, does. The service may take long (its ECU's response-pending messages), so
        // it runs without the error lock, like every long call; its error is read under it.
        int found = 0;
        bool failed = false;
        CString runtimeText;
        if (!EcuRequestMayLeave(session, log, L"DoJob()")) {
            deleteIo();
            return Attempt::Failed;
        }
        DMDoDiagService(io, 0);
        {
            std::lock_guard lock(DorvexErrorLock());
            failed = session->GetCHError(&found, tolerated, channel, log) == 0 ||
                     session->GetError(&found, tolerated, log) != 0;
            runtimeText = session->m_sLastDorvexErrorText;
        }
        if (failed) {
            deleteIo();
            message(TranslateText(CString(L"@22395"), name, L"DMDoDiagService", runtimeText));
            if (!found) return Attempt::Failed;
            if (timeout == 0) return Attempt::Succeeded;
            return timedOut() ? giveUp() : scheduleRepeat();
        }

        int negative = 0;
        const WrapperShape answer{name.GetString(), L"DMDiagServiceIOIsNegativeResponse", CheckKind::Status,
                                  Guard::None, channel};
        if (!CallDorvex(session, log, answer, [&] { negative = DMDiagServiceIOIsNegativeResponse(io); })) {
            session->TraceLog(1, session->m_sClassName, L"DoJob()", ResText(122, name), log);
            deleteIo();
            return Attempt::Failed;
        }
        // The results are read also from a negative answer.
        if (!ReadPresentations(job, presentations)) {
            deleteIo();
            return Attempt::Failed;
        }
        Attempt outcome = Attempt::Succeeded;
        if (negative) {
            session->SetErrorText(TranslateText(CString(L"+1:@22399"), name));
            if (timeout == 0) {
                deleteIo();
                session->TraceLog(1, session->m_sClassName, L"DoJob()", session->GetErrorText(), log);
                return Attempt::Failed;
            }
            if (timedOut()) {
                deleteIo();
                return giveUp();
            }
            outcome = scheduleRepeat();
        }
        if (!deleteIo()) {
            session->TraceLog(1, session->m_sClassName, L"DoJob()", ResText(121, name), log);
            return Attempt::Failed;
        }
        session->TraceLog(2, session->m_sClassName, L"DoJob()", L"DoJob -> Ok", log);
        return outcome;
    };

    for (;;) {
        switch (attempt()) {
            case Attempt::Failed: return 0;
            case Attempt::Succeeded: return 1;
            case Attempt::Repeat: break;
        }
    }
}
