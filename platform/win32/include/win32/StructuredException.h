#pragma once
// The operating system's structured exceptions as the stand-ins raise them: a C++ exception
// that carries the exception code, thrown where the system would raise one. Code that guards
// against one kind catches it, compares the code and passes every other one on. The type
// crosses shared-library boundaries, so its type information must be one in the whole
// process: hence default visibility, whatever the including target's.
#include "afx/Types.h"

constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;

namespace win32 {

struct __attribute__((visibility("default"))) StructuredException {
    DWORD code = 0;
};

}  // namespace win32
