#pragma once
// Memory that the runtime hands to the caller, who gives it back with DorvexFree.
// Only memory handed out here is released; anything else is refused.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

namespace dorvex {

class Allocations {
public:
    Allocations() = default;
    Allocations(const Allocations&) = delete;
    Allocations& operator=(const Allocations&) = delete;
    ~Allocations();

    char* Text(std::string_view text);
    std::uint8_t* Block(const std::uint8_t* bytes, std::size_t size);
    bool Release(void* memory);

private:
    void* Allocate(std::size_t size);

    std::set<void*> m_blocks;
};

}  // namespace dorvex
