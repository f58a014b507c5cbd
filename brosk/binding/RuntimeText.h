#pragma once
// Texts at the runtime's edge: narrow ANSI copies for the runtime, wide texts from
// it, and bounded copies into the callers' fixed buffers.
#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <string>

#include "afx/CString.h"
#include "win32/CodePage.h"
#include "win32/FileName.h"

inline std::string Narrow(const CString& text) { return win32::WideToAnsi(text.str()); }
// A path for the runtime, in the one form that keeps every name apart (win32/FileName.h).
inline std::string NarrowPath(const CString& path) { return win32::WidePathToAnsi(path.str()); }

// A null text from the runtime reads as empty.
inline CString FromAnsi(const char* text) { return CString(win32::AnsiToWide(text ? text : "")); }

// Copies at most capacity - 1 characters and always terminates; a longer text is cut.
inline void CopyText(wchar_t* destination, std::size_t capacity, const CString& text) {
    if (destination == nullptr || capacity == 0) return;
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), capacity - 1);
    std::wmemcpy(destination, text.GetString(), length);
    destination[length] = L'\0';
}
