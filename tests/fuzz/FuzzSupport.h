#pragma once
// What every fuzz target shares: a folder of its own for the files it writes, waits that
// take no time, and no operator (message boxes take their default button).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzz {

// The process's folder, made at the first use.
inline const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        setenv("KESTRIN_WAIT_SCALE", "0", 1);
        unsetenv("KESTRIN_OPERATOR");
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-fuzz-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::filesystem::path(made ? made : "/tmp");
    }();
    return folder;
}

inline std::filesystem::path WriteFile(std::string_view name, std::string_view bytes) {
    const std::filesystem::path file = Folder() / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Splits the input at its first zero byte: two independent parts of one input.
inline std::pair<std::string_view, std::string_view> Split(std::string_view bytes) {
    const std::size_t zero = bytes.find('\0');
    if (zero == std::string_view::npos) return {bytes, std::string_view()};
    return {bytes.substr(0, zero), bytes.substr(zero + 1)};
}

// A broken promise of the code under test: libFuzzer keeps the input that made it.
inline void Expect(bool condition) {
    if (!condition) std::abort();
}

}  // namespace fuzz
