/*
 * Copies texts and byte blocks into malloc'd memory and records each pointer in a set. Release
 * frees only pointers found in that set, and the destructor frees whatever the caller never gave
 * back.
 */
#include "Allocations.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace dorvex {

Allocations::~Allocations() {
    for (void* block : m_blocks) std::free(block);
}

void* Allocations::Allocate(std::size_t size) {
    // A zero size still takes one byte, so an empty block is a distinct non-null pointer that the
    // set can record and Release can find.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory) throw std::bad_alloc();
    m_blocks.insert(memory);
    return memory;
}

char* Allocations::Text(std::string_view text) {
    auto* copy = static_cast<char*>(Allocate(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

std::uint8_t* Allocations::Block(const std::uint8_t* bytes, std::size_t size) {
    auto* copy = static_cast<std::uint8_t*>(Allocate(size));
    if (size > 0) std::memcpy(copy, bytes, size);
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
