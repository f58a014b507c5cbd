#pragma once
// What of a request or an answer reaches the log: base64 payloads are cut short, and the
// key and the user's personal data never stand there in the clear.
#include <string>
#include <string_view>

// The first two base64 texts (from 20 bytes behind the start of their "base64Binary" up to
// the following "/data") become "..."; everything else stays. Never longer than the source;
// the source ends at its first zero byte or after its size, whichever comes first.
std::string MaskBase64ForLog(std::string_view source);
// The elements whose id attribute names the key, "userName", "firstName", "phone", "fax" or
// "email" (in double, single or no quotes, with blanks around its "=" or none) keep their name,
// that attribute, an attribute type="string" and their end tag; their other attributes and their whole content, comments
// and CDATA included, become "****". An element without an end tag is masked to the end of the
// text; an empty one stays empty, so the log still shows that it was. Every occurrence of the
// key that the client takes from the text becomes as many "*".
std::string MaskSecretsForLog(std::string text);
// The copy of an answer that the exchange writes into the log: the secret elements are masked
// on the answer as received, before the base64 payloads are cut, so that no cut can separate
// a value from the marker that names it secret; the key is masked in what the cuts left.
std::string AnswerLogCopy(std::string_view answer);
// The mask that stands in the log for a secret value.
inline constexpr const wchar_t* kMaskedValue = L"****";
