// The parameter list file: generated lists run through the reader, which selects the lines
// of the job's FIN, checks the header, and leaves the list and the temporary folder as it
// found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "ParaListFiles.h"
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/DCFlashStruct.h"
#include "win32/CodePage.h"

namespace fs = std::filesystem;

namespace {

// kOtherFin differs from the job's FIN only in its last character, so its lines are passed over
// only if the reader compares the whole FIN.
constexpr const char* kFin = "WDB9630321L000001";
constexpr const char* kOtherFin = "WDB9630321L000002";
// '1' at positions 4 and 10 scrambles to LF and NUL from start digit 0.
constexpr const char* kFinWithOnes = "WDB91234561000001";

// This builds a list line as handed to WriteParaList. Cases that need a cut or longer line pass
// their text directly instead.
std::string Line(const std::string& fin, const std::string& partNumber, const std::string& zgs) {
    return fin + ":" + partNumber + ":" + zgs;
}

// Each value names what is done to the generated list before it is read: the checksum is shifted,
// the file is renamed after writing, or the last line end is dropped. Or the list is placed
// upper-case in the temp folder, emptied, or removed.
enum class Change { None, SumUp, SumDown, Renamed, NoLastLineEnd, InTempFolder, Empty, Missing };

// The designated initialisers rely on these defaults: no lines, the job's FIN, WriteParaList's own
// start digit, result 0, no entries and no messages.
struct ListCase {
    const char* name = "";
    std::vector<std::string> lines = {};
    std::string vin = kFin;
    std::optional<char> digit = std::nullopt;
    Change change = Change::None;
    // This is ReadParaListFile's return value. In every passing case it equals the number of
    // entries read.
    int result = 0;
    std::vector<std::wstring> entries = {};    // "part number/ZGS"
    std::vector<std::wstring> messages = {};   // the log at debug level 1 after "Lese die Parameterliste ..."
    // These bytes are compared with the bytes right after the header's CR LF. They pin down how
    // the first data line looks for a given start digit.
    std::string firstDataBytes = {};      // the first scrambled bytes of the first data line, when given
};

std::string ReadFile(const fs::path& path) { return TempDir::read(path); }

void WriteFile(const fs::path& path, const std::string& bytes) {
    // Binary mode writes CR LF and every other byte unchanged. The ASSERT only ends this helper,
    // not the test.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A header checksum that is still five digits, changed by delta.
void ShiftChecksum(const fs::path& path, int delta) {
    std::string bytes = ReadFile(path);
    char field[8];
    // The header's checksum is the five decimal digits at offsets 1 to 5. The new value wraps
    // modulo 65536, so 00000 shifted by -1 becomes 65535 and keeps its five digits.
    std::snprintf(field, sizeof field, "%05d", (std::stoi(bytes.substr(1, 5)) + delta + 65536) % 65536);
    bytes.replace(1, 5, field);
    WriteFile(path, bytes);
}

// Without the last CR LF, the checksum made right again.
void DropLastLineEnd(const fs::path& path) {
    std::string bytes = ReadFile(path);
    // This relies on WriteParaList ending the file with CR LF.
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    bytes.resize(bytes.size() - 2);
    // Removing the two bytes takes 13 + 10 = 23 off the sum, so the field is lowered by 23. For
    // example, 01000 becomes 00977, and values below zero wrap to 65536 minus the difference.
    const int sum = std::stoi(bytes.substr(1, 5)) - '\r' - '\n';
    char field[8];
    std::snprintf(field, sizeof field, "%05d", (sum + 65536) % 65536);
    bytes.replace(1, 5, field);
    WriteFile(path, bytes);
}

// This collects the relative paths of everything under the folder, recursively. A missing folder
// gives an empty set. Comparing the listing before and after a read shows any file the reader
// leaves behind in temp.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// This makes gtest print a case by its name rather than by its members' bytes.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class ParaListFileTest : public EngineFixture, public ::testing::WithParamInterface<ListCase> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The ini names the classification PARA, which every entry read from the list must carry.
        m_dir.write("Kestrin.ini", "[DCFlash]\r\nParameterPartNumber=PARA\r\n");
        ASSERT_EQ(theApp.m_Properties.Load(theApp.m_sAppIniPath), 1);
        // The temp folder exists before every read, so its listing starts from a real folder.
        fs::create_directories(m_dir / "temp");
    }
    void TearDown() override {
        theApp.m_Properties.Free();
        EngineFixture::TearDown();
    }
};

TEST_P(ParaListFileTest, TheLinesOfTheFinAreReadAndNothingIsLeftChanged) {
    const ListCase& c = GetParam();
    // The InTempFolder case puts an upper-case PL_DATA.TXT inside temp itself. The reader must
    // then leave temp exactly as listed, with its own list in it.
    const fs::path list = c.change == Change::InTempFolder ? m_dir / "temp" / "PL_DATA.TXT" : m_dir / "data" / "pl_data.txt";
    fs::create_directories(list.parent_path());
    // WriteParaList makes the renamed list for the name pl_other.txt, and it is then moved to
    // pl_data.txt. The reader refuses it with Text 54905.
    const fs::path written = c.change == Change::Renamed ? list.parent_path() / "pl_other.txt" : list;
    ASSERT_TRUE(WriteParaList(written, c.lines, c.digit));
    if (c.change == Change::Renamed) fs::rename(written, list);
    // Empty and Missing still write the list first and then empty or remove it, so every case
    // shares the same path setup.
    if (c.change == Change::Empty) WriteFile(list, "");
    if (c.change == Change::Missing) fs::remove(list);
    if (c.change == Change::SumUp) ShiftChecksum(list, 1);
    if (c.change == Change::SumDown) ShiftChecksum(list, -1);
    if (c.change == Change::NoLastLineEnd) DropLastLineEnd(list);
    // The bytes are captured after every change. The final comparison then shows the reader leaves
    // the file as it found it.
    const std::string original = ReadFile(list);
    if (!c.firstDataBytes.empty()) {
        const std::size_t data = original.find("\r\n") + 2;
        EXPECT_EQ(original.substr(data, c.firstDataBytes.size()), c.firstDataBytes);
    }
    const std::set<std::string> tempBefore = Listing(m_dir / "temp");

    theApp.m_sVin = CString(win32::Utf8ToWide(c.vin));
    theApp.m_sParaListFile = Wide(list);
    CPtrArray entries;
    // The reader fills the array with PartNumberEntry pointers. Their part numbers and ZGS are
    // copied into read before FreePartNumberEntryArray releases them.
    EXPECT_EQ(Engine().ReadParaListFile(&entries), c.result);

    std::vector<std::wstring> read;
    for (void* item : entries) {
        const auto* entry = static_cast<const PartNumberEntry*>(item);
        EXPECT_EQ(entry->m_strClassification, CString(L"PARA"));
        EXPECT_EQ(entry->m_nPartValue, 0);
        EXPECT_TRUE(entry->m_strEntryECUName.IsEmpty());
        read.push_back(entry->m_strPartNumber.str() + L"/" + entry->m_strZGS.str());
    }
    Engine().FreePartNumberEntryArray(&entries);
    EXPECT_EQ(read, c.entries);

    std::vector<std::wstring> expected{L"Lese die Parameterliste ..."};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    // The whole log is compared in order, so any extra or missing line fails the case.
    EXPECT_EQ(Messages(), expected);

    // A missing list must stay missing: the reader creates no file in its place.
    EXPECT_EQ(fs::exists(list), c.change != Change::Missing);
    EXPECT_EQ(ReadFile(list), original);
    EXPECT_EQ(Listing(m_dir / "temp"), tempBefore);
}

// The expected log lines name these texts in their bracketed form.
const std::wstring kNoEntries = L"[Text 54884]";
const std::wstring kCancelled = L"[Text 54916]";
const std::wstring kShortLine =
    L"Eine Zeile der FIN 'WDB9630321L000001' in der Parameterliste ist kürzer als 36 Zeichen und kann nicht gelesen werden: ";

// The failing cases expect result 0, no entries and the log's exact lines. The cases for 16, 0 and
// 18 characters show that the FIN's length is checked before any line is selected.
const ListCase kListCases[] = {
    {.name = "ValidListOtherFinsSkipped",
     .lines = {Line(kOtherFin, "A0004460001", "002"), Line(kFin, "A0004461234", "001")},
     .result = 1,
     .entries = {L"A0004461234/001"}},
    {.name = "ChecksumOneHigh",
     .lines = {Line(kFin, "A0004461234", "001")},
     .change = Change::SumUp,
     .messages = {L"[Text 54904] " + kCancelled, kNoEntries + L" " + kCancelled}},
    {.name = "ChecksumOneLow",
     .lines = {Line(kFin, "A0004461234", "001")},
     .change = Change::SumDown,
     .messages = {L"[Text 54904] " + kCancelled, kNoEntries + L" " + kCancelled}},
    {.name = "RenamedFile",
     .lines = {Line(kFin, "A0004461234", "001")},
     .change = Change::Renamed,
     .messages = {L"[Text 54905] " + kCancelled, kNoEntries + L" " + kCancelled}},
    {.name = "StartDigit0",
     .lines = {Line(kFin, "A0004461234", "001")},
     .digit = '0',
     .result = 1,
     .entries = {L"A0004461234/001"},
     .firstDataBytes = "\xFB\x80\xC0"},
    {.name = "StartDigit9",
     .lines = {Line(kFin, "A0004461234", "001")},
     .digit = '9',
     .result = 1,
     .entries = {L"A0004461234/001"},
     .firstDataBytes = "\x7E\x13\x86"},
    {.name = "NoLineOfTheFin",
     .lines = {Line(kOtherFin, "A0004460001", "002")},
     .messages = {L"Die Parameterliste enthält keine Zeile der FIN 'WDB9630321L000001'.", kCancelled}},
    {.name = "EmptyFileHasNoHeader",
     .lines = {Line(kFin, "A0004461234", "001")},
     .change = Change::Empty,
     .messages = {L"[Text 54891] " + kCancelled, kNoEntries + L" " + kCancelled}},
    {.name = "MissingFileCannotBeOpened",
     .lines = {Line(kFin, "A0004461234", "001")},
     .change = Change::Missing,
     .messages = {L"[Text 54902] <dir>/data/pl_data.txt"}},
    {.name = "TwoLinesOfOneFinInOrder",
     .lines = {Line(kFin, "A0004460002", "002"), Line(kOtherFin, "A0004460009", "009"), Line(kFin, "A0004460001", "001")},
     .result = 2,
     .entries = {L"A0004460002/002", L"A0004460001/001"}},
    // Only a whole FIN of 17 characters selects lines: a shorter or longer text that begins
    // the lines of some vehicles selects none of them.
    {.name = "AFinOf16CharactersSelectsNoLine",
     .lines = {Line(kFin, "A0004460001", "001"), Line(kOtherFin, "A0004460002", "002")},
     .vin = "WDB9630321L00000",
     .messages = {L"Die FIN 'WDB9630321L00000' hat 16 Zeichen statt 17; die Parameterliste ordnet ihre Zeilen nur "
                  L"einer FIN von 17 Zeichen zu und wird für diese FIN nicht gelesen.",
                  kCancelled}},
    {.name = "AnEmptyFinSelectsNoLine",
     .lines = {Line(kFin, "A0004460001", "001"), Line(kOtherFin, "A0004460002", "002")},
     .vin = "",
     .messages = {L"Die FIN '' hat 0 Zeichen statt 17; die Parameterliste ordnet ihre Zeilen nur einer FIN von 17 "
                  L"Zeichen zu und wird für diese FIN nicht gelesen.",
                  kCancelled}},
    {.name = "AFinOf18CharactersSelectsNoLine",
     .lines = {Line(kFin, "A0004460001", "001")},
     .vin = std::string(kFin) + "0",
     .messages = {L"Die FIN 'WDB9630321L0000010' hat 18 Zeichen statt 17; die Parameterliste ordnet ihre Zeilen nur "
                  L"einer FIN von 17 Zeichen zu und wird für diese FIN nicht gelesen.",
                  kCancelled}},
    {.name = "LastLineOfTheFinWithoutLineEndIsReadWhole",
     .lines = {Line(kOtherFin, "A0004460001", "001"), Line(kFin, "A0004461234", "003")},
     .change = Change::NoLastLineEnd,
     .result = 1,
     .entries = {L"A0004461234/003"}},
    {.name = "LongerLastLineWithoutLineEndIsReadWhole",
     .lines = {Line(kOtherFin, "A0004460001", "001"), "=" + std::string(kFin) + "0000A0004461234 003XY"},
     .change = Change::NoLastLineEnd,
     .result = 1,
     .entries = {L"A0004461234/003"}},
    {.name = "OnesOnKeyPositions4And10",
     .lines = {Line(kFinWithOnes, "A0004461234", "001"), Line(kFin, "A0004460001", "001")},
     .vin = kFinWithOnes,
     .digit = '0',
     .result = 1,
     .entries = {L"A0004461234/001"}},
    // A line of the FIN that cannot be read whole refuses the list, wherever it stands: the
    // ECU would otherwise be coded without the part it names.
    {.name = "LineOfTheFinWithItsZgsCutRefusesTheList",
     .lines = {Line(kFin, "A0004460001", "001"), "=" + std::string(kFin) + "0000A0004461234 00"},
     .messages = {kShortLine + L"WDB9630321L0000010000A0004461234 00", kCancelled}},
    {.name = "LineOfTheFinWithItsPartNumberCutRefusesTheList",
     .lines = {"=" + std::string(kFin) + "0000A000446", Line(kFin, "A0004461234", "001")},
     .messages = {kShortLine + L"WDB9630321L0000010000A000446", kCancelled}},
    {.name = "LineOfTheFinAloneRefusesTheList",
     .lines = {Line(kOtherFin, "A0004460001", "001"), "=" + std::string(kFin)},
     .messages = {kShortLine + L"WDB9630321L000001", kCancelled}},
    {.name = "LineOfTheFinWithoutItsLastLineEndCutRefusesTheList",
     .lines = {Line(kOtherFin, "A0004460001", "001"), "=" + std::string(kFin) + "0000A0004461234 0"},
     .change = Change::NoLastLineEnd,
     .messages = {kShortLine + L"WDB9630321L0000010000A0004461234 0", kCancelled}},
    // Lines of other vehicles are not the job's: cut or not, they are passed over.
    {.name = "ShortLinesOfOtherFinsArePassedOver",
     .lines = {"=" + std::string(kOtherFin) + "0000A000446", Line(kFin, "A0004461234", "001"), "=WDB96", "="},
     .result = 1,
     .entries = {L"A0004461234/001"}},
    {.name = "UpperCaseListInsideTheTemporaryFolder",
     .lines = {Line(kFin, "A0004461234", "001")},
     .change = Change::InTempFolder,
     .result = 1,
     .entries = {L"A0004461234/001"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParaListFileTest, ::testing::ValuesIn(kListCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The list is read to its end before the reader finds that no line is the FIN's: it says so,
// and not that the file could not be read.
TEST_F(ParaListFileTest, AListWithoutALineOfTheFinIsReadWholeAndSaysWhatIsMissing) {
    const fs::path list = m_dir / "data" / "pl_data.txt";
    fs::create_directories(list.parent_path());
    ASSERT_TRUE(WriteParaList(list, {Line(kOtherFin, "A0004460001", "002")}));
    // At debug level 3, the expected lines carry the "ReadParaListFile():" prefix, and Text 54934
    // is logged just before the message about the missing FIN.
    theApp.m_nDebugLevel = 3;
    theApp.m_sVin = CString(win32::Utf8ToWide(kFin));
    theApp.m_sParaListFile = Wide(list);
    CPtrArray entries;
    EXPECT_EQ(Engine().ReadParaListFile(&entries), 0);
    EXPECT_TRUE(entries.IsEmpty());
    const auto messages = Messages();
    const auto read = std::find(messages.begin(), messages.end(), L"ReadParaListFile():[Text 54934]");
    ASSERT_NE(read, messages.end());
    // This guards the dereference of the next line's iterator.
    ASSERT_NE(read + 1, messages.end());
    EXPECT_EQ(*(read + 1), L"ReadParaListFile():Die Parameterliste enthält keine Zeile der FIN 'WDB9630321L000001'.");
    // No line may contain kNoEntries. A list without the FIN's lines is reported as such, not as a
    // list whose entries could not be read.
    for (const auto& message : messages) EXPECT_EQ(message.find(kNoEntries), std::wstring::npos) << win32::WideToUtf8(message);
}

class ParaListFillTest : public EngineFixture {};

// FillDCFlashSgStruct_New files a new copy of the entry under the parameter part numbers. It keeps
// the part number, ZGS and text 7, clears texts 4 and 5 and the flash file name, and takes the ECU
// name from theApp.
TEST_F(ParaListFillTest, AParameterEntryIsFiledAsACopyForTheJobsEcuWithoutTexts4To6) {
    m_dir.write("Kestrin.ini", "[DCFlash]\r\nParameterPartNumber=PARA\r\n");
    ASSERT_EQ(theApp.m_Properties.Load(theApp.m_sAppIniPath), 1);
    theApp.m_sEcuName = L"MCM21T";
    PartNumberEntry entry;
    entry.m_strPartNumber = L"A0004461234";
    entry.m_strZGS = L"001";
    entry.m_strText4 = L"4";
    entry.m_strText5 = L"5";
    entry.m_strFlashFileName = L"6";
    entry.m_strText7 = L"7";
    entry.m_strClassification = L"PARA";
    // The test supplies the struct the entry is filed into and calls ReleaseDCFlashStruct at the
    // end.
    Engine().m_pDCFlashStruct = new DCFlashStruct;
    EXPECT_EQ(Engine().FillDCFlashSgStruct_New(Log(), &entry), 1);
    ASSERT_EQ(Engine().m_pDCFlashStruct->m_ParameterPartNumbers.GetSize(), 1);
    const PartNumberEntry* filed = Engine().m_pDCFlashStruct->m_ParameterPartNumbers[0];
    // The filed entry is a separate object, so the local entry can go out of scope while the
    // struct still holds its copy.
    EXPECT_NE(filed, &entry);
    EXPECT_EQ(filed->m_strPartNumber, entry.m_strPartNumber);
    EXPECT_EQ(filed->m_strZGS, entry.m_strZGS);
    EXPECT_EQ(filed->m_strText7, CString(L"7"));
    EXPECT_TRUE(filed->m_strText4.IsEmpty() && filed->m_strText5.IsEmpty() && filed->m_strFlashFileName.IsEmpty());
    EXPECT_EQ(filed->m_strEntryECUName, CString(L"MCM21T"));
    Engine().ReleaseDCFlashStruct();
    theApp.m_Properties.Free();
}

}  // namespace
