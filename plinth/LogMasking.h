#pragma once
// What of a request or an answer reaches the log: base64 payloads are cut short, and the
// key and the user's personal data never stand there in the clear.
#include <string>
#include <string_view>

struct AnswerReading;

// The first two base64 texts (from 20 characters behind the start of their "base64Binary" up
// to the following "/data") become "..."; everything else stays. Never longer than the source;
// the source ends at its first zero or after its size, whichever comes first.
std::string MaskBase64ForLog(std::string_view source);
std::wstring MaskBase64ForLog(std::wstring_view source);
// The answer as the log may show it when a check fails: its own text with every secret masked
// in place (SecretMask.h), of what does not parse only its length and where the parser stopped.
std::wstring MaskSecretsForLog(std::string_view answer);
// The copy of an answer that the exchange writes into the log: the same, with its base64
// payloads cut after the secrets were masked. Of an answer already read, from that reading.
std::wstring AnswerLogCopy(std::string_view answer);
std::wstring AnswerLogCopy(const AnswerReading& reading);
// The mask that stands in the log for a secret value.
inline constexpr const wchar_t* kMaskedValue = L"****";
