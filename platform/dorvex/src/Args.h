#pragma once
// The key arguments of a call as they appear in the call trace: key=value, blank separated.
#include <concepts>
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
