#include "EcuStateFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "Ansi.h"
#include "DescriptionReader.h"
#include "DiagDescriptions.h"
#include "JsonReader.h"
#include "seedkey/SeedKey.h"
#include "win32/FileSystemCall.h"
#include "win32/Stop.h"

namespace dorvex {

namespace {

// The file that a state file's name stands for: the name itself, or the end of the chain of
// links at it, also when that end is not there yet (the write then creates it there).
std::optional<std::filesystem::path> LinkedTarget(const std::filesystem::path& file) {
    constexpr int kMostLinks = 40;   // as the system's own path walk
    std::filesystem::path at = file;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        std::error_code ec;
        const auto kind = win32::FileSystemCall(ec, [&] { return std::filesystem::symlink_status(at); });
        if (!std::filesystem::is_symlink(kind)) {
            // The folder is named without links, so that every name of one file shares one lock.
            std::filesystem::path folder = win32::CanonicalPath(at.parent_path().empty() ? "." : at.parent_path(), ec);
            if (ec) return std::nullopt;
            return folder / at.filename();
        }
        const std::filesystem::path named = win32::FileSystemCall(ec, [&] { return std::filesystem::read_symlink(at); });
        if (ec || named.empty() || !named.has_filename()) return std::nullopt;
        at = named.is_absolute() ? named : at.parent_path() / named;
    }
    return std::nullopt;
}

std::filesystem::path LockOf(const std::filesystem::path& file) {
    std::filesystem::path lock = file;
    lock += ".lock";
    return lock;
}

// Why a lock file standing at the name cannot serve; nothing when it is a plain file or not there.
std::optional<std::string> StandingLockRefusal(const std::filesystem::path& lock) {
    struct stat info {};
    if (::lstat(lock.c_str(), &info) != 0) return std::nullopt;
    if (S_ISLNK(info.st_mode)) return "is a link";
    if (!S_ISREG(info.st_mode)) return "is no regular file";
    return std::nullopt;
}

}  // namespace

std::optional<KeptState> ReadStateFile(const std::filesystem::path& file, const std::string& descriptionFile,
                                       const std::string& ecuName) {
    const JsonReader reader(descriptionFile);
    const std::string where = "state file '" + PathToAnsi(file) + "'";
    // A lock that no write could take stops the start, before the ECU takes any coding it
    // could not keep.
    if (const std::optional<std::filesystem::path> target = LinkedTarget(file)) {
        if (const auto refusal = StandingLockRefusal(LockOf(*target))) {
            reader.Fail(where + ": its lock file '" + PathToAnsi(LockOf(*target)) + "' " + *refusal);
        }
    }
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    JsonDocument document;
    reader.ParseFile(file, where + " ", document);
    const JsonReader::json& root = document.value;
    reader.RequireObject(root, where);
    KeptState kept;
    kept.ecu = ecuName;
    // Another ECU's state would be taken as this one's and written over at its first change.
    reader.Optional(root, "ecu", where, [&](const auto& v, const std::string& w) {
        const std::string owner = reader.Text(v, w);
        if (NameKey(owner) != NameKey(ecuName)) reader.Fail(w + ": the state of the ECU " + owner + ", not of " + ecuName);
    });
    reader.Optional(root, "variant", where, [&](const auto& v, const std::string& w) { kept.variant = reader.Text(v, w); });
    reader.Optional(root, "dids", where, [&](const auto& v, const std::string& w) {
        reader.RequireObject(v, w);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::optional<Bytes> id = seedkey::BytesFromHex(it.key());
            if (!id || id->size() != 2) reader.Fail(w + ": " + it.key() + " is no data identifier");
            Bytes value = reader.HexBytes(it.value(), w + "." + it.key());
            if (value.size() > kMaxDidLength) reader.Fail(w + "." + it.key() + ": the value does not fit into an answer");
            kept.dids[static_cast<std::uint16_t>((*id)[0] << 8 | (*id)[1])] = std::move(value);
        }
    });
    reader.Optional(root, "parameters", where, [&](const auto& v, const std::string& w) {
        reader.RequireObject(v, w);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::optional<Bytes> id = seedkey::BytesFromHex(it.key());
            if (!id || id->size() != 1) reader.Fail(w + ": " + it.key() + " is no parameter identifier");
            kept.parameters[(*id)[0]] = reader.HexBytes(it.value(), w + "." + it.key());
        }
    });
    reader.Optional(root, "flashed", where, [&](const auto& v, const std::string& w) {
        reader.RequireObject(v, w);
        for (auto it = v.begin(); it != v.end(); ++it) {
            kept.flashed[Utf8ToAnsi(it.key())] = reader.Text(it.value(), w + "." + it.key());
        }
    });
    return kept;
}

namespace {

// What changed between two states of one map, laid over a third.
template <typename Map>
void LayChanges(Map& onto, const Map& before, const Map& now) {
    for (const auto& [key, value] : now) {
        const auto was = before.find(key);
        if (was == before.end() || was->second != value) onto[key] = value;
    }
}

std::string StateText(const KeptState& kept) {
    // Built in place in one document: no value of it ends by the library's own end.
    JsonDocument document(JsonReader::json::object());
    JsonReader::json& root = document.value;
    root["ecu"] = AnsiToUtf8(kept.ecu);
    root["variant"] = AnsiToUtf8(kept.variant);
    JsonReader::json& dids = root["dids"] = JsonReader::json::object();
    for (const auto& [id, value] : kept.dids) {
        const Bytes idBytes{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)};
        dids[seedkey::HexText(idBytes)] = SpacedHex(value);
    }
    JsonReader::json& parameters = root["parameters"] = JsonReader::json::object();
    for (const auto& [id, value] : kept.parameters) parameters[seedkey::HexText(Bytes{id})] = SpacedHex(value);
    JsonReader::json& flashed = root["flashed"] = JsonReader::json::object();
    for (const auto& [area, key] : kept.flashed) flashed[AnsiToUtf8(area)] = AnsiToUtf8(key);
    return root.dump(2) + "\n";
}

// Held while one writer reads, merges and replaces the state file: a lock file beside it, so
// that writers in other processes (programs of other folders on the same ECU) wait their turn.
class StateFileLock {
public:
    explicit StateFileLock(const std::filesystem::path& file) {
        const std::filesystem::path lock = LockOf(file);
        // Read access is all a lock takes: a lock file that a program of another account left
        // serves this one as well. A link at the lock's name is never followed (it would create
        // a file wherever it points), and nothing but a plain file is waited on.
        m_fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_refusal = errno == ELOOP   ? "is a link"
                        : errno == ENXIO || errno == EISDIR ? "is no regular file"
                                         : std::string("cannot be opened: ") + std::strerror(errno);
            return;
        }
        struct stat info {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            Release("is no regular file");
            return;
        }
        // Another writer's turn is waited for as every wait of the job is: it ends when the job
        // is asked to stop, and the write then fails as one that could not be made.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                Release(std::string("cannot be locked: ") + std::strerror(errno));
                return;
            }
            if (win32::WaitForStop(kTurnLook)) {
                Release("cannot be locked: the job was asked to stop while another writer held it");
                return;
            }
        }
    }
    ~StateFileLock() {
        if (m_fd >= 0) ::close(m_fd);   // closing releases the lock
    }
    StateFileLock(const StateFileLock&) = delete;
    StateFileLock& operator=(const StateFileLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    // Why the lock was not taken.
    const std::string& Refusal() const { return m_refusal; }

private:
    // How often a writer waiting for its turn looks again.
    static constexpr std::chrono::milliseconds kTurnLook{20};

    void Release(std::string why) {
        ::close(m_fd);
        m_fd = -1;
        m_refusal = std::move(why);
    }

    int m_fd = -1;
    std::string m_refusal;
};

// The folder's entries on the disk; a folder that cannot be opened or synced leaves the rename
// as the file system keeps it (the state is whole either way).
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A temporary file of this write alone in the state file's folder, renamed over the file. The
// file keeps its permissions, and a new one gets those of every file the process creates:
// programs of other accounts that share the state folder read it as before.
bool ReplaceWhole(const std::filesystem::path& file, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    struct stat info {};
    const bool replaced = ::stat(file.c_str(), &info) == 0;
    std::filesystem::path name;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()) + "-" +
                                     std::to_string(counter.fetch_add(1)));
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (replaced && ::fchmod(fd, info.st_mode & 07777) != 0) {
        ::close(fd);
        ::unlink(name.c_str());
        return false;
    }
    std::FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        ::unlink(name.c_str());
        return false;
    }
    // On the disk before its name does: after a power loss the name holds the old state or the
    // new one, never an empty or half file; and the rename itself lasts once the folder is synced.
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0 &&
                   ::fsync(::fileno(out)) == 0;
    written = std::fclose(out) == 0 && written;
    if (written && ::rename(name.c_str(), file.c_str()) == 0) {
        SyncFolder(file.parent_path());
        return true;
    }
    ::unlink(name.c_str());
    return false;
}

}  // namespace

namespace {

bool WriteWholeStateFile(const std::filesystem::path& file, const KeptState& before, const KeptState& now,
                         std::string* error) {
    const std::string where = "the state file '" + PathToAnsi(file) + "' ";
    const auto fail = [error, &where](const std::string& why) {
        if (error) *error = where + why;
        return false;
    };
    // A state file that a link stands for is the file it names: the link stays, and writers
    // through other names of that file take turns with this one.
    const std::optional<std::filesystem::path> linked = LinkedTarget(file);
    if (!linked) return fail("cannot be replaced: the file it names cannot be found");
    const std::filesystem::path& target = *linked;
    const StateFileLock lock(target);
    if (!lock.Held()) {
        return fail("cannot be locked: its lock file '" + PathToAnsi(LockOf(target)) + "' " + lock.Refusal());
    }

    // Another writer may have changed the file since this ECU read it: only what changed here
    // goes over what the file holds now.
    KeptState merged = now;
    std::error_code ec;
    const auto kind = std::filesystem::symlink_status(target, ec).type();
    if (kind != std::filesystem::file_type::not_found) {
        if (kind != std::filesystem::file_type::regular) return fail("cannot be replaced: no regular file");
        try {
            merged = ReadStateFile(target, PathToAnsi(file), now.ecu).value_or(KeptState{});
        } catch (const DescriptionError& broken) {
            return fail(std::string("cannot be replaced: ") + broken.what());
        }
        if (now.variant != before.variant) merged.variant = now.variant;
        LayChanges(merged.dids, before.dids, now.dids);
        LayChanges(merged.parameters, before.parameters, now.parameters);
        LayChanges(merged.flashed, before.flashed, now.flashed);
    }
    if (!ReplaceWhole(target, StateText(merged))) return fail("cannot be replaced");
    return true;
}

}  // namespace

bool WriteStateFile(const std::filesystem::path& file, const KeptState& before, const KeptState& now,
                    std::string* error) {
    try {
        return WriteWholeStateFile(file, before, now, error);
    } catch (const std::bad_alloc&) {
        // The file stays as it was (it is only ever replaced whole); the call fails with the
        // runtime's error for a state file, as for any other write that did not happen.
        if (error) {
            try {
                *error = "the state file '" + PathToAnsi(file) + "' cannot be replaced: out of memory";
            } catch (const std::bad_alloc&) {
                error->clear();
            }
        }
        return false;
    }
}

}  // namespace dorvex
