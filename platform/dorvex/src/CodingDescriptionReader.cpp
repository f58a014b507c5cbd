/*
 * Turns the JSON of an ECU's coding into a CodingDescription, and the JSON of a coding file into a
 * CcfCoding, reporting each broken rule through r.Fail. CodingReader holds nothing but the
 * JsonReader. Read takes every domain first and then every fragment. Each fragment must name a
 * domain already read, and CheckPlace tests that it lies within that domain's bytes. Each write
 * service must be a service of diag. ReadCcf checks only the form of the default strings, meanings
 * and refused part numbers; their names are matched to an ECU's domains and fragments only when
 * the coding model looks them up.
 */
#include "CodingDescriptionReader.h"

#include <algorithm>
#include <limits>
#include <set>

namespace dorvex {
namespace {

using json = JsonReader::json;

// Pairs the text of a fragment's "type" with its FragmentType.
struct TypeName {
    const char* name;
    FragmentType type;
};
// Keep the type names in step with the message in Fragment, which lists the same five.
constexpr TypeName kFragmentTypes[] = {{"choice", FragmentType::Choice},
                               {"ulong", FragmentType::ULong},
                               {"float", FragmentType::Float},
                               {"dump", FragmentType::Dump},
                               {"string", FragmentType::String}};

class CodingReader {
public:
    // Keeps only a reference to reader, so the CodingReader must not outlive it.
    explicit CodingReader(const JsonReader& reader) : r(reader) {}

    CodingDescription Read(const json& coding, const std::string& where, const DiagDescription& diag) const {
        r.RequireObject(coding, where);
        CodingDescription result;
        r.EachOf(coding, "domains", where, [&](const json& v, const std::string& at) {
            r.RequireObject(v, at);
            CodingDomainDescription domain;
            domain.name = NonEmpty(r.Required(v, "name", at), at + ".name");
            // A domain holds at least one byte, and at most three fewer than kMaxMessageLength, so
            // the domain's bytes plus three more still fit in a message.
            domain.length = static_cast<std::size_t>(
                r.Integer(r.Required(v, "length", at), at + ".length", 1, kMaxMessageLength - 3));
            domain.writeService = NonEmpty(r.Required(v, "writeService", at), at + ".writeService");
            r.Optional(v, "default", at, [&](const json& d, const std::string& w) {
                // A default may be shorter than the domain; per the domain description, the bytes
                // past it are zeros.
                domain.defaultCoding = r.HexBytes(d, w);
                if (domain.defaultCoding.size() > domain.length) r.Fail(w + " holds more bytes than the domain");
            });
            // Write services are matched by exact name against the services of diag, so diag must
            // be read before the coding.
            if (std::none_of(diag.services.begin(), diag.services.end(),
                             [&](const ServiceDescription& s) { return s.name == domain.writeService; })) {
                r.Fail(at + ".writeService names no service of services");
            }
            // Compares only with the domains before this one, so the second of two equal names is
            // the one reported.
            for (const auto& other : result.domains) {
                if (other.name == domain.name) r.Fail(at + ": the domain is described twice");
            }
            result.domains.push_back(domain);
        });
        // Fragment names must be unique across the whole ECU, not only within a domain, because
        // meanings find their fragment by name alone.
        std::set<std::string> names;
        r.EachOf(coding, "fragments", where, [&](const json& v, const std::string& at) {
            // All domains are read by now, so a fragment may name any of them.
            result.fragments.push_back(Fragment(v, at, result.domains));
            if (!names.insert(result.fragments.back().name).second) r.Fail(at + ": the fragment is described twice");
        });
        return result;
    }

    CcfCoding ReadCcf(const json& ccf, const std::string& where) const {
        CcfCoding coding;
        // An absent or empty "ecu" makes the file apply to every ECU.
        r.Optional(ccf, "ecu", where, [&](const json& v, const std::string& w) { coding.ecu = r.Text(v, w); });
        r.EachOf(ccf, "defaultStrings", where, [&](const json& v, const std::string& at) {
            r.RequireObject(v, at);
            DefaultStringSetting setting;
            setting.domain = NonEmpty(r.Required(v, "domain", at), at + ".domain");
            setting.part = Part(v, at);
            setting.bytes = r.HexBytes(r.Required(v, "data", at), at + ".data");
            coding.defaultStrings.push_back(std::move(setting));
        });
        r.EachOf(ccf, "meanings", where, [&](const json& v, const std::string& at) {
            r.RequireObject(v, at);
            MeaningSetting setting;
            setting.fragment = NonEmpty(r.Required(v, "fragment", at), at + ".fragment");
            setting.part = Part(v, at);
            const json& value = r.Required(v, "value", at);
            // A string becomes text, even for a dump's hex bytes or a choice's name; anything else
            // must be a number. The fragment's type is resolved only when the meaning is applied.
            if (value.is_string()) setting.text = r.Name(value, at + ".value");
            else setting.number = r.Real(value, at + ".value");
            coding.meanings.push_back(std::move(setting));
        });
        r.EachOf(ccf, "refused", where,
                 [&](const json& v, const std::string& at) { coding.refusedPartNumbers.push_back(r.Text(v, at)); });
        return coding;
    }

private:
    // A coding's name: a domain's, a fragment's, a write service's.
    std::string NonEmpty(const json& value, const std::string& where) const {
        std::string text = r.Name(value, where);
        if (text.empty()) r.Fail(where + " must not be empty");
        return text;
    }

    CodingPart Part(const json& value, const std::string& where) const {
        CodingPart part;
        // "name" is required; the other fields of the part are optional and keep their defaults
        // when absent.
        part.name = r.Name(r.Required(value, "name", where), where + ".name");
        r.Optional(value, "partNumber", where, [&](const json& v, const std::string& w) { part.partNumber = r.Text(v, w); });
        r.Optional(value, "zgs", where, [&](const json& v, const std::string& w) { part.zgs = r.Int32(v, w); });
        r.Optional(value, "accessLevel", where, [&](const json& v, const std::string& w) { part.accessLevel = r.UInt16(v, w); });
        r.Optional(value, "text", where, [&](const json& v, const std::string& w) { part.text3 = r.Name(v, w); });
        return part;
    }

    CodingFragmentDescription Fragment(const json& value, const std::string& where,
                                       const std::vector<CodingDomainDescription>& domains) const {
        r.RequireObject(value, where);
        CodingFragmentDescription fragment;
        fragment.name = NonEmpty(r.Required(value, "name", where), where + ".name");
        // Without a "qualifier", the qualifier is the fragment's name.
        fragment.qualifier = fragment.name;
        r.Optional(value, "qualifier", where, [&](const json& v, const std::string& w) { fragment.qualifier = r.Name(v, w); });
        const std::string domain = r.Text(r.Required(value, "domain", where), where + ".domain");
        const auto found = std::find_if(domains.begin(), domains.end(),
                                        [&](const CodingDomainDescription& d) { return d.name == domain; });
        if (found == domains.end()) r.Fail(where + ".domain names no domain of coding.domains");
        // Stores the domain's position in domains, which is the same order as
        // CodingDescription::domains.
        fragment.domain = static_cast<std::size_t>(found - domains.begin());

        const std::string type = r.Text(r.Required(value, "type", where), where + ".type");
        const auto known = std::find_if(std::begin(kFragmentTypes), std::end(kFragmentTypes), [&](const TypeName& t) { return type == t.name; });
        if (known == std::end(kFragmentTypes)) r.Fail(where + ".type must be choice, ulong, float, dump or string");
        fragment.type = known->type;

        r.Optional(value, "byte", where, [&](const json& v, const std::string& w) { fragment.bytePosition = r.UInt16(v, w); });
        r.Optional(value, "bit", where, [&](const json& v, const std::string& w) {
            // The start bit counts within the first byte, so it ranges from 0 to 7.
            fragment.bitPosition = static_cast<std::uint8_t>(r.Integer(v, w, 0, 7));
        });
        // Set before "bits" is read, so a float gets 32 bits by default. An explicit "bits" still
        // overrides this, and CheckPlace then insists on 32.
        if (fragment.type == FragmentType::Float) fragment.bitLength = 32;
        r.Optional(value, "bits", where, [&](const json& v, const std::string& w) {
            fragment.bitLength = static_cast<std::uint16_t>(r.Integer(v, w, 1, 0xFFFF));
        });
        r.Optional(value, "access", where, [&](const json& v, const std::string& w) {
            r.RequireArray(v, w);
            // "access" must be an array of exactly two levels, stored in order.
            if (v.size() != 2) r.Fail(w + " must hold the two access levels");
            for (std::size_t i = 0; i < 2; ++i) fragment.accessLevels[i] = r.UInt16(v[i], JsonReader::Index(w, i));
        });
        r.Optional(value, "unit", where, [&](const json& v, const std::string& w) { fragment.unit = r.Name(v, w); });
        r.EachOf(value, "choices", where, [&](const json& v, const std::string& at) {
            if (fragment.type != FragmentType::Choice) r.Fail(at + ": only a choice has choices");
            FragmentChoice choice;
            // The default value is the choice's position. For example, ["off","on"] gives 0 and 1,
            // and an object's "value" overrides it.
            choice.value = static_cast<std::uint32_t>(fragment.choices.size());
            if (v.is_string()) {
                choice.name = r.Name(v, at);
            } else {
                r.RequireObject(v, at);
                choice.name = r.Name(r.Required(v, "name", at), at + ".name");
                r.Optional(v, "value", at, [&](const json& n, const std::string& w) {
                    choice.value = static_cast<std::uint32_t>(r.Integer(n, w, 0, 0xFFFFFFFF));
                });
            }
            fragment.choices.push_back(choice);
        });
        // Runs last, when type, position, length and choices are all known.
        CheckPlace(fragment, domains[fragment.domain], where);
        return fragment;
    }

    void CheckPlace(const CodingFragmentDescription& f, const CodingDomainDescription& domain,
                    const std::string& where) const {
        // Dumps and strings must start on a byte and take whole bytes; numbers may take up to 32
        // bits from any start bit.
        const bool bytes = f.type == FragmentType::Dump || f.type == FragmentType::String;
        if (bytes && (f.bitPosition != 0 || f.bitLength % 8 != 0)) r.Fail(where + ": a dump or text takes whole bytes");
        if (!bytes && f.bitLength > 32) r.Fail(where + ".bits: a number takes at most 32 bits");
        if (f.type == FragmentType::Float && (f.bitLength != 32 || f.bitPosition != 0)) {
            r.Fail(where + ": a float takes 32 bits from bit 0");
        }
        // The number of bytes touched, from the start bit up. For example, byte 2, bit 3 and 10
        // bits gives (3+10+7)/8 = 2 bytes, so end is 4 and the domain needs at least 4 bytes.
        const std::size_t end = f.bytePosition + (f.bitPosition + f.bitLength + 7u) / 8u;
        if (end > domain.length) r.Fail(where + ": the fragment lies beyond its domain's bytes");
        for (const FragmentChoice& choice : f.choices) {
            // Each choice value must fit in bitLength bits. For example, with 2 bits the value 5
            // fails, because 5 >> 2 is 1.
            if (f.bitLength < 32 && choice.value >> f.bitLength != 0) r.Fail(where + ".choices: a value does not fit the bits");
        }
    }

    const JsonReader& r;
};

}  // namespace

// Without a "coding" member, the ECU gets an empty description with no domains or fragments.
CodingDescription ReadCodingDescription(const JsonReader& reader, const JsonReader::json& ecu, const std::string& where,
                                        const DiagDescription& diag) {
    CodingDescription coding;
    reader.Optional(ecu, "coding", where,
                    [&](const json& v, const std::string& w) { coding = CodingReader(reader).Read(v, w, diag); });
    return coding;
}

CcfCoding ReadCcfCoding(const JsonReader& reader, const JsonReader::json& ccf, const std::string& where) {
    return CodingReader(reader).ReadCcf(ccf, where);
}

}  // namespace dorvex
