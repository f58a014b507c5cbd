#pragma once
// Marks what the back-end client library offers to its callers. The library is built with
// hidden visibility; only what carries this macro is reachable.
#define PLINTH_API __attribute__((visibility("default")))
