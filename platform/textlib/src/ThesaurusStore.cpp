/*
 * Caches parsed thesaurus tables per canonical file path, so both text libraries share one read of
 * each file and its fault reports. A cached table is reused only while the file's write time and
 * size are unchanged; otherwise the file is read again and replaces the entry. Tables already
 * handed out stay alive through their shared pointers.
 */
#include "ThesaurusStore.h"

#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>

#include "afx/JobSecrets.h"
#include "win32/FileSystemCall.h"

namespace textlib {

namespace {

struct LoadedFile {
    std::filesystem::file_time_type writeTime;
    std::uintmax_t size = 0;
    std::shared_ptr<const ThesaurusTable> table;
};

struct Store {
    std::mutex mutex;
    std::map<std::filesystem::path, LoadedFile> files;
};

Store& TheStore() {
    static Store store;
    return store;
}

}  // namespace

std::shared_ptr<const ThesaurusTable> OpenThesaurus(const std::filesystem::path& file) {
    std::error_code error;
    // The canonical path makes different spellings of one file share one entry. A failure to
    // resolve the path or read its metadata returns null before the lock is taken.
    const std::filesystem::path key = win32::WeaklyCanonicalPath(file, error);
    if (error) return nullptr;
    const auto writeTime = std::filesystem::last_write_time(key, error);
    if (error) return nullptr;
    const auto size = std::filesystem::file_size(key, error);
    if (error) return nullptr;

    Store& store = TheStore();
    const std::lock_guard lock(store.mutex);
    const auto it = store.files.find(key);
    if (it != store.files.end() && it->second.writeTime == writeTime && it->second.size == size) {
        return it->second.table;
    }
    // The read happens under the lock, so concurrent callers read a changed file once. A failed
    // read leaves the old entry in place but returns null.
    std::optional<ThesaurusTable> table = ThesaurusTable::Read(key, std::cerr);
    if (!table) return nullptr;
    // The thesaurus holds the texts the program writes into the log itself: a short secret does
    // not mask their words.
    table->ForEachText([](const std::wstring& text) { afx::AddJobFixedText(text); });
    auto shared = std::make_shared<const ThesaurusTable>(std::move(*table));
    store.files[key] = LoadedFile{writeTime, size, shared};
    return shared;
}

}  // namespace textlib
