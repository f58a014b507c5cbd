#pragma once
// The one bound of the tests' waits for something that must come (a thread's end, a message, a
// terminal's text, a whole run): a hang guard, not a timing. What it guards takes milliseconds
// to seconds here and, under a sanitizer on a slow 2-core machine busy with other builds, a
// minute or two at most; only a wait that would never end meets it, and ends as the test's
// failure with its name, inside ctest's time-out of the test (CMakePresets.json).
#include <chrono>

inline constexpr std::chrono::seconds kHangGuard{300};
