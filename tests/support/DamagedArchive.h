#pragma once
// A vehicle data archive damaged as a bad copy damages one: a file that the archive stores as
// it stands (tools/make-archive.sh --store) gets one byte changed, so that the unpacker writes
// the changed file and finds its CRC wrong.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

// Changes the first byte of the stored content in the archive; false when the archive does
// not hold it as it stands.
inline bool DamageStoredContent(const std::filesystem::path& archive, std::string_view content) {
    std::string bytes;
    {
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = bytes.find(content);
    if (content.empty() || at == std::string::npos) return false;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    std::fstream out(archive, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(at));
    out.put(bytes[at]);
    return static_cast<bool>(out);
}
