// The ECU data XML tree when the heap runs out while a part of it is made: the operation
// that meets the failure logs it, the part-number element and its maker pass it on to the
// export, which logs its own line and answers 0, and nothing made so far stays behind.
#include <string>
#include <vector>

#include "BroskFixture.h"
#include "FailingAllocation.h"
#include "brosk/jobs/Brosk.h"

namespace {

constexpr std::size_t kTextBytes = XML_TEXT_CHARS * sizeof(wchar_t);

std::wstring FatalLine(const std::wstring& className, const std::wstring& method, const std::wstring& qualified) {
    return className + L"::" + method + L":Fatal-Error in '" + qualified + L"'.";
}

// The line of an operation of the coding engine, at debug level 4.
std::wstring EngineLine(const std::wstring& method) {
    return FatalLine(L"CVarcoding", method, L"CVarcoding::" + method);
}

}  // namespace

class XmlTreeFailureTest : public BroskTest {
protected:
    void SetUp() override {
        BroskTest::SetUp();
        StartSession(4);
        ClearLog();
    }
};

TEST_F(XmlTreeFailureTest, APartNumberThatCannotBeMadeEndsTheExportWithItsLine) {
    struct Case {
        const char* what;
        AllocationForm form;
        std::size_t bytes;
        unsigned nth;
        std::vector<std::wstring> lines;
    };
    const std::wstring exportLine =
        FatalLine(L"Global", L"BroskCreateXML_SW_PartNumber()", L"BroskCreateXML_SW_PartNumber()");
    const std::wstring maker = EngineLine(L"CreateXML_SW_PartNumber()");
    const std::wstring element = EngineLine(L"CreateXML_SW_PartNumberElement()");
    const Case cases[] = {
        {"the element's record", AllocationForm::Single, sizeof(XML_SW_PartNumber), 1, {maker, exportLine}},
        {"the number's opening text", AllocationForm::Array, kTextBytes, 1, {element, maker, exportLine}},
        {"the ZGS's closing text", AllocationForm::Array, kTextBytes, 6, {element, maker, exportLine}},
    };
    XMLData* document = BroskCreateXMLData(session, 1, &log);
    ASSERT_NE(document, nullptr);
    XML_SW_PartNumber_List& list = document->m_ECU.m_SwPartNumbers;
    ASSERT_EQ(BroskCreateXML_SW_PartNumber(session, &list, L"SW", L"ZGS", L"A1", L"007", 0, &log), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        int result = -1;
        {
            FailingAllocation failing(c.form, c.bytes, c.nth);
            result = BroskCreateXML_SW_PartNumber(session, &list, L"SW", L"ZGS", L"A2", L"008", 0, &log);
            EXPECT_TRUE(failing.Failed());
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Messages(), c.lines);
        // The list keeps what it held; the element's parts made so far went back (the
        // sanitizer build shows it).
        EXPECT_EQ(list.m_Elements.GetSize(), 1);
    }
    // The next part number takes the next place.
    ASSERT_EQ(BroskCreateXML_SW_PartNumber(session, &list, L"SW", L"ZGS", L"A3", L"009", 0, &log), 1);
    EXPECT_EQ(std::wstring(static_cast<XML_SW_PartNumber*>(list.m_Elements[1])->m_Number.m_pOpen), L"<SW prio=\"2\">");
    EXPECT_EQ(BroskDestroyXMLData(session, document, 1, &log), 1);
}

TEST_F(XmlTreeFailureTest, ADocumentThatCannotBeMadeIsNullWithTheLineOfTheFailedPart) {
    // Every text buffer of a new document fails once in turn, and at last the document's
    // own record.
    unsigned texts = 0;
    for (unsigned nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        ClearLog();
        XMLData* document = nullptr;
        bool failed = false;
        {
            FailingAllocation failing(AllocationForm::Array, kTextBytes, nth);
            document = BroskCreateXMLData(session, 1, &log);
            failed = failing.Failed();
        }
        if (!failed) {
            ASSERT_NE(document, nullptr);
            EXPECT_EQ(BroskDestroyXMLData(session, document, 1, &log), 1);
            break;
        }
        ++texts;
        EXPECT_EQ(document, nullptr);
        // One line, of the operation that made the text; the export catches nothing itself.
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(L":Fatal-Error in 'CVarcoding::Create"), std::wstring::npos) << messages[0];
        EXPECT_EQ(messages[0].rfind(L"CVarcoding::Create", 0), 0u) << messages[0];
    }
    // Path, prolog, the root and every tag and group text of header, ECU and domains.
    EXPECT_EQ(texts, 78u);

    ClearLog();
    {
        FailingAllocation failing(AllocationForm::Single, sizeof(XMLData));
        EXPECT_EQ(BroskCreateXMLData(session, 1, &log), nullptr);
        EXPECT_TRUE(failing.Failed());
    }
    EXPECT_EQ(Messages(), std::vector<std::wstring>{EngineLine(L"CreateXMLData()")});
}
