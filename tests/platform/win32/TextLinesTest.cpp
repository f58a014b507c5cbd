#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "win32/CodePage.h"
#include "win32/TextLines.h"

namespace {

// The forms an editor may save a text in, each with the encoder that writes it.
struct TextForm {
    const char* name;
    std::string (*encode)(const std::wstring& text);
};

std::string Utf16be(const std::wstring& text) {
    std::string bytes = win32::WideToUtf16le(text);
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) std::swap(bytes[at], bytes[at + 1]);
    return bytes;
}

const TextForm kForms[] = {
    {"utf8", [](const std::wstring& text) { return win32::WideToUtf8(text); }},
    {"utf8-mark", [](const std::wstring& text) { return "\xEF\xBB\xBF" + win32::WideToUtf8(text); }},
    {"utf16le-mark", [](const std::wstring& text) { return "\xFF\xFE" + win32::WideToUtf16le(text); }},
    {"utf16be-mark", [](const std::wstring& text) { return "\xFE\xFF" + Utf16be(text); }},
};

}  // namespace

// Every form, either line end, with and without one after the last line, gives the same
// lines: empty lines, blanks, "=" and letters beyond ASCII (one beyond the basic plane too)
// stay as they were written, and the mark is no part of the first line.
TEST(TextLines, EveryFormAndLineEndGivesTheLinesAsWritten) {
    const TempDir dir;
    const std::vector<std::wstring> lines = {L"ok", L"", L"key = A B=C", L"  Grüße € \x1D11E", L"no"};
    for (const TextForm& form : kForms) {
        for (const wchar_t* end : {L"\n", L"\r\n"}) {
            for (const bool lastEnded : {true, false}) {
                SCOPED_TRACE(std::string(form.name) + (end[0] == L'\r' ? " crlf" : " lf") +
                             (lastEnded ? "" : " last-open"));
                std::wstring text;
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    text += lines[i];
                    if (lastEnded || i + 1 < lines.size()) text += end;
                }
                const auto read = win32::ReadTextLines(dir.write("text.txt", form.encode(text)));
                ASSERT_TRUE(read.has_value());
                std::vector<std::wstring> wide;
                for (const std::string& line : *read) wide.push_back(win32::Utf8ToWide(line));
                EXPECT_EQ(wide, lines);
            }
        }
    }
}

TEST(TextLines, AFileThatCannotBeOpenedGivesNothing) {
    const TempDir dir;
    EXPECT_EQ(win32::ReadTextLines(dir / "missing.txt"), std::nullopt);
    const auto empty = win32::ReadTextLines(dir.write("empty.txt", ""));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}
