#pragma once
// Numbers in the data block of a diagnostic data record: least significant byte first,
// whatever the byte order of the host.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

inline void StoreLittleEndian(unsigned char* data, std::uint32_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline std::uint32_t LoadLittleEndian(const unsigned char* data, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    return value;
}

inline void StoreFloat(unsigned char* data, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    StoreLittleEndian(data, bits, sizeof bits);
}

inline float LoadFloat(const unsigned char* data) {
    const std::uint32_t bits = LoadLittleEndian(data, sizeof(std::uint32_t));
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The data block read as a zero-terminated narrow text; a block that holds no zero ends
// at its last byte instead of running past it.
inline std::string BlockText(const unsigned char* data, std::size_t capacity) {
    const auto* text = reinterpret_cast<const char*>(data);
    return std::string(text, strnlen(text, capacity));
}
