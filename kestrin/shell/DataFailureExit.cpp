// The failure exit of the data location, the unpacking and the DC-flash road. The status
// dialog is not up yet while the data are located, and the DC-flash road waits for the
// operator itself after its failures, so this exit sends both reports without waiting in
// between.
#include "kestrin/shell/KestrinApp.h"

int CKestrinApp::DataFailureExit(const CString& returnCode) {
    m_sReturnCode = returnCode;
    const CString partNumberText = PartNumberText();
    MakeRueckDoku(1, partNumberText, L"", m_sVin, L"");
    m_sPartNumberText = partNumberText;
    FinishJob(1, partNumberText, L"", m_sVin, L"");
    return 0;
}
