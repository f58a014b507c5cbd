#include "EcuStateFile.h"

#include <fstream>
#include <system_error>

#include "Ansi.h"
#include "DiagDescriptions.h"
#include "JsonReader.h"
#include "seedkey/SeedKey.h"

namespace dorvex {

std::optional<KeptState> ReadStateFile(const std::filesystem::path& file, const std::string& descriptionFile,
                                       const std::string& ecuName) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    const JsonReader reader(descriptionFile);
    const std::string where = "state file '" + PathToAnsi(file) + "'";
    const JsonReader::json root = reader.ParseFile(file, where + " ");
    reader.RequireObject(root, where);
    KeptState kept;
    kept.ecu = ecuName;
    // Another ECU's state would be taken as this one's and written over at its first change.
    reader.Optional(root, "ecu", where, [&](const auto& v, const std::string& w) {
        const std::string owner = reader.Text(v, w);
        if (NameKey(owner) != NameKey(ecuName)) reader.Fail(w + ": the state of the ECU " + owner + ", not of " + ecuName);
    });
    reader.Optional(root, "variant", where, [&](const auto& v, const std::string& w) { kept.variant = reader.Text(v, w); });
    reader.Optional(root, "dids", where, [&](const auto& v, const std::string& w) {
        reader.RequireObject(v, w);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::optional<Bytes> id = seedkey::BytesFromHex(it.key());
            if (!id || id->size() != 2) reader.Fail(w + ": " + it.key() + " is no data identifier");
            Bytes value = reader.HexBytes(it.value(), w + "." + it.key());
            if (value.size() > kMaxDidLength) reader.Fail(w + "." + it.key() + ": the value does not fit into an answer");
            kept.dids[static_cast<std::uint16_t>((*id)[0] << 8 | (*id)[1])] = std::move(value);
        }
    });
    reader.Optional(root, "parameters", where, [&](const auto& v, const std::string& w) {
        reader.RequireObject(v, w);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::optional<Bytes> id = seedkey::BytesFromHex(it.key());
            if (!id || id->size() != 1) reader.Fail(w + ": " + it.key() + " is no parameter identifier");
            kept.parameters[(*id)[0]] = reader.HexBytes(it.value(), w + "." + it.key());
        }
    });
    reader.Optional(root, "flashed", where, [&](const auto& v, const std::string& w) {
        reader.RequireObject(v, w);
        for (auto it = v.begin(); it != v.end(); ++it) {
            kept.flashed[Utf8ToAnsi(it.key())] = reader.Text(it.value(), w + "." + it.key());
        }
    });
    return kept;
}

bool WriteStateFile(const std::filesystem::path& file, const KeptState& kept, std::string* error) {
    JsonReader::json root = JsonReader::json::object();
    root["ecu"] = AnsiToUtf8(kept.ecu);
    root["variant"] = AnsiToUtf8(kept.variant);
    JsonReader::json dids = JsonReader::json::object();
    for (const auto& [id, value] : kept.dids) {
        const Bytes idBytes{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)};
        dids[seedkey::HexText(idBytes)] = SpacedHex(value);
    }
    root["dids"] = dids;
    JsonReader::json parameters = JsonReader::json::object();
    for (const auto& [id, value] : kept.parameters) parameters[seedkey::HexText(Bytes{id})] = SpacedHex(value);
    root["parameters"] = parameters;
    JsonReader::json flashed = JsonReader::json::object();
    for (const auto& [area, key] : kept.flashed) flashed[AnsiToUtf8(area)] = AnsiToUtf8(key);
    root["flashed"] = flashed;

    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << root.dump(2) << '\n';
        out.close();
        if (!out) {
            if (error) *error = "the state file '" + PathToAnsi(file) + "' cannot be written";
            return false;
        }
    }
    std::error_code failure;
    std::filesystem::rename(temporary, file, failure);
    if (failure) {
        std::filesystem::remove(temporary, failure);
        if (error) *error = "the state file '" + PathToAnsi(file) + "' cannot be replaced";
        return false;
    }
    return true;
}

}  // namespace dorvex
