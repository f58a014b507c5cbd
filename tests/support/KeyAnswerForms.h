/*
 * Builds the table of key-request answers that parameterised tests run over. Each KeyAnswerForm
 * pairs a name with a function that writes the body of the response around a given key, plus flags
 * for whether the client should take the key, whether the answer is cut off, whether the key also
 * stands elsewhere, and whether no element claims it. KeyAnswer wraps that body in the
 * declaration, the optional prolog, the fennik root, a KeyCalculation header and the response
 * element, and closes both unless the form is cut. KeyAnswerForms holds every form in one static
 * vector built on the first call, and PrintTo lets Google Test show a form by its name.
 */
#pragma once
// Answers to the key request in the forms a broken, hostile or merely different back-end may
// send them: XML written differently (quotes, blanks, references, namespaces, encodings), the
// key in attributes, CDATA and comments, statuses in the wrong places, a second response, a
// document type, an answer cut short. Whatever the form, the log never shows what an element
// that says it holds the key holds; the client takes the key only from the key element of a
// whole answer whose own status is 0.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Table entries initialise this aggregate by position, so the member order is part of its
// interface. A form that needs a declaration must also spell out taken, cut, outside and
// noKeyElement before it, as AByteOrderMark does with true, false, false, false. Members left out
// of an entry keep the defaults below.
struct KeyAnswerForm {
    // PrintTo prints this name, so it is what a failing parameterised test shows instead of the
    // struct's bytes.
    const char* name;
    // A plain function pointer, not a std::function. The table's lambdas capture nothing, so they
    // convert to it implicitly; a lambda that captured anything would no longer compile into the
    // table.
    std::string (*response)(const std::string& key);   // what stands between <response> and its end
    // Checked entry by entry, every form with cut set also has taken false.
    bool taken;                                         // the client takes the key
    // When set, KeyAnswer returns the text up to the end of the form's response body and leaves
    // out both closing tags.
    bool cut = false;                                   // the answer ends with the response, unclosed
    // Set where the response body repeats the key beyond its element: in other elements' text, in
    // attributes, comments, instructions or names, or as bare text after the element, as
    // ElsewhereInTheAnswerToo does.
    bool outside = false;                               // the key stands outside its element too
    // Only TheIdInsideAValue sets this. There, id="key" stands inside another attribute's value,
    // so no element actually declares that it holds the key.
    bool noKeyElement = false;                          // no element says it holds the key: the text is no secret
    // Always followed by a line break in KeyAnswer, even when empty. With declaration "" and
    // prolog "<!-- answer -->\n<?log on?>\n", the answer therefore opens with "\n<!-- answer -->".
    const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Every non-empty prolog in the table ends with a line break, so <fennik> always starts its
    // own line. The document type forms put their DOCTYPE here because it must come before the
    // root.
    const char* prolog = "";                            // between the declaration and the root
};

// Google Test finds this overload by argument-dependent lookup and uses it whenever it prints a
// KeyAnswerForm parameter.
inline void PrintTo(const KeyAnswerForm& form, std::ostream* out) { *out << form.name; }

// The whole answer of the form with the key, as the back-end sends it.
inline std::string KeyAnswer(const KeyAnswerForm& form, const std::string& key) {
    // The wrapper is fixed for every form: one fennik root, a header naming the KeyCalculation
    // business case, and an opened response. Everything from the first status on comes from the
    // form's own function.
    const std::string head = std::string(form.declaration) + "\n" + form.prolog +
                             "<fennik>\n<header><businesscase>KeyCalculation</businesscase></header>\n<response>\n" +
                             form.response(key);
    // The closing tags are added blindly after the body, so a form can leave its own element open
    // for them to close. ASecondResponseFailedWithTheKey ends the first response inside its body
    // and opens a second one, and these tags then close that second response and the root.
    return form.cut ? head : head + "\n</response>\n</fennik>\n";
}

// The key's third character as a hexadecimal character reference.
inline std::string ThirdAsReference(const std::string& k) {
    // Upper-case digits, so a key character 0x3A is written as "&#x3A;".
    static const char kDigits[] = "0123456789ABCDEF";
    // at(2) throws std::out_of_range for a key shorter than three characters. The cast to unsigned
    // char keeps a byte above 0x7F from going negative before the shift and mask split it into two
    // digits.
    const auto ch = static_cast<unsigned char>(k.at(2));
    // The reference always has exactly two hexadecimal digits. For the key "AB3D", the result is
    // "AB" + "&#x33;" + "D".
    return k.substr(0, 2) + "&#x" + kDigits[ch >> 4] + kDigits[ch & 0x0F] + ";" + k.substr(3);
}

// Returns the same vector every time. C++ initialises the function-local static once, on the first
// call, even when several threads call at the same time, and later calls reuse it.
inline const std::vector<KeyAnswerForm>& KeyAnswerForms() {
    using K = const std::string&;
    // The comment lines inside the list group the entries. Forms marked false are the ones where
    // the client must not take the key, whatever the body looks like.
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
             // The key stands four more times beside its element: in a message, in an info
             // attribute, and as bare text after info. That is why this entry sets outside while
             // leaving cut false.
             return "<status>0</status><message>" + k + "</message><data type=\"string\" id=\"key\">" + k +
                    "</data><info code=\"" + k + "\"/>" + k;
         },
         true, false, true},
        {"WithBlanksInItsEndTag", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data >"; }, true},
        // XML written differently says the same.
        {"SingleQuotes", [](K k) { return "<status>0</status><data type='string' id='key'>" + k + "</data>"; }, true},
        {"BlanksAroundTheEquals", [](K k) { return "<status>0</status><data type=\"string\" id = \"key\">" + k + "</data>"; }, true},
        {"AttributesInAnotherOrder", [](K k) { return "<status>0</status><data id=\"key\" type=\"string\">" + k + "</data>"; }, true},
        {"LineBreaksInsideTheTags",
         [](K k) { return "<status\n>0</status\n><data\n\ttype=\"string\"\r\n  id=\"key\"\n>" + k + "</data\n>"; }, true},
        {"PrettyPrinted",
         [](K k) { return "  <status>\n    0\n  </status>\n  <data type=\"string\" id=\"key\">\n      " + k + "\n    </data>"; }, true},
        {"ACharacterReferenceInTheKey", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + ThirdAsReference(k) + "</data>"; },
         true},
        {"ACharacterReferenceInTheId", [](K k) { return "<status>0</status><data type=\"string\" id=\"&#x6B;ey\">" + k + "</data>"; }, true},
        {"ADecimalReferenceInTheId", [](K k) { return "<status>0</status><data type=\"string\" id=\"k&#101;y\">" + k + "</data>"; }, true},
        {"SixCharactersGiveTheFirstFour", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "A2</data>"; }, true},
        {"InAPrefixedElement",
         [](K k) { return "<status>0</status><f:data xmlns:f=\"urn:fennik\" f:type=\"string\" id=\"key\">" + k + "</f:data>"; }, true},
        {"InADefaultNamespace",
         [](K k) { return "<status xmlns=\"urn:fennik\">0</status><data xmlns=\"urn:fennik\" id=\"key\">" + k + "</data>"; }, true},
        {"AStatusWithAttributes", [](K k) { return "<status code=\"0\">0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, true},
        {"Cdata", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\"><![CDATA[" + k + "]]></data>"; }, true},
        {"BehindAComment", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\"><!--x-->" + k + "</data>"; }, true},
        {"BehindACommentHoldingAnEndTag",
         [](K k) { return "<status>0</status><data id=\"key\"><!--</data>-->" + k + "</data>"; }, true},
        {"SplitByAComment",
         [](K k) { return "<status>0</status><data id=\"key\">" + k.substr(0, 2) + "<!--x-->" + k.substr(2) + "</data>"; }, true},
        {"ACommentedKeyElementBeforeTheReal",
         [](K k) { return "<status>0</status><!--<data id=\"key\">0000</data>--><data type=\"string\" id=\"key\">" + k + "</data>"; },
         true},
        {"ACdataKeyElementBeforeTheReal",
         [](K k) {
             // The CDATA section holds text that looks like a key element with a different value.
             // The real key element follows it, and this is the key the entry expects to be taken.
             return "<status>0</status><info><![CDATA[<data id=\"key\">0000</data>]]></info><data type=\"string\" id=\"key\">" + k +
                    "</data>";
         },
         true},
        {"TheResponseEndInAComment",
         [](K k) { return "<status>0</status><!--</response>--><data type=\"string\" id=\"key\">" + k + "</data>"; }, true},
        {"AByteOrderMark", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, true, false,
         false, false, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        {"AnotherEncodingDeclared", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, true,
         false, false, false, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"},
        {"UTF16Declared", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, true, false,
         false, false, "<?xml version='1.0' encoding='UTF-16' standalone='yes'?>"},
        {"NoDeclarationButAnInstructionAndComments",
         [](K k) { return "<?note x?><status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, true, false, false,
         false, "", "<!-- answer -->\n<?log on?>\n"},
        // What is not the key element of a whole answer whose own status is 0 gives no key.
        {"NoQuotes", [](K k) { return "<status>0</status><data id=key>" + k + "</data>"; }, false},
        {"AnEntityInTheKey", [](K k) { return "<status>0</status><data id=\"key\">" + k.substr(0, 1) + "&amp;" + k.substr(1) + "</data>"; },
         false},
        {"ABlankInsideTheKey", [](K k) { return "<status>0</status><data id=\"key\">" + k.substr(0, 2) + " " + k.substr(2) + "</data>"; },
         false},
        {"AControlCharacterInTheKey", [](K k) { return "<status>0</status><data id=\"key\">" + k.substr(0, 2) + "\x01" + k.substr(2) + "</data>"; },
         false},
        {"ATabReferenceInTheKey", [](K k) { return "<status>0</status><data id=\"key\">" + k.substr(0, 2) + "&#9;" + k.substr(2) + "</data>"; },
         false},
        {"AnUndefinedEntityInTheKey", [](K k) { return "<status>0</status><data id=\"key\">" + k + "&nbsp;</data>"; }, false},
        {"AReferenceInAName", [](K k) { return "<status>0</status><d&#97;ta id=\"key\">" + k + "</data>"; }, false},
        {"InCdataHoldingAnEndTag", [](K k) { return "<status>0</status><data id=\"key\"><![CDATA[</data>" + k + "]]></data>"; }, false},
        {"InANestedElement", [](K k) { return "<status>0</status><data id=\"key\"><data>" + k + "</data></data>"; }, false},
        {"NestedDeeperThanTheResponsesData",
         [](K k) { return "<status>0</status><info><data type=\"string\" id=\"key\">" + k + "</data></info>"; }, false},
        {"ClosedByAnotherElement", [](K k) { return "<status>0</status><data id=\"key\">" + k + "</datum>"; }, false},
        {"TheIdInsideAValue", [](K k) { return "<status>0</status><data note='x id=\"key\"'>" + k + "</data>"; }, false, false, false,
         true},
        {"AnIdOfOtherLetters", [](K k) { return "<status>0</status><data id=\"Key\">" + k + "</data>"; }, false},
        {"AnEmptyElementWithTheKeyAsAttribute", [](K k) { return "<status>0</status><data id=\"key\" note=\"" + k + "\"/>"; }, false},
        {"AnEmptyKeyElementBeforeTheKey",
         [](K k) { return "<status>0</status><data id=\"key\"> </data><data type=\"string\" id=\"key\">" + k + "</data>"; }, false},
        {"ADocumentTypeDefiningTheKey", [](K) { return std::string("<status>0</status><data type=\"string\" id=\"key\">&k;</data>"); },
         false, false, false, false, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<!DOCTYPE fennik [<!ENTITY k \"QXZ7\">]>\n"},
        // A document type that defines nothing says nothing: the answer reads as without it.
        {"ADocumentTypeOnly", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, true, false,
         false, false, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<!DOCTYPE fennik>\n"},
        {"ADocumentTypeNamingItsDefinition", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; },
         true, false, false, false, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<!DOCTYPE fennik SYSTEM \"fennik_v10.dtd\">\n"},
        {"APublicDocumentTypeWithAnAngleInItsLiteral",
         [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, true, false, false, false,
         "<?xml version=\"1.0\"?>", "<!DOCTYPE fennik PUBLIC \"-//Fennik//Answer 1.0//DE\" \"http://127.0.0.1:9/a>b.dtd\">\n"},
        // What a definition elsewhere would give is never read: the answer is refused.
        {"ADocumentTypeNamingItsDefinitionAndAnEntityOfIt",
         [](K) { return std::string("<status>0</status><data type=\"string\" id=\"key\">&k;</data>"); }, false, false, false, false,
         "<?xml version=\"1.0\" standalone=\"no\"?>", "<!DOCTYPE fennik SYSTEM \"fennik_v10.dtd\">\n"},
        {"AnEmptyInternalSubset", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false,
         false, false, false, "<?xml version=\"1.0\"?>", "<!DOCTYPE fennik []>\n"},
        // The back-end closes the connection inside the key, or behind the key element.
        {"CutInsideTheKey", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k.substr(0, 2); }, false, true},
        {"CutBehindTheKeyElement", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false,
         true},
        {"CutBehindACommentedResponseEnd",
         [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data><!--</response>-->"; }, false, true},
        {"JunkBehindTheRoot", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data></response></fennik><x/><response>"; },
         false},
        // The answer's own status is the first one of its response.
        {"AFailedStatusBeforeStatusZero",
         [](K k) { return "<status>7</status><status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false},
        {"AFailedStatusWithAttributesFirst",
         [](K k) { return "<status code=\"7\">7</status><status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; },
         false},
        {"StatusOne", [](K k) { return "<status>1</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false},
        {"StatusMinusOne", [](K k) { return "<status>-1</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false},
        {"StatusSevenBehindABlank", [](K k) { return "<status> 7</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false},
        {"AStatusThatIsNoNumber", [](K k) { return "<status>0x</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false},
        {"TheKeyBeforeTheStatus", [](K k) { return "<data type=\"string\" id=\"key\">" + k + "</data><status>0</status>"; }, false},
        {"StatusZeroInAComment",
         [](K k) { return "<!--<status>0</status>--><status>7</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false},
        {"StatusZeroInCdata",
         [](K k) { return "<info><![CDATA[<status>0</status>]]></info><status>7</status><data type=\"string\" id=\"key\">" + k + "</data>"; },
         false},
        {"StatusZeroInANestedElement",
         [](K k) { return "<info><status>0</status></info><status>7</status><data type=\"string\" id=\"key\">" + k + "</data>"; },
         false},
        {"OnlyANestedStatusZero",
         [](K k) { return "<info><status>0</status></info><data type=\"string\" id=\"key\">" + k + "</data>"; }, false},
        {"StatusZeroHoldingAnElement",
         [](K k) { return "<status>0<b/></status><data type=\"string\" id=\"key\">" + k + "</data>"; }, false},
        {"ASecondResponseFailedWithTheKey",
         [](K k) { return "<status>0</status></response>\n<response><status>7</status><data type=\"string\" id=\"key\">" + k + "</data>"; },
         false},
        // More XML written differently.
        {"AnXml11Declaration", [](K k) { return "<status>0</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, true, false,
         false, false, "<?xml version=\"1.1\" encoding=\"windows-1252\" standalone=\"no\"?>"},
        {"AReferenceSpellsTheStatus", [](K k) { return "<status>&#48;</status><data type=\"string\" id=\"key\">" + k + "</data>"; }, true},
        {"InABlockOfAnotherKind",
         [](K k) { return "<status>0</status><responseData id=\"9\" type=\"other\"><data id=\"key\">" + k + "</data></responseData>"; },
         true},
        {"APrefixedResponseAndStatus",
         [](K k) {
             // The first, unprefixed response carries status 7 and is closed here. The prefixed
             // response that follows holds status 0 and the key, and the trailing "<response>"
             // gives KeyAnswer's appended "</response>" something to close.
             return "<status>7</status></response><f:response xmlns:f=\"urn:f\"><f:status>0</f:status><f:data id=\"key\">" + k +
                    "</f:data></f:response><response>";
         },
         false},
        {"AnIdWithBlanks", [](K k) { return "<status>0</status><data id=\" key \">" + k + "</data>"; }, false},
        {"APrefixedId", [](K k) { return "<status>0</status><data xmlns:x=\"urn:x\" x:id=\"key\">" + k + "</data>"; }, false},
        // Whatever an element that says it holds the key holds is masked elsewhere: whether
        // another of its ids names another secret, the key stands in a child or in a key element
        // inside it, or the answer ends before the element does.
        {"ASecondIdNamingAnotherSecret",
         [](K k) { return "<status>0</status><m>" + k + "</m><data xmlns:x=\"urn:x\" id=\"key\" x:id=\"email\">" + k + "</data>"; },
         true, false, true},
        {"AKeyElementHoldingAnElement", [](K k) { return "<status>0</status><m>" + k + "</m><data id=\"key\"><b>" + k + "</b></data>"; },
         false, false, true},
        {"AKeyElementInsideAKeyElement",
         [](K k) { return "<status>0</status><m a=\"" + k + "\"/><data id=\"key\">AB<data id=\"KEY\">" + k + "</data></data>"; }, false,
         false, true},
        {"ElsewhereAndCutInsideTheKeyElement", [](K k) { return "<status>0</status><m>" + k + "</m><data id=\"key\">" + k; }, false,
         true, true},
        {"ElsewhereInCommentsInstructionsAndNames",
         [](K k) {
             // The key appears inside a comment, a processing instruction, an element name, an
             // attribute name, an attribute value, and a comment after the key element. Only the
             // key element itself is meant to supply the key.
             return "<status>0</status><!--" + k + "--><?p " + k + "?><x." + k + " y-" + k + "=\"" + k + "\"/><data id=\"key\">" + k +
                    "</data><!--" + k + "-->";
         },
         true, false, true},
        {"AnotherIdInAnotherNamespaceBesideIt",
         [](K k) { return "<status>0</status><data xmlns:x=\"urn:x\" x:id=\"other\" id=\"key\">" + k + "</data>"; }, true},
        {"SplitAcrossCdataTextACommentAndAnInstruction",
         [](K k) {
             // The four pieces put back together give exactly the key for any key of at least
             // three characters. Below three, k.substr(3) throws std::out_of_range.
             return "<status>0</status><data id=\"key\"><![CDATA[" + k.substr(0, 1) + "]]>" + k.substr(1, 1) + "<!--x-->" + k.substr(2, 1) +
                    "<?p?>" + k.substr(3) + "</data>";
         },
         true},
        // Statuses that are no 0, or no number.
        {"StatusPlusZero", [](K k) { return "<status>+0</status><data id=\"key\">" + k + "</data>"; }, true},
        {"StatusZeroZero", [](K k) { return "<status>00</status><data id=\"key\">" + k + "</data>"; }, true},
        {"StatusHexadecimalZero", [](K k) { return "<status>0x0</status><data id=\"key\">" + k + "</data>"; }, false},
        {"StatusZeroPointZero", [](K k) { return "<status>0.0</status><data id=\"key\">" + k + "</data>"; }, false},
        {"StatusEmpty", [](K k) { return "<status/><data id=\"key\">" + k + "</data>"; }, false},
        {"StatusArabicIndicZero", [](K k) { return "<status>&#x660;</status><data id=\"key\">" + k + "</data>"; }, false},
        {"StatusHugeNumber", [](K k) { return "<status>99999999999999999999999</status><data id=\"key\">" + k + "</data>"; }, false},
        {"AStatusInANestedResponse",
         [](K k) { return "<status>7</status><response><status>0</status><data id=\"key\">" + k + "</data></response>"; }, false},
        {"AnEmptyFirstResponse", [](K k) { return "</response><response><status>0</status><data id=\"key\">" + k + "</data>"; }, false},
        // References to characters that a key cannot hold or XML does not know.
        {"ANonAsciiReferenceInTheKey", [](K k) { return "<status>0</status><data id=\"key\">" + k.substr(0, 2) + "&#xC4;" + k.substr(2) + "</data>"; },
         false},
        {"ASurrogateReferenceInTheKey",
         [](K k) { return "<status>0</status><data id=\"key\">" + k.substr(0, 2) + "&#xD800;" + k.substr(2) + "</data>"; }, false},
        {"AZeroReferenceInTheKey", [](K k) { return "<status>0</status><data id=\"key\">" + k.substr(0, 2) + "&#0;" + k.substr(2) + "</data>"; },
         false},
        {"AHugeReferenceInTheKey",
         [](K k) { return "<status>0</status><data id=\"key\">" + k.substr(0, 2) + "&#99999999999;" + k.substr(2) + "</data>"; }, false},
        // Document types that would expand or fetch entities, and other encodings.
        {"ABillionLaughs", [](K) { return std::string("<status>0</status><data id=\"key\">&d;</data>"); }, false, false, false, false,
         "<?xml version=\"1.0\"?>",
         "<!DOCTYPE fennik [<!ENTITY a \"QXZ7\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>\n"},
        {"AnExternalEntity", [](K k) { return "<status>0</status><data id=\"key\">" + k + "&e;</data>"; }, false, false, false, false,
         "<?xml version=\"1.0\"?>", "<!DOCTYPE fennik [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>\n"},
        {"AUTF16ByteOrderMark", [](K k) { return "<status>0</status><data id=\"key\">" + k + "</data>"; }, false, false, false, false,
         "\xFF\xFE<?xml version=\"1.0\" encoding=\"UTF-16\"?>"},
        {"AnUnknownEncodingDeclared", [](K k) { return "<status>0</status><data id=\"key\">" + k + "</data>"; }, true, false, false,
         false, "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?>"},
        {"AnIdAttributeOfOtherLetters", [](K k) { return "<status>0</status><m>" + k + "</m><data ID=\"key\">" + k + "</data>"; }, false,
         false, true},
    };
    // The reference stays valid for the life of the program, so callers may keep pointers to
    // individual forms.
    return forms;
}
