#pragma once
// Texts and byte blocks that the runtime hands out and keeps: each distinct content is
// stored once and stays valid for the life of the process, so a caller's pointer
// never dangles.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace dorvex {

class TextPool {
public:
    const char* Keep(std::string_view text) { return m_texts.emplace(text).first->c_str(); }
    const std::uint8_t* KeepBytes(std::span<const std::uint8_t> bytes) {
        const char* kept = Keep(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return reinterpret_cast<const std::uint8_t*>(kept);
    }

private:
    std::set<std::string, std::less<>> m_texts;
};

}  // namespace dorvex
