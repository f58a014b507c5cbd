#pragma once
// The name of this computer, as the back-end requests carry it.
#include <string>

namespace win32 {

// The host name; empty when the system cannot tell it. A name set for testing replaces it,
// so that documents that carry it can be compared byte for byte.
std::wstring GetComputerName();
// An empty name gives back the real host name.
void SetComputerNameForTesting(std::wstring name);

}  // namespace win32
