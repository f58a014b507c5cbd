#include "brosk/binding/ResString.h"

#include "brosk/jobs/BroskCatalogueTable.h"

const wchar_t* GetResString(UINT row) {
    // The rows are static texts, so handing out the row itself is safe for every
    // thread; only the fallback to the previous row is per thread.
    thread_local const wchar_t* last = L"";
    if (const wchar_t* text = FindBroskCatalogueRow(static_cast<int>(row))) last = text;
    return last;
}
