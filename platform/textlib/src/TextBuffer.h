#pragma once
// Texts handed out into the callers' fixed-size buffers.
#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>

namespace textlib {

// Copies as much of the text as fits with its terminating zero; nothing without room.
inline void CopyBounded(wchar_t* buffer, std::size_t capacity, std::wstring_view text) {
    if (buffer == nullptr || capacity == 0) return;
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::wmemcpy(buffer, text.data(), length);
    buffer[length] = L'\0';
}

// The caller's text, read no further than its buffer reaches.
inline std::wstring_view BoundedView(const wchar_t* buffer, std::size_t capacity) {
    return buffer == nullptr ? std::wstring_view() : std::wstring_view(buffer, wcsnlen(buffer, capacity));
}

// What an id without a text shows: visible in the log and on the screen, never empty.
inline std::wstring MissingText(int id) {
    return L"[Text " + std::to_wstring(id) + L"]";
}

}  // namespace textlib
