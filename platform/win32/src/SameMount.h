#pragma once
// Whether two entries lie on one mount, decided by the mount's identity where the kernel tells
// it, and by the device only where it does not. A file's device is no mount's mark: a bind
// mount keeps the device of what it shows, and an overlay whose layers lie on different file
// systems gives each file the device of its layer, although every one of them lies on the
// overlay's one mount.
#include <fcntl.h>
#include <sys/stat.h>

namespace win32 {

struct MountMark {
    unsigned devMajor = 0;
    unsigned devMinor = 0;
    unsigned long long mount = 0;
    bool mountKnown = false;
};

inline MountMark MountMarkOf(const struct statx& st) {
    return {st.stx_dev_major, st.stx_dev_minor, st.stx_mnt_id, (st.stx_mask & STATX_MNT_ID) != 0};
}

inline bool SameMount(const MountMark& one, const MountMark& other) {
    if (one.mountKnown && other.mountKnown) return one.mount == other.mount;
    return one.devMajor == other.devMajor && one.devMinor == other.devMinor;
}

// The mark of the entry `name` in the open folder (not following a link; "" for the folder
// itself); false with errno when it cannot be looked at.
inline bool MountMarkAt(int folder, const char* name, MountMark* mark) {
    struct statx st {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(folder, name, flags, STATX_MNT_ID, &st) != 0) return false;
    *mark = MountMarkOf(st);
    return true;
}

}  // namespace win32
