#include "DescriptionReader.h"

#include <fstream>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "Ansi.h"
#include "FunctionNames.h"

namespace dorvex {
namespace {

using nlohmann::json;

class Reader {
public:
    explicit Reader(std::string file) : m_file(std::move(file)) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw DescriptionError("description file '" + m_file + "': " + what);
    }

    const json* Member(const json& object, const char* key) const {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    void RequireObject(const json& value, const std::string& where) const {
        if (!value.is_object()) Fail(where + " must be an object");
    }

    void RequireArray(const json& value, const std::string& where) const {
        if (!value.is_array()) Fail(where + " must be an array");
    }

    std::string Text(const json& value, const std::string& where) const {
        if (!value.is_string()) Fail(where + " must be a text");
        return Utf8ToAnsi(value.get<std::string>());
    }

    bool Flag(const json& value, const std::string& where) const {
        if (!value.is_boolean()) Fail(where + " must be true or false");
        return value.get<bool>();
    }

    std::int64_t Integer(const json& value, const std::string& where, std::int64_t min, std::int64_t max) const {
        bool inRange = false;
        std::int64_t number = 0;
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            inRange = u <= static_cast<std::uint64_t>(max);
            number = static_cast<std::int64_t>(u);
        } else if (value.is_number_integer()) {
            number = value.get<std::int64_t>();
            inRange = true;
        } else {
            Fail(where + " must be a whole number");
        }
        if (!inRange || number < min || number > max) {
            Fail(where + " must lie between " + std::to_string(min) + " and " + std::to_string(max));
        }
        return number;
    }

    std::int32_t Int32(const json& value, const std::string& where) const {
        return static_cast<std::int32_t>(Integer(value, where, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
    }

    std::uint16_t UInt16(const json& value, const std::string& where) const {
        return static_cast<std::uint16_t>(Integer(value, where, 0, 0xFFFF));
    }

    // Reads object[key] with read when present.
    template <class Read>
    void Optional(const json& object, const char* key, const std::string& where, Read read) const {
        if (const json* value = Member(object, key)) read(*value, where + "." + key);
    }

    IgnitionStep Step(const json& value, const std::string& where) const {
        IgnitionStep step;
        if (value.is_string()) {
            step.on = State(value, where);
            return step;
        }
        RequireObject(value, where);
        const json* state = Member(value, "state");
        if (!state) Fail(where + ".state is missing");
        step.on = State(*state, where + ".state");
        Optional(value, "queries", where, [&](const json& v, const std::string& w) {
            step.queries = static_cast<unsigned>(Integer(v, w, 1, std::numeric_limits<std::int32_t>::max()));
        });
        Optional(value, "ms", where, [&](const json& v, const std::string& w) {
            step.ms = static_cast<unsigned>(Integer(v, w, 1, std::numeric_limits<std::int32_t>::max()));
        });
        if (Member(value, "queries") && Member(value, "ms")) Fail(where + " takes either queries or ms");
        return step;
    }

    bool State(const json& value, const std::string& where) const {
        const std::string text = value.is_string() ? value.get<std::string>() : std::string();
        if (text == "on") return true;
        if (text == "off") return false;
        Fail(where + " must be \"on\" or \"off\"");
    }

    CardDescription Card(const json& value, const std::string& where) const {
        RequireObject(value, where);
        CardDescription card;
        Optional(value, "id", where, [&](const json& v, const std::string& w) {
            card.id = static_cast<std::uint32_t>(Integer(v, w, 0, 0xFFFFFFFF));
        });
        Optional(value, "bootName", where, [&](const json& v, const std::string& w) { card.bootName = Text(v, w); });
        Optional(value, "hardwareName", where,
                 [&](const json& v, const std::string& w) { card.hardwareName = Text(v, w); });
        Optional(value, "firmwareVersion", where,
                 [&](const json& v, const std::string& w) { card.firmwareVersion = UInt16(v, w); });
        Optional(value, "firmwareRevision", where,
                 [&](const json& v, const std::string& w) { card.firmwareRevision = UInt16(v, w); });
        Optional(value, "ignition", where, [&](const json& v, const std::string& w) {
            RequireArray(v, w);
            for (std::size_t i = 0; i < v.size(); ++i) card.ignition.push_back(Step(v[i], Index(w, i)));
        });
        return card;
    }

    InterfaceDescription Interface(const json& value, const std::string& where) const {
        RequireObject(value, where);
        InterfaceDescription result;
        Optional(value, "driverCodes", where, [&](const json& v, const std::string& w) {
            RequireArray(v, w);
            for (std::size_t i = 0; i < v.size(); ++i) result.driverCodes.push_back(Int32(v[i], Index(w, i)));
        });
        Optional(value, "cable", where, [&](const json& v, const std::string& w) { result.cable = UInt16(v, w); });
        if (const json* cards = Member(value, "cards")) {
            RequireArray(*cards, where + ".cards");
            for (std::size_t i = 0; i < cards->size(); ++i) {
                result.cards.push_back(Card((*cards)[i], Index(where + ".cards", i)));
            }
        } else {
            result.cards.push_back(CardDescription{});
        }
        return result;
    }

    EcuDescription Ecu(const json& value, const std::string& where) const {
        RequireObject(value, where);
        EcuDescription ecu;
        ecu.file = m_file;
        ecu.name = PathToAnsi(PathFromAnsi(m_file).stem());
        Optional(value, "name", where, [&](const json& v, const std::string& w) { ecu.name = Text(v, w); });
        if (ecu.name.empty()) Fail(where + ".name must not be empty");
        ecu.longName = ecu.name;
        Optional(value, "longName", where, [&](const json& v, const std::string& w) { ecu.longName = Text(v, w); });
        Optional(value, "present", where, [&](const json& v, const std::string& w) { ecu.present = Flag(v, w); });
        Optional(value, "initType", where, [&](const json& v, const std::string& w) { ecu.initType = Int32(v, w); });
        Optional(value, "resources", where, [&](const json& v, const std::string& w) {
            RequireArray(v, w);
            for (std::size_t i = 0; i < v.size(); ++i) {
                const std::string at = Index(w, i);
                RequireObject(v[i], at);
                ResourceDescription resource;
                const json* pin = Member(v[i], "pin");
                const json* driverType = Member(v[i], "driverType");
                if (!pin || !driverType) Fail(at + " needs pin and driverType");
                resource.pin = UInt16(*pin, at + ".pin");
                resource.driverType = Int32(*driverType, at + ".driverType");
                ecu.resources.push_back(resource);
            }
        });
        Optional(value, "comParams", where, [&](const json& v, const std::string& w) {
            RequireObject(v, w);
            for (auto it = v.begin(); it != v.end(); ++it) {
                ecu.comParams[Utf8ToAnsi(it.key())] = Int32(it.value(), w + "." + it.key());
            }
        });
        Optional(value, "variants", where, [&](const json& v, const std::string& w) {
            RequireArray(v, w);
            for (std::size_t i = 0; i < v.size(); ++i) {
                const std::string at = Index(w, i);
                RequireObject(v[i], at);
                VariantDescription variant;
                const json* name = Member(v[i], "name");
                if (!name) Fail(at + ".name is missing");
                variant.name = Text(*name, at + ".name");
                Optional(v[i], "partNumber", at,
                         [&](const json& p, const std::string& pw) { variant.partNumber = Text(p, pw); });
                Optional(v[i], "zgs", at, [&](const json& p, const std::string& pw) { variant.zgs = Int32(p, pw); });
                ecu.variants.push_back(variant);
            }
        });
        if (ecu.variants.empty()) ecu.variants.push_back(VariantDescription{ecu.name, "", 0});
        ecu.variant = ecu.variants.front().name;
        Optional(value, "variant", where, [&](const json& v, const std::string& w) {
            ecu.variant = Text(v, w);
            bool known = false;
            for (const auto& variant : ecu.variants) known = known || variant.name == ecu.variant;
            if (!known) Fail(w + " names no variant of the ECU");
        });
        Optional(value, "bus", where, [&](const json& v, const std::string& w) {
            RequireObject(v, w);
            Optional(v, "gateway", w, [&](const json& b, const std::string& bw) { ecu.gatewayDriverType = Int32(b, bw); });
            Optional(v, "member", w, [&](const json& b, const std::string& bw) { ecu.memberDriverType = Int32(b, bw); });
        });
        return ecu;
    }

    sim::Fault Fault(const json& value, const std::string& where) const {
        RequireObject(value, where);
        sim::Fault fault;
        const json* function = Member(value, "function");
        if (!function) Fail(where + ".function is missing");
        fault.function = Text(*function, where + ".function");
        if (!IsRuntimeFunctionName(fault.function)) Fail(where + ".function: the runtime has no " + fault.function);
        Optional(value, "call", where, [&](const json& v, const std::string& w) {
            fault.call = static_cast<unsigned>(Integer(v, w, 1, std::numeric_limits<std::int32_t>::max()));
        });
        Optional(value, "every", where, [&](const json& v, const std::string& w) { fault.everyCall = Flag(v, w); });
        Optional(value, "kind", where, [&](const json& v, const std::string& w) {
            const std::string kind = v.is_string() ? v.get<std::string>() : std::string();
            if (kind == "global") fault.kind = sim::FaultKind::GlobalError;
            else if (kind == "channel") fault.kind = sim::FaultKind::ChannelError;
            else if (kind == "varcoding") fault.kind = sim::FaultKind::VarcodingError;
            else if (kind == "nothing") fault.kind = sim::FaultKind::Nothing;
            else if (kind == "fatal") fault.kind = sim::FaultKind::Fatal;
            else Fail(w + " must be global, channel, varcoding, nothing or fatal");
        });
        Optional(value, "number", where, [&](const json& v, const std::string& w) { fault.number = UInt16(v, w); });
        Optional(value, "text", where, [&](const json& v, const std::string& w) { fault.text = Text(v, w); });
        Optional(value, "first", where, [&](const json& v, const std::string& w) { fault.first = Int32(v, w); });
        Optional(value, "second", where, [&](const json& v, const std::string& w) { fault.second = Int32(v, w); });
        Optional(value, "file", where, [&](const json& v, const std::string& w) { fault.file = Text(v, w); });
        Optional(value, "line", where, [&](const json& v, const std::string& w) { fault.line = Int32(v, w); });
        return fault;
    }

    DescriptionFile File(const json& root) const {
        if (!root.is_object()) Fail("the content must be a JSON object");
        DescriptionFile file;
        Optional(root, "ecu", "", [&](const json& v, const std::string&) { file.ecu = Ecu(v, "ecu"); });
        Optional(root, "interface", "",
                 [&](const json& v, const std::string&) { file.interfaceDescription = Interface(v, "interface"); });
        Optional(root, "runtime", "", [&](const json& v, const std::string&) {
            RequireObject(v, "runtime");
            Optional(v, "version", "runtime", [&](const json& t, const std::string& w) {
                file.version = ParseVersion(t.is_string() ? t.get<std::string>() : std::string());
                if (!file.version) Fail(w + " must be a text of the form major.minor.patch");
            });
            Optional(v, "compilationDate", "runtime",
                     [&](const json& t, const std::string& w) { file.compilationDate = Text(t, w); });
        });
        Optional(root, "faults", "", [&](const json& v, const std::string&) {
            RequireArray(v, "faults");
            for (std::size_t i = 0; i < v.size(); ++i) file.faults.push_back(Fault(v[i], Index("faults", i)));
        });
        return file;
    }

private:
    static std::string Index(const std::string& where, std::size_t i) {
        return where + "[" + std::to_string(i) + "]";
    }

    std::string m_file;
};

}  // namespace

DescriptionFile ReadDescription(const std::string& ansiPath) {
    Reader reader(ansiPath);
    std::ifstream in(PathFromAnsi(ansiPath), std::ios::binary);
    if (ansiPath.empty() || !in) reader.Fail("cannot be read");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) reader.Fail("cannot be read");
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        reader.Fail("no valid JSON (byte " + std::to_string(e.byte) + ")");
    }
    return reader.File(root);
}

std::optional<std::int32_t> ParseVersion(const std::string& text) {
    // Three numbers of digits only, separated by dots.
    std::int32_t parts[3] = {0, 0, 0};
    std::size_t part = 0, digits = 0;
    for (char c : text) {
        if (c == '.' && digits > 0 && part < 2) {
            ++part;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 4) {
            parts[part] = parts[part] * 10 + (c - '0');
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (part != 2 || digits == 0 || parts[0] > 2000 || parts[1] > 999 || parts[2] > 999) return std::nullopt;
    return parts[0] * 1000000 + parts[1] * 1000 + parts[2];
}

std::string VersionText(std::int32_t number) {
    return std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000) + "." +
           std::to_string(number % 1000);
}

}  // namespace dorvex
