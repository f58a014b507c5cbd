// The four request documents as the back-end receives them, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "HostileXmlValues.h"
#include "Xml11Chars.h"
#include "PlinthFixture.h"
#include "XmlReadBack.h"
#include "plinth/PlinthApp.h"

namespace {

using backend::RequestKind;

std::string Golden(const char* name) {
    const std::filesystem::path file = std::filesystem::path(KESTRIN_GOLDEN_DIR) / name;
    std::string text = TempDir::read(file);
    // The files end with a line break so that they read well; the documents do not.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

class PlinthDocuments : public PlinthTest {};

TEST_F(PlinthDocuments, TheFourRequestsMatchTheirGoldenFiles) {
    KeyRecord record;
    const Outcome outcome = FetchKey(record);
    ASSERT_EQ(outcome.sent, 1);

    const auto received = m_backend.server().Received();
    ASSERT_EQ(received.size(), 4u);
    const struct {
        RequestKind kind;
        const char* golden;
    } expected[] = {
        {RequestKind::ReleaseInfo, "ReleaseInfo.xml"},
        {RequestKind::MaintenanceData, "MaintenanceData.xml"},
        {RequestKind::UserData, "UserData.xml"},
        {RequestKind::KeyCalculation, "KeyCalculation.xml"},
    };
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].kind, expected[i].kind) << i;
        EXPECT_EQ(received[i].text, Golden(expected[i].golden)) << expected[i].golden;
    }
}

TEST_F(PlinthDocuments, ValuesGoOutAsTextAndOnlyAsciiReachesTheServer) {
    KeyRecord record;
    record.variant() = L"MCM<21>&\u00C4\"x\"";
    record.fin() = L"</data><data id=\"key\">";
    ASSERT_EQ(FetchKey(record).sent, 1);

    const auto requests = m_backend.server().ReceivedOf(RequestKind::KeyCalculation);
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    EXPECT_NE(request.find("<data type=\"string\" id=\"variante\">MCM&lt;21&gt;&amp;?&quot;x&quot;</data>"),
              std::string::npos)
        << request;
    EXPECT_NE(request.find("<data type=\"string\" id=\"fin\">&lt;/data&gt;&lt;data id=&quot;key&quot;&gt;</data>"),
              std::string::npos)
        << request;
    for (const unsigned char byte : request) EXPECT_LT(byte, 0x80) << request;
}

TEST_F(PlinthDocuments, TheMemoSendPrefixesGoAheadOfTheirRequests) {
    m_shop.SetVeldSetting(L"HARVEL", L"DBLMemosend", L"MEMO:");
    m_shop.SetVeldSetting(L"HARVEL", L"DBLMemosendPlinth", L"ZKB:");
    KeyRecord record;
    ASSERT_EQ(FetchKey(record).sent, 1);

    for (const auto& request : m_backend.server().Received()) {
        const char* prefix = request.kind == RequestKind::KeyCalculation ? "ZKB:<?xml" : "MEMO:<?xml";
        EXPECT_EQ(request.text.rfind(prefix, 0), 0u) << request.text.substr(0, 40);
    }
}

TEST_F(PlinthDocuments, ARequestIsLoggedInLinesOf232And231CharactersAndALastLine) {
    // A computer name of 75 characters makes the release request 463 bytes long.
    win32::SetComputerNameForTesting(std::wstring(75, L'H'));
    KeyRecord record;
    ASSERT_EQ(FetchKey(record).sent, 1);
    const std::string request = m_backend.server().ReceivedOf(RequestKind::ReleaseInfo).at(0);
    ASSERT_EQ(request.size(), 463u);

    const std::wstring stamp = L"092653:";
    const std::wstring text = win32::AnsiToWide(request);
    const std::wstring lines = stamp + text.substr(0, 232) + L"\r\n" + stamp + text.substr(232) + L"\r\n" + stamp +
                               L"\r\n" + stamp + L"~~~";
    EXPECT_NE(Log().find(lines), std::wstring::npos) << win32::WideToUtf8(Log());
}

TEST_F(PlinthDocuments, OnlyAsciiGoesToTheServerControlsAsReferencesEveryOtherCharacterAsAQuestionMark) {
    const struct {
        wchar_t character;
        std::string sent;
    } cases[] = {
        // DEL and the C1 controls go as references, which both versions of XML read back.
        {L'\x7F', "&#127;"},
        {L'\x80', "&#128;"},
        {L'\x81', "&#129;"},
        // Characters the code page holds are replaced all the same.
        {L'\xC4', "?"},
        {L'\x20AC', "?"},
    };
    for (const auto& c : cases) {
        KeyRecord record;
        record.variant() = std::wstring(L"V") + c.character + L"W";
        ASSERT_EQ(FetchKey(record).sent, 1);
        const std::string request = m_backend.server().ReceivedOf(RequestKind::KeyCalculation).back();
        const std::string element = std::string("id=\"variante\">V") + c.sent + "W</data>";
        EXPECT_NE(request.find(element), std::string::npos) << static_cast<unsigned>(c.character);
    }
}

TEST_F(PlinthDocuments, ARequestFillsTheSendBufferUpTo999999BytesAndNotAByteMore) {
    ASSERT_EQ(Create(), 1);
    CPlinthApp& app = PlinthApp();
    app.SetHeaderFields(L"VELD");
    struct Builder {
        const char* name;
        int (CPlinthApp::*build)(const ReleaseMetaData&);
        CString ReleaseMetaData::*field;   // a text the document carries once
    };
    const Builder builders[] = {
        {"KeyCalculation", &CPlinthApp::CreateXMLDataStream, &ReleaseMetaData::xmlSchemaName},
        {"UserData", &CPlinthApp::CreateXMLDataStream_UID, &ReleaseMetaData::xmlSchemaName},
    };
    for (const Builder& b : builders) {
        ReleaseMetaData release{L"1.10", L"1.0", L""};
        ASSERT_EQ((app.*b.build)(release), 1) << b.name;
        const int frame = app.m_nRequestLength;
        app.ResetExchange();
        const struct {
            int length;   // of the whole request
            int built;
        } cases[] = {{999999, 1}, {1000000, 0}, {frame + 1000000, 0}};
        for (const auto& c : cases) {
            release.*b.field = CString(std::wstring(static_cast<std::size_t>(c.length - frame), L's'));
            EXPECT_EQ((app.*b.build)(release), c.built) << b.name << " " << c.length;
            EXPECT_EQ(app.m_nRequestLength, c.built ? c.length : 0) << b.name << " " << c.length;
            // A request that does not fit leaves the buffer empty; one that fits ends in its zero byte.
            EXPECT_EQ(std::string_view(app.m_SendBuffer.get()).size(), static_cast<std::size_t>(app.m_nRequestLength))
                << b.name;
            app.ResetExchange();
        }
    }
    // The maintenance request carries the release version three times.
    ReleaseMetaData release{CString(std::wstring(1000000, L'9')), L"1.0", L"fennik_v10.xsd"};
    EXPECT_EQ(app.CreateXMLDataStream_MaintenanceData(release), 0);
    EXPECT_EQ(app.m_nRequestLength, 0);
    EXPECT_EQ(app.m_SendBuffer[0], '\0');
    app.ResetExchange();
    PlinthDestroyDLL();
}

}  // namespace

namespace {

// Only ASCII reaches the server: every character above 128 becomes "?", and the code page
// has none for 128 itself.
// What the server reads of a text: every character above U+009F is a "?", the C1 controls go
// as references and read back as themselves.
std::wstring AsSent(std::wstring text) {
    for (wchar_t& ch : text) {
        if (ch > L'\x9F') ch = L'?';
    }
    return text;
}

std::string Utf8(const std::wstring& text) { return win32::WideToUtf8(text); }

}  // namespace

// With release data that declare XML 1.1, the key and user-data requests declare 1.1 and keep
// its rules, whatever control characters the ECU's texts hold: a 1.1 reader takes them, and a
// 1.0 reader (Expat) reads the same values.
TEST_F(PlinthDocuments, ARequestDeclaringXml11KeepsItsRules) {
    m_backend.server().ScriptFault(RequestKind::ReleaseInfo, 0, backend::Fault::Garbage);
    m_shop.SetProgramSetting(L"Online", L"xmlSchemaVersion", L"1.1");
    KeyRecord record;
    record.variant() = L"V" + EveryControlCharacter() + L"\x85\u2028W";
    ASSERT_EQ(FetchKey(record).sent, 1);
    const auto received = m_backend.server().Received();
    int declared11 = 0;
    for (const auto& request : received) {
        if (request.text.find("<?xml version=\"1.1\"") == std::string::npos) continue;
        ++declared11;
        EXPECT_EQ(Xml11CharFault(win32::AnsiToWide(request.text)), "") << request.text;
        EXPECT_TRUE(ReadBackXml(request.text).wellFormed) << request.text;
    }
    EXPECT_EQ(declared11, 2) << "the user-data and key requests";
    EXPECT_EQ(ReadBackXml(received.back().text).Text("data", 3), Utf8(L"V" + AsSent(EveryControlCharacterReadBack()) + L"\x85\u2028W"));
}

// Every request the client builds, with a hostile value in every field it carries, is read
// back by a parser: well-formed, and each value as it was given (non-XML characters as "?").
// The release values come from the caller's ini, as when the back-end gives none: an ini line
// holds no line break, and its values lose their outer blanks, so they are bracketed there.
TEST_F(PlinthDocuments, EveryRequestWithHostileValuesIsWellFormedAndReadsBackItsValues) {
    m_backend.server().ScriptFault(RequestKind::ReleaseInfo, 0, backend::Fault::Garbage);
    for (const HostileXmlValue& v : HostileXmlValues()) {
        SCOPED_TRACE(v.name);
        const bool oneLine = v.value.find_first_of(L"\r\n") == std::wstring::npos;
        const std::wstring release = oneLine ? L"[" + v.value + L"]" : L"[x]";
        const std::wstring releaseBack = AsSent(oneLine ? L"[" + v.readBack + L"]" : L"[x]");
        m_shop.SetProgramSetting(L"Online", L"ascReleaseVersion", (L"7.3" + release).c_str());
        m_shop.SetProgramSetting(L"Online", L"xmlSchemaVersion", release.c_str());
        m_shop.SetProgramSetting(L"Online", L"xmlSchemaName", release.c_str());
        win32::SetComputerNameForTesting(L"PC" + v.value);
        KeyRecord record;
        record.fin() = v.value;
        record.variant() = v.value;
        const std::size_t before = m_backend.server().Received().size();
        ASSERT_EQ(FetchKey(record).sent, 1);

        const auto received = m_backend.server().Received();
        ASSERT_EQ(received.size(), before + 4);
        const std::wstring expected = AsSent(v.readBack);
        for (std::size_t i = before; i < received.size(); ++i) {
            const auto& request = received[i];
            SCOPED_TRACE(backend::RequestKindName(request.kind));
            // Read as the declaration says, as the back-end reads it.
            const XmlReadBack back = ReadBackXml(request.text);
            ASSERT_TRUE(back.wellFormed) << back.error << "\n" << request.text;
            EXPECT_EQ(Xml11CharFault(win32::AnsiToWide(request.text)), "");
            EXPECT_EQ(back.Text("sourceSystem"), Utf8(L"PC" + expected));
            if (request.kind == RequestKind::ReleaseInfo) continue;
            EXPECT_EQ(back.Attribute("version"), Utf8(L"7.3" + releaseBack));
            if (request.kind == RequestKind::MaintenanceData) continue;
            EXPECT_EQ(back.Attribute("xsi:noNamespaceSchemaLocation"), Utf8(releaseBack));
            // A value that is no version is not written into the declaration.
            EXPECT_EQ(request.text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ", 0), 0u);
        }
        const XmlReadBack key = ReadBackXml(received.back().text);
        EXPECT_EQ(key.Text("data", 0), Utf8(expected));   // fin
        EXPECT_EQ(key.Text("data", 3), Utf8(expected));   // variante
    }
}
