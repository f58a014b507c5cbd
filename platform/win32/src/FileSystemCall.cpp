/*
 * Wraps POSIX calls so that failures come back as std::error_code values instead of exceptions:
 * listing a folder entry by entry, finding the current folder, making a path absolute, resolving
 * it through realpath, and writing a whole buffer. WeaklyCanonicalPath is built on AbsolutePath,
 * CurrentFolder and CanonicalPath, resolving the longest part of the path that exists and adding
 * the rest as text.
 */
#include "win32/FileSystemCall.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "win32/Stop.h"

namespace win32 {

bool ForEachFolderEntry(const std::filesystem::path& folder, std::error_code& ec,
                        const std::function<void(const std::filesystem::path&)>& each) {
    ec.clear();
    // A folder the machine would not list (no descriptor left, no right, an I/O error), also
    // halfway, is no folder without the entry looked for: the job ends as the surroundings'
    // failure. Only a folder that is not there (or no folder) holds nothing.
    const auto refused = [&](int cause) {
        ec.assign(cause, std::generic_category());
        if (IsSurroundingsCause(cause)) FailRead(cause, folder.native());
        return false;
    };
    // The unique_ptr closes the folder on every return, including the failure paths.
    const std::unique_ptr<DIR, int (*)(DIR*)> open(::opendir(folder.c_str()), ::closedir);
    if (!open) return refused(errno);
    for (;;) {
        // readdir returns null both at the end and on error, so errno is cleared before each call
        // to tell them apart.
        errno = 0;
        const dirent* entry = ::readdir(open.get());
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        each(folder / entry->d_name);
    }
    if (errno != 0) return refused(errno);
    return true;
}

std::filesystem::path CurrentFolder(std::error_code& ec) {
    ec.clear();
    // The buffer doubles from 256 bytes until getcwd fits; any error other than ERANGE stops the
    // loop.
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::filesystem::path(buffer.c_str());
        if (errno != ERANGE) break;
        buffer.resize(buffer.size() * 2);
    }
    ec.assign(errno, std::generic_category());
    return {};
}

std::filesystem::path AbsolutePath(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    if (path.is_absolute()) return path;
    const std::filesystem::path current = CurrentFolder(ec);
    if (ec) return {};
    // An empty path gives the current folder itself.
    return path.empty() ? current : current / path;
}

std::filesystem::path CanonicalPath(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    // realpath with a null buffer allocates the result, which std::free releases.
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved) {
        ec.assign(errno, std::generic_category());
        return {};
    }
    return std::filesystem::path(resolved.get());
}

std::filesystem::path WeaklyCanonicalPath(const std::filesystem::path& path, std::error_code& ec) {
    const std::filesystem::path whole = AbsolutePath(path, ec);
    if (ec) return {};
    std::filesystem::path existing = whole;
    std::filesystem::path rest;
    for (;;) {
        std::filesystem::path resolved = CanonicalPath(existing, ec);
        if (!ec) return (rest.empty() ? resolved : resolved / rest).lexically_normal();
        // Only a missing part or a non-folder on the way lets the search climb; a refused
        // permission ends it with the error kept.
        if (ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) return {};
        if (!existing.has_relative_path()) return {};
        // For "/a/b/c" with no "b": rest grows to "c", then "b/c", and once "/a" resolves the
        // result is "/a/b/c".
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
}

bool WriteWhole(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace win32
