#pragma once
// Every occurrence of a key in a text that goes into the log, as as many "*".
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// How many characters of the key element's text make the key.
inline constexpr std::size_t kKeyChars = 4;

// Masks every occurrence of each key as as many "*". Keys are at most kKeyChars long, so every
// place of a text is looked at a bounded number of times, however many keys there are. The
// keys it is made with must outlive it.
class KeyMask {
public:
    explicit KeyMask(const std::vector<std::wstring>& keys);
    std::wstring operator()(std::wstring text) const;

private:
    std::unordered_set<std::wstring_view> m_keys;
    std::vector<bool> m_starts;   // which characters of the basic plane begin a key
};
