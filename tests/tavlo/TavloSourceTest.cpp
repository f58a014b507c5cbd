#include "TavloFixture.h"

#include <filesystem>

namespace {

const std::string kFin = "XQW66660123456789";
const std::string kOtherFin = "AAA11110000000001";
const std::string kPart = "0004461402";

// A group key of the part number's block: "447" at 3-5, the part number's last two characters at 8-9.
std::string Grp(char n) {
    return std::string("0004471") + n + "02";
}

std::vector<std::string> Block(const std::string& fin) {
    return {paramsource::DataLine(fin, kPart),
            paramsource::DataLine(fin, paramsource::RecordLine(Grp('1'), 0x34, 1, 8, 'H', "50")),
            paramsource::DataLine(fin, paramsource::RecordLine(Grp('1'), 0x34, 9, 24, 'D', "4660"))};
}

}  // namespace

class TavloSource : public TavloTest {
protected:
    void SetUp() override {
        TavloTest::SetUp();
        ASSERT_NE(Create(), kTavloNoHandle);
        std::filesystem::create_directories(dir / "Para");
    }
    int Find(const std::wstring& pattern, const std::string& vin = kFin) {
        CString path(pattern), fin(win32::AnsiToWide(vin));
        return FindData(handle, &path, &fin);
    }
    std::wstring Para(const std::string& name) { return (dir / "Para" / name).wstring(); }
};

TEST_F(TavloSource, WildcardSearchTakesOnlyTheFileOfTheFin) {
    const auto other = WriteParamSource(dir / "Para", kOtherFin + "_001.par", '3', Block(kOtherFin));
    const std::string otherBytes = ReadBytes(other);
    WriteParamSource(dir / "Para", kFin + "_042.par", '5', Block(kFin));

    EXPECT_EQ(Find(Para("*.par")), 42);
    EXPECT_EQ(Com().m_SourceLines.GetSize(), 3) << Dump();
    // kept until its download succeeded
    EXPECT_TRUE(std::filesystem::exists(Para(kFin + "_042.par")));
    EXPECT_EQ(ReadBytes(other), otherBytes);
    Com().m_sPartNumber = CString(win32::AnsiToWide(kPart));
    EXPECT_EQ(PrepareData(handle), 3);
}

TEST_F(TavloSource, AnotherFinsFileIsNeitherUsedNorDeleted) {
    struct Case {
        const char* what;
        std::string vin;
    } cases[] = {{"another FIN", kFin},
                 {"empty FIN", ""},
                 {"short FIN", "XQW"},
                 // Its first 17 characters are the file's FIN, the 18th the name's own "_".
                 {"FIN one character too long", kOtherFin + "_"}};
    const auto other = WriteParamSource(dir / "Para", kOtherFin + "_001.par", '3', Block(kOtherFin));
    const std::string otherBytes = ReadBytes(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Find(Para("*.par"), c.vin);
        EXPECT_EQ(Com().m_SourceLines.GetSize(), 0);
        EXPECT_EQ(ReadBytes(other), otherBytes);
        EXPECT_TRUE(Logged(L"Die Datei '" + win32::AnsiToWide(kOtherFin) + L"_001.par' gehört nicht zur FIN '" +
                           win32::AnsiToWide(c.vin) + L"'."))
            << Dump();
    }
    EXPECT_EQ(PrepareData(handle), 0);
}

TEST_F(TavloSource, NamedFileIsUsedAsNamedAndKeptWhenNoLineIsTheFins) {
    const auto named = WriteParamSource(dir / "Para", "params.par", '0', Block(kOtherFin));
    const std::string bytes = ReadBytes(named);
    Find(named.wstring());
    EXPECT_TRUE(Logged(Lbl(L"FOUND") + named.wstring()));
    EXPECT_EQ(ReadBytes(named), bytes);
    EXPECT_TRUE(Logged(L"READ"));
}

// A source file that is not there is reported as a file that cannot be opened, by its name,
// not as a file without header or data.
TEST_F(TavloSource, AMissingFileCannotBeOpened) {
    struct Case {
        const char* what;
        std::wstring pattern;
        std::wstring line;
    } cases[] = {
        {"a pattern that matches nothing", Para("*.par"), L"CANNOT OPEN "},
        {"a named file", Para("missing.par"), L"CANNOT OPEN missing.par"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLog();
        Find(c.pattern);
        EXPECT_TRUE(Logged(c.line)) << Dump();
        EXPECT_FALSE(Logged(L"NO HEADER CANCELLED"));
        EXPECT_FALSE(Logged(L"NO DATA CANCELLED"));
    }
}

TEST_F(TavloSource, HeaderFailuresKeepTheFileUnchanged) {
    const std::string good = paramsource::BuildFile(kFin + "_007.par", '4', Block(kFin));
    std::string offByOne = good;
    offByOne.back() = static_cast<char>(offByOne.back() + 1);
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        std::wstring line;
    } cases[] = {
        {"checksum off by one", kFin + "_007.par", offByOne, L"CHECKSUM WRONG CANCELLED"},
        {"renamed", kFin + "_008.par", good, L"NAME WRONG CANCELLED"},
        {"empty", kFin + "_009.par", "", L"NO HEADER CANCELLED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir.write("Para/" + c.name, c.bytes);
        Find(path.wstring());
        EXPECT_TRUE(Logged(c.line)) << Dump();
        EXPECT_TRUE(Logged(L"NO DATA CANCELLED"));
        EXPECT_EQ(ReadBytes(path), c.bytes);
        std::filesystem::remove(path);
    }
}

// With the file's key a '1' scrambles to LF at key position 4 and to NUL at 10, a '4' to
// CR at 4: lines that hold them are read whole.
TEST_F(TavloSource, ScrambledLineEndsAndNulInsideLinesLoseNoParameter) {
    std::string fin = kFin;
    fin[4] = '1';    // LF in every line
    fin[10] = '1';   // NUL in every line
    std::vector<std::string> lines = {
        paramsource::DataLine(fin, kPart),
        paramsource::DataLine(fin, paramsource::RecordLine(Grp('1'), 0x34, 1, 8, 'H', "50")),
        // ORG character 5 stands at column 49, key position 4: a '4' there becomes CR
        paramsource::DataLine(fin, paramsource::RecordLine(Grp('1'), 0x34, 9, 40, 'D', "00000410")),
    };
    const auto path = WriteParamSource(dir / "Para", fin + "_001.par", '0', lines);
    const std::string bytes = ReadBytes(path);
    const std::size_t dataStart = bytes.find("\r\n") + 2;
    EXPECT_NE(bytes.find('\n', dataStart), bytes.find("\r\n", dataStart) + 1);
    EXPECT_NE(bytes.find(std::string(1, '\0'), dataStart), std::string::npos);

    Find(Para("*.par"), fin);
    ASSERT_EQ(Com().m_SourceLines.GetSize(), 3) << Dump();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Com().m_SourceLines[i], CString(win32::AnsiToWide(lines[static_cast<std::size_t>(i)].substr(22))));
    }
}

// Parameter texts of one block to byte records: (first bit, last bit, value) each, or the failure line.
TEST_F(TavloSource, LinesToByteRecords) {
    using paramsource::RecordLine;
    struct Byte {
        int star, ende, wert;
        bool operator==(const Byte&) const = default;
    };
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<Byte> bytes;   // empty: PrepareData fails
        std::wstring failure;
    } cases[] = {
        {"D splits high byte first", {kPart, RecordLine(Grp('1'), 0x34, 1, 16, 'D', "4660")},
         {{1, 8, 0x12}, {9, 16, 0x34}}, L""},
        {"E splits low byte first", {kPart, RecordLine(Grp('1'), 0x34, 1, 16, 'E', "4660")},
         {{1, 8, 0x34}, {9, 16, 0x12}}, L""},
        {"I reads hexadecimal", {kPart, RecordLine(Grp('1'), 0x34, 1, 16, 'I', "1234")},
         {{1, 8, 0x34}, {9, 16, 0x12}}, L""},
        {"B fields merge into a byte",
         {kPart, RecordLine(Grp('1'), 0x34, 1, 3, 'B', "101"), RecordLine(Grp('1'), 0x34, 4, 6, 'B', "010"),
          RecordLine(Grp('1'), 0x34, 7, 8, 'B', "11")},
         {{1, 8, 0xAB}}, L""},
        {"C keeps zero", {kPart, RecordLine(Grp('1'), 0x34, 1, 8, 'C', "")}, {{1, 8, 0}}, L""},
        {"a new group starts at bit 1 again",
         {kPart, RecordLine(Grp('1'), 0x34, 1, 8, 'H', "0A"), RecordLine(Grp('2'), 0x34, 1, 8, 'H', "0B")},
         {{1, 8, 0x0A}, {1, 8, 0x0B}}, L""},
        {"another part number's suffix ends the block",
         {kPart, RecordLine(Grp('1'), 0x34, 1, 8, 'H', "0A"), "0004471199" + std::string("34000001008H0B")},
         {{1, 8, 0x0A}}, L""},
        {"gap in the bits", {kPart, RecordLine(Grp('1'), 0x34, 1, 8, 'H', "0A"), RecordLine(Grp('1'), 0x34, 10, 16, 'H', "0B")},
         {}, Lbl(L"LAYOUT") + L"BIT GAP1"},
        {"value missing", {kPart, RecordLine(Grp('1'), 0x34, 1, 8, 'H', "")}, {}, Lbl(L"NO VALUE") + L"0"},
        {"no 447 in the first line", {kPart, "0001111102" + std::string("34000001008H0B")}, {},
         Lbl(L"LAYOUT") + L"BIT GAP"},
        {"part number as the last line", {kPart}, {}, L"Die Parameterdaten sind unvollständig (Datensatz 0)."},
        {"bit fields end before their byte", {kPart, RecordLine(Grp('1'), 0x34, 1, 3, 'B', "101")}, {},
         L"Die Parameterdaten sind unvollständig (Datensatz 0)."},
        {"a number too long for 32 bits", {kPart, RecordLine(Grp('1'), 0x34, 1, 8, 'E', "99999999999999999999")}, {},
         L"Der Wert '99999999999999999999' des Datensatzes 0 (GRP 0004471102) passt nicht in sein Feld von 8 Bits."},
        {"a hexadecimal text of three digits for one byte", {kPart, RecordLine(Grp('1'), 0x34, 1, 8, 'H', "123")}, {},
         L"Der Wert '123' des Datensatzes 0 (GRP 0004471102) lässt für das letzte seiner 1 Bytes die Stellen '123', "
         L"die ein Byte nicht fasst."},
        {"a hexadecimal text of two digits for four bits goes out as written",
         {kPart, RecordLine(Grp('1'), 0x34, 1, 4, 'H', "FF")}, {{1, 4, 0xFF}}, L""},
        {"a bit field wider than its bits",
         {kPart, RecordLine(Grp('1'), 0x34, 1, 3, 'B', "1111"), RecordLine(Grp('1'), 0x34, 4, 8, 'B', "00000")}, {},
         L"Der Wert '1111' des Datensatzes 0 (GRP 0004471102) passt nicht in sein Feld von 3 Bits."},
        {"leading zeros take no width", {kPart, RecordLine(Grp('1'), 0x34, 1, 8, 'D', "000255")}, {{1, 8, 0xFF}}, L""},
        // D and H: the digits the width needs, two to a byte from the left, the last byte what remains
        {"a 12-bit D", {kPart, RecordLine(Grp('1'), 0x34, 1, 12, 'D', "2748")}, {{1, 8, 0xAB}, {9, 12, 0x0C}}, L""},
        {"a 20-bit H", {kPart, RecordLine(Grp('1'), 0x34, 1, 20, 'H', "12345")},
         {{1, 8, 0x12}, {9, 16, 0x34}, {17, 20, 0x05}}, L""},
        // D: one hexadecimal digit for every whole four bits, so a field between whole digits
        // leaves its last byte the digits that remain, or none
        {"D fields between whole digits",
         {kPart, RecordLine(Grp('1'), 0x34, 1, 10, 'D', "5"), RecordLine(Grp('1'), 0x34, 11, 19, 'D', "200"),
          RecordLine(Grp('1'), 0x34, 20, 33, 'D', "291"), RecordLine(Grp('1'), 0x34, 34, 51, 'D', "4660")},
         {{1, 8, 0x05}, {9, 10, 0x00}, {11, 18, 0xC8}, {19, 19, 0x00}, {20, 27, 0x12}, {28, 33, 0x03},
          {34, 41, 0x12}, {42, 49, 0x34}, {50, 51, 0x00}},
         L""},
        {"a 9-bit D that needs a third digit", {kPart, RecordLine(Grp('1'), 0x34, 1, 9, 'D', "511")}, {},
         L"Der Wert '511' des Datensatzes 0 (GRP 0004471102) braucht mehr als die 2 Hexadezimalstellen seines Feldes "
         L"von 9 Bits."},
        {"narrow fields, each a byte", {kPart, RecordLine(Grp('1'), 0x34, 1, 5, 'D', "31"), RecordLine(Grp('1'), 0x34, 6, 8, 'H', "5")},
         {{1, 5, 0x1F}, {6, 8, 0x05}}, L""},
        {"a 12-bit E in two bytes", {kPart, RecordLine(Grp('1'), 0x34, 1, 12, 'E', "564")}, {{1, 8, 0x34}, {9, 12, 0x02}}, L""},
        {"a GRP that comes again",
         {kPart, RecordLine(Grp('1'), 0x34, 1, 8, 'H', "0A"), RecordLine(Grp('2'), 0x34, 1, 8, 'H', "0B"),
          RecordLine(Grp('1'), 0x34, 1, 8, 'H', "0C")},
         {{1, 8, 0x0A}, {1, 8, 0x0B}, {1, 8, 0x0C}}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CC25Com& com = Com();
        com.m_SourceLines.RemoveAll();
        for (const std::string& line : c.lines) com.m_SourceLines.Add(CString(win32::AnsiToWide(line)));
        com.m_sPartNumber = CString(win32::AnsiToWide(kPart));
        const int count = PrepareData(handle);
        std::vector<Byte> bytes;
        for (int i = 0; c.bytes.size() > 0 && i < count; ++i) {
            const auto& r = *static_cast<ParaByteRecord*>(com.m_Records[i]);
            bytes.push_back({r.STAR, r.ENDE, r.WERT});
        }
        EXPECT_EQ(bytes, c.bytes);
        if (c.bytes.empty()) {
            EXPECT_EQ(count, 0);
            EXPECT_TRUE(Logged(c.failure)) << Dump();
        }
    }
}

// Hexadecimal texts of every length from one digit to one past their bytes' digits, at every
// width from 1 to 64 bits: the text is cut two digits to a byte from the left, a digit that is
// not there reading as nothing, and the last byte takes what remains, refused only where that
// is more than a byte.
TEST_F(TavloSource, HexadecimalTextsAreCutFromTheLeftAtEveryWidthAndLength) {
    using paramsource::RecordLine;
    const std::string digits = "9aB1c2D3e4F5061728394a5B6c7D8e9F";
    const auto hex = [](const std::string& text) {
        unsigned value = 0;
        for (char ch : text) value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, ch), nullptr, 16));
        return value;
    };
    for (int width = 1; width <= 64; ++width) {
        const int count = (width + 7) / 8;
        for (int length = 1; length <= 2 * count + 1; ++length) {
            // the last digit past the bytes' own now a zero, now not
            std::string text = digits.substr(static_cast<std::size_t>(width % 7), static_cast<std::size_t>(length));
            if (length == 2 * count + 1 && width % 2 == 0) text[static_cast<std::size_t>(length - 3)] = '0';
            std::vector<int> expected;
            for (int b = 0; b < count; ++b) {
                const std::size_t at = static_cast<std::size_t>(2 * b);
                const std::string part = at >= text.size() ? "" : text.substr(at, b + 1 < count ? 2 : std::string::npos);
                expected.push_back(static_cast<int>(hex(part)));
            }
            if (expected.back() > 0xFF) expected.clear();
            SCOPED_TRACE(std::to_string(width) + " bits, \"" + text + "\"");
            CC25Com& com = Com();
            com.m_SourceLines.RemoveAll();
            com.m_SourceLines.Add(CString(win32::AnsiToWide(kPart)));
            com.m_SourceLines.Add(CString(win32::AnsiToWide(RecordLine(Grp('1'), 0x2E, 1, width, 'H', text))));
            com.m_sPartNumber = CString(win32::AnsiToWide(kPart));
            const int records = PrepareData(handle);
            std::vector<int> sent;
            for (int i = 0; i < records; ++i) sent.push_back(static_cast<ParaByteRecord*>(com.m_Records[i])->WERT);
            EXPECT_EQ(sent, expected);
        }
    }
}

// Decimal fields of every width from 1 to 32 bits, with values at their digit count, one digit
// past it and at and past the field's bits: the number is written in one hexadecimal digit for
// every whole four bits, led by zeros, and cut as a hexadecimal text, two digits to a byte from
// the left; a value that needs more digits than that in a field wider than a byte, or more bits
// than its field, is refused.
TEST_F(TavloSource, DecimalFieldsAreWrittenInTheirFieldsDigitsAtEveryWidth) {
    using paramsource::RecordLine;
    for (int width = 1; width <= 32; ++width) {
        const int digits = width / 4;
        const unsigned long long top = 1ull << (4 * digits), field = 1ull << width;
        for (const unsigned long long value : {0ull, 1ull, top / 16 * 9, top - 1, top, top + 1, field - 1, field}) {
            // the field's steps one after the other: the text, then two digits split off while
            // more than eight bits remain, the rest read as the last byte
            char text[40];
            std::snprintf(text, sizeof text, "%0*llX", digits, value);
            std::string rest = text;
            std::vector<int> expected;
            for (int bits = width - 1; bits > 7; bits -= 8) {
                expected.push_back(std::stoi(rest.substr(0, 2), nullptr, 16));
                rest.erase(0, std::min<std::size_t>(2, rest.size()));
            }
            expected.push_back(rest.empty() ? 0 : std::stoi(rest, nullptr, 16));
            const bool refused = value >= field || (width > 8 && static_cast<int>(std::string(text).size()) > digits);
            if (refused) expected.clear();
            SCOPED_TRACE(std::to_string(width) + " bits, " + std::to_string(value));
            CC25Com& com = Com();
            com.m_SourceLines.RemoveAll();
            com.m_SourceLines.Add(CString(win32::AnsiToWide(kPart)));
            com.m_SourceLines.Add(CString(win32::AnsiToWide(RecordLine(Grp('1'), 0x2E, 1, width, 'D', std::to_string(value)))));
            com.m_sPartNumber = CString(win32::AnsiToWide(kPart));
            const int records = PrepareData(handle);
            std::vector<int> sent;
            for (int i = 0; i < records; ++i) sent.push_back(static_cast<ParaByteRecord*>(com.m_Records[i])->WERT);
            EXPECT_EQ(sent, expected);
        }
    }
}

// A file that stops right after its last value gives that value whole, as the file whose
// last line ends with CR LF does.
TEST_F(TavloSource, TheLastLineIsReadWholeWithOrWithoutItsLineEnd) {
    using paramsource::LastLineEnd;
    struct Byte {
        int star, ende, wert;
        bool operator==(const Byte&) const = default;
    };
    const std::vector<std::string> lines = {
        paramsource::DataLine(kFin, kPart),
        paramsource::DataLine(kFin, paramsource::RecordLine(Grp('1'), 0x34, 1, 16, 'I', "BEEF")),
    };
    for (const LastLineEnd end : {LastLineEnd::CrLf, LastLineEnd::None}) {
        SCOPED_TRACE(end == LastLineEnd::CrLf ? "CR LF" : "no line end");
        WriteParamSource(dir / "Para", kFin + "_001.par", '3', lines, end);
        Find(Para("*.par"));
        ASSERT_EQ(Com().m_SourceLines.GetSize(), 2) << Dump();
        EXPECT_EQ(Com().m_SourceLines[1], CString(win32::AnsiToWide(lines[1].substr(22))));
        Com().m_sPartNumber = CString(win32::AnsiToWide(kPart));
        const int count = PrepareData(handle);
        std::vector<Byte> bytes;
        for (int i = 0; i < count; ++i) {
            const auto& r = *static_cast<ParaByteRecord*>(Com().m_Records[i]);
            bytes.push_back({r.STAR, r.ENDE, r.WERT});
        }
        EXPECT_EQ(bytes, (std::vector<Byte>{{1, 8, 0xEF}, {9, 16, 0xBE}}));
        Com().m_SourceLines.RemoveAll();
    }
}
