#include "afx/WrittenMasking.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "afx/JobSecrets.h"
#include "win32/CodePage.h"

namespace afx {

namespace {

constexpr wchar_t kShownControl = 0x00A4;
constexpr wchar_t kShownLineEnd = 0x00B6;

// Takes over into `masked` what the masker made "*" in a reading whose characters stand at
// `place` of the line.
void TakeMasked(std::wstring_view reading, const std::vector<std::size_t>& place, std::wstring& masked) {
    const std::wstring result = MaskJobSecrets(reading);
    // The masker keeps a text's length; one that did not would say nothing about places.
    if (result.size() != reading.size()) return;
    for (std::size_t at = 0; at < result.size(); ++at) {
        if (result[at] == L'*' && reading[at] != L'*') masked[place[at]] = L'*';
    }
}

// One reading of the bytes: its characters, each with the byte it starts at and how many bytes
// it takes.
struct Reading {
    std::wstring text;
    std::vector<std::size_t> start;
    std::vector<unsigned char> width;
};

Reading Utf16Reading(std::string_view bytes) {
    Reading reading;
    const auto unit = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
    };
    for (std::size_t at = 0; at + 1 < bytes.size();) {
        const unsigned first = unit(at);
        if (first >= 0xD800 && first <= 0xDBFF && at + 3 < bytes.size()) {
            const unsigned second = unit(at + 2);
            if (second >= 0xDC00 && second <= 0xDFFF) {
                reading.text += static_cast<wchar_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
                reading.start.push_back(at);
                reading.width.push_back(4);
                at += 4;
                continue;
            }
        }
        reading.text += static_cast<wchar_t>(first);
        reading.start.push_back(at);
        reading.width.push_back(2);
        at += 2;
    }
    return reading;
}

Reading AnsiReading(std::string_view bytes) {
    static const std::array<wchar_t, 256> table = [] {
        std::array<wchar_t, 256> chars{};
        for (int byte = 0; byte < 256; ++byte) {
            const std::wstring one = win32::AnsiToWide(std::string(1, static_cast<char>(byte)));
            chars[static_cast<std::size_t>(byte)] = one.size() == 1 ? one[0] : L'?';
        }
        return chars;
    }();
    // A zero byte is no character of the code page: it is left out, and left as it stands.
    Reading reading;
    reading.text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\0') continue;
        reading.text += table[static_cast<unsigned char>(bytes[at])];
        reading.start.push_back(at);
        reading.width.push_back(1);
    }
    return reading;
}

// Masks the reading line by line and writes "*" over each masked character in its form: its
// byte, or each of its UTF-16 code units. A character is masked only as the character it was
// written as, so nothing but a secret's own characters changes, and no NUL enters the text.
void MaskReading(const Reading& reading, std::span<char> bytes) {
    const std::wstring_view text = reading.text;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find(L'\n', begin);
        end = end == std::wstring_view::npos ? text.size() : end + 1;
        const std::wstring_view line = text.substr(begin, end - begin);
        const std::wstring masked = MaskJobSecretsInLine(line);
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (masked[at] == line[at]) continue;
            const std::size_t index = begin + at;
            if (reading.width[index] == 1) {
                bytes[reading.start[index]] = '*';
                continue;
            }
            for (std::size_t unit = 0; unit < reading.width[index]; unit += 2) {
                bytes[reading.start[index] + unit] = '*';
                bytes[reading.start[index] + unit + 1] = '\0';
            }
        }
        begin = end;
    }
}

}  // namespace

std::wstring MaskJobSecretsInLine(std::wstring_view line) {
    std::wstring masked = MaskJobSecrets(line);
    if (masked.size() != line.size()) {
        // Never the case; should a masker change a length, the line loses its letters rather
        // than show a secret.
        masked.assign(line);
        for (wchar_t& ch : masked) {
            if (spelling::IsLetter(ch)) ch = L'*';
        }
        return masked;
    }
    if (line.find_first_of(std::wstring{kShownControl, kShownLineEnd}) == std::wstring_view::npos) return masked;
    // The line as it was before its unshown characters were shown: a shown control read through,
    // a shown line end a line end.
    std::wstring reading;
    std::vector<std::size_t> place;
    reading.reserve(line.size());
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] == kShownControl) continue;
        reading += line[at] == kShownLineEnd ? L'\n' : line[at];
        place.push_back(at);
    }
    TakeMasked(reading, place, masked);
    return masked;
}

std::wstring MaskJobSecretsInUnits(std::wstring_view line) {
    std::wstring masked = MaskJobSecretsInLine(line);
    const auto beyond = [](wchar_t ch) { return static_cast<std::uint32_t>(ch) >= 0x10000; };
    if (std::none_of(line.begin(), line.end(), beyond)) return masked;
    std::wstring units;
    units.reserve(masked.size() + 8);
    for (std::size_t at = 0; at < line.size(); ++at) {
        units += masked[at];
        if (beyond(line[at]) && masked[at] != line[at]) units += masked[at];
    }
    return units;
}

void MaskJobSecretsInBytes(std::span<char> bytes, TextForm form) {
    if (bytes.empty() || JobSecrets().empty()) return;
    const std::string_view view(bytes.data(), bytes.size());
    MaskReading(form == TextForm::Utf16le ? Utf16Reading(view) : AnsiReading(view), bytes);
}

}  // namespace afx
