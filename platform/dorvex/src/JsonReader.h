#pragma once
// Reading the values of a description file's JSON. Every fault throws a
// DescriptionError whose text names the file and the key.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dorvex {

// A JSON value whose end allocates nothing. The library's own end of an array or object
// allocates (it flattens the tree into a vector first), in a destructor that may not throw: an
// end met while an allocation failure unwinds would end the process. This one empties its
// containers from the leaves up first, which frees without allocating.
class JsonDocument {
public:
    JsonDocument() = default;
    explicit JsonDocument(nlohmann::json start) : value(std::move(start)) {}
    ~JsonDocument() { Dismantle(value, 0); }
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    nlohmann::json value;

private:
    static void Dismantle(nlohmann::json& node, int depth) noexcept;
};

class JsonReader {
public:
    using json = nlohmann::json;

    explicit JsonReader(std::string file) : m_file(std::move(file)) {}

    const std::string& File() const { return m_file; }
    [[noreturn]] void Fail(const std::string& what) const;

    // The JSON content of a file, parsed into the document (which is emptied first); fails
    // with what + "cannot be read" or what + "holds no valid JSON (byte N)". A folder or a
    // read error is no content, never a crash, and neither is an allocation failure
    // (std::bad_alloc passes on).
    void ParseFile(const std::filesystem::path& file, const std::string& what, JsonDocument& into) const;

    static const json* Member(const json& object, const char* key);
    static std::string Index(const std::string& where, std::size_t i) { return where + "[" + std::to_string(i) + "]"; }

    void RequireObject(const json& value, const std::string& where) const;
    void RequireArray(const json& value, const std::string& where) const;
    // A member that must be there.
    const json& Required(const json& object, const char* key, const std::string& where) const;

    std::string Text(const json& value, const std::string& where) const;   // to Windows-1252
    // A name or text the description gives the job (a service's, a variant's, a choice's, a
    // coding's, an error's text): Text, and one of the runtime's own words from now on. The job
    // and the trace write these as they stand, so a short secret ("Rea") does not mask inside
    // them ("DJ_ReadDataByIdentifier"), as it does not inside the thesaurus's words. They are
    // taken here, as the description is read, before any line can name them.
    std::string Name(const json& value, const std::string& where) const;
    bool Flag(const json& value, const std::string& where) const;
    std::int64_t Integer(const json& value, const std::string& where, std::int64_t min, std::int64_t max) const;
    std::int32_t Int32(const json& value, const std::string& where) const;
    std::uint16_t UInt16(const json& value, const std::string& where) const;
    std::uint8_t UInt8(const json& value, const std::string& where) const;
    double Real(const json& value, const std::string& where) const;
    // Hexadecimal bytes written as a text, blanks between them allowed: "62 F1 90".
    std::vector<std::uint8_t> HexBytes(const json& value, const std::string& where) const;

    // Reads object[key] with read when present.
    template <class Read>
    void Optional(const json& object, const char* key, const std::string& where, Read read) const {
        if (const json* value = Member(object, key)) read(*value, where.empty() ? std::string(key) : where + "." + key);
    }

    // Calls read for each element of the array object[key], when present.
    template <class Read>
    void EachOf(const json& object, const char* key, const std::string& where, Read read) const {
        Optional(object, key, where, [&](const json& array, const std::string& at) {
            RequireArray(array, at);
            for (std::size_t i = 0; i < array.size(); ++i) read(array[i], Index(at, i));
        });
    }

private:
    std::string m_file;
};

}  // namespace dorvex
