/*
 * Makes a heap parameter from a copy of the name text, a value and a kind, and deletes one again;
 * DestroyComParameter always returns 1.
 */
#include "brosk/jobs/ComParameter.h"

CComParameter* CComParameter::CreateComParameter(CString* name, int value, int kind) {
    auto* parameter = new CComParameter;
    parameter->m_sName.Format(L"%s", name->GetString());
    parameter->m_nValue = value;
    parameter->m_nKind = kind;
    return parameter;
}

int CComParameter::DestroyComParameter(CComParameter* parameter) {
    delete parameter;
    return 1;
}
