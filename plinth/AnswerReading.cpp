#include "plinth/AnswerReading.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>

#include "common/MessageFormat.h"
#include "common/XmlText.h"
#include "plinth/AnswerCopy.h"
#include "plinth/KeyTexts.h"
#include "plinth/PlinthCatalogueTable.h"
#include "win32/CodePage.h"

namespace {

constexpr const char* kAnsiEncoding = "windows-1252";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::wstring_view kMask = L"****";
constexpr std::array<std::wstring_view, 6> kSecretIds = {L"key", L"userName", L"firstName", L"phone", L"fax", L"email"};
constexpr std::array<std::wstring_view, 3> kReleaseFields = {L"ascReleaseVersion", L"xmlSchemaVersion", L"xmlSchemaName"};
constexpr int kNotXmlRow = 911;

bool IsXmlSpace(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n'; }

std::wstring_view Trimmed(std::wstring_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A name without its namespace prefix: the protocol knows no namespaces, so a back-end that
// writes its elements with one still means them.
std::wstring_view LocalName(std::wstring_view name) {
    const std::size_t colon = name.rfind(L':');
    return colon == std::wstring_view::npos ? name : name.substr(colon + 1);
}

bool SameLetters(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return win32::LowerChar(x) == win32::LowerChar(y); });
}

// Whether an id names a secret: wider than what the client takes, so that no spelling of a
// secret id escapes the mask.
bool IsSecretId(std::wstring_view id) {
    const std::wstring_view trimmed = Trimmed(id);
    return std::any_of(kSecretIds.begin(), kSecretIds.end(), [trimmed](std::wstring_view s) { return SameLetters(s, trimmed); });
}

bool NamesKey(std::wstring_view id) { return SameLetters(Trimmed(id), L"key"); }

bool IsKeyChar(wchar_t ch) { return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z'); }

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

// An attribute that may name a secret: "id" in any namespace and any letter case, wider than
// the one the client takes the key by, so that no spelling of it escapes the mask.
bool IsIdName(const XML_Char* name) { return SameLetters(LocalName(Wide(name)), L"id"); }

// Whether any id of the element, in any namespace, names the key.
bool SaysKey(const XML_Char** attributes) {
    for (; attributes[0]; attributes += 2) {
        if (IsIdName(attributes[0]) && NamesKey(Wide(attributes[1]))) return true;
    }
    return false;
}

// The attribute of that name among Expat's name/value pairs.
const XML_Char* Attribute(const XML_Char** attributes, const char* name) {
    for (; attributes[0]; attributes += 2) {
        if (std::strcmp(attributes[0], name) == 0) return attributes[1];
    }
    return nullptr;
}

int AnsiEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    if (std::strcmp(name, kAnsiEncoding) != 0) return XML_STATUS_ERROR;
    for (int byte = 0; byte < 256; ++byte) {
        const std::wstring ch = win32::AnsiToWide(std::string(1, static_cast<char>(byte)));
        info->map[byte] = ch.size() == 1 && ch[0] <= 0xFFFF ? static_cast<int>(ch[0]) : -1;
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

class Reader {
public:
    explicit Reader(AnswerReading& reading) : m_reading(reading) {}

    void Read(std::string_view bytes) {
        std::size_t offset = 0;
        const char* encoding = kAnsiEncoding;
        if (bytes.starts_with(kUtf8Mark)) {
            offset = kUtf8Mark.size();
            encoding = "UTF-8";
        }
        const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(encoding), &XML_ParserFree);
        if (!parser) return;
        m_parser = parser.get();
        XML_SetUserData(m_parser, this);
        XML_SetUnknownEncodingHandler(m_parser, &AnsiEncoding, nullptr);
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetXmlDeclHandler(m_parser, [](void* self, const XML_Char* version, const XML_Char* encodingName, int standalone) {
            static_cast<Reader*>(self)->Declaration(version, encodingName, standalone);
        });
        XML_SetStartDoctypeDeclHandler(m_parser, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
            static_cast<Reader*>(self)->Refuse();
        });
        XML_SetEntityDeclHandler(m_parser, [](void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                              const XML_Char*, const XML_Char*, const XML_Char*) {
            static_cast<Reader*>(self)->Refuse();
        });
        XML_SetElementHandler(
            m_parser, [](void* self, const XML_Char* name, const XML_Char** attributes) { static_cast<Reader*>(self)->Start(name, attributes); },
            [](void* self, const XML_Char* name) { static_cast<Reader*>(self)->End(name); });
        XML_SetCharacterDataHandler(m_parser, [](void* self, const XML_Char* text, int length) {
            static_cast<Reader*>(self)->Text(Wide(text, length));
        });
        XML_SetCommentHandler(m_parser, [](void* self, const XML_Char* text) { static_cast<Reader*>(self)->Comment(Wide(text)); });
        XML_SetProcessingInstructionHandler(m_parser, [](void* self, const XML_Char* target, const XML_Char* data) {
            static_cast<Reader*>(self)->Instruction(Wide(target), Wide(data));
        });
        XML_SetDefaultHandlerExpand(m_parser, [](void* self, const XML_Char* text, int length) {
            static_cast<Reader*>(self)->Outside(Wide(text, length));
        });

        const std::string_view document = bytes.substr(offset);
        const bool parsed = XML_Parse(m_parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
        m_reading.whole = parsed && !m_refused;
        if (m_secretDepth > 0 && m_secretHasContent) m_copy.Markup(kMask);
        // A key element that the answer never closed still says what it holds.
        while (!m_keyTexts.Empty()) m_copy.Mask(m_keyTexts.Close());
        if (!m_reading.whole) NotParsed(offset, document.size());
        Finish();
        m_reading.logCopy = m_copy.Render();
        m_reading.sentKeys = m_copy.Keys();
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
        bool saysKey = false;      // an id of it, in any namespace, names the key
    };

    struct Collected {
        std::wstring text;
        bool mixed = false;        // it holds an element: its text is no value
    };

    void Refuse() {
        m_refused = true;
        XML_StopParser(m_parser, XML_FALSE);
    }

    void Declaration(const XML_Char* version, const XML_Char* encoding, int standalone) {
        std::wstring text = L"<?xml";
        if (version) text += L" version=\"" + XmlEscaped(Wide(version)) + L"\"";
        if (encoding) text += L" encoding=\"" + XmlEscaped(Wide(encoding)) + L"\"";
        if (standalone >= 0) text += standalone ? L" standalone=\"yes\"" : L" standalone=\"no\"";
        m_copy.Markup(text + L"?>");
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
        open.saysKey = SaysKey(attributes);
        if (open.saysKey) m_keyTexts.Open();
        m_stack.push_back(open);
        m_collected.emplace_back();

        WriteStart(name, attributes, open.saysKey);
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
        const bool emptyTag = XML_GetCurrentByteCount(m_parser) == 0;
        const Open open = std::move(m_stack.back());
        const Collected collected = std::move(m_collected.back());
        m_stack.pop_back();
        m_collected.pop_back();
        // Whatever an element that says it holds the key holds is masked wherever else it stands.
        if (open.saysKey) m_copy.Mask(m_keyTexts.Close());
        TakeValue(open, collected);
        WriteEnd(open.name, emptyTag);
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
        m_keyTexts.Text(text);
        if (m_secretDepth > 0) {
            if (!Trimmed(text).empty()) m_secretHasContent = true;
            return;
        }
        m_copy.Value(text);
    }

    void Comment(const std::wstring& text) {
        if (m_secretDepth > 0) {
            m_secretHasContent = true;
            return;
        }
        m_copy.Markup(L"<!--" + text + L"-->");
    }

    void Instruction(const std::wstring& target, const std::wstring& data) {
        if (m_secretDepth > 0) {
            m_secretHasContent = true;
            return;
        }
        m_copy.Markup(L"<?" + target + (data.empty() ? L"" : L" " + data) + L"?>");
    }

    // Blanks between the declaration, the root and what follows it.
    void Outside(const std::wstring& text) {
        if (m_secretDepth == 0 && !text.empty() && Trimmed(text).empty()) m_copy.Markup(text);
    }

    void WriteStart(const std::wstring& name, const XML_Char** attributes, bool saysKey) {
        // Of several ids, one that names the key is the one the copy shows.
        const XML_Char* secretId = nullptr;
        for (const XML_Char** a = attributes; a[0]; a += 2) {
            if (IsIdName(a[0]) && IsSecretId(Wide(a[1])) && (!secretId || !saysKey || NamesKey(Wide(a[1]))))
                secretId = a[1];
        }
        if (m_secretDepth > 0) {
            ++m_secretDepth;
            m_secretHasContent = true;
            return;
        }
        m_copy.Markup(L"<" + name);
        if (secretId) {
            m_copy.Markup(L" id=\"");
            m_copy.Value(Wide(secretId));
            m_copy.Markup(L"\"");
            if (attributes[2]) m_copy.Markup(L" ****");
            m_copy.Markup(L">");
            m_secretDepth = 1;
            m_secretHasContent = false;
            return;
        }
        for (const XML_Char** a = attributes; a[0]; a += 2) {
            m_copy.Markup(L" " + Wide(a[0]) + L"=\"");
            m_copy.Value(Wide(a[1]));
            m_copy.Markup(L"\"");
        }
        m_copy.Markup(L">");
    }

    void WriteEnd(const std::wstring& name, bool emptyTag) {
        if (m_secretDepth > 1) {
            --m_secretDepth;
            return;
        }
        if (m_secretDepth == 1) {
            m_secretDepth = 0;
            if (m_secretHasContent) m_copy.Markup(kMask);
        }
        if (emptyTag) {
            m_copy.CloseEmpty();
        } else {
            m_copy.Markup(L"</" + name + L">");
        }
    }

    void NotParsed(std::size_t offset, std::size_t size) {
        const XML_Index at = XML_GetCurrentByteIndex(m_parser);
        const std::size_t position = at < 0 ? 0 : static_cast<std::size_t>(at);
        const XML_Error error = XML_GetErrorCode(m_parser);
        const std::wstring reason = m_refused ? L"document type declaration refused" : Wide(XML_ErrorString(error));
        const CString arguments[] = {
            FormatText(L"%zu", offset + position), FormatText(L"%lu", static_cast<unsigned long>(XML_GetCurrentLineNumber(m_parser))),
            FormatText(L"%lu", static_cast<unsigned long>(XML_GetCurrentColumnNumber(m_parser)) + 1), CString(reason),
            FormatText(L"%zu", size - std::min(size, position))};
        const wchar_t* row = FindPlinthCatalogueRow(kNotXmlRow);
        m_copy.Markup(L" ");
        m_copy.Markup(FormatThesaurusMessage(row ? row : L"", arguments).str());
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
    std::vector<Open> m_stack;
    std::vector<Collected> m_collected;
    long long m_order = 0;                 // start tags so far
    bool m_keySeen = false;
    bool m_statusMixed = false;
    std::wstring m_statusText;
    std::optional<std::wstring> m_keyText;
    std::map<std::wstring, long long> m_releaseBlocks;               // id -> where it starts
    std::array<std::map<long long, std::wstring>, 3> m_releaseFields; // where each value stands
    int m_secretDepth = 0;                 // inside a secret element: how deep
    bool m_secretHasContent = false;
    KeyTexts m_keyTexts;                   // of the open elements that say they hold the key
    AnswerCopy m_copy;
};

}  // namespace

AnswerReading ReadAnswer(std::string_view bytes) {
    AnswerReading reading;
    Reader(reading).Read(bytes);
    return reading;
}
