#include "plinth/LogMasking.h"

#include <algorithm>

#include "plinth/AnswerReading.h"

namespace {

// What of a base64 element stays before the "..." that replaces its text.
constexpr std::size_t kKeptChars = 20;
// Where the search for the end of its text starts, behind the start of "base64Binary".
constexpr std::size_t kDataEndSearchOffset = 23;

template <typename Char>
std::size_t FindFrom(std::basic_string_view<Char> text, std::basic_string_view<Char> what, std::size_t from) {
    return from > text.size() ? std::basic_string_view<Char>::npos : text.find(what, from);
}

// The source from `from` up to and including the characters that begin at `marker`, then "...".
template <typename Char>
void AppendCut(std::basic_string<Char>& copy, std::basic_string_view<Char> source, std::size_t from, std::size_t marker) {
    const std::size_t end = std::min(source.size(), marker + kKeptChars);
    copy.append(source.substr(from, end - from));
    copy.append(3, Char('.'));
}

template <typename Char>
std::basic_string<Char> CutBase64(std::basic_string_view<Char> source, std::basic_string_view<Char> base64,
                                  std::basic_string_view<Char> dataEnd) {
    constexpr auto npos = std::basic_string_view<Char>::npos;
    if (const std::size_t zero = source.find(Char(0)); zero != npos) source = source.substr(0, zero);
    const std::size_t first = source.find(base64);
    if (first == npos) return std::basic_string<Char>(source);

    std::basic_string<Char> copy;
    AppendCut(copy, source, 0, first);
    const std::size_t firstEnd = FindFrom(source, dataEnd, first + kDataEndSearchOffset);
    if (firstEnd == npos) return std::basic_string<Char>(source);

    const std::size_t second = FindFrom(source, base64, firstEnd);
    if (second == npos) {
        copy.append(source.substr(firstEnd));
    } else {
        AppendCut(copy, source, firstEnd, second);
        const std::size_t secondEnd = FindFrom(source, dataEnd, second + kDataEndSearchOffset);
        if (secondEnd != npos) copy.append(source.substr(secondEnd));
    }
    // A payload cut right at the end of the text would otherwise grow by its "...".
    if (copy.size() > source.size()) copy.resize(source.size());
    return copy;
}

}  // namespace

std::string MaskBase64ForLog(std::string_view source) {
    return CutBase64<char>(source, "base64Binary", "/data");
}

std::wstring MaskBase64ForLog(std::wstring_view source) {
    return CutBase64<wchar_t>(source, L"base64Binary", L"/data");
}

std::wstring MaskSecretsForLog(std::string_view answer) { return ReadAnswer(answer).logCopy; }

std::wstring AnswerLogCopy(std::string_view answer) { return AnswerLogCopy(ReadAnswer(answer)); }

std::wstring AnswerLogCopy(const AnswerReading& reading) { return MaskBase64ForLog(reading.logCopy); }
