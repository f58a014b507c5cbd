// The emission documentation of a run against the simulated ECUs of tests/support/ecus: the
// engine identification of the ECU's family, the ECU data XML filled and written to its file
// (compared with the golden files of tests/kestrin/emission/golden, clock fixed), and the record freed
// and the channel closed on every path. Run with KESTRIN_UPDATE_GOLDEN=1 to write the golden
// files anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "EcuDescription.h"
#include "EngineFixture.h"
#include "HostileXmlValues.h"
#include "JobRecords.h"
#include "ScopedFileSizeLimit.h"
#include "UnshownCharacters.h"
#include "XmlReadBack.h"
#include "XmlTree.h"
#include "common/DorvexFatalError.h"
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "kestrin/emission/XmlDocumentFile.h"
#include "win32/CodePage.h"

namespace {

constexpr const char* kGoldenDir = KESTRIN_SOURCE_DIR "/tests/kestrin/emission/golden/";
const wchar_t* const kVin = L"WDB9634031L123456";

PartNumberEntry* Entry(const wchar_t* partNumber, const wchar_t* zgs) {
    auto* entry = new PartNumberEntry;
    entry->m_strPartNumber = partNumber;
    entry->m_strZGS = zgs;
    return entry;
}

// The lines of a UTF-16LE file with its byte-order mark, as UTF-8; the line feeds kept.
std::string FileText(const std::filesystem::path& path) {
    const std::string bytes = TempDir::read(path);
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return "no byte-order mark: " + bytes;
    return win32::WideToUtf8(win32::Utf16leToWide(std::string_view(bytes).substr(2)));
}

std::vector<std::filesystem::path> XmlFilesBelow(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
        if (item.path().extension() == ".xml") files.push_back(item.path());
    }
    return files;
}

}  // namespace

class EmissionDocumentTest : public EngineFixture {
protected:
    void TearDown() override {
        if (m_record) {
            Engine().FreeXMLData(m_record, 1);
            FreeDCFlashStruct(m_record);
            m_record = nullptr;
        }
        Engine().DestroyComParameterArray(&Engine().m_ComParameterArray, 1);
        delete theApp.m_psXmlBase64;
        theApp.m_psXmlBase64 = nullptr;
        EngineFixture::TearDown();
    }

    // The run up to the documentation: the ECU identified by the identification step, the
    // part-number record with the library's XML record, its description entry (the ECU
    // variant's part number) and its hardware entry (the ECU's own), the channel closed again.
    void Prepare(const EcuDescription& ecu, int euroVi, int euroMot4) {
        StartEcu(ecu);
        CKestrinApp& app = theApp;
        app.m_bEuroVi = euroVi;
        app.m_bEuroMot4 = euroMot4;
        app.m_sVin = kVin;
        app.m_nDriverType = 4;
        app.m_sLogFolder = Wide(m_dir / "xml");
        std::filesystem::create_directories(m_dir / "xml");
        Engine().m_strProtocol = L"UDS";
        Engine().m_strSGMLVersion = L"2.14.3";
        Engine().m_UDSIdentData.Clear();
        app.m_IdBlock.Reset();
        Engine().ReadIdBlock(g_hStatusDialog);
        m_record = new DCFlashStruct;
        m_record->m_pXMLData = BroskCreateXMLData(Session(), 1, Log());
        ASSERT_NE(m_record->m_pXMLData, nullptr);
        m_record->m_pCBFPartNumber = Entry(L"A0014460102", L"007");
        const PartNumberEntry& hardware = app.m_IdBlock.m_UDSIdBlock.m_HWPartNumber;
        m_record->m_pHardwarePartNumber = Entry(hardware.m_strPartNumber, hardware.m_strZGS);
        BroskCloseCh(Session(), 1, Log());
        ClearLog();
        dorvex::sim::ClearTrace();
        m_waits.Clear();
    }

    int Generate() {
        return Engine().GenerateXMLData(m_record, 1, theApp.m_sEcuName, g_hStatusDialog, 14, 0, 4);
    }

    std::filesystem::path XmlFile() const {
        return m_dir / "xml" /
               (win32::WideToUtf8(kVin) + "_" + win32::WideToUtf8(m_record->m_pHardwarePartNumber->m_strPartNumber.GetString()) +
                ".xml");
    }

    static int Calls(const char* function) {
        int calls = 0;
        for (const auto& entry : dorvex::sim::Trace()) calls += entry.function == function;
        return calls;
    }

    static std::vector<std::wstring> Containing(const std::vector<std::wstring>& lines, const std::wstring& part) {
        std::vector<std::wstring> found;
        for (const std::wstring& line : lines) {
            if (line.find(part) != std::wstring::npos) found.push_back(line);
        }
        return found;
    }

    DCFlashStruct* m_record = nullptr;
};

TEST_F(EmissionDocumentTest, TheFileOfEachFamilyIsItsGoldenFile) {
    struct Case {
        const char* golden;
        const char* ecu;
        const char* name;   // the ECU's name, when the test makes another ECU of the description
        int euroVi;
        int euroMot4;
        std::function<void(EcuDescription&)> change;
    };
    const Case cases[] = {
        // The ID code (read from the serial number) carries "<" and "&", which are escaped.
        {"MCM21T_EUROVI.xml", "MCM21T", nullptr, 1, 0,
         [](EcuDescription& e) {
             for (auto& did : e.Ecu()["uds"]["dids"]) {
                 if (did["id"] == "F18C") did["text"] = "SN<12&34>";
             }
         }},
        {"ACM02T_EUROVI.xml", "ACM02T", nullptr, 1, 0, {}},
        {"ACM02T_EUROMOT4.xml", "ACM02T", nullptr, 0, 1, {}},
        {"CPC301T.xml", "CPC301T", nullptr, 1, 0, {}},
        {"ACM301T.xml", "ACM02T", "ACM301T", 1, 0, {}},
        {"NoFamily.xml", "ACM02T", "RDU02T", 1, 0, {}},
    };
    const bool update = std::getenv("KESTRIN_UPDATE_GOLDEN") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        EcuDescription ecu(c.ecu);
        if (c.name) ecu.Set("name", c.name);
        if (c.change) c.change(ecu);
        Prepare(ecu, c.euroVi, c.euroMot4);
        // Values that no family writes, whatever their flags say (the ECU element's
        // CBFREVISION is filled by the run itself).
        XMLData* data = m_record->m_pXMLData;
        XmlTree::Fill(data->m_Header.m_McmVersion, L"9.9");
        XmlTree::Fill(data->m_Header.m_Crc, L"AB");

        EXPECT_EQ(Generate(), 1);
        EXPECT_EQ(m_record->m_pXMLData, nullptr);
        EXPECT_EQ(Calls("CMExitChannel"), 1);
        const std::string text = FileText(XmlFile());
        if (update) std::ofstream(std::string(kGoldenDir) + c.golden, std::ios::binary) << TempDir::read(XmlFile());
        EXPECT_EQ(text, FileText(std::string(kGoldenDir) + c.golden));
        ASSERT_NE(theApp.m_psXmlBase64, nullptr);
        EXPECT_FALSE(theApp.m_psXmlBase64->IsEmpty());
        TearDown();
        SetUp();
    }
}

TEST_F(EmissionDocumentTest, EveryFailureFreesTheRecordAndClosesAnOpenedChannel) {
    struct Case {
        const char* name;
        const char* ecu;
        int euroVi;
        std::function<void(EcuDescription&)> change;
        std::function<void()> fault;         // injected once the run is prepared
        std::vector<std::wstring> lines;     // the run's own lines, in order
        int closes;
    };
    const auto fatalJob = [](unsigned call) {
        return [call] {
            dorvex::sim::Fault fault;
            fault.function = "DMDoDiagService";
            fault.kind = dorvex::sim::FaultKind::Fatal;
            fault.call = call;
            fault.text = "fatal";
            dorvex::sim::InjectFault(fault);
        };
    };
    const Case cases[] = {
        {"OpenFails", "MCM21T", 1, {},
         [] { InjectFault("CMInitChannel", dorvex::sim::FaultKind::ChannelError); }, {L"Keine Verbindung zu MCM21T"}, 0},
        {"IdentificationFails", "MCM21T", 1, [](EcuDescription& e) { e.Refuse("22 CB 01", 0x31); }, {},
         {L"Die Motornummer konnte nicht gelesen werden.",
          L"Die Identifikations-Daten konnten nicht gelesen werden."},
         1},
        // The runtime's fatal error in the software part-number job of the ECU fill (the
        // third job after the ID code and the unlock): the read's frame ends it.
        {"FatalErrorInAFill", "MCM21T", 1, {}, fatalJob(3),
         {L"Fatal-Error in 'CDCFlashData::ReadSWSachnummerACM()'.", L"Die SW-Sachnummer konnte nicht gelesen werden.",
          L"Die XML-ECU-Informationen konnten nicht ermittelt werden."},
         1},
        // The ECU's hardware part number would lead the file out of the XML folder.
        {"HardwarePartNumberClimbsOut", "ACM02T", 0,
         [](EcuDescription& e) {
             for (auto& did : e.Ecu()["uds"]["dids"]) {
                 if (did["id"] == "F116") did["text"] = "../../evil007";
             }
         },
         {},
         {L"Die Datei '<dir>/xml/WDB9634031L123456_A../../evil.xml' konnte nicht erzeugt werden.",
          L"Das XML-File konnte nicht erzeugt werden."},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EcuDescription ecu(c.ecu);
        if (c.change) c.change(ecu);
        Prepare(ecu, c.euroVi, 0);
        if (c.fault) c.fault();
        EXPECT_EQ(Generate(), 0);
        EXPECT_EQ(m_record->m_pXMLData, nullptr);
        EXPECT_EQ(Calls("CMExitChannel"), c.closes);
        std::vector<std::wstring> lines;
        for (const std::wstring& line : Messages()) {
            for (const std::wstring& expected : c.lines) {
                if (line == expected) lines.push_back(line);
            }
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(XmlFilesBelow(m_dir.path()).empty());
        EXPECT_EQ(theApp.m_psXmlBase64, nullptr);
        TearDown();
        SetUp();
    }
}

// The file's name is made of the FIN (the command line's) and the ECU's hardware part number.
// Where either holds a character that no name shows as it is, the name is refused, never
// changed: no file, the run's failure for a file it cannot make, and the log says why, each of
// its lines one line. Blanks and letters beyond ASCII stay in the name as they are.
TEST_F(EmissionDocumentTest, ANameThatHoldsAControlCharacterIsRefusedAndToldOnOneLine) {
    const auto hex = [](const std::string& bytes) {
        std::string text;
        for (const char byte : bytes) {
            char two[4];
            std::snprintf(two, sizeof two, text.empty() ? "%02X" : " %02X", static_cast<unsigned char>(byte));
            text += two;
        }
        return text;
    };
    const auto hardware = [&hex](const std::string& partNumber) {
        return [data = hex(partNumber + "003")](EcuDescription& e) {
            for (auto& did : e.Ecu()["uds"]["dids"]) {
                if (did["id"] == "F116") did = {{"id", "F116"}, {"data", data}};
            }
        };
    };
    for (const UnshownCharacter& c : UnshownCharacters()) {
        for (const bool inPartNumber : {true, false}) {
            if (inPartNumber && !c.fromEcuPartNumber) continue;
            SCOPED_TRACE(std::string(c.name) + (inPartNumber ? " in the part number" : " in the FIN"));
            std::filesystem::remove_all(m_dir / "xml");
            EcuDescription ecu("ACM02T");
            std::wstring shownName = std::wstring(kVin) + L"_A0014462402.xml";
            if (inPartNumber) {
                const std::string narrow = win32::WideToAnsi(std::wstring(1, c.ch));
                hardware("0014" + narrow + "46240")(ecu);
                shownName = std::wstring(kVin) + L"_A0014" + ShownAs(c) + L"46240.xml";
            }
            Prepare(ecu, 0, 0);
            if (!inPartNumber) {
                theApp.m_sVin = std::wstring(L"WDB9634") + c.ch + L"031L123456";
                shownName = std::wstring(L"WDB9634") + ShownAs(c) + L"031L123456_A0014462402.xml";
            }
            EXPECT_EQ(Generate(), 0);
            EXPECT_TRUE(XmlFilesBelow(m_dir.path()).empty());
            EXPECT_EQ(theApp.m_psXmlBase64, nullptr);
            const std::vector<std::wstring> messages = Messages();
            EXPECT_NE(std::find(messages.begin(), messages.end(),
                                L"Der Name der Datei '" + shownName +
                                    L"' enth\u00e4lt ein Steuerzeichen; die Datei wird nicht erzeugt."),
                      messages.end());
            EXPECT_NE(std::find(messages.begin(), messages.end(), L"Das XML-File konnte nicht erzeugt werden."),
                      messages.end());
            for (const std::wstring& line : LogLines()) {
                EXPECT_TRUE(line.size() > 7 && std::all_of(line.begin(), line.begin() + 6, iswdigit) && line[6] == L':')
                    << win32::WideToUtf8(line);
                EXPECT_EQ(line.find_first_of(L"\r\n\x1b\x7f\x85\x9b\u2028\u2029\u202e"), std::wstring::npos);
            }
            TearDown();
            SetUp();
        }
    }
    // What a name may hold is kept as it is.
    EcuDescription ecu("ACM02T");
    hardware("0014 \x80 462")(ecu);
    Prepare(ecu, 0, 0);
    EXPECT_EQ(Generate(), 1);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "xml" / (win32::WideToUtf8(kVin) + "_A0014 \u20ac 462.xml")));
}

TEST_F(EmissionDocumentTest, OnlyAnMcmWaitsBeforeItsSecurityAccess) {
    struct Case {
        const char* ecu;
        std::vector<DWORD> waits;
    };
    // A second before the unlock, then the CVN routine's two polls.
    const Case cases[] = {{"MCM21T", {1000, 1000, 1000}}, {"ACM02T", {1000, 1000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ecu);
        EcuDescription ecu(c.ecu);
        // The certification number of an MCM21T in a EUROMOT4 run has 16 characters.
        if (std::string(c.ecu) == "MCM21T") {
            for (auto& did : ecu.Ecu()["uds"]["dids"]) {
                if (did["id"] == "F80F") did["text"] = "E13*595/2009*007";
            }
        }
        Prepare(ecu, 0, 1);
        EXPECT_EQ(Generate(), 1);
        EXPECT_EQ(m_waits.Waits(), c.waits);
        EXPECT_EQ(Containing(Messages(), L"[Text 18587]").size(), 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(EmissionDocumentTest, DomainsAreWrittenWholeAndTheirValuesEscaped) {
    StartEcu(EcuDescription("MCM21T"));
    theApp.m_sVin = kVin;
    theApp.m_sLogFolder = Wide(m_dir.path());
    XmlTree tree;
    XMLVarcodeDomain& engine = tree.AddDomain(L"Engine");
    tree.AddFragment(engine, L"Retarder", L"on & <off>");
    XmlTree::Fill(engine.m_Default.m_DefaultName, L"Standard");
    tree.AddDomain(L"Body");   // neither default tag nor fragment set
    DCFlashStruct record;
    record.m_pXMLData = tree.Data();
    PartNumberEntry hardware;
    hardware.m_strPartNumber = L"A0014460102";
    record.m_pHardwarePartNumber = &hardware;
    theApp.m_sEcuName = L"RDU02T";   // no family: ECUDATA and the domains only

    ASSERT_EQ(Engine().CreateXMLFile(g_hStatusDialog, &record, 1), 1);
    EXPECT_EQ(FileText(m_dir / "WDB9634031L123456_A0014460102.xml"),
              "<ECUDATA>\n<VARCODEDOMAINS>\n"
              "<VARCODEDOMAIN>\n<VCDQUALIFIER>Engine</VCDQUALIFIER>\n<DEFAULT>\n<DEFAULTNAME>Standard</DEFAULTNAME>\n"
              "</DEFAULT>\n<FRAGMENT>\n<FRAGNAME>Retarder</FRAGNAME>\n<FRAGVAL>on &amp; &lt;off&gt;</FRAGVAL>\n"
              "</FRAGMENT>\n</VARCODEDOMAIN>\n"
              "<VARCODEDOMAIN>\n<VCDQUALIFIER>Body</VCDQUALIFIER>\n<DEFAULT>\n</DEFAULT>\n</VARCODEDOMAIN>\n"
              "</VARCODEDOMAINS>\n</ECUDATA>\n");
    // The record names the file it was written to.
    EXPECT_EQ(std::wstring(tree.Data()->m_pPath), (m_dir / "WDB9634031L123456_A0014460102.xml").wstring());
    record.m_pXMLData = nullptr;
    record.m_pHardwarePartNumber = nullptr;
}

// The values of the copy sweep: every Windows-1252 character, a unit, a letter and the part
// number's byte 0x80 as a workshop meets them, characters Windows-1252 cannot hold, and the
// hostile values.
std::vector<HostileXmlValue> CopySweepValues() {
    static const std::vector<std::string> names = {"Windows-1252 from 0x20", "Windows-1252 from 0x80",
                                                   "Windows-1252 from 0xA0", "Windows-1252 from 0xD0"};
    std::vector<HostileXmlValue> values = {
        {"a unit", L"\u00B0C", L"\u00B0C"},
        {"a letter", L"M\u00FCller", L"M\u00FCller"},
        {"the byte 0x80", win32::AnsiToWide("A001\x80"), L"A001\u20AC"},
        {"beyond Windows-1252", L"\u03A9 \u4E2D \U0001F600 \uFEFF \u2028 \uFFFD", L"\u03A9 \u4E2D \U0001F600 \uFEFF \u2028 \uFFFD"},
    };
    // Every byte from 0x20 on, in four values; the five bytes Windows-1252 leaves undefined read
    // as the C1 controls of their value.
    const int firsts[] = {0x20, 0x80, 0xA0, 0xD0};
    const int ends[] = {0x80, 0xA0, 0xD0, 0x100};
    for (std::size_t i = 0; i < std::size(firsts); ++i) {
        std::string bytes;
        for (int byte = firsts[i]; byte < ends[i]; ++byte) bytes += static_cast<char>(byte);
        const std::wstring text = win32::AnsiToWide(bytes);
        values.push_back({names[i].c_str(), text, text});
    }
    for (const HostileXmlValue& v : HostileXmlValues()) values.push_back(v);
    return values;
}

// Every value the document carries, whatever it holds, reads back through a parser as it was
// given; only the characters that XML 1.0 cannot hold become "?". The copy in the second report
// reads as the file does: it is ASCII (so that a reader takes it for the same text whatever
// encoding it assumes), the characters beyond ASCII are references, and a document of ASCII
// alone is copied byte for byte.
TEST_F(EmissionDocumentTest, ValuesReadBackAsGivenFromTheFileAndFromItsCopy) {
    StartEcu(EcuDescription("MCM21T"));
    theApp.m_sVin = kVin;
    theApp.m_sLogFolder = Wide(m_dir.path());
    theApp.m_sEcuName = L"RDU02T";
    for (const HostileXmlValue& v : CopySweepValues()) {
        SCOPED_TRACE(v.name);
        const std::wstring& value = v.value;
        XmlTree tree;
        XMLVarcodeDomain& domain = tree.AddDomain(value);
        XMLFragment& fragment = tree.AddFragment(domain, L"Retarder", value);
        XmlTree::Fill(fragment.m_FragUnit, value);
        XmlTree::Fill(domain.m_Default.m_DefaultName, value);
        DCFlashStruct record;
        record.m_pXMLData = tree.Data();
        PartNumberEntry hardware;
        hardware.m_strPartNumber = L"A0014460102";
        record.m_pHardwarePartNumber = &hardware;
        ASSERT_EQ(Engine().CreateXMLFile(g_hStatusDialog, &record, 1), 1);
        record.m_pXMLData = nullptr;
        record.m_pHardwarePartNumber = nullptr;

        const std::filesystem::path file = m_dir / "WDB9634031L123456_A0014460102.xml";
        const XmlReadBack original = ReadBackXml(TempDir::read(file));
        ASSERT_TRUE(original.wellFormed) << original.error;
        ASSERT_NE(theApp.m_psXmlBase64, nullptr);
        const std::string copy = DecodeBase64(win32::WideToUtf8(theApp.m_psXmlBase64->str()));
        ASSERT_FALSE(copy.empty());
        EXPECT_TRUE(std::all_of(copy.begin(), copy.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }));
        for (const char* encoding : {static_cast<const char*>(nullptr), "UTF-8", "ISO-8859-1", "US-ASCII"}) {
            SCOPED_TRACE(encoding == nullptr ? "as the copy says" : encoding);
            const XmlReadBack read = ReadBackXml(copy, encoding);
            ASSERT_TRUE(read.wellFormed) << read.error;
            EXPECT_EQ(read.texts, original.texts);
            EXPECT_EQ(read.attributes, original.attributes);
        }
        for (const char* element : {"VCDQUALIFIER", "DEFAULTNAME", "FRAGVAL", "FRAGUNIT"}) {
            EXPECT_EQ(original.Text(element), win32::WideToUtf8(v.readBack)) << element;
        }
        const std::wstring text = win32::Utf16leToWide(TempDir::read(file).substr(2));
        if (std::all_of(text.begin(), text.end(), [](wchar_t ch) { return ch < 0x80; })) {
            EXPECT_EQ(copy, win32::WideToAnsi(text));
        }
        delete theApp.m_psXmlBase64;
        theApp.m_psXmlBase64 = nullptr;
    }
}

// An ECU whose serial number holds control characters and a carriage return still gives a
// document that a parser reads, with the number as it is but for what XML cannot hold.
TEST_F(EmissionDocumentTest, AnIdentificationWithControlCharactersGivesAWellFormedDocument) {
    EcuDescription ecu("MCM21T");
    for (auto& did : ecu.Ecu()["uds"]["dids"]) {
        if (did["id"] == "F18C") did["text"] = "AB\x01\x1b" "CD\r&<x>";
    }
    Prepare(ecu, 1, 0);
    ASSERT_EQ(Generate(), 1);
    const XmlReadBack back = ReadBackXml(TempDir::read(XmlFile()));
    ASSERT_TRUE(back.wellFormed) << back.error;
    EXPECT_EQ(back.Text("SERIALNUMBER"), "AB??CD\r&<x>");
    EXPECT_EQ(back.Text("IDCODE"), "AB??CD\r&<x>");
}

// A disk that fills up while the file is written: the failing element is named up the
// writers, and the cut file is removed, so that no document of the ECU's data is left that
// lacks a part.
TEST_F(EmissionDocumentTest, AWriteThatFailsMidFileNamesItsElementsAndRemovesTheFile) {
    StartEcu(EcuDescription("MCM21T"));
    theApp.m_sVin = kVin;
    theApp.m_sLogFolder = Wide(m_dir / "xml");
    std::filesystem::create_directories(m_dir / "xml");
    XmlTree tree;
    XMLData* data = tree.Data();
    XmlTree::Fill(data->m_Header.m_TimeStamp, std::wstring(1000, L'7'));
    XmlTree::Fill(data->m_Header.m_Vin, kVin);
    XmlTree::Fill(data->m_ECU.m_EcuName, L"MCM21T");
    tree.AddPartNumber(data->m_ECU.m_SwPartNumbers, L"SW", 1, L"0014470901", L"002");
    XMLVarcodeDomain& engine = tree.AddDomain(L"Engine");
    XmlTree::Fill(engine.m_Default.m_DefaultName, L"Standard");
    tree.AddFragment(engine, L"Retarder", L"on");
    XMLVarcodeDomain& brakes = tree.AddDomain(L"Brakes");
    XmlTree::Fill(brakes.m_Default.m_DefaultName, L"Base");
    tree.AddFragment(brakes, L"Label", L"ABCD");
    DCFlashStruct record;
    record.m_pXMLData = data;
    PartNumberEntry hardware;
    hardware.m_strPartNumber = L"A0014460102";
    record.m_pHardwarePartNumber = &hardware;
    const std::filesystem::path file = m_dir / "xml" / "WDB9634031L123456_A0014460102.xml";

    ASSERT_EQ(Engine().CreateXMLFile(g_hStatusDialog, &record, 1), 1);
    const std::string whole = TempDir::read(file);
    const std::string text = FileText(file);
    delete theApp.m_psXmlBase64;
    theApp.m_psXmlBase64 = nullptr;

    struct Case {
        const char* line;   // the write fails two characters into the first line that begins so
        std::vector<std::wstring> rows;
    };
    const Case cases[] = {
        {"<VIN>",
         {L"Der XML-Tag '<VIN>' konnte nicht geschrieben werden", L"Das XML-Header konnte nicht geschrieben werden."}},
        {"<SW-ZGS",
         {L"Der XML-Tag '<SW-ZGS prio=\"1\">' konnte nicht geschrieben werden",
          L"Die SW-Sachnummer '<SW-PARTNUMBER prio=\"1\">' konnte nicht geschrieben werden.",
          L"Die SW-Sachnummer-Liste '<SW-PARTNUMBER-LIST>' konnte nicht geschrieben werden.",
          L"Die XML-ECU-Information konnten nicht geschrieben werden."}},
        {"<VCDQUALIFIER>Brakes",
         {L"Der XML-Tag '<VCDQUALIFIER>' konnte nicht geschrieben werden",
          L"Die XML-VarcodeDomain '<VARCODEDOMAIN>' konnte nicht geschrieben werden.",
          L"Die XML-VarcodeDomains konnten nicht geschrieben werden."}},
        {"<DEFAULTNAME>Base",
         {L"Der XML-Tag '<DEFAULTNAME>' konnte nicht geschrieben werden",
          L"Der XML-VCDDefault '<DEFAULT>' konnte nicht geschrieben werden.",
          L"Die XML-VarcodeDomain '<VARCODEDOMAIN>' konnte nicht geschrieben werden.",
          L"Die XML-VarcodeDomains konnten nicht geschrieben werden."}},
        {"<FRAGVAL>ABCD",
         {L"Der XML-Tag '<FRAGVAL>' konnte nicht geschrieben werden",
          L"Der XML-Fragment '<VARCODEDOMAIN>' konnte nicht geschrieben werden.",
          L"Die XML-VarcodeDomain '<VARCODEDOMAIN>' konnte nicht geschrieben werden.",
          L"Die XML-VarcodeDomains konnten nicht geschrieben werden."}},
        {"</ECUDATA>", {L"Das XML-Main-Level-End konnte nicht geschrieben werden."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto at = text.find(std::string("\n") + c.line);
        ASSERT_NE(at, std::string::npos);
        // The document is plain ASCII: two bytes a character after the byte-order mark.
        const std::size_t cut = 2 + 2 * (at + 1) + 4;
        ClearLog();
        int written = 0;
        {
            const ScopedFileSizeLimit limit(file.filename().wstring(), cut);
            written = Engine().CreateXMLFile(g_hStatusDialog, &record, 1);
        }
        EXPECT_EQ(written, 0);
        EXPECT_FALSE(std::filesystem::exists(file)) << "a cut file is removed";
        EXPECT_EQ(Messages(), c.rows);
        EXPECT_EQ(theApp.m_psXmlBase64, nullptr);
    }

    // A disk that takes not even the byte-order mark leaves no empty file either; the same
    // document is written whole once the disk takes it again.
    ClearLog();
    {
        const ScopedFileSizeLimit limit(file.filename().wstring(), 0);
        EXPECT_EQ(Engine().CreateXMLFile(g_hStatusDialog, &record, 1), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(theApp.m_psXmlBase64, nullptr);
    ASSERT_EQ(Engine().CreateXMLFile(g_hStatusDialog, &record, 1), 1);
    EXPECT_EQ(TempDir::read(file), whole);
    delete theApp.m_psXmlBase64;
    theApp.m_psXmlBase64 = nullptr;
    record.m_pXMLData = nullptr;
    record.m_pHardwarePartNumber = nullptr;
}

TEST_F(EmissionDocumentTest, AnOldFileIsReplacedAndItsStaleCopyRemoved) {
    StartEcu(EcuDescription("MCM21T"));
    theApp.m_sVin = kVin;
    theApp.m_sLogFolder = Wide(m_dir.path());
    m_dir.write("WDB9634031L123456_A0014460102.xml", std::string("\xFF\xFE<\0o\0l\0d\0>\0\n\0", 14));
    m_dir.write("WDB9634031L123456_A0014460102.xml.b64", "stale");
    XmlTree tree;
    DCFlashStruct record;
    record.m_pXMLData = tree.Data();
    PartNumberEntry hardware;
    hardware.m_strPartNumber = L"A0014460102";
    record.m_pHardwarePartNumber = &hardware;
    theApp.m_sEcuName = L"RDU02T";

    ASSERT_EQ(Engine().CreateXMLFile(g_hStatusDialog, &record, 1), 1);
    EXPECT_EQ(FileText(m_dir / "WDB9634031L123456_A0014460102.xml"), "<ECUDATA>\n<VARCODEDOMAINS>\n</VARCODEDOMAINS>\n</ECUDATA>\n");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "WDB9634031L123456_A0014460102.xml.b64"));
    // The copy is the ANSI text of the file without its byte-order mark.
    ASSERT_NE(theApp.m_psXmlBase64, nullptr);
    EXPECT_EQ(*theApp.m_psXmlBase64, L"PEVDVURBVEE+CjxWQVJDT0RFRE9NQUlOUz4KPC9WQVJDT0RFRE9NQUlOUz4KPC9FQ1VEQVRBPgo=");
    record.m_pXMLData = nullptr;
    record.m_pHardwarePartNumber = nullptr;

    // Without a hardware part number the file has no name: none filed, or one that the ECU's
    // identification left empty or blank (an unprogrammed field: the "A" before blanks).
    for (const wchar_t* blank : {static_cast<const wchar_t*>(nullptr), L"", L"A", L"A          ", L"           ",
                                 L" A ", L"\t"}) {
        SCOPED_TRACE(blank == nullptr ? "none filed" : win32::WideToUtf8(std::wstring(L"'") + blank + L"'"));
        PartNumberEntry unread;
        if (blank != nullptr) unread.m_strPartNumber = blank;
        record.m_pXMLData = tree.Data();
        record.m_pHardwarePartNumber = blank == nullptr ? nullptr : &unread;
        ClearLog();
        EXPECT_EQ(Engine().CreateXMLFile(g_hStatusDialog, &record, 1), 0);
        EXPECT_EQ(Messages(),
                  std::vector<std::wstring>{L"Die Datei '<dir>/WDB9634031L123456_.xml' konnte nicht erzeugt werden."});
        EXPECT_FALSE(std::filesystem::exists(m_dir / "WDB9634031L123456_.xml"));
        record.m_pXMLData = nullptr;
        record.m_pHardwarePartNumber = nullptr;
    }
}

TEST_F(EmissionDocumentTest, AnExceptionOfTheRunItselfClosesAnOpenedChannelAndFreesTheRecord) {
    struct Case {
        const char* name;
        std::wstring throwAfter;   // the first clock reading after this text is in the log fails fatally
        int closes;
    };
    const Case cases[] = {
        {"BeforeTheChannelIsOpen", L"", 0},
        // The line of the failed identification is the run's own.
        {"AfterTheIdentificationFailed", L"Die Motornummer konnte nicht gelesen werden.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(EcuDescription("MCM21T").Refuse("22 CB 01", 0x31), 1, 0);
        bool thrown = false;
        win32::SetClockForTesting([&] {
            if (!thrown && LogText().find(c.throwAfter) != std::wstring::npos) {
                thrown = true;
                throw DorvexFatalError{};
            }
            return kNow;
        });
        EXPECT_EQ(Generate(), 0);
        EXPECT_TRUE(thrown);
        EXPECT_EQ(m_record->m_pXMLData, nullptr);
        EXPECT_EQ(Calls("CMExitChannel"), c.closes);
        EXPECT_EQ(Containing(Messages(), L"Fatal-Error in 'CDCFlashData::GenerateXMLData()'.").size(), 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(EmissionDocumentTest, TheEcuElementTakesWhatItsNameItsFlagsAndItsPartNumbersAllow) {
    struct Case {
        const char* name;
        const char* ecu;
        const char* ecuName;              // the ECU's name, when the test makes another ECU of the description
        int euroVi;
        const wchar_t* cbfPartNumber;     // of the description file, as the run files it
        const char* serialNumber;         // the text of 22 F1 8C; nullptr: the description's
        std::vector<std::string> held;    // what the file holds
        std::vector<std::string> absent;  // what it does not hold
        std::vector<std::string> notRequested;   // requests the ECU must not receive
    };
    const Case cases[] = {
        // An EPA10 run: engine number, CAL-ID, ID code and CVN, read without an unlock; no
        // unlock, certification number or coding status.
        {"McmWithoutEuroViOrEuroMot4", "MCM21T", nullptr, 0, L"A0014460102", nullptr,
         {"<MIN>47193012345678</MIN>", "<CAL-ID>0064470703CAL001</CAL-ID>", "<IDCODE>", "<CVN>4D432107</CVN>"},
         {"<CERTIFICATIONNUMBER>", "<CODINGSTATUS>"}, {"22 F8 0F", "27 "}},
        {"CbfPartNumberOfTwoCharacters", "ACM02T", nullptr, 1, L"A1", nullptr, {"<DIAG-ZGS>007</DIAG-ZGS>"},
         {"<DIAG-PARTNUMBER>"}, {}},
        {"CbfPartNumberOfThreeCharacters", "ACM02T", nullptr, 1, L"A12", nullptr,
         {"<DIAG-PARTNUMBER>12</DIAG-PARTNUMBER>", "<DIAG-ZGS>007</DIAG-ZGS>"}, {}, {}},
        // The serial number is the hexadecimal text of its bytes: 12 characters for six bytes.
        {"Acm21tSerialNumberCutTo8", "ACM02T", "ACM21T", 1, L"A0014460102", "SN1234",
         {"<SERIALNUMBER>534E3132</SERIALNUMBER>"}, {}, {}},
        {"Acm21tShortSerialNumberWhole", "ACM02T", "ACM21T", 1, L"A0014460102", "ABC",
         {"<SERIALNUMBER>414243</SERIALNUMBER>"}, {}, {}},
        {"Acm02tSerialNumberWhole", "ACM02T", nullptr, 1, L"A0014460102", "SN1234",
         {"<SERIALNUMBER>534E31323334</SERIALNUMBER>"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EcuDescription ecu(c.ecu);
        if (c.ecuName) ecu.Set("name", c.ecuName);
        if (c.serialNumber) {
            for (auto& did : ecu.Ecu()["uds"]["dids"]) {
                if (did["id"] == "F18C") did["text"] = c.serialNumber;
            }
        }
        Prepare(ecu, c.euroVi, 0);
        delete m_record->m_pCBFPartNumber;
        m_record->m_pCBFPartNumber = Entry(c.cbfPartNumber, L"007");

        ASSERT_EQ(Generate(), 1);
        const std::string text = FileText(XmlFile());
        for (const std::string& line : c.held) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        for (const std::string& line : c.absent) EXPECT_EQ(text.find(line), std::string::npos) << line << "\n" << text;
        for (const std::string& request : Requests()) {
            for (const std::string& refused : c.notRequested) EXPECT_FALSE(request.starts_with(refused)) << request;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(EmissionDocumentTest, EveryParameterEntryIsFiledAlsoBehindOneThatCannotBe) {
    m_dir.write("Kestrin.ini", "[DCFlash]\r\nParameterPartNumber=PARA\r\n");
    ASSERT_EQ(theApp.m_Properties.Load(theApp.m_sAppIniPath), 1);
    theApp.m_sEcuName = L"MCM21T";
    struct Case {
        const char* name;
        std::vector<const wchar_t*> classifications;   // of the entries A1, A2, ... in order
        int result;
        std::vector<std::wstring> filed;
        std::vector<std::wstring> unfiled;
    };
    const Case cases[] = {
        {"SecondOfThreeUnknown", {L"PARA", L"QZ", L"PARA"}, 0, {L"A1", L"A3"}, {L"A2"}},
        {"AllKnown", {L"PARA", L"PARA"}, 1, {L"A1", L"A2"}, {}},
        {"None", {}, 1, {}, {}},
    };
    const auto numbers = [](const PartNumberList& list) {
        std::vector<std::wstring> texts;
        for (int i = 0; i < list.GetSize(); ++i) {
            EXPECT_EQ(list[i]->m_strEntryECUName, CString(L"MCM21T"));
            texts.emplace_back(list[i]->m_strPartNumber.GetString());
        }
        return texts;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PartNumberEntry> entries(c.classifications.size());
        CPtrArray list;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].m_strPartNumber = CString(L"A" + std::to_wstring(i + 1));
            entries[i].m_strClassification = c.classifications[i];
            list.Add(&entries[i]);
        }
        Engine().m_pDCFlashStruct = new DCFlashStruct;
        EXPECT_EQ(Engine().FillDCFlashSgStructs(Log(), &list), c.result);
        EXPECT_EQ(numbers(Engine().m_pDCFlashStruct->m_ParameterPartNumbers), c.filed);
        EXPECT_EQ(numbers(Engine().m_pDCFlashStruct->m_UnfiledEntries), c.unfiled);
        Engine().ReleaseDCFlashStruct();
    }
    theApp.m_Properties.Free();
}
