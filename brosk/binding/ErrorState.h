#pragma once
// The library's share of the runtime's error state: the global error handle, whose
// address the runtime calls take, and the current error handle of the last channel or
// varcoding error asked for, both one per thread (the runtime keeps its global error per
// calling thread too). One lock serialises each runtime call of the library with the
// reading of the error state it leaves and the session fields that reading fills, so
// that a thread never reads another thread's channel error, nor half of one. It covers
// one runtime call and its error at a time: never a pause, a message box or a whole
// runtime start, so that a progress or monitor thread waits one call at the most.
#include <mutex>

#include "dorvex/Types.h"

DorvexErrorHandle* GlobalErrorHandle();
DorvexErrorHandle* CurrentErrorHandle();
std::recursive_mutex& DorvexErrorLock();
