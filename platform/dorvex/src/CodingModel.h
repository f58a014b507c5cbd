#pragma once
// The coding of a simulated ECU as variant coding sees it: the ECU's domains and
// fragments, the default strings and meanings of its loaded coding files, and how a
// fragment's value lies in its domain's bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "State.h"

namespace dorvex {

const CodingDescription& CodingOf(const Session& session, const std::string& ecuKey);
const EcuDescription& EcuDescriptionOf(const Session& session, const std::string& ecuKey);

// The settings of the coding files loaded for the ECU, in the files' order.
std::vector<const DefaultStringSetting*> DefaultStringsOf(const Session& session, const std::string& ecuKey,
                                                          const std::string& domain);
std::vector<const MeaningSetting*> MeaningsOf(const Session& session, const std::string& ecuKey,
                                              const std::string& fragment);
bool IsRefused(const Session& session, const std::string& ecuKey, const std::string& partNumber);

// A setting is for a part number and part version: the version counts only when it has one.
bool IsFor(const CodingPart& part, const std::string& partNumber, std::int32_t partVersion);

// The bits of a number fragment and the bytes of a dump or text fragment.
std::uint32_t ReadNumber(const Bytes& domain, const CodingFragmentDescription& fragment);
void WriteNumber(Bytes& domain, const CodingFragmentDescription& fragment, std::uint32_t value);
Bytes ReadField(const Bytes& domain, const CodingFragmentDescription& fragment);
void WriteField(Bytes& domain, const CodingFragmentDescription& fragment, const Bytes& value);
float ReadFloat(const Bytes& domain, const CodingFragmentDescription& fragment);
void WriteFloat(Bytes& domain, const CodingFragmentDescription& fragment, float value);

// A meaning's value written into its fragment's bits; false with the reason when the
// value does not suit the fragment.
bool ApplyMeaning(Bytes& domain, const CodingFragmentDescription& fragment, const MeaningSetting& meaning,
                  std::string* failure);

// The data identifier that a domain's write service writes, when its request is 2E hi lo.
std::optional<std::uint16_t> WrittenIdentifier(const EcuDescription& ecu, const CodingDomainDescription& domain);
const ServiceDescription* WriteServiceOf(const EcuDescription& ecu, const CodingDomainDescription& domain);

// The DSP type code that the runtime reports for a fragment type.
std::int32_t TypeCode(FragmentType type);

}  // namespace dorvex
