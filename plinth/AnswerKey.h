#pragma once
// The key that an answer to the key request gives: the text of its key element, taken only
// from a whole answer whose own status is 0.
#include <optional>
#include <string_view>

// The first four characters (fewer when it is shorter) of the key element's text, when the
// answer holds "<response>", as the response's first status element "<status>0</status>",
// behind it the first element with the attribute id="key", holding nothing but its text and
// closed by its own end tag, and behind that "</response>". Nothing otherwise: an answer cut
// short, a key element holding markup, or one whose status is not 0 gives no key.
std::optional<std::string_view> KeyOfAnswer(std::string_view answer);
