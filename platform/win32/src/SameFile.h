#pragma once
// Whether two stat results name one file (the same device and inode), as the lock files and
// the held folders compare what a path reaches with what a descriptor holds.
#include <sys/stat.h>

namespace win32 {

inline bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace win32
