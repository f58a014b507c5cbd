// The diagnostic data records: made and released here only, so that the buffers
// always come from and go back to the library's own heap.
#include <cstdlib>
#include <new>

#include "brosk/binding/SgCom25.h"

int CSgCom25::AllocData(DiagData** out) {
    auto* record = new DiagData;
    *out = record;
    record->data = static_cast<unsigned char*>(std::calloc(DIAG_DATA_CAPACITY, DIAG_DATA_ELEMENT_SIZE));
    record->length = 0;
    record->capacity = DIAG_DATA_CAPACITY;
    // A record without a buffer is of no use to any caller; say so instead of
    // handing it out as a success.
    return record->data != nullptr ? 1 : 0;
}

int CSgCom25::DestroyData(DiagData** inout) {
    if (*inout != nullptr) {
        std::free((*inout)->data);
        delete *inout;
    }
    *inout = nullptr;
    return 1;
}

int CSgCom25::DestroyPrepPresArray(PrepPresArray* list) {
    for (int i = 0; i < list->GetSize(); ++i) {
        auto* record = static_cast<DiagData*>(list->GetAt(i));
        DestroyData(&record);
    }
    return 1;
}
