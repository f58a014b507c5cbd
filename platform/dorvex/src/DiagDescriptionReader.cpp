#include "DiagDescriptionReader.h"

#include <algorithm>
#include <limits>
#include <set>

namespace dorvex {
namespace {

using json = JsonReader::json;

class DiagReader {
public:
    explicit DiagReader(const JsonReader& reader) : r(reader) {}

    DiagDescription Read(const json& ecu, const std::string& where) const {
        DiagDescription diag;
        std::set<std::string> names;
        r.EachOf(ecu, "services", where, [&](const json& v, const std::string& at) {
            diag.services.push_back(Service(v, at));
            if (!names.insert(diag.services.back().name).second) r.Fail(at + ": the service is described twice");
        });
        r.Optional(ecu, "raw", where, [&](const json& v, const std::string& w) {
            r.RequireObject(v, w);
            r.EachOf(v, "rules", w, [&](const json& rule, const std::string& at) {
                r.RequireObject(rule, at);
                RawRule read;
                read.request = r.HexBytes(r.Required(rule, "request", at), at + ".request");
                if (read.request.empty()) r.Fail(at + ".request must not be empty");
                read.answer = AnswerOf(r.Required(rule, "answer", at), at + ".answer");
                diag.rawRules.push_back(std::move(read));
            });
            r.Optional(v, "default", w, [&](const json& d, const std::string& dw) { diag.defaultAnswer = AnswerOf(d, dw); });
        });
        r.Optional(ecu, "uds", where, [&](const json& v, const std::string& w) { diag.uds = Uds(v, w); });
        r.Optional(ecu, "idBlock", where, [&](const json& v, const std::string& w) { diag.idBlock = IdBlock(v, w); });
        return diag;
    }

private:
    ServiceDescription Service(const json& value, const std::string& where) const {
        r.RequireObject(value, where);
        ServiceDescription service;
        service.name = r.Text(r.Required(value, "name", where), where + ".name");
        if (service.name.empty()) r.Fail(where + ".name must not be empty");
        r.Optional(value, "request", where, [&](const json& v, const std::string& w) {
            service.request = r.HexBytes(v, w);
            if (service.request.empty()) r.Fail(w + " must not be empty");
        });
        r.Optional(value, "negative", where, [&](const json& v, const std::string& w) {
            service.negative = r.Flag(v, w);
            if (!service.request.empty()) r.Fail(w + ": the answer to the request decides");
        });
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
            if (!code) r.Fail(where + ".type: no parameter type " + type.get<std::string>());
            param.type = *code;
        } else {
            param.type = r.Int32(type, where + ".type");
        }
        param.kind = KindOfType(param.type);
        r.EachOf(value, "choices", where, [&](const json& v, const std::string& at) {
            if (param.kind != ParamKind::Choice) r.Fail(at + ": only a choice has choices");
            param.choices.push_back(r.Text(v, at));
        });
        r.Optional(value, "value", where, [&](const json& v, const std::string& w) { param.value = Value(param, v, w); });
        r.Optional(value, "unit", where, [&](const json& v, const std::string& w) { param.unit = r.Text(v, w); });
        if (!preparations) {
            ReadPreparationExtras(param, value, where);
        } else {
            ReadPresentationSource(param, value, where, *preparations);
        }
        return param;
    }

    void ReadPreparationExtras(ParamDescription& param, const json& value, const std::string& where) const {
        r.Optional(value, "hex", where, [&](const json& v, const std::string& w) {
            if (param.kind != ParamKind::String) r.Fail(w + ": only a text is written in hexadecimal digits");
            param.hexText = r.Flag(v, w);
        });
        param.dumpLength = param.value.bytes.size();
        r.Optional(value, "length", where, [&](const json& v, const std::string& w) {
            if (param.kind != ParamKind::Dump) r.Fail(w + ": only a dump has a length");
            param.dumpLength = static_cast<std::size_t>(r.Integer(v, w, 0, kMaxMessageLength));
            if (!r.Member(value, "value")) param.value.bytes.assign(param.dumpLength, 0);
            if (param.value.bytes.size() != param.dumpLength) r.Fail(w + " differs from the length of the value");
        });
        for (const char* key : {"answer", "preparation"}) {
            if (r.Member(value, key)) r.Fail(where + "." + key + ": only a presentation takes its value from there");
        }
    }

    void ReadPresentationSource(ParamDescription& param, const json& value, const std::string& where,
                                const std::vector<ParamDescription>& preparations) const {
        const bool fixed = r.Member(value, "value") != nullptr;
        r.Optional(value, "answer", where, [&](const json& v, const std::string& w) {
            if (fixed) r.Fail(w + ": a presentation takes either a value or a part of the answer");
            param.source = ValueSource::Answer;
            param.offset = static_cast<std::size_t>(r.Integer(v, w, 0, kMaxMessageLength));
        });
        r.Optional(value, "length", where, [&](const json& v, const std::string& w) {
            if (param.source != ValueSource::Answer || (param.kind != ParamKind::String && param.kind != ParamKind::Dump)) {
                r.Fail(w + ": only a text or dump from the answer has a length");
            }
            param.length = static_cast<std::size_t>(r.Integer(v, w, 0, kMaxMessageLength));
        });
        r.Optional(value, "preparation", where, [&](const json& v, const std::string& w) {
            if (fixed || param.source == ValueSource::Answer) r.Fail(w + ": a presentation takes its value from one place");
            param.source = ValueSource::Preparation;
            param.preparation = static_cast<std::size_t>(r.Integer(v, w, 0, std::numeric_limits<std::int32_t>::max()));
            if (param.preparation >= preparations.size()) r.Fail(w + " names no preparation of the service");
            if (preparations[param.preparation].kind != param.kind) r.Fail(w + " names a preparation of another type");
        });
        if (r.Member(value, "hex")) r.Fail(where + ".hex: only a preparation is written in hexadecimal digits");
    }

    ParamValue Value(const ParamDescription& param, const json& v, const std::string& w) const {
        ParamValue value;
        switch (param.kind) {
        case ParamKind::UByte: value.integer = r.Integer(v, w, 0, 0xFF); break;
        case ParamKind::UWord: value.integer = r.Integer(v, w, 0, 0xFFFF); break;
        case ParamKind::ULong: value.integer = r.Integer(v, w, 0, 0xFFFFFFFF); break;
        case ParamKind::SByte: value.integer = r.Integer(v, w, -0x80, 0x7F); break;
        case ParamKind::SWord: value.integer = r.Integer(v, w, -0x8000, 0x7FFF); break;
        case ParamKind::SLong: value.integer = r.Int32(v, w); break;
        case ParamKind::Bool: value.integer = v.is_boolean() ? (r.Flag(v, w) ? 1 : 0) : r.Integer(v, w, -0x8000, 0x7FFF); break;
        case ParamKind::Float: value.real = r.Real(v, w); break;
        case ParamKind::String: value.text = r.Text(v, w); break;
        case ParamKind::Dump:
            value.bytes = r.HexBytes(v, w);
            if (value.bytes.size() > kMaxMessageLength) r.Fail(w + " holds more than 65535 bytes");
            break;
        case ParamKind::Choice: {
            const std::string name = r.Text(v, w);
            const auto it = std::find(param.choices.begin(), param.choices.end(), name);
            if (it == param.choices.end()) r.Fail(w + " names no choice of the parameter");
            value.integer = it - param.choices.begin();
            break;
        }
        case ParamKind::None:
            r.Fail(w + ": a parameter of type " + std::to_string(param.type) + " has no value");
        }
        return value;
    }

    ServiceFailure Failure(const json& value, const std::string& where) const {
        r.RequireObject(value, where);
        ServiceFailure failure;
        failure.attempt = static_cast<unsigned>(
            r.Integer(r.Required(value, "attempt", where), where + ".attempt", 1, std::numeric_limits<std::int32_t>::max()));
        r.Optional(value, "every", where, [&](const json& v, const std::string& w) { failure.every = r.Flag(v, w); });
        r.Optional(value, "kind", where, [&](const json& v, const std::string& w) {
            const std::string kind = v.is_string() ? v.get<std::string>() : std::string();
            if (kind == "channel") failure.kind = FailureKind::Channel;
            else if (kind == "global") failure.kind = FailureKind::Global;
            else if (kind == "negative") failure.kind = FailureKind::Negative;
            else r.Fail(w + " must be channel, global or negative");
        });
        r.Optional(value, "number", where, [&](const json& v, const std::string& w) { failure.number = r.UInt16(v, w); });
        r.Optional(value, "text", where, [&](const json& v, const std::string& w) { failure.text = r.Text(v, w); });
        return failure;
    }

    Answer AnswerOf(const json& value, const std::string& where) const {
        Answer answer;
        r.RequireArray(value, where);
        for (std::size_t i = 0; i < value.size(); ++i) answer.push_back(Message(value[i], JsonReader::Index(where, i)));
        if (answer.empty()) r.Fail(where + " must hold a message");
        return answer;
    }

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

    UdsDescription Uds(const json& value, const std::string& where) const {
        r.RequireObject(value, where);
        UdsDescription uds;
        if (r.Member(value, "sessions")) {
            uds.sessions.clear();
            r.EachOf(value, "sessions", where, [&](const json& v, const std::string& at) {
                uds.sessions.push_back(static_cast<std::uint8_t>(r.Integer(v, at, 1, 0x7F)));
            });
        }
        r.EachOf(value, "security", where, [&](const json& v, const std::string& at) {
            r.RequireObject(v, at);
            SecurityLevelDescription level;
            level.level = Level(r.Required(v, "level", at), at + ".level");
            r.Optional(v, "seedLength", at, [&](const json& s, const std::string& w) {
                level.seedLength = static_cast<std::size_t>(r.Integer(s, w, 1, 64));
            });
            r.Optional(v, "session", at, [&](const json& s, const std::string& w) { level.session = Session(uds, s, w); });
            if (!uds.security.emplace(level.level, level).second) r.Fail(at + ": the level is described twice");
        });
        r.EachOf(value, "dids", where, [&](const json& v, const std::string& at) {
            r.RequireObject(v, at);
            const Bytes id = r.HexBytes(r.Required(v, "id", at), at + ".id");
            if (id.size() != 2) r.Fail(at + ".id must be two bytes");
            DidDescription did;
            const json* data = r.Member(v, "data");
            const json* text = r.Member(v, "text");
            if (data && text) r.Fail(at + " takes either data or text");
            if (data) did.value = r.HexBytes(*data, at + ".data");
            if (text) {
                const std::string characters = r.Text(*text, at + ".text");
                did.value.assign(characters.begin(), characters.end());
            }
            if (did.value.size() > kMaxDidLength) r.Fail(at + ": the value does not fit into an answer");
            r.Optional(v, "writable", at, [&](const json& s, const std::string& w) { did.writable = r.Flag(s, w); });
            r.Optional(v, "length", at, [&](const json& s, const std::string& w) {
                did.length = static_cast<std::size_t>(r.Integer(s, w, 1, kMaxDidLength));
                if ((data || text) && did.value.size() != *did.length) r.Fail(w + " differs from the length of the value");
            });
            r.Optional(v, "session", at, [&](const json& s, const std::string& w) { did.session = Session(uds, s, w); });
            r.Optional(v, "securityLevel", at, [&](const json& s, const std::string& w) {
                did.securityLevel = Level(s, w);
                if (!uds.security.count(did.securityLevel)) r.Fail(w + " names no level of uds.security");
            });
            if (!uds.dids.emplace(static_cast<std::uint16_t>(id[0] << 8 | id[1]), did).second) {
                r.Fail(at + ": the data identifier is described twice");
            }
        });
        return uds;
    }

    // The seed sub-function of an access level: odd, 1 to 0x7D.
    std::uint8_t Level(const json& value, const std::string& where) const {
        const auto level = static_cast<std::uint8_t>(r.Integer(value, where, 1, 0x7D));
        if (level % 2 == 0) r.Fail(where + " must be odd (the seed sub-function)");
        return level;
    }

    std::uint8_t Session(const UdsDescription& uds, const json& value, const std::string& where) const {
        const auto session = static_cast<std::uint8_t>(r.Integer(value, where, 1, 0x7F));
        if (std::find(uds.sessions.begin(), uds.sessions.end(), session) == uds.sessions.end()) {
            r.Fail(where + " names no session of uds.sessions");
        }
        return session;
    }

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
            if (block.shortIdCan->size() != 3) r.Fail(w + " must be three characters");
        });
        return block;
    }

    const JsonReader& r;
};

}  // namespace

DiagDescription ReadDiagDescription(const JsonReader& reader, const JsonReader::json& ecu, const std::string& where) {
    return DiagReader(reader).Read(ecu, where);
}

}  // namespace dorvex
