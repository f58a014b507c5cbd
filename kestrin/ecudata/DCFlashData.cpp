/*
 * Sets the class name that the engine logs under, and frees arrays of heap objects by deleting
 * each entry as its element type before emptying the array.
 */
#include "kestrin/ecudata/DCFlashData.h"

#include "common/PartNumberEntry.h"

CDCFlashData::CDCFlashData() : m_strDCFlashClassName(L"CDCFlashData") {}

CDCFlashData::~CDCFlashData() = default;

namespace {

// Deleting through the element type runs that type's destructor; deleting a null entry does
// nothing.
template <typename Item>
void DeleteAll(CPtrArray* items) {
    for (void* item : *items) delete static_cast<Item*>(item);
    items->RemoveAll();
}

}  // namespace

int CDCFlashData::FreeStringPtrArray(CPtrArray* texts) {
    DeleteAll<CString>(texts);
    return 1;
}

int CDCFlashData::FreePartNumberEntryArray(CPtrArray* entries) {
    DeleteAll<PartNumberEntry>(entries);
    return 1;
}
