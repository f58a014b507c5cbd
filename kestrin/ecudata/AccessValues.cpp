// The access values of the security services live in [SecurityAccess] of the program ini, so
// that no key is built into the program.
#include "kestrin/ecudata/DCFlashData.h"
#include "kestrin/ecudata/EngineMethod.h"
#include "kestrin/shell/KestrinApp.h"

int CDCFlashData::ReadAccessValue(const EngineMethod& method, const wchar_t* key, CString* value) {
    *value = KestrinApp()->m_Properties.GetValue(L"SecurityAccess", key);
    if (*value == L"ERROR" || value->IsEmpty()) {
        value->Empty();
        method.ShowAndWriteRow(1980, CString(key));
        return 0;
    }
    return 1;
}
