#pragma once
// A document the system wrote, read back by an XML parser (Expat) as its reader would: whether
// it is well-formed, and the text of every element and the value of every attribute as the
// parser gives them (UTF-8), in document order.
#include <expat.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct XmlReadBack {
    bool wellFormed = false;
    std::string error;
    std::vector<std::pair<std::string, std::string>> texts;        // element name, its text
    std::vector<std::pair<std::string, std::string>> attributes;   // attribute name, its value

    // The text of the nth element of the name; "<none>" when there is none.
    std::string Text(std::string_view element, std::size_t nth = 0) const { return Find(texts, element, nth); }
    std::string Attribute(std::string_view name, std::size_t nth = 0) const { return Find(attributes, name, nth); }

private:
    static std::string Find(const std::vector<std::pair<std::string, std::string>>& list, std::string_view name, std::size_t nth) {
        for (const auto& [key, value] : list) {
            if (key == name && nth-- == 0) return value;
        }
        return "<none>";
    }
};

// The bytes read in the encoding given (nothing: as the document itself says).
inline XmlReadBack ReadBackXml(std::string_view bytes, const char* encoding = nullptr) {
    struct State {
        XmlReadBack result;
        std::vector<std::size_t> open;   // the open elements' entries in texts
    } state;
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(encoding), &XML_ParserFree);
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto& s = *static_cast<State*>(data);
            for (; attributes[0]; attributes += 2) s.result.attributes.emplace_back(attributes[0], attributes[1]);
            s.open.push_back(s.result.texts.size());
            s.result.texts.emplace_back(name, "");
        },
        [](void* data, const XML_Char*) { static_cast<State*>(data)->open.pop_back(); });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* text, int length) {
        auto& s = *static_cast<State*>(data);
        if (!s.open.empty()) s.result.texts[s.open.back()].second.append(text, static_cast<std::size_t>(length));
    });
    const bool parsed = XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    state.result.wellFormed = parsed;
    if (!parsed) {
        state.result.error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                             std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                             std::to_string(XML_GetCurrentColumnNumber(parser.get()));
    }
    return state.result;
}
