#include "Allocations.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace dorvex {

Allocations::~Allocations() {
    for (void* block : m_blocks) std::free(block);
}

char* Allocations::Text(std::string_view text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    m_blocks.insert(copy);
    return copy;
}

std::uint8_t* Allocations::Block(const std::uint8_t* bytes, std::size_t size) {
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (!copy) throw std::bad_alloc();
    if (size > 0) std::memcpy(copy, bytes, size);
    m_blocks.insert(copy);
    return copy;
}

bool Allocations::Release(void* memory) {
    auto it = m_blocks.find(memory);
    if (it == m_blocks.end()) return false;
    std::free(memory);
    m_blocks.erase(it);
    return true;
}

}  // namespace dorvex
