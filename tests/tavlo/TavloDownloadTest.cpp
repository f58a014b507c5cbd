#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "TavloFixture.h"

namespace {

const std::string kSourceFin = "XQW66660123456789";

ParaByteRecord Rec(const wchar_t* pid, int mode, int wert, const wchar_t* grp = L"0004471102",
                   const wchar_t* type = L"H") {
    ParaByteRecord r;
    r.PID = pid;
    r.MODE = mode;
    r.WERT = wert;
    r.GRP = grp;
    r.TYPE = type;
    r.ORG = FormatText(L"%02X", wert);
    r.BITS = 7;
    return r;
}

// A download group: header records (MODE 0x34, count, two more bytes, checksum places), then the data.
std::vector<ParaByteRecord> Group(const wchar_t* pid, std::vector<int> data, int count = -1) {
    std::vector<ParaByteRecord> records = {Rec(pid, 0x34, 0x50), Rec(pid, 0x34, count < 0 ? int(data.size()) : count),
                                           Rec(pid, 0x34, 0), Rec(pid, 0x34, 0), Rec(pid, 0x34, 0, L"0004471102", L"C"),
                                           Rec(pid, 0x34, 0, L"0004471102", L"C")};
    for (int value : data) records.push_back(Rec(pid, 0x34, value));
    return records;
}

// A message group of the PID: its identifier record (the PID's value), then the data records.
std::vector<ParaByteRecord> Messages(const wchar_t* pid, int mode, std::vector<int> values,
                                     const wchar_t* grp = L"0004471102") {
    std::vector<ParaByteRecord> records = {Rec(pid, mode, static_cast<int>(std::wcstol(pid, nullptr, 16)), grp)};
    for (int value : values) records.push_back(Rec(pid, mode, value, grp));
    return records;
}

// The groups one after the other.
std::vector<ParaByteRecord> Joined(std::initializer_list<std::vector<ParaByteRecord>> groups) {
    std::vector<ParaByteRecord> records;
    for (const auto& group : groups) records.insert(records.end(), group.begin(), group.end());
    return records;
}

// The records of group 0004471230 in two parts, between other groups, each a group of its own.
std::vector<ParaByteRecord> Scattered() {
    return Joined({Messages(L"10", 0x2E, {1}, L"A"), Messages(L"11", 0x2E, {2}, L"0004471230"),
                   Messages(L"12", 0x2E, {3}, L"B"), Messages(L"04", 0x2E, {5}, L"0004471230")});
}

// What a download sends for one variant and its records.
struct FormCase {
    const char* what;
    std::string variant;
    std::vector<ParaByteRecord> records;
    std::vector<std::wstring> sent;
    unsigned channelsOpened;
};

}  // namespace

class TavloDownload : public TavloTest {
protected:
    // Opens the channel of the variant and downloads the records; with a test value, the test download.
    bool Run(const std::string& variant, const std::vector<ParaByteRecord>& records,
             std::optional<int> testValue = std::nullopt, const wchar_t* initJob = L"") {
        Reopen(variant, OlderEcuJson(variant));
        if (HasFatalFailure()) return false;
        SetRecords(records);
        CString init(initJob), pre(L"FN_Open"), post(L"FN_Post");
        if (testValue) return DownloadTest(handle, &m_channel, &init, &pre, &post, *testValue, 0, 4, 500000);
        return Download(handle, &m_channel, &init, &pre, &post, 0, 4, 500000);
    }

    // A job of the legacy road from the source file on: a source file of the FIN holding the
    // parameter texts, read and prepared for the part number that the ECU reports, then
    // downloaded to an ECU that keeps what it takes. False when a step fails.
    bool RunSource(const std::vector<std::string>& texts) {
        Reopen("HRVXX01", DownloadingEcuJson("HRVXX01"));
        if (HasFatalFailure()) return false;
        std::vector<std::string> lines;
        for (const std::string& text : texts) lines.push_back(paramsource::DataLine(kSourceFin, text));
        std::filesystem::create_directories(dir / "Para");
        WriteParamSource(dir / "Para", kSourceFin + "_042.par", '3', lines);
        CString pattern((dir / "Para" / "*.par").wstring()), fin(win32::AnsiToWide(kSourceFin));
        FindData(handle, &pattern, &fin);
        wchar_t diag[4], id[4], date[5];
        QZSachnummerlesen(handle, &m_channel, diag, id, date);
        if (PrepareData(handle) == 0) return false;
        CString init, pre(L"FN_Open"), post(L"FN_Post");
        return Download(handle, &m_channel, &init, &pre, &post, 0, 4, 500000);
    }

    // The parameter bytes that the ECU of RunSource keeps in its state file, by PID.
    std::map<std::string, std::string> Kept() const {
        const std::filesystem::path state = dir / "Data/Cbf/HRVXX01.state";
        std::map<std::string, std::string> kept;
        if (!std::filesystem::exists(state)) return kept;
        const nlohmann::json json = nlohmann::json::parse(TempDir::read(state));
        if (json.contains("parameters")) {
            for (const auto& [pid, bytes] : json["parameters"].items()) kept[pid] = bytes.get<std::string>();
        }
        return kept;
    }

    // A fresh workshop with the ECU of the variant, its channel open and the log begun afresh.
    void Reopen(const std::string& variant, const std::string& ecu) {
        Restart();
        std::filesystem::remove_all(dir / "Data/Cbf");
        WriteWorkshop(4, ecu, variant);
        Open();
    }

    // The services the passes ran, in their order.
    std::vector<std::wstring> Services() {
        std::vector<std::wstring> services;
        for (const auto& line : Lines()) {
            if (line.rfind(Lbl(L"SERVICE"), 0) == 0) services.push_back(line.substr(Lbl(L"SERVICE").size()));
        }
        return services;
    }

    // Each case downloads (with a test value: test-downloads) and ends with the post-service;
    // only the download logs the group of each pass.
    void ExpectForms(const std::vector<FormCase>& cases, std::optional<int> testValue) {
        for (const FormCase& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_TRUE(Run(c.variant, c.records, testValue)) << Dump();
            EXPECT_EQ(Sent(), c.sent);
            EXPECT_EQ(dorvex::sim::CallCount("CMOpenChannel"), c.channelsOpened);
            const auto services = Services();
            EXPECT_EQ(services.empty() ? std::wstring() : services.back(), L"FN_Post");
            const auto lines = Lines();
            const bool groupLogged = std::any_of(lines.begin(), lines.end(), [](const std::wstring& line) {
                return line.rfind(Lbl(L"PART NUMBER"), 0) == 0;
            });
            EXPECT_EQ(groupLogged, !testValue.has_value());
        }
    }
};

TEST_F(TavloDownload, EcuSpecificForms) {
    std::vector<ParaByteRecord> withChecksum = Messages(L"60", 0x2E, {1, 2, 3, 4, 0});
    withChecksum.back().TYPE = L"C";
    ExpectForms({
        {"a group: header with its checksum, data, end", "HRVXX01", Group(L"50", {1, 2, 3}),
         {L"34 50 03 00 00 07 00 ", L"34 01 02 03 FF FF FF ", L"37 FF FF FF FF FF FF "}, 1},
        {"HRVDM01 starts at PID 50, a message per group", "HRVDM01",
         Joined({Messages(L"10", 0x2E, {1, 2}, L"A"), Messages(L"50", 0x2E, {3, 4}, L"B"),
                 Messages(L"60", 0x2E, {5}, L"C")}),
         {L"2E 50 03 04 FF FF FF ", L"2E 60 05 FF FF FF FF ", L"2E 10 01 02 FF FF FF "}, 1},
        {"HRVKWS21 sends group 0004471230 last", "HRVKWS21",
         Joined({Messages(L"10", 0x2E, {1}, L"A"), Messages(L"11", 0x2E, {2}, L"0004471230"),
                 Messages(L"12", 0x2E, {3}, L"B")}),
         {L"2E 10 01 FF FF FF FF ", L"2E 12 03 FF FF FF FF ", L"2E 11 02 FF FF FF FF "}, 1},
        {"HRVKWS21 moves the parts of group 0004471230 to the end, each in a message of its own", "HRVKWS21",
         Scattered(),
         {L"2E 10 01 FF FF FF FF ", L"2E 12 03 FF FF FF FF ", L"2E 11 02 FF FF FF FF ", L"2E 04 05 FF FF FF FF "}, 1},
        {"HRVKWS21 sends two whole parts of group 0004471230 as two messages", "HRVKWS21",
         Joined({Messages(L"70", 0x2E, {1, 2, 3, 4, 5}, L"0004471230"), Messages(L"10", 0x2E, {1}, L"A"),
                 Messages(L"71", 0x2E, {6, 7, 8, 9, 10}, L"0004471230")}),
         {L"2E 10 01 FF FF FF FF ", L"2E 70 01 02 03 04 05 ", L"2E 71 06 07 08 09 0A "}, 1},
        {"a GRP that comes again is a group of its own", "HRVXX01",
         Joined({Messages(L"60", 0x2E, {1}, L"0004472002"), Messages(L"61", 0x3B, {2}, L"0004472102"),
                 Messages(L"62", 0x2E, {3}, L"0004472002")}),
         {L"2E 60 01 FF FF FF FF ", L"3B 61 02 FF FF FF FF ", L"2E 62 03 FF FF FF FF "}, 1},
        {"HRVABSCI12 starts with 29", "HRVABSCI12", Messages(L"12", 0x3B, {1}), {L"29 92 01 FF FF FF FF "}, 1},
        {"checksum of a message", "HRVXX02", withChecksum, {L"2E 60 01 02 03 04 0B "}, 1},
        {"HRVABSEU12: four bytes for PID 20, five for 4A, a connection per pass", "HRVABSEU12",
         Joined({Messages(L"20", 0x2E, {1, 2}, L"A"), Messages(L"4A", 0x2E, {8, 9, 10}, L"B")}),
         {L"2E 20 01 02 ", L"2E 4A 08 09 0A "}, 2},
        {"HRVABSEU12 compares the PID as written: 020 and 4a are neither", "HRVABSEU12",
         Joined({Messages(L"020", 0x2E, {1, 2}, L"A"), Messages(L"4a", 0x2E, {8, 9, 10}, L"B")}),
         {L"2E 20 01 02 FF FF FF ", L"2E 4A 08 09 0A FF FF "}, 2},
        {"HRVABSEU12 cuts the whole messages of 20 and 4A", "HRVABSEU12",
         Joined({Messages(L"20", 0x2E, {0xA1, 0xA2, 0xFF, 0xFF, 0xFF}, L"A"), Messages(L"4A", 0x3B, {1, 2, 3, 4, 5}, L"B")}),
         {L"2E 20 A1 A2 ", L"3B 4A 01 02 03 "}, 2},
        {"a group padded behind its count: its checksum counts the counted data only", "HRVXX01",
         Group(L"71", {0xA1, 0xA2, 0xA3, 0xFF, 0xFF, 0xFF}, 3),
         {L"34 50 03 00 00 E7 01 ", L"34 A1 A2 A3 FF FF FF ", L"37 FF FF FF FF FF FF "}, 1},
        {"a group of two messages padded with other bytes", "HRVXX01", Group(L"50", {1, 2, 3, 4, 5, 6, 7, 0, 0x10}, 7),
         {L"34 50 07 00 00 1D 00 ", L"34 01 02 03 04 05 06 ", L"34 07 00 10 FF FF FF ", L"37 FF FF FF FF FF FF "}, 1},
    }, std::nullopt);
    // the records behind the short message are named once, when it goes
    EXPECT_TRUE(Run("HRVABSEU12", Messages(L"20", 0x2E, {0xA1, 0xA2, 0x33, 0x44, 0x55}))) << Dump();
    EXPECT_TRUE(Logged(L"Die gekürzte Nachricht der Gruppe 0004471102 (PID 20) fasst nur 4 Bytes: die Datensätze 3, 4, "
                       L"5 (33 44 55) werden nicht gesendet."))
        << Dump();
    EXPECT_TRUE(Run("HRVXX01", Group(L"50", {1, 2, 3})));
    EXPECT_TRUE(Logged(Lbl(L"CHECKSUM") + L"7 =>> 07 00"));
    EXPECT_TRUE(Logged(Lbl(L"RECORDS ENDED") + L"PID 50"));
    // only when the records run out, not at the end of every group
    EXPECT_TRUE(Run("HRVXX01", Joined({Group(L"50", {1, 2, 3}), Messages(L"60", 0x2E, {1, 2, 3, 4, 5}, L"B")})));
    EXPECT_FALSE(Logged(Lbl(L"RECORDS ENDED") + L"PID 50")) << Dump();
}

// A download that could not send every record ends with its failure texts, never with success.
TEST_F(TavloDownload, FailuresEndTheDownload) {
    // six data bytes fill one message exactly: the record behind them stands alone
    std::vector<ParaByteRecord> loneLast = Group(L"50", {1, 2, 3, 4, 5, 6});
    loneLast.push_back(Rec(L"60", 0x2E, 0x60, L"0004472002"));
    std::vector<ParaByteRecord> otherMode = Group(L"50", {1, 2, 3, 4, 5, 6, 7});
    otherMode[12].MODE = 0x2E;
    // checksum places where no checksum is made: inside a message, among a group's data
    std::vector<ParaByteRecord> checksumInside = Messages(L"60", 0x2E, {0, 7});
    checksumInside[1].TYPE = L"C";
    std::vector<ParaByteRecord> checksumInData = Group(L"50", {1, 0, 3});
    checksumInData[7].TYPE = L"C";
    // the checksum of a short message goes to its sixth place, not to the checksum record's
    std::vector<ParaByteRecord> shortWithChecksum = Messages(L"61", 0x2E, {1, 2, 0});
    shortWithChecksum.back().TYPE = L"C";
    struct Case {
        const char* what;
        std::string variant;
        std::vector<ParaByteRecord> records;
        std::wstring line;
    } cases[] = {
        {"a checksum place inside a message", "HRVXX01", checksumInside,
         L"Die Prüfsummenstelle des Datensatzes 1 (GRP 0004471102) steht an keiner Stelle, an die der Download "
         L"eine Prüfsumme schreibt."},
        {"a checksum place among a group's data", "HRVXX01", checksumInData,
         L"Die Prüfsummenstelle des Datensatzes 7 (GRP 0004471102) steht an keiner Stelle, an die der Download "
         L"eine Prüfsumme schreibt."},
        {"a checksum record taken before the sixth place", "HRVXX01", shortWithChecksum,
         L"Die Prüfsummenstelle des Datensatzes 3 (GRP 0004471102) steht an keiner Stelle, an die der Download "
         L"eine Prüfsumme schreibt."},
        {"HRVDM01 without PID 50", "HRVDM01", Messages(L"10", 0x2E, {1, 2}),
         L"Die Parameterdaten der Variante 'HRVDM01' enthalten keinen Datensatz der PID 50."},
        {"a mode that sends nothing", "HRVXX01", Messages(L"10", 0x10, {1, 2}),
         L"Der Datensatz 0 (GRP 0004471102) hat den Modus 10, der nicht gesendet werden kann."},
        {"a last record that stands alone", "HRVXX01", loneLast,
         L"Der Datensatz 12 (GRP 0004472002) steht allein und bildet keine Nachricht: der Download wurde "
         L"abgelehnt, bevor etwas gesendet wurde."},
        {"a single record", "HRVXX01", Messages(L"10", 0x2E, {}),
         L"Der Datensatz 0 (GRP 0004471102) steht allein und bildet keine Nachricht: der Download wurde "
         L"abgelehnt, bevor etwas gesendet wurde."},
        {"a group shorter than its count", "HRVXX01", Group(L"50", {1, 2, 3}, 5),
         L"Die Gruppe 0004471102 (PID 50) hat 3 Datenbytes, angegeben sind 5: der Download wird mit dem Fehler "
         L"020000013 abgebrochen."},
        {"a header cut short", "HRVXX01", Messages(L"50", 0x34, {3, 0, 0}),
         L"Die Gruppe 0004471102 (Datensatz 0) hat 4 Bytes, ihr Kopf braucht 6."},
        {"a data message of another mode inside a group", "HRVXX01", otherMode,
         L"Der Datensatz 12 (GRP 0004471102) beginnt eine Nachricht mit dem Modus 2E, den ein Durchlauf im "
         L"Modus 34 nicht senden darf."},
        {"records behind the cut of HRVABSEU12", "HRVABSEU12", Messages(L"20", 0x2E, {1, 2, 3}),
         L"Die Gruppe 0004471102 (PID 20) hat 4 Bytes, die gekürzte Nachricht der Variante fasst nur 3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Run(c.variant, c.records));
        EXPECT_TRUE(Logged(c.line)) << Dump();
        EXPECT_TRUE(Logged(L"DOWNLOAD FAILED CANCELLED"));
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(TavloDownload, RefusedMessageFailsTheDownload) {
    const std::string positive = R"("kind": "complete", "data": "74")";
    std::string refusing = OlderEcuJson("HRVXX03");
    refusing.replace(refusing.find(positive), positive.size(), R"("kind": "refuse", "data": "7F 34 22")");
    TearDown();
    handle = 0;
    dorvex::sim::Reset();
    WriteWorkshop(4, refusing, "HRVXX03");
    Open();
    SetRecords(Group(L"50", {1, 2, 3}));
    CString init, pre(L"FN_Open"), post(L"FN_Post");
    EXPECT_FALSE(Download(handle, &m_channel, &init, &pre, &post, 0, 4, 0));
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_TRUE(Logged(Lbl(L"REFUSE_MSG") + L"7F 34 22 ")) << Dump();
}

// The test download sends the test value in place of the parameter bytes, with the forms of the
// variants that it keeps, and leaves out the reordering it does not.
TEST_F(TavloDownload, TestDownloadSendsItsValueInPlaceOfTheBytes) {
    std::vector<ParaByteRecord> firstIsChecksum = Messages(L"60", 0x2E, {1, 2, 3, 4, 5});
    firstIsChecksum.front().TYPE = L"C";
    ExpectForms({
        {"a group: the checksum counts the test value, each message takes the group's records only", "HRVXX01",
         Group(L"50", {1, 2, 3, 4, 5, 6, 7, 8}),
         {L"34 50 08 00 00 51 05 ", L"34 AA AA AA AA AA AA ", L"34 AA AA FF FF FF FF ", L"37 FF FF FF FF FF FF "}, 1},
        {"HRVDM01 sends the bytes of its PID 50 records", "HRVDM01", Group(L"50", {1, 2, 3}),
         {L"34 50 03 00 00 07 00 ", L"34 01 02 03 FF FF FF ", L"37 FF FF FF FF FF FF "}, 1},
        {"HRVKWS21 keeps its order", "HRVKWS21",
         Joined({Messages(L"10", 0x2E, {1}, L"0004471230"), Messages(L"11", 0x2E, {2}, L"A")}),
         {L"2E 10 AA AA AA AA AA ", L"2E 11 AA AA AA AA AA "}, 1},
        {"HRVABSCI12 starts with 29", "HRVABSCI12", Messages(L"12", 0x3B, {1}), {L"29 92 AA AA AA AA AA "}, 1},
        {"a first record of TYPE C ends its message with the checksum", "HRVXX02", firstIsChecksum,
         {L"2E 60 AA AA AA AA A9 "}, 1},
        {"HRVABSEU12: four bytes for PID 20, five for 4A, a connection per pass", "HRVABSEU12",
         Joined({Messages(L"20", 0x2E, {1, 2}, L"A"), Messages(L"4A", 0x2E, {8, 9, 10}, L"B")}),
         {L"2E 20 AA AA ", L"2E 4A AA AA AA "}, 2},
        {"HRVABSEU12 cuts the whole messages of 20 and 4A", "HRVABSEU12",
         Joined({Messages(L"20", 0x2E, {1, 2, 3, 4, 5}, L"A"), Messages(L"4A", 0x3B, {1, 2, 3, 4, 5}, L"B")}),
         {L"2E 20 AA AA ", L"3B 4A AA AA AA "}, 2},
        {"a padded group: the checksum counts the test value for the counted data only", "HRVXX01",
         Group(L"50", {1, 2, 3, 4}, 3),
         {L"34 50 03 00 00 FF 01 ", L"34 AA AA AA AA FF FF ", L"37 FF FF FF FF FF FF "}, 1},
        {"a message per group", "HRVXX01", Joined({Messages(L"60", 0x2E, {1, 2}, L"A"), Messages(L"61", 0x3B, {5}, L"B")}),
         {L"2E 60 AA AA AA AA AA ", L"3B 61 AA AA AA AA AA "}, 1},
    }, 0xAA);
    // Without the move, each part of group 0004471230 goes out where it stands, as a group of its own.
    EXPECT_TRUE(Run("HRVKWS21", Scattered(), 0xAA)) << Dump();
    EXPECT_EQ(Sent(), (std::vector<std::wstring>{L"2E 10 AA AA AA AA AA ", L"2E 11 AA AA AA AA AA ",
                                                 L"2E 12 AA AA AA AA AA ", L"2E 04 AA AA AA AA AA "}));
    EXPECT_TRUE(Run("HRVXX02", firstIsChecksum, 0xAA));
    EXPECT_TRUE(Logged(Lbl(L"CHECKSUM") + L"681 =>> A9 02"));
    EXPECT_FALSE(Logged(Lbl(L"RECORDS ENDED") + L"PID 60"));
}

// A pass opens the ECU with the .mod entry of its PID as written, whatever byte the PID's record
// became: a decimal 96 is the byte 0x60, but its entry is that of "96".
TEST_F(TavloDownload, APassOpensWithTheModEntryOfItsPidAsWritten) {
    std::vector<ParaByteRecord> decimal = Messages(L"96", 0x2E, {1}, L"A");
    decimal.front().TYPE = L"D";
    decimal.front().WERT = 0x60;
    for (const bool test : {false, true}) {
        SCOPED_TRACE(test ? "test download" : "download");
        Reopen("HRVXX01", OlderEcuJson("HRVXX01"));
        dir.write("Kestrin/Kestrin.mod", "[HRVXX01]\r\n96=FN_Unlock\r\n60=FN_Refused\r\n4A=FN_Dump\r\n");
        SetRecords(Joined({decimal, Messages(L"4a", 0x3B, {2}, L"B")}));
        CString init, pre(L"FN_Open"), post(L"FN_Post");
        EXPECT_TRUE(test ? DownloadTest(handle, &m_channel, &init, &pre, &post, 0x11, 0, 4, 500000)
                         : Download(handle, &m_channel, &init, &pre, &post, 0, 4, 500000))
            << Dump();
        EXPECT_EQ(Services(), (std::vector<std::wstring>{L"FN_Unlock", L"FN_Post", L"FN_Dump", L"FN_Post"}));
        EXPECT_TRUE(Logged(Lbl(L"PID") + L"96"));
    }
}

TEST_F(TavloDownload, OnlyTheDownloadRunsTheInitialisationFirstForSkrabs) {
    const auto records = Messages(L"10", 0x2E, {1, 2, 3, 4, 5});
    EXPECT_TRUE(Run("SKRABS", records, std::nullopt, L"FN_Init:abc")) << Dump();
    EXPECT_EQ(Services(), (std::vector<std::wstring>{L"FN_Init:abc", L"FN_Open", L"FN_Post"}));
    EXPECT_TRUE(Run("SKRABS", records, 0x01, L"FN_Init:abc")) << Dump();
    EXPECT_EQ(Services(), (std::vector<std::wstring>{L"FN_Open", L"FN_Init:abc", L"FN_Post"}));
}

TEST_F(TavloDownload, AFailedTestDownloadIsReportedLikeTheDownload) {
    EXPECT_FALSE(Run("HRVDM01", Messages(L"10", 0x2E, {1, 2}), 0xAA));
    EXPECT_TRUE(Logged(L"Die Parameterdaten der Variante 'HRVDM01' enthalten keinen Datensatz der PID 50.")) << Dump();
    EXPECT_TRUE(Logged(L"DOWNLOAD FAILED CANCELLED"));
    EXPECT_TRUE(Sent().empty());
}

namespace {

// A parameter field of a source line: its type, width in bits and value text.
struct Field {
    char type;
    int bits;
    std::string value;
};

// The record lines of one group key, bit positions counted from 1.
std::vector<std::string> Fields(const std::string& grp, int mode, const std::vector<Field>& fields) {
    std::vector<std::string> lines;
    int bit = 1;
    for (const Field& field : fields) {
        lines.push_back(paramsource::RecordLine(grp, mode, bit, bit + field.bits - 1, field.type, field.value));
        bit += field.bits;
    }
    return lines;
}

// A MODE 0x34 group of PID 50 announcing count data bytes: its header, then its data fields.
std::vector<std::string> Group50(int count, const std::vector<Field>& data) {
    char counted[3];
    std::snprintf(counted, sizeof counted, "%02X", count & 0xFF);
    std::vector<Field> fields = {{'H', 8, "50"}, {'H', 8, counted},
                                 {'H', 8, "00"}, {'H', 8, "00"}, {'C', 8, ""}, {'C', 8, ""}};
    fields.insert(fields.end(), data.begin(), data.end());
    return Fields("0004471002", 0x34, fields);
}

// A message of PID 60: four bytes and the checksum place.
std::vector<std::string> Message60() {
    return Fields("0004472002", 0x2E, {{'H', 8, "60"}, {'H', 8, "01"}, {'H', 8, "02"}, {'H', 8, "03"},
                                       {'H', 8, "04"}, {'C', 8, ""}});
}

// The records of a message group of the given PID: the PID's record and data records 01, 02, ...
std::vector<std::string> MessageGroup(const std::string& grp, int mode, const std::string& pid, int records) {
    std::vector<Field> fields = {{'H', 8, pid}};
    for (int k = 1; k < records; ++k) fields.push_back({'H', 8, "0" + std::to_string(k)});
    return Fields(grp, mode, fields);
}

// The bytes that a message keeps for the data records 01, 02, ... of a group of that many
// records: the ECU's places behind them hold the filler FF.
std::string MessageBytes(int records) {
    std::string bytes;
    for (int k = 1; k < 6; ++k) {
        bytes += (k > 1 ? " " : "") + (k < records ? "0" + std::to_string(k) : std::string("FF"));
    }
    return bytes;
}

// The part number's line followed by the given lines.
std::vector<std::string> Block(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> lines = {"0004461402"};
    for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

const std::vector<Field> kThreeBytes = {{'H', 8, "11"}, {'H', 8, "22"}, {'H', 8, "33"}};

}  // namespace

// Generated source files (fields of every type and width, bit runs, download groups and
// messages): each downloads exactly its bytes, or fails with its row before the ECU took
// anything; none reports success with bytes missing, changed or moved to another PID.
TEST_F(TavloDownload, EachGroupGoesOutWithItsOwnRecords) {
    const std::map<std::string, std::string> none;
    struct Case {
        std::string what;
        std::vector<std::string> texts;
        std::map<std::string, std::string> kept;   // what the ECU keeps after success
        std::wstring failure;                      // else the row that the job fails with
    };
    std::vector<Case> cases = {
        {"a group that leaves its last message part empty, then a message", Block({Group50(3, kThreeBytes), Message60()}),
         {{"50", "11 22 33"}, {"60", "01 02 03 04 0B"}}, L""},
        {"a group of two messages, every type",
         Block({Group50(8, {{'D', 16, "4660"}, {'E', 8, "200"}, {'B', 3, "101"}, {'B', 5, "01010"}, {'I', 16, "BEEF"},
                            {'H', 8, "01"}, {'H', 8, "02"}}),
                Message60()}),
         {{"50", "12 34 C8 AA EF BE 01 02"}, {"60", "01 02 03 04 0B"}}, L""},
        {"values as wide as their fields",
         Block({Group50(6, {{'D', 16, "65535"}, {'I', 32, "FFFFFFFF"}})}), {{"50", "FF FF FF FF FF FF"}}, L""},
        {"a line without parameter text ends the block", Block({Group50(3, kThreeBytes), {""}, Message60()}),
         {{"50", "11 22 33"}}, L""},
        // a line that holds more than a GRP ending as ours is one of our records: cut short (its
        // type cut off at a blank, say), it refuses the data rather than end the block in silence
        {"a record line cut before its type", Block({Group50(3, kThreeBytes), {Message60()[0].substr(0, 21)}, Message60()}),
         none,
         L"Die Zeile '00044720022E000001008' ist der Datensatz 9 (GRP 0004472002), aber mit 21 Zeichen zu kurz: ein "
         L"Datensatz hat mindestens 22 (GRP, Modus, STAR, ENDE und Typ)."},
        {"a record line cut behind its GRP", Block({Group50(3, kThreeBytes), {"00044710023"}, Message60()}), none,
         L"Die Zeile '00044710023' ist der Datensatz 9 (GRP 0004471002), aber mit 11 Zeichen zu kurz: ein "
         L"Datensatz hat mindestens 22 (GRP, Modus, STAR, ENDE und Typ)."},
        {"a line of a GRP's length ending as ours ends the block",
         Block({Group50(3, kThreeBytes), {"0004472002"}, Message60()}), {{"50", "11 22 33"}}, L""},
        {"a group shorter than its count", Block({Group50(4, kThreeBytes)}), none,
         L"Die Gruppe 0004471002 (PID 50) hat 3 Datenbytes, angegeben sind 4: der Download wird mit dem Fehler "
         L"020000013 abgebrochen."},
        // records behind the count pad its last message: sent, not counted, not kept
        {"a group padded behind its count within its last message", Block({Group50(2, kThreeBytes), Message60()}),
         {{"50", "11 22"}, {"60", "01 02 03 04 0B"}}, L""},
        {"a group padded past its last message",
         Block({Group50(5, {{'H', 8, "11"}, {'H', 16, "2233"}, {'I', 32, "44556677"}}), Message60()}), none,
         L"Die Gruppe 0004471002 (PID 50) hat 7 Datenbytes, angegeben sind 5: die übrigen reichen über ihre letzte "
         L"Nachricht hinaus."},
        {"a group of no data with padding", Block({Group50(0, kThreeBytes), Message60()}), none,
         L"Die Gruppe 0004471002 (PID 50) hat 3 Datenbytes, angegeben sind 0: die übrigen reichen über ihre letzte "
         L"Nachricht hinaus."},
        {"a count that ends inside the next block", Block({Group50(5, kThreeBytes), Message60()}), none,
         L"Die Gruppe 0004471002 (PID 50) hat 3 Datenbytes, angegeben sind 5: der Download wird mit dem Fehler "
         L"020000013 abgebrochen."},
        {"a decimal value wider than its byte", Block({Group50(1, {{'D', 8, "4660"}})}), none,
         L"Der Wert '4660' des Datensatzes 6 (GRP 0004471002) passt nicht in sein Feld von 8 Bits."},
        {"a decimal value wider than its two bytes", Block({Group50(2, {{'D', 16, "70000"}})}), none,
         L"Der Wert '70000' des Datensatzes 6 (GRP 0004471002) passt nicht in sein Feld von 16 Bits."},
        {"fifteen hexadecimal digits", Block({Group50(4, {{'I', 32, "123456789ABCDEF"}})}), none,
         L"Der Wert '123456789ABCDEF' des Datensatzes 6 (GRP 0004471002) passt nicht in sein Feld von 32 Bits."},
        // a hexadecimal text is cut as written, two digits to a byte from the left, the last
        // byte taking what remains; a decimal number is written in its field's digits first
        {"hexadecimal texts with more or fewer digits than their fields",
         Block({Group50(10, {{'H', 16, "0012"}, {'H', 16, "12"}, {'H', 8, "000F"}, {'H', 24, "00000AB"}, {'D', 16, "18"}})}),
         {{"50", "00 12 12 00 0F 00 00 AB 00 12"}}, L""},
        {"a hexadecimal text that leaves more for its last byte than it holds", Block({Group50(2, {{'H', 16, "001234"}})}),
         none,
         L"Der Wert '001234' des Datensatzes 6 (GRP 0004471002) lässt für das letzte seiner 2 Bytes die Stellen "
         L"'1234', die ein Byte nicht fasst."},
        {"a hexadecimal field wider than 32 bits",
         Block({Group50(16, {{'H', 64, "0123456789ABCDEF"}, {'H', 64, "00000000000000000F"}})}),
         {{"50", "01 23 45 67 89 AB CD EF 00 00 00 00 00 00 00 0F"}}, L""},
        {"decimal and little-endian values with leading zeros, lower-case digits",
         Block({Group50(9, {{'D', 16, "004660"}, {'E', 8, "0200"}, {'I', 32, "0000BEEF"}, {'I', 16, "beef"}})}),
         {{"50", "12 34 C8 EF BE 00 00 EF BE"}}, L""},
        // characters that the field's type does not allow
        {"letters in a hexadecimal field", Block({Group50(2, {{'I', 16, "BEZZ"}})}), none,
         L"Der Wert 'BEZZ' des Datensatzes 6 (GRP 0004471002) enthält ein Zeichen, das der Typ I nicht zulässt."},
        {"a letter in a decimal field", Block({Group50(2, {{'D', 16, "46x60"}})}), none,
         L"Der Wert '46x60' des Datensatzes 6 (GRP 0004471002) enthält ein Zeichen, das der Typ D nicht zulässt."},
        {"a hexadecimal digit in a decimal field", Block({Group50(1, {{'E', 8, "1F"}})}), none,
         L"Der Wert '1F' des Datensatzes 6 (GRP 0004471002) enthält ein Zeichen, das der Typ E nicht zulässt."},
        {"a C prefix", Block({Group50(1, {{'H', 8, "0x1F"}})}), none,
         L"Der Wert '0x1F' des Datensatzes 6 (GRP 0004471002) enthält ein Zeichen, das der Typ H nicht zulässt."},
        {"a sign", Block({Group50(1, {{'E', 8, "+12"}})}), none,
         L"Der Wert '+12' des Datensatzes 6 (GRP 0004471002) enthält ein Zeichen, das der Typ E nicht zulässt."},
        {"a two in a bit field", Block({Group50(1, {{'B', 3, "102"}, {'B', 5, "00000"}})}), none,
         L"Der Wert '102' des Datensatzes 6 (GRP 0004471002) enthält ein Zeichen, das der Typ B nicht zulässt."},
        {"a NUL inside a value", Block({Group50(1, {{'H', 8, std::string("1\0" "2", 3)}})}), none,
         L"Der Wert '1?2' des Datensatzes 6 (GRP 0004471002) enthält ein Zeichen, das der Typ H nicht zulässt."},
        {"a character beyond ASCII", Block({Group50(1, {{'H', 8, "1\xE4"}})}), none,
         L"Der Wert '1\u00E4' des Datensatzes 6 (GRP 0004471002) enthält ein Zeichen, das der Typ H nicht zulässt."},
        // groups of one PID go out as messages of their own; the ECU keeps the last
        {"two groups of the same PID next to each other",
         Block({MessageGroup("0004472002", 0x2E, "60", 3), MessageGroup("0004473002", 0x3B, "60", 2)}),
         {{"60", "01 FF FF FF FF"}}, L""},
        // a refused record is named with its group
        {"a gap in a group's bits",
         Block({Group50(2, {{'H', 8, "01"}}), {paramsource::RecordLine("0004471002", 0x34, 58, 65, 'H', "02")}}), none,
         L"Der Datensatz 7 gehört zur Gruppe 0004471002 (Bits 58 bis 65, Typ H)."},
        {"a field of no width", Block({Group50(1, {{'H', 0, "01"}})}), none,
         L"Das Feld des Datensatzes 6 (GRP 0004471002) hat keine Breite (STAR 49, ENDE 48)."},
        {"a type the download does not know", Block({Group50(2, {{'h', 16, "1234"}})}), none,
         L"Der Datensatz 6 (GRP 0004471002) hat den Typ 'h', den der Download nicht kennt."},
        {"a GRP that comes again in a later block",
         Block({Group50(1, {{'H', 8, "01"}}), Message60(), {""}, {"0004461402"},
                Fields("0004471002", 0x2E, {{'H', 8, "61"}, {'H', 8, "02"}})}),
         {{"50", "01"}, {"60", "01 02 03 04 0B"}, {"61", "02 FF FF FF FF"}}, L""},
        {"a checksum place of 16 bits is one byte", Block({MessageGroup("0004472002", 0x2E, "60", 5),
                                                          {paramsource::RecordLine("0004472002", 0x2E, 41, 56, 'C', "")}}),
         {{"60", "01 02 03 04 0B"}}, L""},
        {"fields narrower than a byte, each a byte of its own",
         Block({Fields("0004472002", 0x2E, {{'H', 8, "60"}, {'D', 5, "31"}, {'H', 3, "5"}, {'H', 8, "01"}})}),
         {{"60", "1F 05 01 FF FF"}}, L""},
        // a D number in one hexadecimal digit for every whole four bits (a 13-bit 255 is 0FF), an
        // H text as written, two digits to a byte from the left; E and I least significant byte
        // first
        {"fields of widths between whole bytes",
         Block({Fields("0004472002", 0x2E, {{'H', 8, "60"}, {'D', 7, "100"}, {'D', 12, "2748"}, {'H', 12, "ABC"}}),
                Fields("0004473002", 0x2E, {{'H', 8, "61"}, {'D', 13, "255"}, {'H', 20, "12345"}}),
                Fields("0004474002", 0x2E, {{'H', 8, "62"}, {'H', 13, "FF"}, {'H', 9, "1FF"}}),
                Fields("0004475002", 0x2E, {{'H', 8, "63"}, {'E', 13, "4660"}, {'I', 12, "234"}})}),
         {{"60", "64 AB 0C AB 0C"}, {"61", "0F 0F 12 34 05"}, {"62", "FF 00 1F 0F FF"}, {"63", "34 12 34 02 FF"}}, L""},
        {"a value one bit wider than its narrow field", Block({Fields("0004472002", 0x2E, {{'H', 8, "60"}, {'D', 7, "128"}})}),
         none, L"Der Wert '128' des Datensatzes 1 (GRP 0004472002) passt nicht in sein Feld von 7 Bits."},
        // bit fields land at their own bits
        {"a bit text shorter than its field", Block({Group50(1, {{'B', 3, "101"}, {'B', 5, "1"}})}), {{"50", "A1"}},
         L""},
        {"a bit text longer than its field", Block({Group50(1, {{'B', 3, "101"}, {'B', 5, "001010"}})}),
         {{"50", "AA"}}, L""},
        {"bit fields across a byte boundary",
         Block({Group50(2, {{'B', 4, "1111"}, {'B', 8, "00000001"}, {'B', 4, "1010"}})}), {{"50", "F0 1A"}}, L""},
        {"a bit field of two bytes", Block({Group50(2, {{'B', 16, "1010101111001101"}})}), {{"50", "AB CD"}}, L""},
        {"bit fields that end inside a byte before another type",
         Block({Group50(3, {{'H', 8, "01"}, {'B', 3, "101"}, {'H', 16, "1234"}})}), none,
         L"Die Bitfelder der Datensätze 7 bis 7 (GRP 0004471002) füllen mit 3 Bits keine ganzen Bytes."},
        {"bit fields that end inside a byte at the end of their group",
         Block({Group50(2, {{'H', 8, "01"}, {'B', 2, "10"}, {'B', 2, "01"}}), Message60()}), none,
         L"Die Bitfelder der Datensätze 7 bis 8 (GRP 0004471002) füllen mit 4 Bits keine ganzen Bytes."},
        {"bit fields that end inside a byte at the end of the records", Block({Group50(1, {{'B', 3, "101"}})}), none,
         L"Die Parameterdaten sind unvollständig (Datensatz 6)."},
        // messages take their own PID's records
        {"a message group, then a download group",
         Block({MessageGroup("0004472002", 0x2E, "60", 3), Group50(3, kThreeBytes)}),
         {{"60", "01 02 FF FF FF"}, {"50", "11 22 33"}}, L""},
        {"a lone PID at the end of the records",
         Block({Group50(3, kThreeBytes), MessageGroup("0004472002", 0x2E, "60", 1)}), none,
         L"Der Datensatz 9 (GRP 0004472002) steht allein und bildet keine Nachricht: der Download wurde abgelehnt, "
         L"bevor etwas gesendet wurde."},
    };
    // message groups of PID 60 of one to seven records, each followed by a group of PID 61
    for (int records = 1; records <= 7; ++records) {
        const int mode = records % 2 == 0 ? 0x2E : 0x3B;
        Case c{"a message group of " + std::to_string(records) + " record(s), then another PID",
               Block({MessageGroup("0004472002", mode, "60", records), MessageGroup("0004473002", 0x2E, "61", 3)}),
               {{"60", MessageBytes(records)}, {"61", MessageBytes(3)}}, L""};
        if (records == 1) {
            c.kept = none;
            c.failure = L"Der Datensatz 0 (GRP 0004472002) steht allein und bildet keine Nachricht: der Download "
                        L"wurde abgelehnt, bevor etwas gesendet wurde.";
        }
        if (records == 7) {
            c.kept = none;
            c.failure = L"Die Gruppe 0004472002 (PID 60) hat 7 Bytes, eine Nachricht fasst nur 6.";
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunSource(c.texts), c.failure.empty()) << Dump();
        EXPECT_EQ(Kept(), c.kept);
        if (!c.failure.empty()) {
            EXPECT_TRUE(Logged(c.failure)) << Dump();
            EXPECT_TRUE(Sent().empty()) << "nothing is sent of data that cannot go out whole";
        }
    }
}

// A record line of ours cut at the lengths around each edge (nothing, short of "447", a GRP, one
// more, short of the type), as the block's first line, between two groups and as its last line: up to a GRP's ten characters it holds none of a record's fields and ends the
// block (a first line without "447" at 3-5 refuses the block); longer but short of the type's
// column it refuses the data naming the line; never is a record behind it taken into another
// group or a cut line sent.
TEST_F(TavloDownload, ARecordLineCutAtEveryLengthEndsTheBlockOrRefusesIt) {
    const std::string whole = Message60()[1];   // 00044720022E009016H01
    ASSERT_EQ(whole.size(), 24u);
    const std::map<std::string, std::string> none;
    const std::map<std::string, std::string> both = {{"50", "11 22 33"}, {"60", "01 02 03 04 0B"}};
    for (const std::size_t length : {0u, 5u, 6u, 10u, 11u, 21u}) {
        const std::string cut = whole.substr(0, length);
        SCOPED_TRACE("length " + std::to_string(length));
        const bool record = length > 10;
        const std::wstring refused = L"aber mit " + std::to_wstring(length) + L" Zeichen zu kurz";
        struct Place {
            const char* what;
            std::vector<std::string> texts;
            std::map<std::string, std::string> kept;   // on success
        };
        const Place places[] = {
            {"first", Block({{cut}, Group50(3, kThreeBytes), Message60()}), none},
            {"middle", Block({Group50(3, kThreeBytes), {cut}, Message60()}), {{"50", "11 22 33"}}},
            {"last", Block({Group50(3, kThreeBytes), Message60(), {cut}}), both},
        };
        for (const Place& place : places) {
            SCOPED_TRACE(place.what);
            const bool first = std::string(place.what) == "first";
            const bool succeeds = !record && !first;
            EXPECT_EQ(RunSource(place.texts), succeeds) << Dump();
            EXPECT_EQ(Kept(), succeeds ? place.kept : none);
            if (record && !(first && length < 6)) {
                EXPECT_NE(Dump().find(refused), std::wstring::npos) << Dump();
            }
            if (!succeeds) {
                EXPECT_TRUE(Sent().empty()) << Dump();
            }
        }
    }
}

namespace {

// The records again, as a group of the GRP.
std::vector<ParaByteRecord> InGroup(std::vector<ParaByteRecord> records, const wchar_t* grp) {
    for (ParaByteRecord& record : records) record.GRP = grp;
    return records;
}

// Download groups one behind the other: full without padding, one counted byte padded exactly to
// its message, no data at all, seven counted bytes padded to their second message.
std::vector<ParaByteRecord> PaddedGroupsInARow() {
    return Joined({InGroup(Group(L"50", {1, 2, 3, 4, 5, 6}), L"A"), InGroup(Group(L"51", {9, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 1), L"B"),
                   InGroup(Group(L"52", {}), L"C"),
                   InGroup(Group(L"53", {1, 2, 3, 4, 5, 6, 7, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4}, 7), L"D")});
}

// Message groups of six records each, the short ones in the middle, then one of three records.
std::vector<ParaByteRecord> WholeMessagesAround(int mode) {
    return Joined({Messages(L"61", mode, {1, 2, 3, 4, 5}, L"A"), Messages(L"20", mode, {1, 2, 3, 4, 5}, L"B"),
                   Messages(L"4A", mode, {6, 7, 8, 9, 10}, L"C"), Messages(L"62", mode, {1, 2}, L"D")});
}

}  // namespace

// Padded download groups and whole messages cut short at their edges, downloaded and test
// downloaded: the bytes each pass sends, one group behind the other; the short messages are
// HRVABSEU12's only, and only of its 2E/3B messages.
TEST_F(TavloDownload, PaddedGroupsAndShortMessagesAtTheirEdges) {
    const std::wstring end = L"37 FF FF FF FF FF FF ";
    ExpectForms({
        {"padded groups in a row: none, exactly to the message, no data, to the second message", "HRVXX01",
         PaddedGroupsInARow(),
         {L"34 50 06 00 00 16 00 ", L"34 01 02 03 04 05 06 ", end, L"34 50 01 00 00 0A 00 ", L"34 09 EE EE EE EE EE ",
          end, L"34 50 00 00 00 01 00 ", end, L"34 50 07 00 00 1D 00 ", L"34 01 02 03 04 05 06 ",
          L"34 07 A0 A1 A2 A3 A4 ", end},
         1},
        {"HRVABSEU12 cuts its whole messages of 20 and 4A wherever they stand", "HRVABSEU12", WholeMessagesAround(0x2E),
         {L"2E 61 01 02 03 04 05 ", L"2E 20 01 02 ", L"2E 4A 06 07 08 ", L"2E 62 01 02 FF FF FF "}, 4},
        {"HRVABSEU12's download groups of PID 20 are not cut", "HRVABSEU12", Group(L"20", {1, 2, 3, 4, 5, 6}),
         {L"34 50 06 00 00 16 00 ", L"34 01 02 03 04 05 06 ", end}, 1},
        {"HRVABSCI12 sends the whole message of 20", "HRVABSCI12", WholeMessagesAround(0x3B),
         {L"29 E1 01 02 03 04 05 ", L"29 A0 01 02 03 04 05 ", L"29 CA 06 07 08 09 0A ", L"29 E2 01 02 FF FF FF "}, 1},
        {"another variant sends the whole message of 4A", "HRVXX01", WholeMessagesAround(0x2E),
         {L"2E 61 01 02 03 04 05 ", L"2E 20 01 02 03 04 05 ", L"2E 4A 06 07 08 09 0A ", L"2E 62 01 02 FF FF FF "}, 1},
    }, std::nullopt);
    ExpectForms({
        {"padded groups in a row: the checksum counts the test value N times", "HRVXX01", PaddedGroupsInARow(),
         {L"34 50 06 00 00 FD 03 ", L"34 AA AA AA AA AA AA ", end, L"34 50 01 00 00 AB 00 ", L"34 AA AA AA AA AA AA ",
          end, L"34 50 00 00 00 01 00 ", end, L"34 50 07 00 00 A7 04 ", L"34 AA AA AA AA AA AA ",
          L"34 AA AA AA AA AA AA ", end},
         1},
        {"HRVABSEU12 cuts its whole messages of 20 and 4A wherever they stand", "HRVABSEU12", WholeMessagesAround(0x3B),
         {L"3B 61 AA AA AA AA AA ", L"3B 20 AA AA ", L"3B 4A AA AA AA ", L"3B 62 AA AA AA AA AA "}, 4},
        {"HRVDM01's padded group of PID 50 keeps its own bytes", "HRVDM01",
         Group(L"50", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 7),
         {L"34 50 07 00 00 1D 00 ", L"34 01 02 03 04 05 06 ", L"34 07 08 09 FF FF FF ", end}, 1},
    }, 0xAA);
}

// A download group whose count its records do not reach, or whose records run past the message
// of its last counted one, is refused before anything goes out.
TEST_F(TavloDownload, PaddingPastTheLastCountedMessageIsRefused) {
    const struct {
        const char* what;
        std::vector<int> data;
        int count;
    } cases[] = {
        {"no data, one record behind", {0xFF}, 0},
        {"six counted, one behind", {1, 2, 3, 4, 5, 6, 0xFF}, 6},
        {"one counted, six behind", {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
        {"seven counted, six behind", {1, 2, 3, 4, 5, 6, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 7},
        {"more counted than there are", {1, 2, 3}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::optional<int> test : {std::optional<int>(), std::optional<int>(0xAA)}) {
            const std::vector<ParaByteRecord> records =
                Joined({InGroup(Group(L"50", {1}), L"A"), InGroup(Group(L"51", c.data, c.count), L"B")});
            EXPECT_FALSE(Run("HRVXX01", records, test)) << Dump();
            EXPECT_TRUE(Sent().empty()) << Dump();
        }
    }
}

// HRVABSEU12's message groups of PID 20 and 4A of every size, behind another group and before
// one: a group whose records all fit the short message goes out in it, a whole message of six
// records is cut to it, and any other group (one whose records behind the cut would be lost,
// or one of more than six) is refused before anything goes out, in the download and the test
// download alike.
TEST_F(TavloDownload, HrvabseuGroupsOfEverySizeFitTheirShortMessage) {
    for (const auto& [pid, length] : {std::pair<const wchar_t*, int>{L"20", 4}, {L"4A", 5}}) {
        for (int size = 2; size <= 7; ++size) {
            for (const std::optional<int> test : {std::optional<int>(), std::optional<int>(0x5C)}) {
                SCOPED_TRACE(std::to_string(size) + " records" + (test ? ", test download" : ""));
                std::vector<int> values;
                for (int k = 1; k < size; ++k) values.push_back(0x10 + k);
                const std::vector<ParaByteRecord> records = Joined(
                    {Messages(L"61", 0x2E, {1}, L"A"), Messages(pid, 0x3B, values, L"B"), Messages(L"62", 0x2E, {2}, L"C")});
                const bool sent = size < length || size == 6;
                EXPECT_EQ(Run("HRVABSEU12", records, test), sent) << Dump();
                if (!sent) {
                    EXPECT_TRUE(Sent().empty()) << Dump();
                    continue;
                }
                // the identifier, then the group's bytes as far as the short message reaches, the
                // filler behind a group that ends first; the test value at every place
                std::wstring message = FormatText(L"3B %s ", pid).str();
                for (int place = 2; place < length; ++place) {
                    const int value = test ? *test : place - 1 < size ? 0x10 + place - 1 : 0xFF;
                    message += FormatText(L"%02X ", value).str();
                }
                const std::wstring first = test ? L"2E 61 5C 5C 5C 5C 5C " : L"2E 61 01 FF FF FF FF ";
                const std::wstring last = test ? L"2E 62 5C 5C 5C 5C 5C " : L"2E 62 02 FF FF FF FF ";
                EXPECT_EQ(Sent(), (std::vector<std::wstring>{first, message, last}));
            }
        }
    }
}
