#pragma once
// The library's share of the runtime's error state: the global error handle, whose
// address the runtime calls take, and the current error handle of the last channel or
// varcoding error asked for. One lock serialises each runtime call of the library
// with the reading of the error state it leaves and the session fields that reading
// fills, so that a thread never reads another thread's error, nor half of one.
#include <mutex>

#include "dorvex/Types.h"

DorvexErrorHandle* GlobalErrorHandle();
DorvexErrorHandle* CurrentErrorHandle();
std::recursive_mutex& DorvexErrorLock();
