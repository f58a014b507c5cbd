#pragma once
// The key calculation through the back-end client, as its callers run it once
// PlinthCreateDLL gave 1: build and send the request, hand the key received to setKey,
// shut the client down. 1 when a key was handed over and the shutdown went well; 0 when no
// key came (the client logged why) or the shutdown failed (the key was handed over then).
#include <algorithm>

#include "plinth/Plinth.h"

template <typename SetKey>
int RequestKeyFromCreatedPlinth(void* configZKBData, SetKey&& setKey) {
    if (!PlinthCreateXMLData_KeyCalculation(configZKBData) || PlinthSendXMLData_KeyCalculation_ToDBL(configZKBData) < 0) {
        PlinthDestroyDLL();
        return 0;
    }
    CString key = PlinthGetZKBKey();
    setKey(key);
    // The key is a secret: the copy is overwritten before it is let go.
    std::fill(key.str().begin(), key.str().end(), L'\0');
    key.Empty();
    return PlinthDestroyDLL() ? 1 : 0;
}
