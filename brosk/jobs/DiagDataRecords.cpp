// The diagnostic data records: made and released here only, so that the buffers
// always come from and go back to the library's own heap.
#include <cstdlib>
#include <memory>
#include <new>

#include "brosk/binding/SgCom25.h"

int CSgCom25::AllocData(DiagData** out) {
    // A record is made whole or not at all, as any allocation: one without its buffer would
    // have the runtime's values written through a null pointer by whoever took it.
    auto record = std::make_unique<DiagData>();
    record->data = static_cast<unsigned char*>(std::calloc(DIAG_DATA_CAPACITY, DIAG_DATA_ELEMENT_SIZE));
    if (record->data == nullptr) throw std::bad_alloc();
    record->length = 0;
    record->capacity = DIAG_DATA_CAPACITY;
    *out = record.release();
    return 1;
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
