#pragma once
// Walking a folder tree that an archive made, at any depth. The walk goes from open folder to
// open folder, never by whole paths, so a nest deeper than a path can name is walked too. It
// never follows a link: a link is met as the entry it is. It stays on the folder's own file
// system: a folder below that another file system or a bind mount of another folder covers is
// neither entered nor changed. A folder that does not allow its owner to read, write or enter
// it is given these permissions first, as the normal attributes of the file system the system
// was built for would. A folder below that another process holds as its own (see LockFile.h)
// is neither entered nor changed either: it is another job's (error EBUSY).
#include <filesystem>
#include <vector>

namespace win32 {

// An entry below the folder that a walk could not handle, with the reason (an errno; EXDEV
// for a mount that the walk does not enter). Its path may be longer than a path can name:
// it is for messages.
struct EntryLeft {
    std::filesystem::path path;
    bool folder = false;
    int error = 0;
};

// Removes everything below the folder and keeps the folder itself. What cannot be removed is
// returned; a folder is named only when nothing inside it is. A folder that is not there holds
// nothing; one that cannot be opened (a link among them) is returned itself.
std::vector<EntryLeft> EmptyFolderTree(const std::filesystem::path& folder);

struct LinksRemoved {
    std::vector<std::filesystem::path> links;   // every link met below the folder, each removed
    std::vector<EntryLeft> unread;              // what the walk could not look into or remove
};

// Removes every link below the folder.
LinksRemoved RemoveLinksBelow(const std::filesystem::path& folder);

// The first folder below the folder, at any depth, that another process holds as its own;
// empty when there is none. Changes nothing.
std::filesystem::path FolderHeldBelow(const std::filesystem::path& folder);

}  // namespace win32
