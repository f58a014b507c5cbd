#pragma once
// Answers to the key request in the forms a broken or hostile back-end may send them: the key
// in attributes, CDATA and comments, other quotes and blanks, a second status, an answer cut
// short. Whatever the form, the log never shows the key; the client takes it only from a whole
// key element of a whole answer whose own status is 0.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct KeyAnswerForm {
    const char* name;
    std::string (*response)(const std::string& key);   // what stands between <response> and its end
    bool taken;                                         // the client takes the key
    bool cut = false;                                   // the answer ends with the response, unclosed
    bool outside = false;                               // the key stands outside its element too
};

inline void PrintTo(const KeyAnswerForm& form, std::ostream* out) { *out << form.name; }

// The whole answer of the form with the key, as the back-end sends it.
inline std::string KeyAnswer(const KeyAnswerForm& form, const std::string& key) {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik>\n<header><businesscase>KeyCalculation</businesscase>"
        "</header>\n<response>\n" + form.response(key);
    return form.cut ? head : head + "\n</response>\n</fennik>\n";
}

inline const std::vector<KeyAnswerForm>& KeyAnswerForms() {
    using K = const std::string&;
    static const std::vector<KeyAnswerForm> forms = {
        {"AsTheBackEndSendsIt",
         [](K k) { return "<status>0</status>\n<responseData id=\"1\" type=\"zkbData\"><data type=\"string\" id=\"key\">" + k +
                          "</data></responseData>"; },
         true},
        {"InAnAttributeBehindTheId",
         [](K k) { return "<status>0</status><data type=\"string\" id=\"key\" note=\"" + k + "\">" + k + "</data>"; }, true},
        {"InAnAttributeBeforeTheId",
         [](K k) { return "<status>0</status><data note='" + k + "' type=\"string\" id=\"key\">" + k + "</data>"; }, true},
        {"ElsewhereInTheAnswerToo",
         [](K k) {
             return "<status>0</status><message>" + k + "</message><data type=\"string\" id=\"key\">" + k +
                    "</data><info code=\"" + k + "\"/>" + k;
         },
         true, false, true},
        {"WithBlanksInItsEndTag", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data >"; }, true},
        {"SingleQuotes", [](K k) { return "<status>0</status><data type='string' id='key'>" + k + "</data>"; }, false},
        {"BlanksAroundTheEquals", [](K k) { return "<status>0</status><data type=\"string\" id = \"key\">" + k + "</data>"; }, false},
        {"NoQuotes", [](K k) { return "<status>0</status><data id=key>" + k + "</data>"; }, false},
        {"Cdata", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\"><![CDATA[" + k + "]]></data>"; }, false},
        {"BehindAComment", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\"><!--x-->" + k + "</data>"; }, false},
        {"BehindACommentHoldingAnEndTag",
         [](K k) { return "<status>0</status><data id=\"key\"><!--</data>-->" + k + "</data>"; }, false},
        {"InCdataHoldingAnEndTag", [](K k) { return "<status>0</status><data id=\"key\"><![CDATA[</data>" + k + "]]></data>"; }, false},
        {"SplitByAComment",
         [](K k) { return "<status>0</status><data id=\"key\">" + k.substr(0, 2) + "<!--x-->" + k.substr(2) + "</data>"; }, false},
        {"InANestedElement", [](K k) { return "<status>0</status><data id=\"key\"><data>" + k + "</data></data>"; }, false},
        {"ClosedByAnotherElement", [](K k) { return "<status>0</status><data id=\"key\">" + k + "</datum>"; }, false},
        {"TheIdInsideAValue", [](K k) { return "<status>0</status><data note='x id=\"key\"'>" + k + "</data>"; }, false},
        {"AnEmptyElementWithTheKeyAsAttribute", [](K k) { return "<status>0</status><data id=\"key\" note=\"" + k + "\"/>"; }, false},
        // The back-end closes the connection inside the key, or behind the key element.
        {"CutInsideTheKey", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k.substr(0, 2); }, false, true},
        {"CutBehindTheKeyElement", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false,
         true},
        // The answer's own status is the first one of its response.
        {"AFailedStatusBeforeStatusZero",
         [](K k) { return "<status>7</status><status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false},
        {"AFailedStatusWithAttributesFirst",
         [](K k) { return "<status code=\"7\">7</status><status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; },
         false},
        {"StatusOne", [](K k) { return "<status>1</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false},
        {"TheKeyBeforeTheStatus", [](K k) { return "<data type=\"string\" id=\"key\">" + k + "</data><status>0</status>"; }, false},
    };
    return forms;
}
