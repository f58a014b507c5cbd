#pragma once
// Files below a folder that the process holds (see LockFile.h) are reached through the open
// folder, never by its path: another process may move the folder away and put another one of
// the same name in its place, and what a path names then is no longer what the process took.
// NativePath turns a path below such a folder into one that the kernel resolves through the
// folder's descriptor ("/proc/self/fd/<n>/<rest>"), and WidePath turns it back into the path
// as the process spells it, so that messages and logs name the folder as before. The folder
// itself keeps its path: whether it still stands there is asked by path.
#include <filesystem>
#include <string>

namespace win32 {

// From now on every path below the folder (as spelt here, and as the system resolves it) is
// reached through the descriptor of the folder that the process holds, or, where its file
// system locks no folder, through one opened now. False, with nothing changed, when the
// folder cannot be opened or the system offers no way to reach files through a descriptor.
bool ReachBelowThroughHeldFolder(const std::wstring& folder);

// The path through the held folder's descriptor where the native path lies below a folder
// given to ReachBelowThroughHeldFolder; else the path as it is. A symbolic link on its way
// below the folder (a file or folder of it replaced by a link, which may lead out of it) is
// noted for LinkMetBelowHeldFolder.
std::filesystem::path ThroughHeldFolder(const std::filesystem::path& native);

// The first path below the folder (given to ReachBelowThroughHeldFolder) that a path through it
// met as a symbolic link, as the process spells it; empty when none did.
std::string LinkMetBelowHeldFolder(const std::wstring& folder);

// The path as the process spells it where the native path is one that ThroughHeldFolder gave;
// else the path as it is.
std::string AsSpelt(const std::string& native);

}  // namespace win32
