#pragma once
// Marks what the ECU communication library offers to its callers. The library is
// built with hidden visibility; only what carries this macro is reachable.
#define BROSK_API __attribute__((visibility("default")))
// Keeps a member of an exported class inside the library.
#define BROSK_LOCAL __attribute__((visibility("hidden")))
