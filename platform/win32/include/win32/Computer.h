#pragma once
// The name of this computer, as the back-end requests carry it.
#include <string>

namespace win32 {

// The host name; empty when the system cannot tell it.
std::wstring GetComputerName();

}  // namespace win32
