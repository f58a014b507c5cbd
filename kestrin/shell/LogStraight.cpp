/*
 * Passes the text, with the application's log file, to its flash data for writing.
 */
#include "kestrin/shell/LogStraight.h"

#include "kestrin/shell/KestrinApp.h"

void WriteLogStraight(const CString& text) {
    CKestrinApp* app = KestrinApp();
    app->m_FlashData.WriteLogText(&app->m_LogFile, text);
}
