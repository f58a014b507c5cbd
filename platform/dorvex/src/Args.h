#pragma once
// The key arguments of a call as they appear in the call trace: key=value, blank separated.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dorvex {

// A value as the trace shows it, an argument as well as a result.
template <std::integral T>
std::string TraceText(T value) {
    return std::to_string(value);
}
inline std::string TraceText(double value) { return std::to_string(value); }
inline std::string TraceText(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }
inline std::string TraceText(const void* pointer) { return pointer ? "set" : "null"; }

// Bytes as the trace shows them: the first 64 in hexadecimal, then the length.
inline std::string TraceBytes(std::span<const std::uint8_t> bytes) {
    static constexpr std::size_t kShown = 64;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
        text += ' ';
    }
    if (bytes.size() > kShown) text += "... ";
    return text + "(" + std::to_string(bytes.size()) + " bytes)";
}

class Args {
public:
    template <class T>
    Args& operator()(const char* key, T value) {
        return Add(key, TraceText(value));
    }

    operator std::string() const { return m_text; }

private:
    Args& Add(const char* key, const std::string& value) {
        if (!m_text.empty()) m_text += ' ';
        m_text += key;
        m_text += '=';
        m_text += value;
        return *this;
    }

    std::string m_text;
};

}  // namespace dorvex
