#include "JsonReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <string>

#include "Ansi.h"
#include "DescriptionReader.h"
#include "afx/JobSecrets.h"
#include "seedkey/SeedKey.h"
#include "win32/CodePage.h"
#include "win32/HeldFolderPaths.h"

namespace dorvex {

void JsonReader::Fail(const std::string& what) const {
    throw DescriptionError("description file '" + m_file + "': " + what);
}

void JsonDocument::Dismantle(nlohmann::json& node, int depth) noexcept {
    // Deeper than any file of the runtime holds: what is left there is the library's to end
    // (the recursion stays bounded whatever a file holds).
    constexpr int kDeepest = 64;
    if (depth > kDeepest) return;
    if (node.is_array()) {
        auto& elements = node.get_ref<nlohmann::json::array_t&>();
        while (!elements.empty()) {
            Dismantle(elements.back(), depth + 1);
            elements.pop_back();
        }
    } else if (node.is_object()) {
        auto& members = node.get_ref<nlohmann::json::object_t&>();
        while (!members.empty()) {
            Dismantle(members.begin()->second, depth + 1);
            members.erase(members.begin());
        }
    }
}

void JsonReader::ParseFile(const std::filesystem::path& file, const std::string& what, JsonDocument& into) const {
    into.value = nullptr;
    // Read as every file of the job is read, without waiting: a FIFO, socket or device at a
    // description's or a state file's name would hold the job inside the open or the read,
    // where no stop request reaches it.
    int cause = ENOENT;
    const std::optional<std::string> read = file.empty() ? std::nullopt : win32::ReadJobFile(file, &cause);
    if (!read) Fail(what + (cause == EINVAL || cause == EISDIR ? "cannot be read: no regular file" : "cannot be read"));
    const std::string& text = *read;
    try {
        // Into the document, so that a value left half built by a failure ends without allocating.
        nlohmann::detail::json_sax_dom_parser<json> builder(into.value);
        json::sax_parse(text, &builder);
    } catch (const json::parse_error& e) {
        Fail(what + "holds no valid JSON (byte " + std::to_string(e.byte) + ")");
    } catch (const json::exception& e) {
        // A number beyond what a double holds, such as 1e999, fails without being a parse error.
        Fail(what + "holds no valid JSON (" + e.what() + ")");
    }
}

const JsonReader::json* JsonReader::Member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void JsonReader::RequireObject(const json& value, const std::string& where) const {
    if (!value.is_object()) Fail(where + " must be an object");
}

void JsonReader::RequireArray(const json& value, const std::string& where) const {
    if (!value.is_array()) Fail(where + " must be an array");
}

const JsonReader::json& JsonReader::Required(const json& object, const char* key, const std::string& where) const {
    const json* value = Member(object, key);
    if (!value) Fail(where + "." + key + " is missing");
    return *value;
}

std::string JsonReader::Text(const json& value, const std::string& where) const {
    if (!value.is_string()) Fail(where + " must be a text");
    return Utf8ToAnsi(value.get<std::string>());
}

std::string JsonReader::Name(const json& value, const std::string& where) const {
    std::string text = Text(value, where);
    afx::AddJobFixedText(win32::AnsiToWide(text));
    return text;
}

bool JsonReader::Flag(const json& value, const std::string& where) const {
    if (!value.is_boolean()) Fail(where + " must be true or false");
    return value.get<bool>();
}

std::int64_t JsonReader::Integer(const json& value, const std::string& where, std::int64_t min, std::int64_t max) const {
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

std::int32_t JsonReader::Int32(const json& value, const std::string& where) const {
    return static_cast<std::int32_t>(Integer(value, where, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()));
}

std::uint16_t JsonReader::UInt16(const json& value, const std::string& where) const {
    return static_cast<std::uint16_t>(Integer(value, where, 0, 0xFFFF));
}

std::uint8_t JsonReader::UInt8(const json& value, const std::string& where) const {
    return static_cast<std::uint8_t>(Integer(value, where, 0, 0xFF));
}

double JsonReader::Real(const json& value, const std::string& where) const {
    if (!value.is_number()) Fail(where + " must be a number");
    return value.get<double>();
}

std::vector<std::uint8_t> JsonReader::HexBytes(const json& value, const std::string& where) const {
    std::optional<std::vector<std::uint8_t>> bytes;
    if (value.is_string()) bytes = seedkey::BytesFromHex(value.get<std::string>());
    if (!bytes) Fail(where + " must be a text of hexadecimal bytes");
    return *bytes;
}

}  // namespace dorvex
