#pragma once
// Texts that the runtime hands out and keeps: each distinct text is stored once and
// stays valid for the life of the process, so a caller's pointer never dangles.
#include <set>
#include <string>
#include <string_view>

namespace dorvex {

class TextPool {
public:
    const char* Keep(std::string_view text) { return m_texts.emplace(text).first->c_str(); }

private:
    std::set<std::string, std::less<>> m_texts;
};

}  // namespace dorvex
