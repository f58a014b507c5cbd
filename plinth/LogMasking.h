#pragma once
// What of a request or an answer reaches the log: base64 payloads are cut short, and the
// key and the user's personal data never stand there in the clear.
#include <string>
#include <string_view>

// The first two base64 texts (from 20 bytes behind the start of their "base64Binary" up to
// the following "/data") become "..."; everything else stays. Never longer than the source;
// the source ends at its first zero byte or after its size, whichever comes first.
std::string MaskBase64ForLog(std::string_view source);
// The values of the elements with id "key", "userName", "firstName", "phone", "fax" and
// "email" become "****"; an empty value stays empty, so the log still shows that it was.
std::string MaskSecretsForLog(std::string text);
// The copy of an answer that the exchange writes into the log: the secrets are masked on the
// answer as received, before the base64 payloads are cut, so that no cut can separate a
// value from the marker that names it secret.
std::string AnswerLogCopy(std::string_view answer);
// The mask that stands in the log for a secret value.
inline constexpr const wchar_t* kMaskedValue = L"****";
