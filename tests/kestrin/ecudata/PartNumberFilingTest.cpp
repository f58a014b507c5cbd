// The emission run's record of part numbers: filing by the [DCFlash] classifications, the
// report of an entry that cannot be filed, and freeing every entry handed to it once.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/DCFlashStruct.h"

namespace {

// Files part-number entries into a DCFlashStruct through AddPartNumberToDCFlashStruct_New, where
// the [DCFlash] keys of Kestrin.ini decide which classification goes to which slot of the record.
// Each case builds new heap entries with NewEntry and hands them over one by one. It then compares
// the result for each entry, a one-line text of the record built by Describe, and the report lines
// logged for entries that could not be filed. The record is then set as the engine's
// m_pDCFlashStruct and released, so that a leak or a double free of any entry fails under the
// address sanitizer. MissingKeyFilingTest files with keys left out of the ini, and
// DCFlashStructTest frees a hand-built record directly.
struct EntrySpec {
    const wchar_t* partNumber;
    const wchar_t* classification;
    const wchar_t* ecuName = L"MCM21T";
};

struct FilingCase {
    const char* name;
    std::vector<EntrySpec> entries;
    // One result per entry, in order: 1 when filed without a report, 0 otherwise.
    std::vector<int> results;
    std::wstring filed;                   // the record as Describe writes it
    std::vector<std::wstring> reported;   // part numbers reported as not filed, in order
};

// Joins the part numbers with commas; an empty list gives "".
std::wstring Names(const PartNumberList& list) {
    std::wstring names;
    for (const PartNumberEntry* entry : list) names += (names.empty() ? L"" : L",") + std::wstring(entry->m_strPartNumber.GetString());
    return names;
}

// A slot with no entry is written as "-".
std::wstring Name(const PartNumberEntry* entry) { return entry ? entry->m_strPartNumber.GetString() : L"-"; }

// Writes the record as, for example, "para[P1] cff[C1] hw H1 sub[S1] cbf B1 sdl[L1|||]", where the
// four SDL lists are separated by "|" in the order language, bitmap, menu, structure.
std::wstring Describe(const DCFlashStruct& record) {
    std::wstring sub;
    for (const SubECUPartNumber* item : record.m_HardwarePartNumbersSubECU) {
        sub += (sub.empty() ? L"" : L",") + Name(item->m_pPartNumber);
        // Sub-ECU items filed by the engine carry no text.
        EXPECT_TRUE(item->m_strText.IsEmpty());
    }
    return L"para[" + Names(record.m_ParameterPartNumbers) + L"] cff[" + Names(record.m_CFFPartNumbers) + L"] hw " +
           Name(record.m_pHardwarePartNumber) + L" sub[" + sub + L"] cbf " + Name(record.m_pCBFPartNumber) + L" sdl[" +
           Names(record.m_SDLLanguageFiles) + L"|" + Names(record.m_SDLBitmapFiles) + L"|" + Names(record.m_SDLMenuFiles) +
           L"|" + Names(record.m_SDLStructureFiles) + L"]";
}

// Lets gtest print a case by its name.
void PrintTo(const FilingCase& c, std::ostream* out) { *out << c.name; }

// The lines that report an entry the record could not file.
std::vector<std::wstring> ReportLines(const std::wstring& partNumber, const std::wstring& ecuName,
                                      const std::wstring& classification) {
    // The report is eight lines between dashes. The version comes from the entry's ZGS and the
    // freight carrier from its "FC", both as NewEntry sets them.
    return {L"-------------", L"Die QZ-Sachnummer '" + partNumber + L"' hat eine unbekannte Klassifizierung.",
            L"Sachnummer " + partNumber, L"Version 001", L"ECUQualifier: " + ecuName, L"SWArt: " + classification,
            L"Freighrkft: FC", L"-------------"};
}

PartNumberEntry* NewEntry(const std::wstring& partNumber, const std::wstring& classification,
                          const std::wstring& ecuName = L"MCM21T") {
    // Allocated here and handed to the engine, which files or frees it; the test never deletes an
    // entry itself.
    auto* entry = new PartNumberEntry;
    entry->m_strPartNumber = partNumber.c_str();
    entry->m_strZGS = L"001";
    entry->m_strEntryECUName = ecuName.c_str();
    entry->m_strClassification = classification.c_str();
    entry->m_strFreightCarrier = L"FC";
    return entry;
}

class PartNumberFilingTest : public EngineFixture, public ::testing::WithParamInterface<FilingCase> {
protected:
    // Writes the ini before loading it, so every case files under the same key values.
    void SetUp() override {
        EngineFixture::SetUp();
        // The menu and structure files share one classification; the bitmap key is missing.
        m_dir.write("Kestrin.ini",
                    "[DCFlash]\r\nHardwarePartNumberSubECU=SUBHW\r\nHardwarePartNumber=HW\r\nCBFPartNumber=CBF\r\n"
                    "ParameterPartNumber=PARA\r\nCFFPartNumber=CFF\r\nSDL_INS_LanguageFile=LANG\r\n"
                    "SDL_INS_MenuFile=SDL\r\nSDL_INS_StrukturFile=SDL\r\n");
        // Stops the case when the ini does not load, before any entry is handed over.
        ASSERT_EQ(theApp.m_Properties.Load(theApp.m_sAppIniPath), 1);
    }
    void TearDown() override {
        theApp.m_Properties.Free();
        EngineFixture::TearDown();
    }
};

TEST_P(PartNumberFilingTest, EntriesAreFiledByClassificationAndEveryEntryIsFreedOnce) {
    const FilingCase& c = GetParam();
    // Released through the engine at the end of the test together with every entry filed in it.
    auto* record = new DCFlashStruct;
    std::vector<int> results;
    for (const EntrySpec& wanted : c.entries) {
        results.push_back(Engine().AddPartNumberToDCFlashStruct_New(
            Log(), record, NewEntry(wanted.partNumber, wanted.classification, wanted.ecuName)));
    }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(Describe(*record), c.filed);

    std::vector<std::wstring> expected;
    for (const std::wstring& partNumber : c.reported) {
        // Each reported part number must be one of the case's entries; its ECU name and
        // classification fill the expected report.
        const EntrySpec& wanted = *std::find_if(c.entries.begin(), c.entries.end(),
                                              [&](const EntrySpec& e) { return partNumber == e.partNumber; });
        const std::vector<std::wstring> lines = ReportLines(partNumber, wanted.ecuName, wanted.classification);
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    // The log must hold exactly the reports, in the order the entries were handed over.
    EXPECT_EQ(Messages(), expected);

    // The engine frees the record with every entry; asan reports a leak or a second free.
    Engine().m_pDCFlashStruct = record;
    EXPECT_EQ(Engine().ReleaseDCFlashStruct(), 1);
    EXPECT_EQ(Engine().m_pDCFlashStruct, nullptr);
}

// For example, ClassificationCaseMatters files "PARA" but reports "para". In
// ASecondHardwareOrDescriptionEntryReplacesTheFirst only H2 and B2 stay visible, while H1 and B1
// still fall under the leak check. AMissingKeyMatchesNoClassification shows that "ERROR", the
// value a missing key reads as, files nothing. An empty ECU name files the entry but returns 0 and
// reports it.
const FilingCase kFilingCases[] = {
    {"EachKind",
     {{L"P1", L"PARA"}, {L"C1", L"CFF"}, {L"H1", L"HW"}, {L"S1", L"SUBHW"}, {L"B1", L"CBF"}, {L"L1", L"LANG"}},
     {1, 1, 1, 1, 1, 1},
     L"para[P1] cff[C1] hw H1 sub[S1] cbf B1 sdl[L1|||]",
     {}},
    {"ListsKeepTheirOrder",
     {{L"P1", L"PARA"}, {L"P2", L"PARA"}, {L"S1", L"SUBHW"}, {L"S2", L"SUBHW"}},
     {1, 1, 1, 1},
     L"para[P1,P2] cff[] hw - sub[S1,S2] cbf - sdl[|||]",
     {}},
    {"ClassificationCaseMatters",
     {{L"P1", L"para"}, {L"P2", L"PARA"}},
     {0, 1},
     L"para[P2] cff[] hw - sub[] cbf - sdl[|||]",
     {L"P1"}},
    {"OneValueUnderTwoKeysFilesTheEntryInBoth",
     {{L"M1", L"SDL"}},
     {1},
     L"para[] cff[] hw - sub[] cbf - sdl[||M1|M1]",
     {}},
    {"ASecondHardwareOrDescriptionEntryReplacesTheFirst",
     {{L"H1", L"HW"}, {L"H2", L"HW"}, {L"B1", L"CBF"}, {L"B2", L"CBF"}},
     {1, 1, 1, 1},
     L"para[] cff[] hw H2 sub[] cbf B2 sdl[|||]",
     {}},
    {"AMissingKeyMatchesNoClassification",
     {{L"X1", L"BITMAP"}, {L"X2", L""}, {L"X3", L"ERROR"}},
     {0, 0, 0},
     L"para[] cff[] hw - sub[] cbf - sdl[|||]",
     {L"X1", L"X2", L"X3"}},
    {"WithoutECUQualifierTheEntryStaysFiledAndIsReported",
     {{L"P1", L"PARA", L""}, {L"H1", L"HW", L""}},
     {0, 0},
     L"para[P1] cff[] hw H1 sub[] cbf - sdl[|||]",
     {L"P1", L"H1"}},
};

// Cases are named by their name field.
INSTANTIATE_TEST_SUITE_P(Cases, PartNumberFilingTest, ::testing::ValuesIn(kFilingCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The run classifies its hardware, description and parameter entries by the value of their
// [DCFlash] key, so an entry of a missing key is classified "ERROR", as every missing key reads.
struct MissingKeyCase {
    const char* name;
    // Only these three keys vary; all other [DCFlash] keys are left out in every case.
    bool hardware, description, parameter;   // whether the ini has the key
    std::wstring filed;
};

void PrintTo(const MissingKeyCase& c, std::ostream* out) { *out << c.name; }

class MissingKeyFilingTest : public EngineFixture, public ::testing::WithParamInterface<MissingKeyCase> {
protected:
    // There is no SetUp override: each case writes and loads its own ini.
    void TearDown() override {
        theApp.m_Properties.Free();
        EngineFixture::TearDown();
    }
};

TEST_P(MissingKeyFilingTest, AnEntryOfAMissingKeyIsFiledNowhere) {
    const MissingKeyCase& c = GetParam();
    // The other keys (sub-ECU hardware, CFF, the SDL files) are missing in every case.
    std::string ini = "[DCFlash]\r\n";
    if (c.hardware) ini += "HardwarePartNumber=HW\r\n";
    if (c.description) ini += "CBFPartNumber=CBF\r\n";
    if (c.parameter) ini += "ParameterPartNumber=PARA\r\n";
    m_dir.write("Kestrin.ini", ini);
    ASSERT_EQ(theApp.m_Properties.Load(theApp.m_sAppIniPath), 1);

    auto* record = new DCFlashStruct;
    std::vector<std::wstring> expected;
    // Each entry is classified by whatever its key reads as, so a missing key hands over "ERROR".
    for (const auto& [partNumber, key] : {std::pair{L"H1", L"HardwarePartNumber"}, std::pair{L"B1", L"CBFPartNumber"},
                                          std::pair{L"P1", L"ParameterPartNumber"}}) {
        const CString classification = theApp.m_Properties.GetValue(L"DCFlash", key);
        const int result = Engine().AddPartNumberToDCFlashStruct_New(Log(), record, NewEntry(partNumber, classification.GetString()));
        // A classification of "ERROR" means the key was missing: the entry must be refused and
        // reported with SWArt "ERROR".
        const bool present = classification != CString(L"ERROR");
        EXPECT_EQ(result, present ? 1 : 0) << partNumber;
        if (!present) {
            const std::vector<std::wstring> lines = ReportLines(partNumber, L"MCM21T", L"ERROR");
            expected.insert(expected.end(), lines.begin(), lines.end());
        }
    }
    EXPECT_EQ(Describe(*record), c.filed);
    EXPECT_EQ(Messages(), expected);

    // Refused entries are not in the record, yet the release must still succeed.
    Engine().m_pDCFlashStruct = record;
    EXPECT_EQ(Engine().ReleaseDCFlashStruct(), 1);
}

// For example, HardwareMissing files B1 and P1 but leaves hw as "-".
const MissingKeyCase kMissingKeyCases[] = {
    {"AllPresent", true, true, true, L"para[P1] cff[] hw H1 sub[] cbf B1 sdl[|||]"},
    {"HardwareMissing", false, true, true, L"para[P1] cff[] hw - sub[] cbf B1 sdl[|||]"},
    {"DescriptionMissing", true, false, true, L"para[P1] cff[] hw H1 sub[] cbf - sdl[|||]"},
    {"ParameterMissing", true, true, false, L"para[] cff[] hw H1 sub[] cbf B1 sdl[|||]"},
    {"AllMissing", false, false, false, L"para[] cff[] hw - sub[] cbf - sdl[|||]"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MissingKeyFilingTest, ::testing::ValuesIn(kMissingKeyCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Frees a hand-built record directly, without the engine.
TEST(DCFlashStructTest, FreeingFreesEntriesPlacedDirectlyAndLeavesTheXMLRecord) {
    auto* record = new DCFlashStruct;
    auto* shared = new PartNumberEntry;
    // The same entry sits in two slots; the test passes under the double-free check only if it is
    // freed once.
    record->m_pCBFPartNumber = shared;
    record->m_CFFPartNumbers.Add(shared);
    // A sub-ECU item with its own entry and a text; both belong to the record.
    record->m_HardwarePartNumbersSubECU.Add(new SubECUPartNumber{new PartNumberEntry, CString(L"text")});
    record->m_SDLBitmapFiles.Add(new PartNumberEntry);
    // Points at the record itself: freeing must leave the XML pointer alone.
    record->m_pXMLData = reinterpret_cast<XMLData*>(record);   // never dereferenced
    EXPECT_EQ(FreeDCFlashStruct(record), 1);
    // A null record is accepted and also gives 1.
    EXPECT_EQ(FreeDCFlashStruct(nullptr), 1);
}

}  // namespace
