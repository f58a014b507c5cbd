#pragma once
// The placeholders %1%, %2%, ... of a message text.
#include <string>
#include <string_view>

namespace textlib {

// The number of the highest placeholder %n% (1 <= n <= maxNumber) in the text; 0 when
// there is none. Longer digit runs are no placeholder.
int HighestPlaceholder(std::wstring_view text, int maxNumber);

// Every occurrence of the placeholder replaced, left to right; the result is not
// built beyond `maxLength` characters.
std::wstring ReplaceAll(std::wstring_view text, std::wstring_view placeholder, std::wstring_view replacement,
                        std::size_t maxLength);

}  // namespace textlib
