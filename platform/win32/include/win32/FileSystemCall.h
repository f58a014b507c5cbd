#pragma once
// File system calls whose failure comes back as an error code and whose allocation failure
// leaves as std::bad_alloc, which fails the step (and the job) that made the call. The library's
// forms that take an error code cannot throw, yet some allocate (directory iteration, the
// current or an absolute path), and an allocation that fails inside one ends the process: those
// are done here with the POSIX calls. FileSystemCall runs one that allocates nothing itself
// (status, sizes, renames) in its throwing form.
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace win32 {

// call() with the throwing form; its value, or a value-initialised one with ec set.
template <typename Call>
auto FileSystemCall(std::error_code& ec, const Call& call) -> decltype(call()) {
    ec.clear();
    try {
        return call();
    } catch (const std::filesystem::filesystem_error& error) {
        ec = error.code() ? error.code() : std::make_error_code(std::errc::io_error);
    }
    if constexpr (!std::is_void_v<decltype(call())>) return {};
}

// each(path) for every entry of the folder but "." and ".."; false with ec set when the folder
// cannot be read (the entries before the failure were taken). Read with the POSIX calls: the
// library's directory iterator ends the process when an allocation fails inside it. Every
// folder the process lists is listed here: a failure whose cause is the machine's
// (IsSurroundingsCause) raises the job's stop with it (FailRead).
bool ForEachFolderEntry(const std::filesystem::path& folder, std::error_code& ec,
                        const std::function<void(const std::filesystem::path&)>& each);

// Writes all of the bytes into the descriptor, going on after a signal and after a short
// write; false with errno set when the descriptor takes no more.
bool WriteWhole(int fd, std::string_view bytes);

// The current folder; empty with ec set when it cannot be read.
std::filesystem::path CurrentFolder(std::error_code& ec);

// The path made absolute against the current folder; lexically as given otherwise.
std::filesystem::path AbsolutePath(const std::filesystem::path& path, std::error_code& ec);

// The path with every link, "." and ".." resolved (realpath); empty with ec set when it
// cannot be resolved.
std::filesystem::path CanonicalPath(const std::filesystem::path& path, std::error_code& ec);

// As CanonicalPath for the longest part of the path that exists; the rest is added lexically
// normalised.
std::filesystem::path WeaklyCanonicalPath(const std::filesystem::path& path, std::error_code& ec);

}  // namespace win32
