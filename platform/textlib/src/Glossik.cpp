/*
 * Exposes thesaurus tables through integer handles. InitThesaur opens a table through the shared
 * store and appends it to a process-wide list, and each lookup turns the handle back into that
 * table under the list's mutex. Reads and writes of the callers' buffers stay within
 * kTextBufferChars, and longer results are cut.
 */
#include "textlib/Glossik.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "IniPath.h"
#include "TextBuffer.h"
#include "ThesaurusStore.h"
#include "win32/FileName.h"

namespace glossik {

namespace {

constexpr std::size_t kBufferChars = static_cast<std::size_t>(kTextBufferChars);

// The thesauri opened in this process; a handle is its position plus one.
struct Handles {
    std::mutex mutex;
    std::vector<std::shared_ptr<const textlib::ThesaurusTable>> tables;
};

// Entries are never removed, so a handle stays valid for the life of the process.
Handles& TheHandles() {
    static Handles handles;
    return handles;
}

// Returns a copy of the shared pointer, so the table stays alive while it is read after the lock
// is released.
std::shared_ptr<const textlib::ThesaurusTable> TableOf(int handle) {
    Handles& handles = TheHandles();
    const std::lock_guard lock(handles.mutex);
    if (handle < 1 || static_cast<std::size_t>(handle) > handles.tables.size()) return nullptr;
    return handles.tables[static_cast<std::size_t>(handle) - 1];
}

std::wstring LookUp(int handle, int id) {
    const auto table = TableOf(handle);
    const std::wstring* text = table ? table->Find(id) : nullptr;
    return text ? *text : textlib::MissingText(id);
}

// The id of a catalogue row "N|text" and the position of its bar.
struct ThesaurusRow {
    int id;
    std::size_t bar;
};

// Example: "12|Hallo" gives id 12 and bar 2. An empty id, a non-digit, or a value above 0x7FFFFFFF
// gives nothing, and the check after each digit keeps the long long from overflowing.
std::optional<ThesaurusRow> ParseThesaurusRow(std::wstring_view text) {
    const std::size_t bar = text.find(L'|');
    if (bar == 0 || bar == std::wstring_view::npos) return std::nullopt;
    long long id = 0;
    for (std::size_t i = 0; i < bar; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
        id = id * 10 + (text[i] - L'0');
        if (id > 0x7FFFFFFF) return std::nullopt;
    }
    return ThesaurusRow{static_cast<int>(id), bar};
}

}  // namespace

std::wstring ThesaurusFileName(const wchar_t* iniPath) {
    return iniPath ? win32::WidePath(textlib::ThesaurusFileOf(iniPath)) : std::wstring();
}

int InitThesaur(const wchar_t* iniPath) {
    if (iniPath == nullptr) return 0;
    auto table = textlib::OpenThesaurus(textlib::ThesaurusFileOf(iniPath));
    if (!table) return 0;
    Handles& handles = TheHandles();
    const std::lock_guard lock(handles.mutex);
    handles.tables.push_back(std::move(table));
    // Opening the same unchanged file again yields the same table under a new handle.
    return static_cast<int>(handles.tables.size());
}

int TransformString(int handle, wchar_t* buffer) {
    const std::wstring_view text = textlib::BoundedView(buffer, kBufferChars);
    const std::optional<ThesaurusRow> row = ParseThesaurusRow(text);
    if (!row) return 0;
    const auto table = TableOf(handle);
    const std::wstring* found = table ? table->Find(row->id) : nullptr;
    // The fallback to the text after the bar still counts as transformed and returns 1.
    const std::wstring result = found ? *found : std::wstring(text.substr(row->bar + 1));
    textlib::CopyBounded(buffer, kBufferChars, result);
    return 1;
}

wchar_t* GetThesaurusString(int handle, wchar_t* buffer, int id) {
    if (buffer == nullptr) return nullptr;
    textlib::CopyBounded(buffer, kBufferChars, LookUp(handle, id));
    return buffer;
}

wchar_t* FormatToC1W(int /*handle: the layout is the same for every thesaurus*/, wchar_t* text) {
    if (text == nullptr) return nullptr;
    std::wstring label(textlib::BoundedView(text, kBufferChars));
    // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // everything is erased.
    label.erase(label.find_last_not_of(L' ') + 1);
    // Example: "Speed" gets 32 blanks, then ": ", 39 characters in all.
    if (label.size() < static_cast<std::size_t>(kLabelColumn)) label.resize(static_cast<std::size_t>(kLabelColumn), L' ');
    label += L": ";
    textlib::CopyBounded(text, kBufferChars, label);
    return text;
}

}  // namespace glossik
