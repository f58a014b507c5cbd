/*
 * Turns one ECU's JSON object into a DiagDescription, checking each field's range and how the
 * fields fit together, and reporting every fault through the shared JsonReader with a path naming
 * where it sits. DiagReader holds only that reader, so ReadDiagDescription builds one per call and
 * calls Read. Read parses services, the UDS and KWP2000 models, raw rules and a few timings. The
 * private methods descend from there, each taking the value and its path. Order matters
 * throughout: a field that another is checked against is read first, such as choices before a
 * choice's value, preparations before presentations, sessions and security before identifiers, and
 * identifiers before routines.
 */
#include "DiagDescriptionReader.h"

#include <algorithm>
#include <limits>
#include <set>

namespace dorvex {
namespace {

using json = JsonReader::json;

// Holds no state but the reader, so one instance may parse any number of ECU objects; every method
// is const.
class DiagReader {
public:
    explicit DiagReader(const JsonReader& reader) : r(reader) {}

    DiagDescription Read(const json& ecu, const std::string& where) const {
        DiagDescription diag;
        std::set<std::string> names;
        // Each service is stored before its name is checked, so a duplicate is reported at the
        // path of its second occurrence; the set only detects name clashes and is dropped
        // afterwards.
        r.EachOf(ecu, "services", where, [&](const json& v, const std::string& at) {
            diag.services.push_back(Service(v, at));
            if (!names.insert(diag.services.back().name).second) r.Fail(at + ": the service is described twice");
        });
        // The same Uds parser serves both protocols; the flag switches to one-byte local
        // identifiers, the KWP2000 default sessions and the KWP-only blocks.
        r.Optional(ecu, "uds", where, [&](const json& v, const std::string& w) { diag.uds = Uds(v, w, false); });
        r.Optional(ecu, "kwp2000", where, [&](const json& v, const std::string& w) { diag.kwp2000 = Uds(v, w, true); });
        // The raw block holds rules matched against requests plus an optional default answer; each
        // rule is parsed by Rule and the default by AnswerOf.
        r.Optional(ecu, "raw", where, [&](const json& v, const std::string& w) {
            r.RequireObject(v, w);
            r.EachOf(v, "rules", w, [&](const json& rule, const std::string& at) { diag.rawRules.push_back(Rule(rule, at)); });
            r.Optional(v, "default", w, [&](const json& d, const std::string& dw) { diag.defaultAnswer = AnswerOf(d, dw); });
        });
        r.Optional(ecu, "rebootMs", where, [&](const json& v, const std::string& w) {
            // Bounded to one hour; the bound keeps the cast to unsigned lossless.
            diag.rebootMs = static_cast<unsigned>(r.Integer(v, w, 0, 3600000));
        });
        r.Optional(ecu, "pendingMs", where, [&](const json& v, const std::string& w) {
            diag.pendingMs = static_cast<unsigned>(r.Integer(v, w, 0, 60000));
        });
        r.Optional(ecu, "idBlock", where, [&](const json& v, const std::string& w) { diag.idBlock = IdBlock(v, w); });
        return diag;
    }

private:
    // Reads the name and optional request first, because securityAccess and negative are rejected
    // when a request is present and these checks only see a request read before them.
    ServiceDescription Service(const json& value, const std::string& where) const {
        r.RequireObject(value, where);
        ServiceDescription service;
        service.name = r.Name(r.Required(value, "name", where), where + ".name");
        if (service.name.empty()) r.Fail(where + ".name must not be empty");
        r.Optional(value, "request", where, [&](const json& v, const std::string& w) {
            service.request = r.HexBytes(v, w);
            if (service.request.empty()) r.Fail(w + " must not be empty");
        });
        r.Optional(value, "securityAccess", where, [&](const json& v, const std::string& w) {
            // A job that performs security access builds its own seed and key requests, so it
            // cannot also carry a fixed request.
            if (!service.request.empty()) r.Fail(w + ": the job sends its own requests");
            service.securityAccess = static_cast<std::uint8_t>(r.Integer(v, w, 1, 0x7F));
            // Seed requests use odd sub-functions, so 1 passes and 2 fails with this message.
            if (service.securityAccess % 2 == 0) r.Fail(w + " must name a seed sub-function (odd)");
        });
        r.Optional(value, "negative", where, [&](const json& v, const std::string& w) {
            service.negative = r.Flag(v, w);
            if (!service.request.empty()) r.Fail(w + ": the answer to the request decides");
        });
        // Preparations must be complete before presentations are read: a presentation's
        // "preparation" index is checked against this vector's size and the kind of the entry it
        // names.
        r.EachOf(value, "preparations", where, [&](const json& v, const std::string& at) {
            service.preparations.push_back(Param(v, at, nullptr));
        });
        r.EachOf(value, "presentations", where, [&](const json& v, const std::string& at) {
            service.presentations.push_back(Param(v, at, &service.preparations));
        });
        r.EachOf(value, "failures", where, [&](const json& v, const std::string& at) {
            service.failures.push_back(Failure(v, at));
        });
        return service;
    }

    // preparations: null for a preparation, else the service's preparations.
    ParamDescription Param(const json& value, const std::string& where,
                           const std::vector<ParamDescription>* preparations) const {
        r.RequireObject(value, where);
        ParamDescription param;
        const json& type = r.Required(value, "type", where);
        if (type.is_string()) {
            const std::optional<std::int32_t> code = TypeOfName(type.get<std::string>());
            // An unknown name is reported here; the following line assumes a code was found.
            if (!code) r.Fail(where + ".type: no parameter type " + type.get<std::string>());
            param.type = *code;
        } else {
            param.type = r.Int32(type, where + ".type");
        }
        param.kind = KindOfType(param.type);
        // Choices are read before "value" because Value looks the choice name up in this list to
        // turn it into an index.
        r.EachOf(value, "choices", where, [&](const json& v, const std::string& at) {
            if (param.kind != ParamKind::Choice) r.Fail(at + ": only a choice has choices");
            param.choices.push_back(r.Name(v, at));
        });
        r.Optional(value, "value", where, [&](const json& v, const std::string& w) { param.value = Value(param, v, w); });
        r.Optional(value, "unit", where, [&](const json& v, const std::string& w) { param.unit = r.Name(v, w); });
        // Which extra keys are allowed depends on the role: preparations may carry hex and length,
        // presentations may name where their value comes from.
        if (!preparations) {
            ReadPreparationExtras(param, value, where);
        } else {
            ReadPresentationSource(param, value, where, *preparations);
        }
        return param;
    }

    // Makes dumpLength default to the byte count of any given value. An explicit "length" then
    // either creates a zeroed value of that size or must agree with the given one. Example:
    // {"type": dump, "length": 4} without a value yields four zero bytes and dumpLength 4.
    void ReadPreparationExtras(ParamDescription& param, const json& value, const std::string& where) const {
        ReadHexText(param, value, where);
        param.dumpLength = param.value.bytes.size();
        r.Optional(value, "length", where, [&](const json& v, const std::string& w) {
            if (param.kind != ParamKind::Dump) r.Fail(w + ": only a dump has a length");
            param.dumpLength = static_cast<std::size_t>(r.Integer(v, w, 0, kMaxMessageLength));
            if (!r.Member(value, "value")) param.value.bytes.assign(param.dumpLength, 0);
            if (param.value.bytes.size() != param.dumpLength) r.Fail(w + " differs from the length of the value");
        });
        for (const char* key : {"answer", "preparation"}) {
            // A preparation only sends values, so the answer offset and preparation reference of a
            // presentation are refused here.
            if (r.Member(value, key)) r.Fail(where + "." + key + ": only a presentation takes its value from there");
        }
    }

    // Shared by both roles; the hex flag is only accepted on a text parameter.
    void ReadHexText(ParamDescription& param, const json& value, const std::string& where) const {
        r.Optional(value, "hex", where, [&](const json& v, const std::string& w) {
            if (param.kind != ParamKind::String) r.Fail(w + ": only a text is written in hexadecimal digits");
            param.hexText = r.Flag(v, w);
        });
    }

    // A presentation's value comes from one place: a fixed "value", an offset into the answer, or
    // a preparation of the same service. The checks below reject any mix of these.
    void ReadPresentationSource(ParamDescription& param, const json& value, const std::string& where,
                                const std::vector<ParamDescription>& preparations) const {
        // Records only whether a fixed value exists; the value itself was already parsed by Param.
        const bool fixed = r.Member(value, "value") != nullptr;
        r.Optional(value, "answer", where, [&](const json& v, const std::string& w) {
            if (fixed) r.Fail(w + ": a presentation takes either a value or a part of the answer");
            param.source = ValueSource::Answer;
            param.offset = static_cast<std::size_t>(r.Integer(v, w, 0, kMaxMessageLength));
        });
        // Read after "answer" so the source is already known. A length is allowed only on a text
        // or dump taken from the answer.
        r.Optional(value, "length", where, [&](const json& v, const std::string& w) {
            if (param.source != ValueSource::Answer || (param.kind != ParamKind::String && param.kind != ParamKind::Dump)) {
                r.Fail(w + ": only a text or dump from the answer has a length");
            }
            param.length = static_cast<std::size_t>(r.Integer(v, w, 0, kMaxMessageLength));
        });
        r.Optional(value, "preparation", where, [&](const json& v, const std::string& w) {
            if (fixed || param.source == ValueSource::Answer) r.Fail(w + ": a presentation takes its value from one place");
            param.source = ValueSource::Preparation;
            // The range check only keeps the cast meaningful; the real limit is the preparations'
            // count, checked next.
            param.preparation = static_cast<std::size_t>(r.Integer(v, w, 0, std::numeric_limits<std::int32_t>::max()));
            if (param.preparation >= preparations.size()) r.Fail(w + " names no preparation of the service");
            // A presentation copying a preparation must share its kind, so an unsigned byte cannot
            // mirror a text.
            if (preparations[param.preparation].kind != param.kind) r.Fail(w + " names a preparation of another type");
        });
        ReadHexText(param, value, where);
        // Checked after both ReadHexText and the source keys, since hex display only makes sense
        // for text cut from the answer.
        if (param.hexText && param.source != ValueSource::Answer) {
            r.Fail(where + ".hex: only a text from the answer is shown in hexadecimal digits");
        }
    }

    // Picks the JSON form and range from the parameter's kind. Integer kinds go to integer, floats
    // to real, texts to text, dumps to bytes. A choice stores the index of its name, so with
    // choices ["off","on"] the value "on" becomes 1.
    ParamValue Value(const ParamDescription& param, const json& v, const std::string& w) const {
        ParamValue value;
        switch (param.kind) {
        case ParamKind::UByte: value.integer = r.Integer(v, w, 0, 0xFF); break;
        case ParamKind::UWord: value.integer = r.Integer(v, w, 0, 0xFFFF); break;
        case ParamKind::ULong: value.integer = r.Integer(v, w, 0, 0xFFFFFFFF); break;
        case ParamKind::SByte: value.integer = r.Integer(v, w, -0x80, 0x7F); break;
        case ParamKind::SWord: value.integer = r.Integer(v, w, -0x8000, 0x7FFF); break;
        case ParamKind::SLong: value.integer = r.Int32(v, w); break;
        // A boolean may be written as true/false or as a signed 16-bit number; true stores 1 and
        // false 0.
        case ParamKind::Bool: value.integer = v.is_boolean() ? (r.Flag(v, w) ? 1 : 0) : r.Integer(v, w, -0x8000, 0x7FFF); break;
        case ParamKind::Float: value.real = r.Real(v, w); break;
        case ParamKind::String: value.text = r.Name(v, w); break;
        case ParamKind::Dump:
            value.bytes = r.HexBytes(v, w);
            if (value.bytes.size() > kMaxMessageLength) r.Fail(w + " holds more than 65535 bytes");
            break;
        case ParamKind::Choice: {
            const std::string name = r.Text(v, w);
            const auto it = std::find(param.choices.begin(), param.choices.end(), name);
            if (it == param.choices.end()) r.Fail(w + " names no choice of the parameter");
            // The index comes from the iterator's distance to the start of the choices list.
            value.integer = it - param.choices.begin();
            break;
        }
        case ParamKind::None:
            // None is the kind of a type that carries no value, so any "value" on it is an error.
            r.Fail(w + ": a parameter of type " + std::to_string(param.type) + " has no value");
        }
        return value;
    }

    // Describes a scripted failure of a service: "attempt" is required and at least 1, and the
    // remaining keys are optional.
    ServiceFailure Failure(const json& value, const std::string& where) const {
        r.RequireObject(value, where);
        ServiceFailure failure;
        failure.attempt = static_cast<unsigned>(
            r.Integer(r.Required(value, "attempt", where), where + ".attempt", 1, std::numeric_limits<std::int32_t>::max()));
        r.Optional(value, "every", where, [&](const json& v, const std::string& w) { failure.every = r.Flag(v, w); });
        r.Optional(value, "kind", where, [&](const json& v, const std::string& w) {
            // A non-string kind becomes an empty text, which matches none of the three names and
            // is reported below.
            const std::string kind = v.is_string() ? v.get<std::string>() : std::string();
            if (kind == "channel") failure.kind = FailureKind::Channel;
            else if (kind == "global") failure.kind = FailureKind::Global;
            else if (kind == "negative") failure.kind = FailureKind::Negative;
            else r.Fail(w + " must be channel, global or negative");
        });
        r.Optional(value, "number", where, [&](const json& v, const std::string& w) { failure.number = r.UInt16(v, w); });
        r.Optional(value, "text", where, [&](const json& v, const std::string& w) { failure.text = r.Name(v, w); });
        return failure;
    }

    // A raw rule needs a non-empty request and exactly one of "answer" (a single answer) or
    // "answers" (a list). Both forms end up in the same answers vector, so a single answer is
    // simply a list of one.
    RawRule Rule(const json& rule, const std::string& at) const {
        r.RequireObject(rule, at);
        RawRule read;
        read.request = r.HexBytes(r.Required(rule, "request", at), at + ".request");
        if (read.request.empty()) r.Fail(at + ".request must not be empty");
        r.Optional(rule, "prefix", at, [&](const json& v, const std::string& w) { read.prefix = r.Flag(v, w); });
        r.Optional(rule, "override", at, [&](const json& v, const std::string& w) { read.override = r.Flag(v, w); });
        read.needs = Needs(rule, at);
        const json* one = r.Member(rule, "answer");
        const json* many = r.Member(rule, "answers");
        // Comparing the two presence flags catches both cases at once: neither key given, and both
        // keys given.
        if ((one != nullptr) == (many != nullptr)) r.Fail(at + " takes either answer or answers");
        if (one) read.answer.answers.push_back(AnswerOf(*one, at + ".answer"));
        if (many) {
            r.EachOf(rule, "answers", at, [&](const json& v, const std::string& w) { read.answer.answers.push_back(AnswerOf(v, w)); });
            // EachOf accepts an empty array, so the "must hold an answer" rule is enforced here.
            if (read.answer.answers.empty()) r.Fail(at + ".answers must hold an answer");
        }
        // Pending applies to the whole rule's answer, not to each entry of the answers list.
        read.answer.pending = Pending(rule, at);
        return read;
    }

    // "session" and "securityLevel" of a rule or routine.
    Requirement Needs(const json& value, const std::string& where) const {
        // Both keys are optional; the security level still goes through Level's odd-number check.
        Requirement needs;
        r.Optional(value, "session", where, [&](const json& v, const std::string& w) {
            needs.session = static_cast<std::uint8_t>(r.Integer(v, w, 1, 0xFF));
        });
        r.Optional(value, "securityLevel", where, [&](const json& v, const std::string& w) { needs.securityLevel = Level(v, w); });
        return needs;
    }

    // Returns 0 when "pending" is absent. The value is capped at 1000 and read the same way for
    // rules, identifiers, routines and HVAC.
    unsigned Pending(const json& value, const std::string& where) const {
        unsigned pending = 0;
        r.Optional(value, "pending", where, [&](const json& v, const std::string& w) {
            pending = static_cast<unsigned>(r.Integer(v, w, 0, 1000));
        });
        return pending;
    }

    // Reads a hex byte string as an identifier: one byte for KWP2000 local identifiers, two for
    // UDS identifiers combined big-endian. Example: the bytes 0xF1 0x90 give 0xF190.
    std::uint16_t Identifier(const json& value, const std::string& where, bool localIds) const {
        const Bytes id = r.HexBytes(value, where);
        if (id.size() != (localIds ? 1u : 2u)) r.Fail(where + (localIds ? " must be one byte" : " must be two bytes"));
        return static_cast<std::uint16_t>(localIds ? id[0] : id[0] << 8 | id[1]);
    }

    // Takes the model built so far so that security levels and referenced identifiers can be
    // checked. This works because Uds reads security and identifiers before routines.
    RoutineDescription Routine(const json& value, const std::string& where, const UdsDescription& model, bool localIds) const {
        RoutineDescription routine;
        routine.needs = Needs(value, where);
        // The lookup only runs when a level is set. A level not declared in the model's security
        // list is rejected.
        if (routine.needs.securityLevel && !model.security.count(routine.needs.securityLevel)) {
            r.Fail(where + ".securityLevel names no level of the security");
        }
        r.Optional(value, "effect", where, [&](const json& v, const std::string& w) {
            const std::string effect = r.Text(v, w);
            if (effect == "answer") routine.effect = RoutineEffect::Fixed;
            else if (effect == "set") routine.effect = RoutineEffect::Set;
            else if (effect == "supplier") routine.effect = RoutineEffect::Supplier;
            else if (effect == "crc") routine.effect = RoutineEffect::Crc;
            else r.Fail(w + " must be answer, set, supplier or crc");
        });
        r.Optional(value, "answer", where, [&](const json& v, const std::string& w) { routine.answer = r.HexBytes(v, w); });
        // Which key holds the identifier-to-bytes table depends on the effect read just above:
        // "supplier" for the supplier effect, "set" for every other effect. The effect key must
        // therefore be parsed first.
        const char* valuesKey = routine.effect == RoutineEffect::Supplier ? "supplier" : "set";
        r.Optional(value, valuesKey, where, [&](const json& v, const std::string& w) {
            r.RequireObject(v, w);
            for (auto it = v.begin(); it != v.end(); ++it) {
                // Object keys are plain strings, so each key is wrapped as JSON to pass through
                // the same hex and length check as an "id" field.
                const std::uint16_t id = Identifier(json(it.key()), w + "." + it.key(), localIds);
                if (!model.dids.count(id)) r.Fail(w + "." + it.key() + " names no identifier of the ECU");
                // A key that maps to an identifier already stored replaces the earlier bytes.
                routine.values[id] = r.HexBytes(it.value(), w + "." + it.key());
            }
        });
        r.Optional(value, "inProgress", where, [&](const json& v, const std::string& w) {
            routine.inProgress = static_cast<unsigned>(r.Integer(v, w, 0, 1000));
        });
        r.Optional(value, "progress", where, [&](const json& v, const std::string& w) { routine.progress = r.HexBytes(v, w); });
        r.EachOf(value, "results", where, [&](const json& v, const std::string& w) { routine.results.push_back(r.HexBytes(v, w)); });
        routine.pending = Pending(value, where);
        r.Optional(value, "wrongCrc", where, [&](const json& v, const std::string& w) { routine.wrongCrc = r.Flag(v, w); });
        r.Optional(value, "answerLength", where, [&](const json& v, const std::string& w) {
            // Bounded by the largest identifier value that fits into an answer, the same limit the
            // identifiers themselves obey.
            routine.answerLength = static_cast<std::size_t>(r.Integer(v, w, 1, kMaxDidLength));
        });
        return routine;
    }

    // An answer is a non-empty array of messages. Each element's path is built with
    // JsonReader::Index so faults name the element's position.
    Answer AnswerOf(const json& value, const std::string& where) const {
        Answer answer;
        r.RequireArray(value, where);
        for (std::size_t i = 0; i < value.size(); ++i) answer.push_back(Message(value[i], JsonReader::Index(where, i)));
        if (answer.empty()) r.Fail(where + " must hold a message");
        return answer;
    }

    // Every key is optional. The kind names map to the letters C, D, L and R, and any other single
    // character is stored as it stands.
    MessageDescription Message(const json& value, const std::string& where) const {
        r.RequireObject(value, where);
        MessageDescription message;
        r.Optional(value, "kind", where, [&](const json& v, const std::string& w) {
            const std::string kind = r.Text(v, w);
            if (kind == "complete") message.kind = 'C';
            else if (kind == "data") message.kind = 'D';
            else if (kind == "last") message.kind = 'L';
            else if (kind == "refuse") message.kind = 'R';
            else if (kind.size() == 1) message.kind = static_cast<std::uint8_t>(kind[0]);
            else r.Fail(w + " must be complete, data, last, refuse or one character");
        });
        r.Optional(value, "data", where, [&](const json& v, const std::string& w) {
            message.data = r.HexBytes(v, w);
            if (message.data.size() > kMaxMessageLength) r.Fail(w + " holds more than 65535 bytes");
        });
        r.Optional(value, "payloadStart", where,
                   [&](const json& v, const std::string& w) { message.payloadStart = r.UInt16(v, w); });
        return message;
    }

    // The model of a UDS ECU, or with localIds of a KWP2000 ECU.
    UdsDescription Uds(const json& value, const std::string& where, bool localIds) const {
        r.RequireObject(value, where);
        UdsDescription uds;
        if (localIds) uds.sessions = {0x81, 0x85, 0x89};
        if (r.Member(value, "sessions")) {
            uds.sessions.clear();
            r.EachOf(value, "sessions", where, [&](const json& v, const std::string& at) {
                uds.sessions.push_back(static_cast<std::uint8_t>(r.Integer(v, at, 1, localIds ? 0xFF : 0x7F)));
            });
        }
        // Security is read after the sessions because a level's "session" must name one of them,
        // and before the identifiers because their securityLevel must name a described level.
        r.EachOf(value, "security", where, [&](const json& v, const std::string& at) {
            r.RequireObject(v, at);
            SecurityLevelDescription level;
            level.level = Level(r.Required(v, "level", at), at + ".level");
            r.Optional(v, "seedLength", at, [&](const json& s, const std::string& w) {
                level.seedLength = static_cast<std::size_t>(r.Integer(s, w, 1, 64));
            });
            r.Optional(v, "session", at, [&](const json& s, const std::string& w) { level.session = Session(uds, s, w); });
            r.Optional(v, "accessValue", at, [&](const json& s, const std::string& w) {
                level.accessValue = static_cast<std::uint16_t>(r.Integer(s, w, 0, 0xFFFF));
            });
            // The map is keyed by the seed sub-function, so two entries for the same level are
            // rejected.
            if (!uds.security.emplace(level.level, level).second) r.Fail(at + ": the level is described twice");
        });
        // UDS identifiers sit under "dids", KWP2000 local identifiers under "localIds"; both fill
        // the same map, keyed by the value Identifier returns.
        r.EachOf(value, localIds ? "localIds" : "dids", where, [&](const json& v, const std::string& at) {
            r.RequireObject(v, at);
            const std::uint16_t id = Identifier(r.Required(v, "id", at), at + ".id", localIds);
            DidDescription did;
            const json* data = r.Member(v, "data");
            const json* text = r.Member(v, "text");
            // data and text are exclusive but both may be absent, which leaves an empty value.
            if (data && text) r.Fail(at + " takes either data or text");
            if (data) did.value = r.HexBytes(*data, at + ".data");
            if (text) {
                const std::string characters = r.Name(*text, at + ".text");
                // A text value is stored as its characters' bytes, one per character.
                did.value.assign(characters.begin(), characters.end());
            }
            r.EachOf(v, "sequence", at, [&](const json& s, const std::string& w) {
                did.sequence.push_back(r.HexBytes(s, w));
                if (did.sequence.back().size() > kMaxDidLength) r.Fail(w + ": the value does not fit into an answer");
            });
            if (!did.sequence.empty() && (data || text)) r.Fail(at + " takes either a value or a sequence");
            // A sequence excludes a fixed value, and its first entry becomes the starting value.
            if (!did.sequence.empty()) did.value = did.sequence.front();
            did.pending = Pending(v, at);
            // Checked after the sequence is taken over so a sequence-supplied value is bounded
            // too. Each sequence entry was already checked as it was read.
            if (did.value.size() > kMaxDidLength) r.Fail(at + ": the value does not fit into an answer");
            r.Optional(v, "writable", at, [&](const json& s, const std::string& w) { did.writable = r.Flag(s, w); });
            r.Optional(v, "keepsWrong", at, [&](const json& s, const std::string& w) { did.keepsWrong = r.Flag(s, w); });
            r.Optional(v, "length", at, [&](const json& s, const std::string& w) {
                did.length = static_cast<std::size_t>(r.Integer(s, w, 1, kMaxDidLength));
                // Only a value given through data or text must match the length; for a sequence or
                // no value the length stands alone.
                if ((data || text) && did.value.size() != *did.length) r.Fail(w + " differs from the length of the value");
            });
            r.Optional(v, "session", at, [&](const json& s, const std::string& w) { did.session = Session(uds, s, w); });
            r.Optional(v, "securityLevel", at, [&](const json& s, const std::string& w) {
                did.securityLevel = Level(s, w);
                if (!uds.security.count(did.securityLevel)) r.Fail(w + " names no level of uds.security");
            });
            // Keyed by identifier, so the same identifier under two entries is rejected at the
            // second one.
            if (!uds.dids.emplace(id, did).second) r.Fail(at + ": the identifier is described twice");
        });
        r.EachOf(value, "routines", where, [&](const json& v, const std::string& at) {
            r.RequireObject(v, at);
            const std::uint16_t id = Identifier(r.Required(v, "id", at), at + ".id", localIds);
            if (!uds.routines.emplace(id, Routine(v, at, uds, localIds)).second) r.Fail(at + ": the routine is described twice");
        });
        // The HVAC block exists only on the UDS model. Identification, parameter download and the
        // fin block below exist only on the KWP2000 model.
        if (!localIds) {
            r.Optional(value, "hvac", where, [&](const json& v, const std::string& at) { uds.hvac = Hvac(v, at, uds); });
        }
        if (localIds) {
            r.EachOf(value, "identification", where, [&](const json& v, const std::string& at) {
                r.RequireObject(v, at);
                const Bytes option = r.HexBytes(r.Required(v, "option", at), at + ".option");
                if (option.size() != 1) r.Fail(at + ".option must be one byte");
                const json* data = r.Member(v, "data");
                const json* text = r.Member(v, "text");
                if ((data != nullptr) == (text != nullptr)) r.Fail(at + " takes either data or text");
                Bytes answer = data ? r.HexBytes(*data, at + ".data") : Bytes();
                if (text) {
                    const std::string characters = r.Name(*text, at + ".text");
                    answer.assign(characters.begin(), characters.end());
                }
                // Each one-byte option maps to its answer bytes, and an option may appear only
                // once.
                if (!uds.identification.emplace(option[0], answer).second) r.Fail(at + ": the option is described twice");
            });
            r.Optional(value, "parameterDownload", where, [&](const json& v, const std::string& at) {
                r.RequireObject(v, at);
                // The mode is parsed like a session and must be one of the model's sessions.
                uds.parameterDownloadMode = Session(uds, r.Required(v, "mode", at), at + ".mode");
            });
            r.Optional(value, "fin", where, [&](const json& v, const std::string& at) {
                r.RequireObject(v, at);
                UdsDescription::Fin fin;
                // Reads an optional text of at most 17 characters and pads it with spaces to
                // exactly 17. The padding also runs when the key is absent, padding whatever the
                // target already held.
                const auto text = [&](const char* key, std::string* target) {
                    r.Optional(v, key, at, [&](const json& t, const std::string& w) {
                        *target = r.Text(t, w);
                        if (target->size() > 17) r.Fail(w + " holds more than 17 characters");
                    });
                    target->resize(17, ' ');
                };
                text("fin", &fin.fin);
                text("finWorm", &fin.finWorm);
                r.Optional(v, "counter", at, [&](const json& c, const std::string& w) {
                    // The counter stops at 254, one below the largest byte value.
                    fin.counter = static_cast<std::uint8_t>(r.Integer(c, w, 0, 254));
                });
                uds.fin = fin;
            });
        }
        return uds;
    }

    // Receives the finished UDS model so the HVAC session can be checked against its sessions.
    HvacDescription Hvac(const json& value, const std::string& where, const UdsDescription& uds) const {
        r.RequireObject(value, where);
        HvacDescription hvac;
        r.Optional(value, "generation", where, [&](const json& v, const std::string& w) {
            const std::string generation = r.Text(v, w);
            if (generation != "HVAC" && generation != "HVAC-NG") r.Fail(w + " must be HVAC or HVAC-NG");
            // Only the two exact names are accepted, and "generation" must come before the keys
            // that depend on it, which this order ensures.
            hvac.nextGeneration = generation == "HVAC-NG";
        });
        r.Optional(value, "session", where, [&](const json& v, const std::string& w) { hvac.needs.session = Session(uds, v, w); });
        r.Optional(value, "unlockRequest", where, [&](const json& v, const std::string& w) {
            // Only an HVAC-NG locks its routines, so the unlock request requires that generation.
            if (!hvac.nextGeneration) r.Fail(w + ": only an HVAC-NG locks its routines");
            hvac.unlockRequest = r.HexBytes(v, w);
            if (hvac.unlockRequest.empty()) r.Fail(w + " must not be empty");
        });
        hvac.pending = Pending(value, where);
        r.EachOf(value, "subStations", where, [&](const json& v, const std::string& at) {
            r.RequireObject(v, at);
            SubStationDescription subStation;
            // Addresses run from 0 to 7. Uniqueness is checked by a linear scan of the
            // sub-stations already read.
            subStation.address = static_cast<std::uint8_t>(r.Integer(r.Required(v, "address", at), at + ".address", 0, 7));
            for (const SubStationDescription& other : hvac.subStations) {
                if (other.address == subStation.address) r.Fail(at + ": the address is described twice");
            }
            r.Optional(v, "present", at, [&](const json& s, const std::string& w) { subStation.present = r.Flag(s, w); });
            r.Optional(v, "parameters", at, [&](const json& s, const std::string& w) { subStation.parameters = r.HexBytes(s, w); });
            r.Optional(v, "failDownload", at, [&](const json& s, const std::string& w) {
                // An HVAC-NG takes no parameter download, so a download failure can only be
                // scripted for the older generation.
                if (hvac.nextGeneration) r.Fail(w + ": an HVAC-NG takes no parameter download");
                subStation.failDownload = r.Flag(s, w);
            });
            r.Optional(v, "refuseChecksum", at, [&](const json& s, const std::string& w) { subStation.refuseChecksum = r.Flag(s, w); });
            hvac.subStations.push_back(subStation);
        });
        return hvac;
    }

    // The seed sub-function of an access level: odd, 1 to 0x7D.
    std::uint8_t Level(const json& value, const std::string& where) const {
        const auto level = static_cast<std::uint8_t>(r.Integer(value, where, 1, 0x7D));
        if (level % 2 == 0) r.Fail(where + " must be odd (the seed sub-function)");
        return level;
    }

    // Range-checks a session number and requires it to appear in the model's sessions. On a UDS
    // model, whose sessions stop at 0x7F, a higher number always fails here.
    std::uint8_t Session(const UdsDescription& uds, const json& value, const std::string& where) const {
        const auto session = static_cast<std::uint8_t>(r.Integer(value, where, 1, 0xFF));
        if (std::find(uds.sessions.begin(), uds.sessions.end(), session) == uds.sessions.end()) {
            r.Fail(where + " names no session of the sessions");
        }
        return session;
    }

    // Every field is optional; only shortIdCan has a length rule.
    IdBlockDescription IdBlock(const json& value, const std::string& where) const {
        r.RequireObject(value, where);
        IdBlockDescription block;
        r.Optional(value, "diagVersion", where, [&](const json& v, const std::string& w) { block.diagVersion = r.UInt16(v, w); });
        r.Optional(value, "swVersion", where, [&](const json& v, const std::string& w) { block.swVersion = r.UInt16(v, w); });
        r.Optional(value, "manufacturingYear", where,
                   [&](const json& v, const std::string& w) { block.manufacturingYear = r.UInt8(v, w); });
        r.Optional(value, "manufacturingWeek", where,
                   [&](const json& v, const std::string& w) { block.manufacturingWeek = r.UInt8(v, w); });
        r.Optional(value, "qzNumber", where, [&](const json& v, const std::string& w) { block.qzNumber = r.Text(v, w); });
        r.Optional(value, "shortIdCan", where, [&](const json& v, const std::string& w) {
            block.shortIdCan = r.Text(v, w);
            // The three-character rule counts characters as stored; a two-character text fails.
            if (block.shortIdCan->size() != 3) r.Fail(w + " must be three characters");
        });
        return block;
    }

    // Held by reference, so the JsonReader must outlive the DiagReader; the entry point below
    // guarantees this by using the reader only within one call.
    const JsonReader& r;
};

}  // namespace

// Entry point for the ECU reader. It parses the diagnostic part of one ECU object, and where is
// the path used as the prefix in every fault text.
DiagDescription ReadDiagDescription(const JsonReader& reader, const JsonReader::json& ecu, const std::string& where) {
    return DiagReader(reader).Read(ecu, where);
}

}  // namespace dorvex
