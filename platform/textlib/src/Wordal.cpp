/*
 * Keeps one process-wide thesaurus and the ini path it came from behind a mutex. WordalCreate
 * resolves the ini path, opens the thesaurus it names and stores both, and WordalDestroy clears
 * them. String lookups and the flash-folder lookup read that shared state under the lock, so they
 * report failure until a create has succeeded. Token counting and placeholder replacement work
 * only on the caller's text and buffer, which are taken to be kBufferChars wide.
 */
#include "textlib/Wordal.h"

#include <memory>
#include <mutex>
#include <string>

#include "FlashPath.h"
#include "IniPath.h"
#include "Placeholders.h"
#include "TextBuffer.h"
#include "ThesaurusStore.h"
#include "win32/FileName.h"

namespace {

constexpr std::size_t kBufferChars = static_cast<std::size_t>(kWordalBufferChars);
constexpr std::size_t kPathChars = static_cast<std::size_t>(kWordalPathChars);

// Created while it holds a thesaurus.
struct WordalState {
    std::mutex mutex;
    std::wstring iniPath;
    std::shared_ptr<const textlib::ThesaurusTable> thesaurus;
};

WordalState& TheState() {
    // A function-local static: built on the first call, and that first construction is
    // thread-safe.
    static WordalState state;
    return state;
}

}  // namespace

int WordalCreate(const CString* programFolder, const CString* iniPath, int /*testFlag*/) {
    if (programFolder == nullptr || iniPath == nullptr || iniPath->IsEmpty()) return 0;
    const std::filesystem::path ini = textlib::ResolveIniPath(iniPath->str(), win32::NativePath(programFolder->str()));
    const std::wstring iniText = win32::WidePath(ini);
    auto thesaurus = textlib::OpenThesaurus(textlib::ThesaurusFileOf(iniText));
    // A failed open returns before taking the lock, so any thesaurus and path stored by an earlier
    // create stay in place.
    if (!thesaurus) return 0;

    WordalState& state = TheState();
    const std::lock_guard lock(state.mutex);
    // A second successful create replaces both the path and the thesaurus together under one lock,
    // so readers never see a mismatched pair.
    state.iniPath = iniText;
    state.thesaurus = std::move(thesaurus);
    return 1;
}

void WordalDestroy() {
    WordalState& state = TheState();
    const std::lock_guard lock(state.mutex);
    state.iniPath.clear();
    state.thesaurus.reset();
}

int WordalGetThesaurusString(int id, wchar_t* buffer) {
    if (buffer == nullptr) return 0;
    WordalState& state = TheState();
    const std::lock_guard lock(state.mutex);
    const std::wstring* text = state.thesaurus ? state.thesaurus->Find(id) : nullptr;
    // The buffer is filled even on a miss, with MissingText(id); only the return value tells the
    // caller whether the id was found.
    textlib::CopyBounded(buffer, kBufferChars, text ? *text : textlib::MissingText(id));
    return text ? 1 : 0;
}

int WordalGetTokenCount(const CString* text, int* count) {
    if (text == nullptr || count == nullptr) return 0;
    *count = textlib::HighestPlaceholder(text->str(), kWordalMaxPlaceholder);
    return 1;
}

int WordalModifyText(wchar_t* buffer, const wchar_t* replacement, const CString* placeholder) {
    if (buffer == nullptr || placeholder == nullptr || placeholder->IsEmpty()) return 0;
    // A null replacement counts as empty text, so the placeholder is removed; the limit passed is
    // one below the buffer size.
    const std::wstring result = textlib::ReplaceAll(textlib::BoundedView(buffer, kBufferChars), placeholder->str(),
                                                    replacement ? std::wstring_view(replacement) : std::wstring_view(),
                                                    kBufferChars - 1);
    textlib::CopyBounded(buffer, kBufferChars, result);
    return 1;
}

int WordalGetFlashPath(const CString* fin, wchar_t* buffer) {
    if (buffer == nullptr) return 0;
    // Cleared first so that every later failure leaves an empty string in the caller's buffer.
    buffer[0] = L'\0';
    if (fin == nullptr) return 0;
    std::wstring iniPath;
    {
        // Only the path is copied under the lock; FlashFolderOf then runs without holding it.
        WordalState& state = TheState();
        const std::lock_guard lock(state.mutex);
        if (!state.thesaurus) return 0;
        iniPath = state.iniPath;
    }
    const auto folder = textlib::FlashFolderOf(iniPath, fin->str());
    if (!folder) return 0;
    const std::wstring text = win32::WidePath(*folder);
    // A folder that does not fit together with its terminating zero gives 0 and leaves the buffer
    // empty.
    if (text.size() >= kPathChars) return 0;
    textlib::CopyBounded(buffer, kPathChars, text);
    return 1;
}
