/*
 * Defines the process's one application object; its destructor releases the communication
 * parameters and base64 copies it still owns, and catalogue rows are copied out bounded, then
 * passed through the thesaurus.
 */
#include "kestrin/shell/KestrinApp.h"

#include <cwchar>

#include "brosk/jobs/Brosk.h"
#include "kestrin/shell/CatalogueTable.h"
#include "textlib/Glossik.h"

CKestrinApp theApp;

CKestrinApp::CKestrinApp() : CWinApp(L"Kestrin") {}

CKestrinApp::~CKestrinApp() {
    DestroyComParameters();
    delete m_psLogBase64;
    delete m_psXmlBase64;
}

void CKestrinApp::DestroyComParameters() {
    if (!m_pComParameters) return;
    for (void* parameter : *m_pComParameters) BroskDestroyComParameter(static_cast<CComParameter*>(parameter));
    delete m_pComParameters;
    // Nulled so that a second call, such as the destructor's after an earlier one, returns at the
    // check above.
    m_pComParameters = nullptr;
}

wchar_t* CKestrinApp::LoadCatalogueText(wchar_t* buffer, int row) {
    constexpr std::size_t kLimit = 1023;   // characters including the terminating zero
    const wchar_t* text = FindCatalogueRow(row);
    std::size_t length = text ? std::wcslen(text) : 0;
    // A 2000-character row keeps its first 1022 characters with the zero at index 1022; a missing
    // row leaves an empty string.
    if (length > kLimit - 1) length = kLimit - 1;
    if (text) std::wmemcpy(buffer, text, length);
    buffer[length] = L'\0';
    glossik::TransformString(m_hThesaurus, buffer);
    return buffer;
}
