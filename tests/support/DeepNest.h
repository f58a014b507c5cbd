#pragma once
// A nest of folders that may be deeper than a path can name, made from open folder to open
// folder as an unpacker makes it, with a file at the bottom.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

// Makes `depth` folders below `at`, each named by `width` letters, and the file `file` with the
// bytes in the deepest; the file's path relative to `at`, or an empty path when it failed.
inline std::filesystem::path MakeNest(const std::filesystem::path& at, int depth, std::size_t width,
                                      const std::string& file = "tief.txt", std::string_view bytes = "unten") {
    std::filesystem::path relative;
    int folder = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < depth && folder >= 0; ++level) {
        const std::string name(width, static_cast<char>('a' + level % 26));
        relative /= name;
        const int inner =
            ::mkdirat(folder, name.c_str(), 0755) == 0 ? ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(folder);
        folder = inner;
    }
    if (folder < 0) return {};
    const int out = ::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const bool written = out >= 0 && ::write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (out >= 0) ::close(out);
    ::close(folder);
    return written ? relative / file : std::filesystem::path();
}
