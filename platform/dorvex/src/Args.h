#pragma once
// The key arguments of a call as they appear in the call trace: key=value, blank separated.
#include <concepts>
#include <string>

namespace dorvex {

class Args {
public:
    Args& operator()(const char* key, const char* text) {
        return Add(key, text ? "\"" + std::string(text) + "\"" : std::string("null"));
    }
    template <std::integral T>
    Args& operator()(const char* key, T value) {
        return Add(key, std::to_string(value));
    }
    Args& operator()(const char* key, double value) { return Add(key, std::to_string(value)); }
    Args& operator()(const char* key, const void* pointer) { return Add(key, pointer ? "set" : "null"); }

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
