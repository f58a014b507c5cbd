#pragma once
// What the ECU takes of an unlock key: its first four characters, each an ASCII letter or digit.
// The reading of the back-end's answer and the log's mask of the key both go by it.
#include <cstddef>

inline constexpr std::size_t kKeyChars = 4;

inline bool IsKeyChar(wchar_t ch) {
    return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z');
}
