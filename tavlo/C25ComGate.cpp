// The download library's gate to the ECU.
#include "common/JobState.h"
#include "tavlo/C25Com.h"
#include "tavlo/TavloApp.h"

bool CC25Com::EcuRequestMayLeave(const wchar_t* what) {
    const CJobState* job = TavloApp().m_pJobState.load();
    // The holds are looked at first: what they find lost shows in the job's state below.
    const bool holdsStand = job == nullptr || job->HoldsStand();
    const bool logLost = m_bLogLineLost || (job != nullptr && job->LogLost());
    if (!logLost && holdsStand && (job == nullptr || job->MayChangeEcu(m_bEcuUnitBegun))) {
        if (m_nOpenEcuUnits > 0) m_bEcuUnitBegun = true;
        // What reading an earlier answer left in the runtime's store is no failure of this
        // request: after it, the store holds only what the request raised.
        GetRuntimeError();
        return true;
    }
    WriteLog(FormatText(L"%s: keine Anfrage mehr an das Steuergerät, %s.", what,
                        logLost       ? L"die Logdatei hat eine Zeile verloren"
                        : !holdsStand ? L"ein Ordner des Auftrags ist nicht mehr der, den er hielt"
                                      : L"der Auftrag wurde zum Beenden aufgefordert"),
             1);
    return false;
}
