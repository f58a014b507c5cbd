// Exports of flashing and of the bus monitor. None of them guards: the runtime's fatal
// error reaches the caller. The monitor's thread has no caller to reach: it catches every
// error itself and ends the monitor.
#include "afx/WinThread.h"
#include "brosk/jobs/Brosk.h"
#include "brosk/binding/BroskApp.h"

extern "C" {

int BroskDoFlashing(CSgCom25* session, int channel, CStdioFile* log, CPtrArray* entries, const CString& /*unused*/) {
    return Manager().DoFlashing(session, channel, log, entries);
}

int BroskGetFlashDownloadProgress(CSgCom25* session, int channel, CStdioFile* log, float* progress) {
    return Manager().DVXAPIDMFlashGetDownloadProgress(session, channel, log, progress);
}

int BroskDoMonitoring(void* session) {
    AfxBeginThread(&CSgCom25::DoMonitoring, session);
    return 1;
}

}  // extern "C"
