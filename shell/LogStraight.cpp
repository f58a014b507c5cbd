#include "shell/LogStraight.h"

#include <mutex>

#include "shell/KestrinApp.h"
#include "shell/StatusGlobals.h"

void WriteLogStraight(const CString& text) {
    CKestrinApp* app = KestrinApp();
    CStdioFile& log = app->m_LogFile;
    // As with the log's lines: after the status dialog's OK button has closed the log, the
    // text opens the file for itself and leaves it closed again.
    std::lock_guard lock(g_LogFileLock);
    if (!log.IsOpen() && g_bLogClosedByOkButton) {
        if (log.Open(app->m_FlashData.m_strLogFilePath, CStdioFile::modeCreate | CStdioFile::modeNoTruncate |
                                                            CStdioFile::modeWrite | CStdioFile::shareDenyNone |
                                                            CStdioFile::typeBinary)) {
            log.WriteString(text);
            log.Flush();
            log.Close();
        }
        return;
    }
    log.WriteString(text);
    log.Flush();
}
