/*
 * Messages are formatted in a per-thread scratch buffer that the text library edits in place.
 * FormatThesaurusMessage swaps an "@N" message for thesaurus text N. FillPlaceholders then
 * replaces each numbered placeholder in turn, copying the current text into the buffer before
 * every replacement.
 */
#include "MessageFormat.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "textlib/Wordal.h"
#include "win32/ThreadOwned.h"

namespace {

// The text library works in place on buffers of this size; one per thread is reused
// rather than allocating megabytes for every message.
struct Scratch {
    std::unique_ptr<wchar_t[]> buffer = std::make_unique_for_overwrite<wchar_t[]>(kWordalBufferChars);
};
win32::ThreadOwned<Scratch> g_scratch;

wchar_t* ScratchBuffer() { return g_scratch.Get().buffer.get(); }

void CopyIntoScratch(wchar_t* buffer, const CString& text) {
    // A text too long for the buffer is cut so that the terminating NUL still fits.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), kWordalBufferChars - 1);
    std::wmemcpy(buffer, text.GetString(), length);
    buffer[length] = L'\0';
}

}  // namespace

CString FormatThesaurusMessage(const CString& message, std::span<const CString> arguments) {
    wchar_t* buffer = ScratchBuffer();
    CString text = message;
    if (!text.IsEmpty() && text[0] == L'@') {
        // The digits after the at sign give the id: "@12" is 12, and no digits give 0.
        const int id = static_cast<int>(std::wcstol(text.GetString() + 1, nullptr, 10));
        buffer[0] = L'\0';
        WordalGetThesaurusString(id, buffer);
        text = buffer;
    }
    return FillPlaceholders(text, arguments);
}

CString FillPlaceholders(CString text, std::span<const CString> arguments) {
    wchar_t* buffer = ScratchBuffer();
    int count = 0;
    WordalGetTokenCount(&text, &count);
    for (int i = 1; i <= count; ++i) {
        const CString placeholder = FormatText(L"%%%d%%", i);
        const CString empty;
        // Placeholder %3% takes arguments[2]; with only two arguments it gets the empty text.
        const CString& argument = static_cast<std::size_t>(i) <= arguments.size() ? arguments[static_cast<std::size_t>(i - 1)] : empty;
        CopyIntoScratch(buffer, text);
        WordalModifyText(buffer, argument.GetString(), &placeholder);
        text = buffer;
    }
    return text;
}
