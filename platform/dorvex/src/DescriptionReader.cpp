/*
 * Turns a JSON description file into a DescriptionFile holding an optional ECU, interface, coding
 * file, flash file, runtime version and list of faults. ReadDescription parses the file found
 * without case. Content then walks the root and hands each section to the Reader method of that
 * name, which reads nested parts through the same JsonReader helpers. Every method takes the JSON
 * value and a where path that names the place in failure texts, and Fail ends reading with that
 * text. An ECU's state file is read last, once the whole ECU is known, and ParseVersion and
 * VersionText turn a major.minor.patch text into one number and back.
 */
#include "DescriptionReader.h"

#include <cstdlib>
#include <filesystem>
#include <limits>

#include "Ansi.h"
#include "CodingDescriptionReader.h"
#include "DiagDescriptionReader.h"
#include "EcuStateFile.h"
#include "FunctionNames.h"
#include "JsonReader.h"
#include "win32/FileName.h"

namespace dorvex {
namespace {

using json = JsonReader::json;

class Reader : public JsonReader {
public:
    using JsonReader::JsonReader;

    // A plain "on" or "off" string is a step with only its state; the object form requires state
    // and may add queries or ms, each from 1 to the largest int32.
    IgnitionStep Step(const json& value, const std::string& where) const {
        IgnitionStep step;
        if (value.is_string()) {
            step.on = State(value, where);
            return step;
        }
        RequireObject(value, where);
        step.on = State(Required(value, "state", where), where + ".state");
        Optional(value, "queries", where, [&](const json& v, const std::string& w) {
            step.queries = static_cast<unsigned>(Integer(v, w, 1, std::numeric_limits<std::int32_t>::max()));
        });
        Optional(value, "ms", where, [&](const json& v, const std::string& w) {
            step.ms = static_cast<unsigned>(Integer(v, w, 1, std::numeric_limits<std::int32_t>::max()));
        });
        // Tested after both were read, so either alone is accepted and both together fail, e.g.
        // {"state":"on","queries":2,"ms":50}.
        if (Member(value, "queries") && Member(value, "ms")) Fail(where + " takes either queries or ms");
        return step;
    }

    // Any non-string reads as empty text and fails like a wrong word; nothing follows the last
    // Fail, so it must not return.
    bool State(const json& value, const std::string& where) const {
        const std::string text = value.is_string() ? value.get<std::string>() : std::string();
        if (text == "on") return true;
        if (text == "off") return false;
        Fail(where + " must be \"on\" or \"off\"");
    }

    // Each field is optional and keeps CardDescription's default when absent; id takes the full
    // unsigned 32-bit range and ignition steps keep their order.
    CardDescription Card(const json& value, const std::string& where) const {
        RequireObject(value, where);
        CardDescription card;
        Optional(value, "id", where, [&](const json& v, const std::string& w) {
            card.id = static_cast<std::uint32_t>(Integer(v, w, 0, 0xFFFFFFFF));
        });
        Optional(value, "bootName", where, [&](const json& v, const std::string& w) { card.bootName = Name(v, w); });
        Optional(value, "hardwareName", where,
                 [&](const json& v, const std::string& w) { card.hardwareName = Name(v, w); });
        Optional(value, "firmwareVersion", where,
                 [&](const json& v, const std::string& w) { card.firmwareVersion = UInt16(v, w); });
        Optional(value, "firmwareRevision", where,
                 [&](const json& v, const std::string& w) { card.firmwareRevision = UInt16(v, w); });
        EachOf(value, "ignition", where,
               [&](const json& v, const std::string& w) { card.ignition.push_back(Step(v, w)); });
        return card;
    }

    InterfaceDescription Interface(const json& value, const std::string& where) const {
        RequireObject(value, where);
        InterfaceDescription result;
        // Driver codes keep the order of the list; cable is optional.
        EachOf(value, "driverCodes", where,
               [&](const json& v, const std::string& w) { result.driverCodes.push_back(Int32(v, w)); });
        Optional(value, "cable", where, [&](const json& v, const std::string& w) { result.cable = UInt16(v, w); });
        // Without a cards member the interface still gets one default card; with it, only the
        // listed cards are used.
        if (Member(value, "cards")) {
            EachOf(value, "cards", where, [&](const json& v, const std::string& w) { result.cards.push_back(Card(v, w)); });
        } else {
            result.cards.push_back(CardDescription{});
        }
        return result;
    }

    EcuDescription Ecu(const json& value, const std::string& where) const {
        RequireObject(value, where);
        EcuDescription ecu;
        // The file and its stem are set first, so a description without "name" takes the file's
        // name without extension, e.g. ABS for ABS.json.
        ecu.file = File();
        ecu.name = PathToAnsi(PathFromAnsi(File()).stem());
        Optional(value, "name", where, [&](const json& v, const std::string& w) { ecu.name = Name(v, w); });
        if (ecu.name.empty()) Fail(where + ".name must not be empty");
        // Copied after the name is final, so longName defaults to the given name rather than the
        // stem.
        ecu.longName = ecu.name;
        Optional(value, "longName", where, [&](const json& v, const std::string& w) { ecu.longName = Name(v, w); });
        Optional(value, "present", where, [&](const json& v, const std::string& w) { ecu.present = Flag(v, w); });
        Optional(value, "initType", where, [&](const json& v, const std::string& w) { ecu.initType = Int32(v, w); });
        // Each resource needs both pin and driverType; either one missing fails the whole
        // description.
        EachOf(value, "resources", where, [&](const json& v, const std::string& at) {
            RequireObject(v, at);
            const json* pin = Member(v, "pin");
            const json* driverType = Member(v, "driverType");
            if (!pin || !driverType) Fail(at + " needs pin and driverType");
            ecu.resources.push_back({UInt16(*pin, at + ".pin"), Int32(*driverType, at + ".driverType")});
        });
        Optional(value, "comParams", where, [&](const json& v, const std::string& w) {
            RequireObject(v, w);
            for (auto it = v.begin(); it != v.end(); ++it) {
                // Keys are converted from UTF-8 to ANSI; two keys that convert alike share one
                // entry, and one value overwrites the other.
                ecu.comParams[Utf8ToAnsi(it.key())] = Int32(it.value(), w + "." + it.key());
            }
        });
        EachOf(value, "variants", where, [&](const json& v, const std::string& at) {
            RequireObject(v, at);
            VariantDescription variant;
            variant.name = Name(Required(v, "name", at), at + ".name");
            Optional(v, "partNumber", at, [&](const json& p, const std::string& pw) { variant.partNumber = Text(p, pw); });
            Optional(v, "zgs", at, [&](const json& p, const std::string& pw) { variant.zgs = Int32(p, pw); });
            ecu.variants.push_back(variant);
        });
        // With no variants listed the ECU gets one named after itself, with empty part number and
        // zgs 0, so front() below always has an element.
        if (ecu.variants.empty()) ecu.variants.push_back(VariantDescription{ecu.name, "", 0});
        ecu.variant = ecu.variants.front().name;
        // An explicit variant replaces the first one only when VariantIndex finds it among the
        // listed variants.
        Optional(value, "variant", where, [&](const json& v, const std::string& w) {
            ecu.variant = Text(v, w);
            if (!ecu.VariantIndex(ecu.variant)) Fail(w + " names no variant of the ECU");
        });
        Optional(value, "bus", where, [&](const json& v, const std::string& w) {
            RequireObject(v, w);
            Optional(v, "gateway", w, [&](const json& b, const std::string& bw) { ecu.gatewayDriverType = Int32(b, bw); });
            Optional(v, "member", w, [&](const json& b, const std::string& bw) { ecu.memberDriverType = Int32(b, bw); });
        });
        // Any name, as a description may spell it: the runtime reports it and does not read it.
        Optional(value, "protocol", where, [&](const json& v, const std::string& w) { ecu.protocol = Name(v, w); });
        Optional(value, "cbfVersion", where, [&](const json& v, const std::string& w) { ecu.cbfVersion = Text(v, w); });
        Optional(value, "descriptionDataVersion", where,
                 [&](const json& v, const std::string& w) { ecu.descriptionDataVersion = Int32(v, w); });
        Optional(value, "gpdVersion", where, [&](const json& v, const std::string& w) { ecu.gpdVersion = Text(v, w); });
        Optional(value, "stateFile", where, [&](const json& v, const std::string& w) {
            const std::string name = Text(v, w);
            if (name.empty()) Fail(w + " must not be empty");
            // The state file lies beside the description: a description never names a file elsewhere
            // to replace, also not by a separator or dots its text spells in the path form.
            const std::wstring fileName = win32::AnsiPathToWide(name);
            // The test runs on the wide form of the name, so separators that only appear after
            // conversion are also refused.
            if (fileName.find_first_of(L"/\\") != std::wstring::npos || fileName == L"." || fileName == L"..") {
                Fail(w + " must be a file name without a folder");
            }
            // KESTRIN_ECU_STATE_FOLDER keeps the states apart from descriptions that a job
            // unpacks into a temporary folder and removes again.
            const char* stateFolder = std::getenv("KESTRIN_ECU_STATE_FOLDER");
            // An unset or empty variable leaves the state file beside the description.
            const std::filesystem::path folder = stateFolder != nullptr && *stateFolder != '\0'
                                                     ? std::filesystem::path(stateFolder)
                                                     : PathFromAnsi(File()).parent_path();
            // The path is resolved without regard to case, like the description file itself.
            ecu.stateFile = win32::ResolveNoCase(folder / win32::NativePath(fileName));
        });
        // The diagnostics are read first because the coding reader takes them as input.
        ecu.diag = ReadDiagDescription(*this, value, where);
        ecu.coding = ReadCodingDescription(*this, value, where, ecu.diag);
        Optional(value, "monitor", where, [&](const json& v, const std::string& w) { ecu.monitor = Monitor(v, w); });
        return ecu;
    }

    std::uint32_t UInt32(const json& value, const std::string& where) const {
        // Any integer from 0 to 0xFFFFFFFF; a value out of that range fails with its where.
        return static_cast<std::uint32_t>(Integer(value, where, 0, 0xFFFFFFFF));
    }

    // CAN frames need an identifier and take their data as hex; K-line events need a value and may
    // add two codes and a time stamp.
    MonitorDescription Monitor(const json& value, const std::string& where) const {
        RequireObject(value, where);
        MonitorDescription monitor;
        EachOf(value, "can", where, [&](const json& v, const std::string& at) {
            RequireObject(v, at);
            CanFrameDescription frame;
            frame.identifier = UInt32(Required(v, "identifier", at), at + ".identifier");
            Optional(v, "data", at, [&](const json& d, const std::string& w) {
                frame.data = HexBytes(d, w);
                // Eight bytes is the most a classic CAN frame carries.
                if (frame.data.size() > 8) Fail(w + " holds more than 8 bytes");
            });
            Optional(v, "at", at, [&](const json& d, const std::string& w) { frame.dueMs = UInt32(d, w); });
            monitor.canFrames.push_back(frame);
        });
        EachOf(value, "kline", where, [&](const json& v, const std::string& at) {
            RequireObject(v, at);
            KLineEventDescription event;
            event.value = UInt16(Required(v, "value", at), at + ".value");
            Optional(v, "first", at, [&](const json& d, const std::string& w) { event.firstCode = UInt8(d, w); });
            Optional(v, "second", at, [&](const json& d, const std::string& w) { event.secondCode = UInt8(d, w); });
            Optional(v, "timeStamp", at, [&](const json& d, const std::string& w) { event.timeStamp = UInt32(d, w); });
            monitor.kLineEvents.push_back(event);
        });
        return monitor;
    }

    // A flash file keeps its own path; durationMs and failure are optional, and a failure needs
    // both percent and number.
    CffDescription Cff(const json& value, const std::string& where) const {
        RequireObject(value, where);
        CffDescription cff;
        cff.file = File();
        Optional(value, "durationMs", where, [&](const json& v, const std::string& w) { cff.durationMs = UInt32(v, w); });
        Optional(value, "failure", where, [&](const json& v, const std::string& w) {
            RequireObject(v, w);
            FlashFailure failure;
            // The percent is limited to 0 through 100; the text stays optional.
            failure.percent = static_cast<std::int32_t>(Integer(Required(v, "percent", w), w + ".percent", 0, 100));
            failure.number = UInt16(Required(v, "number", w), w + ".number");
            Optional(v, "text", w, [&](const json& t, const std::string& tw) { failure.text = Name(t, tw); });
            cff.failure = failure;
        });
        // Areas hold named meanings, each with a required flash key, an optional priority and
        // segments of required start and length, all kept in file order.
        EachOf(value, "areas", where, [&](const json& v, const std::string& at) {
            RequireObject(v, at);
            FlashArea area;
            area.name = Name(Required(v, "name", at), at + ".name");
            EachOf(v, "meanings", at, [&](const json& m, const std::string& mw) {
                RequireObject(m, mw);
                FlashMeaning meaning;
                meaning.name = Name(Required(m, "name", mw), mw + ".name");
                meaning.flashKey = Text(Required(m, "flashKey", mw), mw + ".flashKey");
                Optional(m, "priority", mw, [&](const json& p, const std::string& pw) { meaning.priority = Int32(p, pw); });
                EachOf(m, "segments", mw, [&](const json& g, const std::string& gw) {
                    RequireObject(g, gw);
                    meaning.segments.push_back({UInt32(Required(g, "start", gw), gw + ".start"),
                                                UInt32(Required(g, "length", gw), gw + ".length")});
                });
                area.meanings.push_back(meaning);
            });
            cff.areas.push_back(area);
        });
        return cff;
    }

    CcfDescription Ccf(const json& value, const std::string& where) const {
        RequireObject(value, where);
        CcfDescription ccf;
        ccf.file = File();
        // Unlike an ECU, a coding file's default name keeps its extension, e.g. Coding.json stays
        // Coding.json.
        ccf.name = PathToAnsi(PathFromAnsi(File()).filename());
        // Each JSON key is paired with the text field it fills, so all eight texts are read by the
        // one loop below; a "name" member overrides the default from the file name.
        const std::pair<const char*, std::string CcfDescription::*> texts[] = {
            {"name", &CcfDescription::name},
            {"trafoArguments", &CcfDescription::trafoArguments},
            {"description", &CcfDescription::description},
            {"author", &CcfDescription::author},
            {"date", &CcfDescription::date},
            {"varcodeVersion", &CcfDescription::varcodeVersion},
            {"trafoVersion", &CcfDescription::trafoVersion},
            {"version", &CcfDescription::version},
        };
        for (const auto& text : texts) {
            const auto field = text.second;   // a lambda cannot take a structured binding with every compiler
            Optional(value, text.first, where, [&](const json& v, const std::string& w) { ccf.*field = Name(v, w); });
        }
        ccf.coding = ReadCcfCoding(*this, value, where);
        return ccf;
    }

    // A fault names a runtime function and may add which call it hits, whether it hits every call,
    // what it raises, and a number, text, two values, a file and a line; any field left out keeps
    // sim::Fault's default.
    sim::Fault Fault(const json& value, const std::string& where) const {
        RequireObject(value, where);
        sim::Fault fault;
        fault.function = Text(Required(value, "function", where), where + ".function");
        // The function must be one the runtime knows; otherwise the file fails with the unknown
        // name.
        if (!IsRuntimeFunctionName(fault.function)) Fail(where + ".function: the runtime has no " + fault.function);
        Optional(value, "call", where, [&](const json& v, const std::string& w) {
            // Call numbers start at 1.
            fault.call = static_cast<unsigned>(Integer(v, w, 1, std::numeric_limits<std::int32_t>::max()));
        });
        Optional(value, "every", where, [&](const json& v, const std::string& w) { fault.everyCall = Flag(v, w); });
        Optional(value, "kind", where, [&](const json& v, const std::string& w) {
            // A non-string kind reads as empty and fails with the list of accepted words.
            const std::string kind = v.is_string() ? v.get<std::string>() : std::string();
            if (kind == "global") fault.kind = sim::FaultKind::GlobalError;
            else if (kind == "channel") fault.kind = sim::FaultKind::ChannelError;
            else if (kind == "varcoding") fault.kind = sim::FaultKind::VarcodingError;
            else if (kind == "nothing") fault.kind = sim::FaultKind::Nothing;
            else if (kind == "fatal") fault.kind = sim::FaultKind::Fatal;
            else if (kind == "accessViolation") fault.kind = sim::FaultKind::AccessViolation;
            else Fail(w + " must be global, channel, varcoding, nothing, fatal or accessViolation");
        });
        Optional(value, "number", where, [&](const json& v, const std::string& w) { fault.number = UInt16(v, w); });
        Optional(value, "text", where, [&](const json& v, const std::string& w) { fault.text = Name(v, w); });
        Optional(value, "first", where, [&](const json& v, const std::string& w) { fault.first = Int32(v, w); });
        Optional(value, "second", where, [&](const json& v, const std::string& w) { fault.second = Int32(v, w); });
        Optional(value, "file", where, [&](const json& v, const std::string& w) { fault.file = Text(v, w); });
        Optional(value, "line", where, [&](const json& v, const std::string& w) { fault.line = Int32(v, w); });
        return fault;
    }

    DescriptionFile Content(const json& root) const {
        // A root that is not an object, e.g. an array, fails at once; every section below is
        // optional.
        if (!root.is_object()) Fail("the content must be a JSON object");
        DescriptionFile file;
        Optional(root, "ecu", "", [&](const json& v, const std::string& w) { file.ecu = Ecu(v, w); });
        Optional(root, "interface", "",
                 [&](const json& v, const std::string& w) { file.interfaceDescription = Interface(v, w); });
        Optional(root, "ccf", "", [&](const json& v, const std::string& w) { file.ccf = Ccf(v, w); });
        Optional(root, "cff", "", [&](const json& v, const std::string& w) { file.cff = Cff(v, w); });
        Optional(root, "runtime", "", [&](const json& v, const std::string& where) {
            RequireObject(v, where);
            Optional(v, "version", where, [&](const json& t, const std::string& w) {
                file.version = ParseVersion(t.is_string() ? t.get<std::string>() : std::string());
                // ParseVersion gives nullopt for any malformed text, and a non-string is read as
                // empty text, which also fails.
                if (!file.version) Fail(w + " must be a text of the form major.minor.patch");
            });
            Optional(v, "compilationDate", where,
                     [&](const json& t, const std::string& w) { file.compilationDate = Text(t, w); });
        });
        EachOf(root, "faults", "", [&](const json& v, const std::string& w) { file.faults.push_back(Fault(v, w)); });
        // The state file is read after every other section, and only for an ECU that names one; it
        // gets the description's path and the ECU's name.
        if (file.ecu && !file.ecu->stateFile.empty()) file.keptState = ReadStateFile(file.ecu->stateFile, File(), file.ecu->name);
        return file;
    }

};

}  // namespace

DescriptionFile ReadDescription(const std::string& ansiPath) {
    const Reader reader(ansiPath);
    try {
        // Found without regard to the case of its name, as on the file system the
        // libraries were written for.
        JsonDocument content;
        // Parsing and reading both run inside the try, so a JSON library exception from either
        // reaches the handler.
        reader.ParseFile(win32::ResolveNoCase(PathFromAnsi(ansiPath)), "", content);
        return reader.Content(content.value);
    } catch (const nlohmann::json::exception& e) {
        // Whatever the JSON library finds wrong is the file's fault, never the caller's.
        reader.Fail(e.what());
    }
}

// For example "1.2.3" gives 1*1000000 + 2*1000 + 3 = 1002003. "1.2", "1..2", "1.2." and "" all
// give nullopt, since each dot needs digits before it and the text needs three parts ending in a
// digit.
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
    // These limits keep the result within int32: 2000.999.999 gives 2000999999, below 2147483647.
    if (part != 2 || digits == 0 || parts[0] > 2000 || parts[1] > 999 || parts[2] > 999) return std::nullopt;
    return parts[0] * 1000000 + parts[1] * 1000 + parts[2];
}

// Inverse of ParseVersion for numbers it produced: 1002003 gives 1, 2 and 3, written "1.2.3";
// leading zeros typed in the text, as in 1.02.3, do not come back.
std::string VersionText(std::int32_t number) {
    return std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000) + "." +
           std::to_string(number % 1000);
}

}  // namespace dorvex
