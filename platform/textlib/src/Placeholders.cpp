/*
 * Finds and replaces message placeholders. HighestPlaceholder scans the text for closed %n% runs,
 * and ReplaceAll substitutes one placeholder throughout while capping the result length.
 */
#include "Placeholders.h"

#include <algorithm>

namespace textlib {

int HighestPlaceholder(std::wstring_view text, int maxNumber) {
    int highest = 0;
    std::size_t i = 0;
    while ((i = text.find(L'%', i)) != std::wstring_view::npos) {
        std::size_t end = i + 1;
        long number = 0;
        // The digits stop once the number exceeds maxNumber, which keeps long from overflowing.
        // With a maximum of 99, "%100%" is read up to its closing "%" and then refused by range,
        // while "%1000%" stops at the last "0" and is not closed.
        while (end < text.size() && text[end] >= L'0' && text[end] <= L'9' && number <= maxNumber) {
            number = number * 10 + (text[end] - L'0');
            ++end;
        }
        const bool closed = end > i + 1 && end < text.size() && text[end] == L'%';
        if (closed && number >= 1 && number <= maxNumber) {
            highest = std::max(highest, static_cast<int>(number));
            i = end + 1;   // the closing "%" does not open the next placeholder
        } else {
            // A refused "%" may still open the next one: in "%a%1%" the second "%" starts %1%.
            i += 1;
        }
    }
    return highest;
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view placeholder, std::wstring_view replacement,
                        std::size_t maxLength) {
    std::wstring result;
    result.reserve(std::min(text.size(), maxLength));
    std::size_t from = 0;
    while (result.size() < maxLength) {
        // An empty placeholder finds nothing, so the text is copied once.
        const std::size_t found = placeholder.empty() ? std::wstring_view::npos : text.find(placeholder, from);
        const std::wstring_view before = text.substr(from, found == std::wstring_view::npos ? std::wstring_view::npos : found - from);
        result.append(before.substr(0, maxLength - result.size()));
        if (found == std::wstring_view::npos) break;
        // Example: "a%1%b", with "%1%" replaced by "xy" and a maxLength of 3, gives "axy", and the
        // loop stops before "b".
        result.append(replacement.substr(0, maxLength - std::min(maxLength, result.size())));
        from = found + placeholder.size();
    }
    return result;
}

}  // namespace textlib
