// The unlock of an ECU with a seed/key access protection before its coding: the key comes
// from the back-end, or from the operator when the back-end cannot give one.
#include <algorithm>
#include <memory>

#include "afx/JobSecrets.h"
#include "common/ConfigZKBData.h"
#include "kestrin/ecudata/KnownEcuNames.h"
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "brosk/jobs/Brosk.h"
#include "kestrin/parametrization/MorvikZKB.h"
#include "kestrin/shell/KestrinApp.h"
#include "win32/Clock.h"

namespace {

constexpr int kUnlocked = 1;
constexpr int kKeyChannel = 1;
constexpr DWORD kWaitAfterBackendMs = 3000;
// The key never goes into a status text or the log.
constexpr const wchar_t* kHiddenKey = L"****";
constexpr int kOperatorCancelledRow = 2040;
constexpr int kNoKeyEnteredRow = 2041;
constexpr int kNobodyAnsweredRow = 2042;

// Why the key entry gave no key.
int NoKeyRow(INT_PTR result) {
    if (result == IDCANCEL) return kOperatorCancelledRow;
    return result == CMorvikZKB::kNobodyAnswered ? kNobodyAnsweredRow : kNoKeyEnteredRow;
}

CString Thesaurus(const wchar_t* id, const CString& argument = CString()) {
    CString text;
    return *FormatMessageText(&text, id, argument);
}

// A status text of the unlock starts on a line of its own.
CString OnNewLine(const CString& text) { return L"\n\r" + text; }

void ShowAndWrite(const EngineMethod& method, const CString& text) {
    method.Show(OnNewLine(text));
    method.Write(text);
}

// The key-entry dialog; the key typed goes into the record after OK. False when the
// operator cancelled or entered no key, or nobody could answer: an empty key is never sent
// to the ECU.
bool KeyFromOperator(const EngineMethod& method, ConfigZKBData* record) {
    auto dialog = std::make_unique<CMorvikZKB>(nullptr);
    method.Show(OnNewLine(Thesaurus(L"@153464")));
    const INT_PTR result = dialog->DoModal();
    const bool entered = result == IDOK && !dialog->m_strKey.IsEmpty();
    // Whatever the operator typed is the job's secret, also a key that is not sent.
    afx::AddJobSecret(dialog->m_strKey.str());
    if (entered) BroskSetZKBKey(record, &dialog->m_strKey);
    std::fill(dialog->m_strKey.str().begin(), dialog->m_strKey.str().end(), L'\0');
    dialog.reset();
    if (!entered) {
        // A stop ended the question: nobody was missing at the terminal, the job ends.
        if (!KestrinApp()->m_JobState.StopAsked()) ShowAndWrite(method, EngineMethod::Message(NoKeyRow(result)));
        return false;
    }
    ShowAndWrite(method, Thesaurus(L"@153465", kHiddenKey));
    return true;
}

}  // namespace

int CDCFlashData::UnlockWithZKBKey(CSgCom25* session) {
    CKestrinApp* app = KestrinApp();
    const EngineMethod method(*this, m_strDCFlashClassName, L"RunDCFlashPara()");
    method.Show(FormatText(L"%s\n\r%s", L"", Thesaurus(L"@153462").GetString()));

    m_pConfigZKBData = BroskCreateConfigZKBData(session, &app->m_sVin, &app->m_sZkbReserved, &app->m_sZkbValue1,
                                                &app->m_sZkbValue2, &app->m_sEcuName, kKeyChannel, &app->m_LogFile);
    if (!m_pConfigZKBData) {
        method.ShowAndWriteRow(1442);
        return kZKBSetupFailed;
    }
    if (!DoInitialisierung(session) || !DoGetSeed(session, m_pConfigZKBData)) return kZKBSetupFailed;

    if (!app->RequestZKBKeyFromBackend(m_pConfigZKBData)) {
        ShowAndWrite(method, Thesaurus(L"@153463"));
        Sleep(kWaitAfterBackendMs);
        // A key that the back-end delivered before its client failed to shut down is used.
        if (m_pConfigZKBData->m_strKey.IsEmpty() && !KeyFromOperator(method, m_pConfigZKBData)) return kZKBKeyFailed;
    }

    if (!DoWriteKey(session, m_pConfigZKBData)) return kZKBKeyFailed;
    if (IsEcu(app->m_sEcuName, L"ACM301T") && !DoJob(session, L"DJ_SecurityAccess_Config_EOL")) return kZKBKeyFailed;
    return kUnlocked;
}
