/*
 * Makes a uniquely named folder under the system temp folder through mkdtemp and removes it in the
 * destructor, ignoring errors there so that cleanup never throws. Before removing, it adds owner
 * rights back on the root folder, so a test that took them away does not leave the folder behind.
 */
#pragma once
// A fresh folder per test, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <stdexcept>
#include <string_view>

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-test-XXXXXX").string();
        // mkdtemp overwrites the trailing XXXXXX in the string's own buffer, so pattern then holds
        // the real folder name.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    // Writes bytes as they stand, creating folders on the way.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const {
        auto file = m_path / name;
        std::filesystem::create_directories(file.parent_path());
        // Opens with truncation, so writing a name twice keeps only the last bytes.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        // A file that cannot be opened gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_path;
};
