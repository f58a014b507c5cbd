// Two facts that the data file's name carries for the return documentation: the data-record
// history and the ticket number. Online coding files mark them with "_V" and "_T", every
// other data file with "#V" and "#T".
#include "common/LogText.h"
#include "kestrin/shell/DataSupport.h"
#include "kestrin/shell/KestrinApp.h"
#include "kestrin/shell/LogStraight.h"
#include "kestrin/shell/MessageText.h"

namespace {

constexpr int kHistoryLength = 3;

// The text after the first marker in the upper-cased file name; nothing when it is not there.
bool ValueAfterMarker(const CString& path, wchar_t kind, bool onlineCoding, CString* value) {
    CString name = path.Mid(path.ReverseFind(L'/') + 1);
    name.MakeUpper();
    const CString marker = CString(onlineCoding ? L'_' : L'#') + kind;
    const int at = name.Find(marker);
    if (at < 0) return false;
    *value = name.Mid(at + marker.GetLength());
    return true;
}

}  // namespace

int CKestrinApp::ReadDataHistory() {
    CString value;
    if (ValueAfterMarker(m_sDataFileName, L'V', !m_bDcFlash && m_bOnline, &value)) value = value.Left(kHistoryLength);
    m_sDataHistory = value;
    m_sMessage = MessageText(CString(LoadCatalogueRow(1267)), LogText(value)) + L"\r\n";
    WriteLogStraight(m_sMessage);
    return 1;
}

int CKestrinApp::ReadTicketNumber() {
    CString value;
    if (ValueAfterMarker(m_sDataFileName, L'T', !m_bDcFlash && m_bOnline, &value)) {
        const int dot = value.Find(L'.');
        if (dot >= 0) value = value.Left(dot);
    }
    m_sTicketNumber = value;
    m_sMessage = MessageText(CString(LoadCatalogueRow(1266)), LogText(value)) + L"\r\n";
    WriteLogStraight(m_sMessage);
    return 1;
}
