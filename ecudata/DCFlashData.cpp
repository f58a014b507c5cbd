/*
 * Names the engine for its log lines and frees arrays of heap-allocated texts.
 */
#include "ecudata/DCFlashData.h"

CDCFlashData::CDCFlashData() : m_strDCFlashClassName(L"CDCFlashData") {}

CDCFlashData::~CDCFlashData() = default;

int CDCFlashData::FreeStringPtrArray(CPtrArray* texts) {
    for (void* text : *texts) delete static_cast<CString*>(text);
    texts->RemoveAll();
    return 1;
}
