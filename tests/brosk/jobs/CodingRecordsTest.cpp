// The records that the variant coding shares with the program, made, filled and freed
// through the library's exports: the configuration-CRC and key records and the ECU data
// XML tree.
#include <cwchar>
#include <string>

#include "BroskFixture.h"
#include "brosk/jobs/Brosk.h"

namespace {

// Maps a null buffer to "<null>", so a missing buffer fails the comparison with an empty string
// instead of passing as one.
std::wstring Text(const wchar_t* buffer) { return buffer ? std::wstring(buffer) : std::wstring(L"<null>"); }

// A fresh tag holds the element's open and close text around an empty, non-null value, and its
// written flag is 0.
void ExpectEmptyTag(const XMLTag& tag, const std::wstring& element) {
    EXPECT_EQ(Text(tag.m_pOpen), L"<" + element + L">");
    EXPECT_EQ(Text(tag.m_pValue), L"");
    EXPECT_EQ(Text(tag.m_pClose), L"</" + element + L">");
    EXPECT_EQ(tag.m_bWritten, 0);
}

}  // namespace

class CodingRecordsTest : public BroskTest {
protected:
    // Every test starts with channel 1 open and its variant set to MCM21T_A, which is where the
    // key record's variant field comes from, and with an empty log.
    void SetUp() override {
        BroskTest::SetUp();
        StartSession(1);
        OpenChannel(1);
        session->m_sChannelVariant[1] = L"MCM21T_A";
        ClearLog();
    }
    CVarcoding& coding() { return BroskApp().m_Varcoding; }
};

// A new CRC record and a new domain start with all numbers at zero, no buffers and no name.
TEST_F(CodingRecordsTest, ACrcRecordStartsEmptyAndIsFreedWithItsDomains) {
    ConfigCRC8Data* record = BroskCreateConfigCRC8Data(session, 1, &log);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_nCRCComputed, 0);
    EXPECT_EQ(record->m_nCRCEcu, 0);
    EXPECT_EQ(record->m_pData, nullptr);
    EXPECT_EQ(record->m_nLength, 0);
    EXPECT_EQ(record->m_Domains.GetSize(), 0);

    ConfigCRC8DomainData* domain = coding().CreateConfigCRC8DomainData(session, 1, &log);
    ASSERT_NE(domain, nullptr);
    EXPECT_TRUE(domain->m_strName.IsEmpty());
    EXPECT_EQ(domain->m_pBytes, nullptr);
    EXPECT_EQ(domain->m_nCount + domain->m_DID[0] + domain->m_DID[1] + domain->m_nCRC + domain->m_nCRCEcu +
                  domain->m_bInclude,
              0);
    // The bytes and data are allocated with new[], and the second domain added below has no bytes,
    // so destroying the record must handle both a domain with bytes and one without.
    domain->m_pBytes = new unsigned char[3]{1, 2, 3};
    domain->m_nCount = 3;
    record->m_Domains.Add(domain);
    record->m_Domains.Add(coding().CreateConfigCRC8DomainData(session, 1, &log));
    record->m_pData = new unsigned char[3]();
    record->m_nLength = 3;
    // The sanitizer build shows that every domain, its bytes and the data go with it.
    EXPECT_EQ(BroskDestroyConfigCRC8Data(session, record, 1, &log), 1);
    // Destroying a null record also returns 1, and neither call logs anything.
    EXPECT_EQ(BroskDestroyConfigCRC8Data(session, nullptr, 1, &log), 1);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(CodingRecordsTest, AKeyRecordHoldsTheCallersNamesAndTheFixedFields) {
    CString fin(L"WDB9634031L123456"), other(L"ignored"), seedJob(L"DJ_Seed"), keyJob(L"DJ_Key"), ecu(L"MCM21T");
    // The record takes the FIN, the seed and key job names, and the ECU name from the caller; the
    // second name, "ignored", appears in none of the ten fields.
    ConfigZKBData* record = BroskCreateConfigZKBData(session, &fin, &other, &seedJob, &keyJob, &ecu, 1, &log);
    ASSERT_NE(record, nullptr);
    // The expected values are listed in the same order as fields: access mode "0B", division
    // "BUS", the model line constant, seed "9999" and an empty key are fixed values, and the
    // variant comes from the channel.
    const CString expected[] = {L"WDB9634031L123456", L"0B", L"MCM21T", L"MCM21T_A", L"BUS", kKeyCalculationModelLines,
                                L"DJ_Seed", L"DJ_Key", L"9999", L""};
    const CString* fields[] = {&record->m_strFIN,         &record->m_strAccessMode,  &record->m_strECUName,
                               &record->m_strVariant,     &record->m_strDivision,    &record->m_strModelLine,
                               &record->m_strSeedService, &record->m_strKeyService,  &record->m_strSeed,
                               &record->m_strKey};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(fields[i]->str(), expected[i].str()) << "field " << i;
    EXPECT_NE(record->m_strModelLine.Find(L'/'), -1);

    CString seed(L"1A2B3C4D"), key(L"F00D");
    EXPECT_EQ(BroskSetZKBSeed(record, &seed), 1);
    EXPECT_EQ(BroskSetZKBKey(record, &key), 1);
    EXPECT_EQ(record->m_strSeed.str(), L"1A2B3C4D");
    EXPECT_EQ(record->m_strKey.str(), L"F00D");
    // The first eight fields exclude seed and key, so setting those two leaves every other field
    // as it was.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fields[i]->str(), expected[i].str()) << "field " << i;
    EXPECT_EQ(BroskDestroyConfigZKBData(session, record, 1, &log), 1);
    EXPECT_EQ(BroskDestroyConfigZKBData(session, nullptr, 1, &log), 1);
}

// A new tree has an empty path, the ISO-8859-1 prolog, an empty tag for every element, and empty
// part number and domain lists.
TEST_F(CodingRecordsTest, ANewXmlTreeHoldsEveryElementEmpty) {
    XMLData* document = BroskCreateXMLData(session, 1, &log);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Text(document->m_pPath), L"");
    EXPECT_EQ(Text(document->m_pProlog), L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    ExpectEmptyTag(document->m_Root, L"ECUDATA");
    EXPECT_EQ(Text(document->m_Header.m_pOpen), L"<HEADER>");
    EXPECT_EQ(Text(document->m_Header.m_pClose), L"</HEADER>");
    ExpectEmptyTag(document->m_Header.m_McmVersion, L"MCMVERSION");
    ExpectEmptyTag(document->m_Header.m_Ain, L"AIN");
    EXPECT_EQ(Text(document->m_ECU.m_pOpen), L"<ECU>");
    ExpectEmptyTag(document->m_ECU.m_EcuName, L"ECUNAME");
    ExpectEmptyTag(document->m_ECU.m_DiagPartNumber, L"DIAG-PARTNUMBER");
    ExpectEmptyTag(document->m_ECU.m_CalId, L"CAL-ID");
    ExpectEmptyTag(document->m_ECU.m_Plant, L"PLANT");
    EXPECT_EQ(Text(document->m_ECU.m_SwPartNumbers.m_pOpen), L"<SW-PARTNUMBER-LIST>");
    EXPECT_EQ(Text(document->m_ECU.m_DsPartNumbers.m_pClose), L"</DS-PARTNUMBER-LIST>");
    EXPECT_EQ(document->m_ECU.m_SwPartNumbers.m_Elements.GetSize(), 0);
    EXPECT_EQ(document->m_ECU.m_DsPartNumbers.m_Elements.GetSize(), 0);
    EXPECT_EQ(Text(document->m_Domains.m_pOpen), L"<VARCODEDOMAINS>");
    EXPECT_EQ(Text(document->m_Domains.m_pClose), L"</VARCODEDOMAINS>");
    EXPECT_EQ(document->m_Domains.m_Domains.GetSize(), 0);
    EXPECT_EQ(BroskDestroyXMLData(session, document, 1, &log), 1);
    EXPECT_TRUE(LogLines().empty());
}

// Each call appends one element and gives both of its open tags prio equal to its position counted
// from 1, so the second call writes prio="2"; close tags carry no attribute.
TEST_F(CodingRecordsTest, PartNumbersOfAListTakeTheirPlaceAsPriority) {
    XMLData* document = BroskCreateXMLData(session, 1, &log);
    ASSERT_NE(document, nullptr);
    XML_SW_PartNumber_List& list = document->m_ECU.m_SwPartNumbers;
    ASSERT_EQ(BroskCreateXML_SW_PartNumber(session, &list, L"SW-PARTNUMBER", L"SW-ZGS", L"A0014460102", L"007", 0,
                                           &log),
              1);
    ASSERT_EQ(BroskCreateXML_SW_PartNumber(session, &list, L"SW-PARTNUMBER", L"SW-ZGS", L"A0024460202", L"012", 0,
                                           &log),
              1);
    ASSERT_EQ(list.m_Elements.GetSize(), 2);
    const auto* second = static_cast<XML_SW_PartNumber*>(list.m_Elements[1]);
    EXPECT_EQ(Text(static_cast<XML_SW_PartNumber*>(list.m_Elements[0])->m_Number.m_pOpen),
              L"<SW-PARTNUMBER prio=\"1\">");
    EXPECT_EQ(Text(second->m_Number.m_pOpen), L"<SW-PARTNUMBER prio=\"2\">");
    EXPECT_EQ(Text(second->m_Number.m_pValue), L"A0024460202");
    EXPECT_EQ(Text(second->m_Number.m_pClose), L"</SW-PARTNUMBER>");
    EXPECT_EQ(Text(second->m_Zgs.m_pOpen), L"<SW-ZGS prio=\"2\">");
    EXPECT_EQ(Text(second->m_Zgs.m_pValue), L"012");
    // An element filled with a value counts as written, unlike the empty tags of a new tree.
    EXPECT_EQ(second->m_Number.m_bWritten, 1);
    EXPECT_EQ(second->m_Zgs.m_bWritten, 1);
    EXPECT_EQ(BroskDestroyXMLData(session, document, 1, &log), 1);
}

TEST_F(CodingRecordsTest, ATextLongerThanABufferIsCutAndTerminated) {
    XMLData* document = BroskCreateXMLData(session, 1, &log);
    ASSERT_NE(document, nullptr);
    // 3000 characters are more than a buffer holds: the value keeps XML_TEXT_CHARS - 1 of them,
    // leaving the last slot for the terminator.
    const std::wstring longValue(3000, L'9');
    ASSERT_EQ(BroskCreateXML_SW_PartNumber(session, &document->m_ECU.m_DsPartNumbers, L"DS-PARTNUMBER", L"DS-ZGS",
                                           CString(longValue), L"001", 0, &log),
              1);
    const auto* element = static_cast<XML_SW_PartNumber*>(document->m_ECU.m_DsPartNumbers.m_Elements[0]);
    EXPECT_EQ(Text(element->m_Number.m_pValue), std::wstring(XML_TEXT_CHARS - 1, L'9'));
    EXPECT_EQ(BroskDestroyXMLData(session, document, 1, &log), 1);
}

// Each domain and fragment is created with new and filled by the library's Create calls; the test
// deletes none of them and leaves them to BroskDestroyXMLData, which logs nothing.
TEST_F(CodingRecordsTest, DomainsAndFragmentsAddedToTheTreeAreFreedWithIt) {
    XMLData* document = BroskCreateXMLData(session, 1, &log);
    ASSERT_NE(document, nullptr);
    for (int d = 0; d < 2; ++d) {
        auto* domain = new XMLVarcodeDomain;
        ASSERT_EQ(coding().CreateXMLVarcodeDomain(session, domain, 1, &log), 1);
        EXPECT_EQ(Text(domain->m_pOpen), L"<VARCODEDOMAIN>");
        ExpectEmptyTag(domain->m_Qualifier, L"VCDQUALIFIER");
        EXPECT_EQ(Text(domain->m_Default.m_pOpen), L"<DEFAULT>");
        ExpectEmptyTag(domain->m_Default.m_PartZgs, L"PARTZGS");
        for (int f = 0; f < 3; ++f) {
            auto* fragment = new XMLFragment;
            ASSERT_EQ(coding().CreateXMLFragment(session, fragment, 1, &log), 1);
            ExpectEmptyTag(fragment->m_FragMeaning, L"FRAGMEANING");
            fragment->m_sName = L"Fragment";
            domain->m_Fragments.Add(fragment);
        }
        document->m_Domains.m_Domains.Add(domain);
    }
    EXPECT_EQ(BroskDestroyXMLData(session, document, 1, &log), 1);
    EXPECT_TRUE(LogLines().empty());
}
