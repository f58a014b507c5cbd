#include "plinth/AnswerReading.h"

#include <expat.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>

#include "afx/JobSecrets.h"
#include "afx/ShownTexts.h"
#include "common/MessageFormat.h"
#include "plinth/SecretMask.h"
#include "plinth/PlinthCatalogueTable.h"
#include "win32/CodePage.h"

namespace {

constexpr const char* kAnsiEncoding = "windows-1252";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::array<std::wstring_view, 3> kReleaseFields = {L"ascReleaseVersion", L"xmlSchemaVersion", L"xmlSchemaName"};
constexpr int kNotXmlRow = 911;

// The names of the protocol that the reader knows are the library's own words in the answers'
// lines: a short secret does not mask them inside them, as the thesaurus's words ("Ada" in
// "releaseMetaData"). Taken when the library is loaded.
[[maybe_unused]] const bool kProtocolWords = [] {
    afx::AddJobFixedText(L"response responseData status data userData releaseMetaData zkbData maintenanceData");
    for (const std::wstring_view field : kReleaseFields) afx::AddJobFixedText(field);
    return true;
}();

bool IsXmlSpace(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n'; }

std::wstring_view Trimmed(std::wstring_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The status text as a number: blanks around it, an optional sign, decimal digits. A number
// too large for the type reads as the largest, which is no 0 either.
std::optional<long long> StatusNumber(std::wstring_view text) {
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
        negative = text.front() == L'-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    long long number = 0;
    for (const wchar_t ch : text) {
        if (ch < L'0' || ch > L'9') return std::nullopt;
        number = number > (LLONG_MAX - (ch - L'0')) / 10 ? LLONG_MAX : number * 10 + (ch - L'0');
    }
    return negative ? -number : number;
}

std::wstring Wide(const XML_Char* text, int length = -1) {
    return win32::Utf8ToWide(length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(length)));
}

// The attribute of that name among Expat's name/value pairs.
const XML_Char* Attribute(const XML_Char** attributes, const char* name) {
    for (; attributes[0]; attributes += 2) {
        if (std::strcmp(attributes[0], name) == 0) return attributes[1];
    }
    return nullptr;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int AnsiEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    if (!SameName(name, kAnsiEncoding) && !SameName(name, "cp1252")) return XML_STATUS_ERROR;
    for (int byte = 0; byte < 256; ++byte) {
        const std::wstring ch = win32::AnsiToWide(std::string(1, static_cast<char>(byte)));
        info->map[byte] = ch.size() == 1 && ch[0] <= 0xFFFF ? static_cast<int>(ch[0]) : -1;
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// The encoding that the answer's XML declaration names; empty when it names none.
std::string DeclaredEncoding(std::string_view bytes) {
    if (!bytes.starts_with("<?xml")) return {};
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos) return {};
    const std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos) return {};
    return std::string(declaration.substr(at + 1, end - at - 1));
}

bool IsUtf8(std::string_view bytes) {
    return win32::WideToUtf8(win32::Utf8ToWide(bytes)) == bytes;
}

// How the answer's bytes are read: in the encoding it declares where that is an encoding of one
// byte per character that the client knows (Windows-1252, the code page of the back-end's older
// answers, or ISO-8859-1, by any of their names); in the encoding that a UTF-16 byte-order mark
// or the declaration names where ICU knows it and the bytes are in it (ISO-8859-15, the other
// code pages); otherwise (UTF-8 declared, nothing declared, an encoding the bytes cannot be in or
// one nobody knows) as UTF-8 when the bytes are UTF-8 (a byte-order mark says so too), else as
// Windows-1252.
struct AnswerEncoding {
    const char* name;
    std::size_t offset = 0;   // of the document behind a byte-order mark
    // Of an answer that ICU decodes: its text, which the parser reads as UTF-8.
    std::optional<std::wstring> converted;

    std::wstring Decode(std::string_view document) const {
        if (converted) return *converted;
        if (SameName(name, "UTF-8")) return win32::Utf8ToWide(document);
        if (SameName(name, "ISO-8859-1")) {
            std::wstring text;
            for (const char byte : document) text += static_cast<wchar_t>(static_cast<unsigned char>(byte));
            return text;
        }
        return win32::AnsiToWide(document);
    }
};

// The bytes in an encoding ICU knows; nothing when it knows none of that name or a byte is not
// in it.
std::optional<std::wstring> Converted(std::string_view bytes, const char* encoding) {
    if (bytes.size() > INT32_MAX / 4) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding, &status), &ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::u16string units(bytes.size() * 2 + 2, u'\0');
    const int32_t length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    std::wstring text;
    for (int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U16_NEXT(units.data(), at, length, c);
        text += static_cast<wchar_t>(c);
    }
    return text;
}

// The encodings a back-end may write a text in without saying so.
constexpr const char* kUndeclaredEncodings[] = {
    "UTF-8",        "ISO-8859-2",   "ISO-8859-4",   "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",
    "ISO-8859-9",   "ISO-8859-13",  "ISO-8859-15",  "ISO-8859-16",  "windows-1250", "windows-1251", "windows-1253",
    "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258", "windows-874",  "KOI8-R",
    "KOI8-U",       "GBK",          "Big5",         "EUC-KR",
};

// The text in an encoding, nothing where a character is not in it.
std::optional<std::string> Encoded(const std::wstring& text, const char* encoding) {
    std::u16string units;
    for (const wchar_t ch : text) {
        if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
        UChar pair[2];
        int32_t length = 0;
        U16_APPEND_UNSAFE(pair, length, static_cast<UChar32>(ch));
        units.append(reinterpret_cast<const char16_t*>(pair), static_cast<std::size_t>(length));
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding, &status), &ucnv_close);
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::string bytes(units.size() * 4 + 4, '\0');
    const int32_t length = ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                           reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), &status);
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(status)) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

// A secret joins the job's set as it was read and as every later answer may carry it: written in
// an encoding the answer does not declare, its bytes are read as Windows-1252 ("Wąsowicz" in
// ISO-8859-2 reads "W±sowicz").
void AddSecretInEveryReading(const std::wstring& secret) {
    afx::AddJobSecret(secret);
    if (std::all_of(secret.begin(), secret.end(), [](wchar_t ch) { return ch < 0x80; })) return;
    for (const char* encoding : kUndeclaredEncodings) {
        const std::optional<std::string> bytes = Encoded(secret, encoding);
        if (bytes) afx::AddJobSecret(win32::AnsiToWide(*bytes));
    }
}

AnswerEncoding EncodingOf(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) return {"UTF-8", kUtf8Mark.size(), std::nullopt};
    for (const auto& [mark, name] : {std::pair{std::string_view("\xFF\xFE"), "UTF-16LE"}, std::pair{std::string_view("\xFE\xFF"), "UTF-16BE"}}) {
        if (!bytes.starts_with(mark)) continue;
        if (std::optional<std::wstring> text = Converted(bytes.substr(mark.size()), name)) return {"UTF-8", mark.size(), std::move(text)};
    }
    const std::string declared = DeclaredEncoding(bytes);
    for (const char* name : {kAnsiEncoding, "cp1252"}) {
        if (SameName(declared, name)) return {kAnsiEncoding, 0, std::nullopt};
    }
    for (const char* name : {"ISO-8859-1", "latin1", "ISO_8859-1", "l1"}) {
        if (SameName(declared, name)) return {"ISO-8859-1", 0, std::nullopt};
    }
    // A declaration of a single-byte or other code page: read in it, as it says.
    if (!declared.empty() && !SameName(declared, "UTF-8") && !SameName(declared, "US-ASCII") && !declared.starts_with("UTF") &&
        !declared.starts_with("utf")) {
        // Its declaration must read as itself in it: ASCII bytes are in no EBCDIC page.
        std::optional<std::wstring> text = Converted(bytes, declared.c_str());
        if (text && text->starts_with(L"<?xml")) return {"UTF-8", 0, std::move(text)};
    }
    return {IsUtf8(bytes) ? "UTF-8" : kAnsiEncoding, 0, std::nullopt};
}

// An answer's declared encoding may lie: UTF-8 declared with a byte of another code page in
// it, UTF-8 bytes declared Windows-1252 or ISO-8859-1. A reader of the log may meet its secrets
// in any of those readings, so each of them gives its secrets to the job's set: the bytes as
// UTF-8 where they are UTF-8 (every other byte as its Windows-1252 character), as Windows-1252,
// and in the code page that the answer declares. A reading that is the one the answer was read
// in, or that does not decode, adds nothing new.
void AddSecretsOfOtherReadings(std::string_view raw, const std::wstring& read) {
    if (std::all_of(raw.begin(), raw.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) return;
    std::vector<std::wstring> readings;
    std::wstring mixed = win32::NativeNameToWide(raw);
    for (wchar_t& ch : mixed) ch = win32::TextChar(ch);
    readings.push_back(std::move(mixed));
    readings.push_back(win32::AnsiToWide(raw));
    const std::string declared = DeclaredEncoding(raw);
    if (!declared.empty()) {
        if (std::optional<std::wstring> text = Converted(raw, declared.c_str())) readings.push_back(std::move(*text));
    }
    std::unordered_set<std::wstring> seen{read};
    for (const std::wstring& reading : readings) {
        if (!seen.insert(reading).second) continue;
        std::vector<std::wstring> own;
        static_cast<void>(MaskSecretsInPlace(reading, {}, &own));
        for (const std::wstring& secret : own) AddSecretInEveryReading(secret);
    }
}

class Reader {
public:
    explicit Reader(AnswerReading& reading) : m_reading(reading) {}

    void Read(std::string_view bytes) {
        const AnswerEncoding encoding = EncodingOf(bytes);
        const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(encoding.name), &XML_ParserFree);
        if (!parser) return;
        m_parser = parser.get();
        XML_SetUserData(m_parser, this);
        XML_SetUnknownEncodingHandler(m_parser, [](void* self, const XML_Char* name, XML_Encoding* info) {
            int known = XML_STATUS_ERROR;
            Guarded(self, [&](Reader&) { known = AnsiEncoding(nullptr, name, info); });
            return known;
        }, this);
        // Nothing outside the answer is ever read: no external subset, no parameter entity.
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
        // A document type that only names its type and where its definition stands is read as
        // an answer without one; what would define anything (an internal subset, an entity) is
        // refused, and so is a reference to an entity that the document never defined.
        XML_SetStartDoctypeDeclHandler(m_parser, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int internalSubset) {
            if (internalSubset) Guarded(self, [](Reader& reader) { reader.Refuse(); });
        });
        XML_SetEntityDeclHandler(m_parser, [](void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                              const XML_Char*, const XML_Char*, const XML_Char*) {
            Guarded(self, [](Reader& reader) { reader.Refuse(); });
        });
        XML_SetSkippedEntityHandler(m_parser, [](void* self, const XML_Char*, int) {
            Guarded(self, [](Reader& reader) { reader.Refuse(); });
        });
        XML_SetElementHandler(
            m_parser,
            [](void* self, const XML_Char* name, const XML_Char** attributes) {
                Guarded(self, [&](Reader& reader) { reader.Start(name, attributes); });
            },
            [](void* self, const XML_Char* name) { Guarded(self, [&](Reader& reader) { reader.End(name); }); });
        XML_SetCharacterDataHandler(m_parser, [](void* self, const XML_Char* text, int length) {
            Guarded(self, [&](Reader& reader) { reader.Text(Wide(text, length)); });
        });

        // A decoded answer is handed to the parser as UTF-8.
        const std::string decoded = encoding.converted ? win32::WideToUtf8(*encoding.converted) : std::string();
        const std::string_view document = encoding.converted ? std::string_view(decoded) : bytes.substr(encoding.offset);
        const bool parsed = XML_Parse(m_parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
        // What a handler met is the reading's failure, not an answer that does not parse.
        if (m_escaped) std::rethrow_exception(m_escaped);
        m_reading.whole = parsed && !m_refused;
        // Of an answer that does not parse nothing is shown: where its secrets stand is not known.
        if (m_reading.whole) {
            // The answer's secrets join the job's, which the copy masks too: a secret an earlier
            // answer gave never stands in the clear in a later one.
            // The user's id is what the log shows of the user, wherever it stands: what the copy
            // masks of it is a secret's own characters alone, not a run of one it merely holds.
            if (m_reading.user.userId) afx::AddJobShownText(*m_reading.user.userId);
            std::vector<std::wstring> own;
            const std::wstring text = encoding.Decode(document);
            m_reading.logCopy = MaskSecretsInPlace(text, afx::JobSecrets(), &own, afx::JobShownTexts());
            for (const std::wstring& secret : own) AddSecretInEveryReading(secret);
            // Behind a UTF-16 byte-order mark the bytes have no other reading.
            if (encoding.offset == 0 || !encoding.converted) AddSecretsOfOtherReadings(bytes.substr(encoding.offset), text);
        } else {
            m_reading.logCopy = NotParsed(bytes.size(), encoding.offset);
        }
        Finish();
    }

private:
    enum class Role { Other, Root, Response, Status, Block, KeyElement, UserField, ReleaseField };

    struct Open {
        Role role = Role::Other;
        std::wstring name;
        int field = -1;            // which user or release field
        long long order = 0;       // how many start tags came before it
        bool userBlock = false;    // a block: the user-data block
        bool releaseBlock = false; // a block: a release block
    };

    struct Collected {
        std::wstring text;
        bool mixed = false;        // it holds an element: its text is no value
    };

    // The parser is C: nothing may be thrown through it. What a handler meets (an allocation
    // that fails) stops the parse, and the reading throws it once the parser has returned.
    template <typename Handle>
    static void Guarded(void* self, Handle handle) {
        Reader& reader = *static_cast<Reader*>(self);
        if (reader.m_escaped) return;
        try {
            handle(reader);
        } catch (...) {
            reader.m_escaped = std::current_exception();
            XML_StopParser(reader.m_parser, XML_FALSE);
        }
    }

    void Refuse() {
        m_refused = true;
        XML_StopParser(m_parser, XML_FALSE);
    }

    void Start(const XML_Char* rawName, const XML_Char** attributes) {
        const std::wstring name = Wide(rawName);
        const std::wstring_view local = LocalName(name);
        Open open;
        open.name = name;
        const Open* parent = m_stack.empty() ? nullptr : &m_stack.back();
        // The element's parent now holds markup: its text is no value.
        if (parent) m_collected.back().mixed = true;
        open.order = m_order++;

        const XML_Char* id = Attribute(attributes, "id");
        const std::wstring idText = id ? Wide(id) : std::wstring();
        if (!parent && local == L"response") {
            // An answer that is its response alone.
            m_reading.hasResponse = true;
            open.role = Role::Response;
        } else if (!parent) {
            open.role = Role::Root;
        } else if (parent->role == Role::Root && local == L"response" && !m_reading.hasResponse) {
            m_reading.hasResponse = true;
            open.role = Role::Response;
        } else if (parent->role == Role::Response && local == L"status" && !m_reading.hasStatus) {
            m_reading.hasStatus = true;
            open.role = Role::Status;
        } else if (id && idText == L"key" && m_reading.hasStatus && !m_keySeen &&
                   (parent->role == Role::Response || parent->role == Role::Block)) {
            // The first key element behind the status: the one the key is taken from.
            m_keySeen = true;
            open.role = Role::KeyElement;
        } else if (parent->role == Role::Response && local == L"responseData") {
            StartBlock(open, id ? idText : std::wstring(), Attribute(attributes, "type"));
        } else if (parent->role == Role::Block && local == L"data") {
            StartField(open, *parent, idText, Attribute(attributes, "type"));
        }
        m_stack.push_back(open);
        m_collected.emplace_back();
    }

    void StartBlock(Open& open, const std::wstring& id, const XML_Char* type) {
        open.role = Role::Block;
        const std::wstring kind = type ? Wide(type) : std::wstring();
        if (kind == L"userData" && id == L"1" && !m_reading.hasUserData) {
            m_reading.hasUserData = true;
            open.userBlock = true;
        } else if (kind == L"releaseMetaData") {
            open.releaseBlock = true;
            m_releaseBlocks.emplace(id, open.order);   // the first block of an id counts
        }
    }

    void StartField(Open& open, const Open& block, const std::wstring& id, const XML_Char* type) {
        if (!type || std::strcmp(type, "string") != 0) return;
        static constexpr std::array<std::wstring_view, 6> kUserFields = {L"userId", L"userName", L"firstName",
                                                                          L"phone",  L"fax",      L"email"};
        if (block.userBlock) {
            const auto at = std::find(kUserFields.begin(), kUserFields.end(), id);
            if (at == kUserFields.end()) return;
            open.role = Role::UserField;
            open.field = static_cast<int>(at - kUserFields.begin());
        } else if (block.releaseBlock) {
            const auto at = std::find(kReleaseFields.begin(), kReleaseFields.end(), id);
            if (at == kReleaseFields.end()) return;
            open.role = Role::ReleaseField;
            open.field = static_cast<int>(at - kReleaseFields.begin());
        }
    }

    void End(const XML_Char*) {
        const Open open = std::move(m_stack.back());
        const Collected collected = std::move(m_collected.back());
        m_stack.pop_back();
        m_collected.pop_back();
        TakeValue(open, collected);
    }

    void TakeValue(const Open& open, const Collected& collected) {
        if (collected.mixed && open.role != Role::Other && open.role != Role::Root && open.role != Role::Response &&
            open.role != Role::Block) {
            if (open.role == Role::Status) m_statusMixed = true;
            return;
        }
        const std::wstring value(Trimmed(collected.text));
        switch (open.role) {
        case Role::Status: m_statusText = value; break;
        case Role::KeyElement: m_keyText = value; break;
        case Role::UserField: {
            std::optional<std::wstring>* fields[] = {&m_reading.user.userId, &m_reading.user.userName, &m_reading.user.firstName,
                                                      &m_reading.user.phone,  &m_reading.user.fax,      &m_reading.user.email};
            if (!*fields[open.field]) *fields[open.field] = value;
            break;
        }
        case Role::ReleaseField: m_releaseFields[static_cast<std::size_t>(open.field)].emplace(open.order, value); break;
        default: break;
        }
    }

    void Text(const std::wstring& text) {
        if (!m_collected.empty()) m_collected.back().text += text;
    }

    // The answer's length and where the parser stopped, and why in the parser's own words.
    std::wstring NotParsed(std::size_t size, std::size_t offset) const {
        const XML_Index at = XML_GetCurrentByteIndex(m_parser);
        const std::size_t position = at < 0 ? 0 : static_cast<std::size_t>(at);
        const XML_Error error = XML_GetErrorCode(m_parser);
        const std::wstring reason = m_refused ? L"document type declaration refused" : Wide(XML_ErrorString(error));
        const CString arguments[] = {
            FormatText(L"%zu", size), FormatText(L"%zu", offset + position),
            FormatText(L"%lu", static_cast<unsigned long>(XML_GetCurrentLineNumber(m_parser))),
            FormatText(L"%lu", static_cast<unsigned long>(XML_GetCurrentColumnNumber(m_parser)) + 1), CString(reason)};
        const wchar_t* row = FindPlinthCatalogueRow(kNotXmlRow);
        return FormatThesaurusMessage(row ? row : L"", arguments).str();
    }

    void Finish() {
        if (!m_reading.whole) return;
        if (m_reading.hasStatus && !m_statusMixed) m_reading.status = StatusNumber(m_statusText);
        const bool keyValid = m_keyText && !m_keyText->empty() &&
                              std::all_of(m_keyText->begin(), m_keyText->begin() + static_cast<std::ptrdiff_t>(std::min(kKeyChars, m_keyText->size())), IsKeyChar);
        if (m_reading.status == 0 && keyValid) m_reading.key = m_keyText->substr(0, kKeyChars);
        FinishReleases();
    }

    // Blocks 1, 2, ... as long as each follows; a block's field is the first of its kind at or
    // behind the block's start, and a block without a schema name behind it ends the list.
    void FinishReleases() {
        for (int n = 1;; ++n) {
            const auto block = m_releaseBlocks.find(std::to_wstring(n));
            if (block == m_releaseBlocks.end()) break;
            m_reading.hasReleases = true;
            AnswerRelease entry;
            std::wstring* values[] = {&entry.ascReleaseVersion, &entry.xmlSchemaVersion, &entry.xmlSchemaName};
            bool named = false;
            for (std::size_t field = 0; field < kReleaseFields.size(); ++field) {
                const auto value = m_releaseFields[field].lower_bound(block->second);
                if (value == m_releaseFields[field].end()) continue;
                *values[field] = value->second;
                if (field == 2) named = true;
            }
            m_reading.releases.push_back(entry);
            if (!named) break;
        }
    }

    AnswerReading& m_reading;
    XML_Parser m_parser = nullptr;
    bool m_refused = false;
    std::exception_ptr m_escaped;
    std::vector<Open> m_stack;
    std::vector<Collected> m_collected;
    long long m_order = 0;                 // start tags so far
    bool m_keySeen = false;
    bool m_statusMixed = false;
    std::wstring m_statusText;
    std::optional<std::wstring> m_keyText;
    std::map<std::wstring, long long> m_releaseBlocks;               // id -> where it starts
    std::array<std::map<long long, std::wstring>, 3> m_releaseFields; // where each value stands
};

}  // namespace

AnswerReading ReadAnswer(std::string_view bytes) {
    AnswerReading reading;
    Reader(reading).Read(bytes);
    return reading;
}
