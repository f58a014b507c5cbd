/*
 * Drives the Tavlo Download routine against a simulated ECU, with parameter records built by the
 * helpers Rec, Group and Messages. Run rebuilds the workshop for one variant, opens the channel,
 * hands the records over and calls Download. The tests then compare the messages sent, the number
 * of channel openings and the log lines. Failure cases check that the download answers false and
 * logs its failure text followed by "DOWNLOAD FAILED CANCELLED".
 */
#include "TavloFixture.h"

namespace {

// Builds one record with group "0004471102" and TYPE "H" unless given. ORG holds WERT as two hex
// digits, so 9 gives "09".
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
    // Six header records precede the data. The second header record is the count: by default the
    // number of data values, or the count given, which lets a group claim more data than it has.
    // The last two header records have TYPE "C", the checksum places. Group(L"50", {1, 2, 3}) is
    // expected to go out as "34 50 03 00 00 07 00".
    std::vector<ParaByteRecord> records = {Rec(pid, 0x34, 0x50), Rec(pid, 0x34, count < 0 ? int(data.size()) : count),
                                           Rec(pid, 0x34, 0), Rec(pid, 0x34, 0), Rec(pid, 0x34, 0, L"0004471102", L"C"),
                                           Rec(pid, 0x34, 0, L"0004471102", L"C")};
    for (int value : data) records.push_back(Rec(pid, 0x34, value));
    return records;
}

// Builds one record per value. The group is taken from groups by index, and the default group is
// used where groups runs out.
std::vector<ParaByteRecord> Messages(const wchar_t* pid, int mode, std::vector<int> values,
                                     std::vector<const wchar_t*> groups = {}) {
    std::vector<ParaByteRecord> records;
    for (std::size_t i = 0; i < values.size(); ++i) {
        records.push_back(Rec(pid, mode, values[i], i < groups.size() ? groups[i] : L"0004471102"));
    }
    return records;
}

}  // namespace

class TavloDownload : public TavloTest {
protected:
    // Opens the channel of the variant and downloads the records.
    bool Run(const std::string& variant, const std::vector<ParaByteRecord>& records) {
        // TearDown and the simulator reset come first, so each call, even several within one test,
        // starts with no open handle and fresh call counts.
        TearDown();
        handle = 0;
        dorvex::sim::Reset();
        // Data/Cbf is removed so that WriteWorkshop writes the description of this variant and no
        // earlier one stays behind.
        std::filesystem::remove_all(dir / "Data/Cbf");
        WriteWorkshop(4, OlderEcuJson(variant), variant);
        ResetLog();
        Open();
        // Open may fail through a gtest assertion; without this check Download would run on a
        // channel that never opened.
        if (HasFatalFailure()) return false;
        SetRecords(records);
        CString init, pre(L"FN_Open"), post(L"FN_Post");
        return Download(handle, &m_channel, &init, &pre, &post, 0, 4, 500000);
    }
};

TEST_F(TavloDownload, EcuSpecificForms) {
    using V = std::vector<std::wstring>;
    std::vector<ParaByteRecord> withChecksum = Messages(L"60", 0x2E, {9, 1, 2, 3, 4, 0});
    // Turning the last record into a checksum place makes its byte computed rather than taken from
    // WERT.
    withChecksum.back().TYPE = L"C";
    std::vector<ParaByteRecord> twoPasses = Messages(L"20", 0x2E, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Each row's sent lines are the expected messages, seven bytes each with FF filling the unused
    // places. For HRVKWS21, values 1 and 3 come first, and 2 and 4, which belong to group
    // 0004471230, follow. For HRVABSEU12, two messages and two channel openings are expected.
    struct Case {
        const char* what;
        std::string variant;
        std::vector<ParaByteRecord> records;
        V sent;
        unsigned channelsOpened;
    } cases[] = {
        {"a group: header with its checksum, data, end", "HRVXX01", Group(L"50", {1, 2, 3}),
         {L"34 50 03 00 00 07 00 ", L"34 01 02 03 FF FF FF ", L"37 FF FF FF FF FF FF "}, 1},
        {"HRVDM01 starts at PID 50", "HRVDM01",
         [] {
             // PID 10 holds 1 and 2, PID 50 holds 3 and 4, and PID 60 holds 5. The expected "2E 03
             // 04 05 01 02 FF" starts at PID 50 and ends with the PID 10 records.
             auto r = Messages(L"10", 0x2E, {1, 2});
             for (auto x : Messages(L"50", 0x2E, {3, 4})) r.push_back(x);
             r.push_back(Rec(L"60", 0x2E, 5));
             return r;
         }(),
         {L"2E 03 04 05 01 02 FF "}, 1},
        {"HRVKWS21 sends group 0004471230 last", "HRVKWS21",
         Messages(L"10", 0x2E, {1, 2, 3, 4}, {L"A", L"0004471230", L"B", L"0004471230"}), {L"2E 01 03 02 04 FF FF "}, 1},
        {"HRVABSCI12 starts with 29", "HRVABSCI12", Messages(L"10", 0x3B, {0x12, 1}), {L"29 92 01 FF FF FF FF "}, 1},
        {"checksum of a message", "HRVXX02", withChecksum, {L"2E 09 01 02 03 04 0B "}, 1},
        {"HRVABSEU12: four bytes for PID 20, a connection per pass", "HRVABSEU12", twoPasses,
         {L"2E 01 02 03 ", L"2E 07 08 09 "}, 2},
    };
    // Every row checks that FN_Post, the post-service handed to Download, is logged, whichever
    // variant ran.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Run(c.variant, c.records)) << Dump();
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(dorvex::sim::CallCount("CMOpenChannel"), c.channelsOpened);
        EXPECT_TRUE(Logged(Lbl(L"SERVICE") + L"FN_Post"));
    }
    // A separate run of the first row checks its log lines, which the table does not compare.
    EXPECT_TRUE(Run("HRVXX01", Group(L"50", {1, 2, 3})));
    EXPECT_TRUE(Logged(Lbl(L"CHECKSUM") + L"7 =>> 07 00"));
    EXPECT_TRUE(Logged(Lbl(L"RECORDS ENDED") + L"PID 50"));
}

// A download that could not send every record ends with its failure texts, never with success.
TEST_F(TavloDownload, FailuresEndTheDownload) {
    // six data bytes fill one message exactly: the record behind them is nobody's
    std::vector<ParaByteRecord> loneLast = Group(L"50", {1, 2, 3, 4, 5, 6});
    // Six header and six data records take indices 0 to 11, so this record is index 12, the number
    // named in the expected failure text.
    loneLast.push_back(Rec(L"60", 0x34, 9));
    struct Case {
        const char* what;
        std::string variant;
        std::vector<ParaByteRecord> records;
        std::wstring line;
    } cases[] = {
        {"HRVDM01 without PID 50", "HRVDM01", Messages(L"10", 0x2E, {1, 2}),
         L"Die Parameterdaten der Variante 'HRVDM01' enthalten keinen Datensatz der PID 50."},
        {"a mode that sends nothing", "HRVXX01", Messages(L"10", 0x10, {1, 2}),
         L"Der Datensatz 0 hat den Modus 10, der nicht gesendet werden kann."},
        {"a last record that no pass sends", "HRVXX01", loneLast,
         L"Der letzte Datensatz (12) wurde von keinem Durchlauf gesendet."},
        {"a single record", "HRVXX01", Messages(L"10", 0x2E, {1}),
         L"Der letzte Datensatz (0) wurde von keinem Durchlauf gesendet."},
        {"a group shorter than its count", "HRVXX01", Group(L"50", {1, 2, 3}, 5),
         L"Die Parameterdaten sind unvollständig (Datensatz 0)."},
    };
    // Each row must fail, log its own text, and end with the cancellation line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Run(c.variant, c.records));
        EXPECT_TRUE(Logged(c.line)) << Dump();
        EXPECT_TRUE(Logged(L"DOWNLOAD FAILED CANCELLED"));
    }
}

TEST_F(TavloDownload, RefusedMessageFailsTheDownload) {
    const std::string positive = R"("kind": "complete", "data": "74")";
    std::string refusing = OlderEcuJson("HRVXX03");
    // The description must contain the positive answer exactly as written: if find returns npos,
    // replace throws std::out_of_range and the test ends with an exception.
    refusing.replace(refusing.find(positive), positive.size(), R"("kind": "refuse", "data": "7F 34 22")");
    TearDown();
    handle = 0;
    dorvex::sim::Reset();
    WriteWorkshop(4, refusing, "HRVXX03");
    Open();
    SetRecords(Group(L"50", {1, 2, 3}));
    CString init, pre(L"FN_Open"), post(L"FN_Post");
    // The first message draws the refusal, so only one message is sent and Download answers false.
    EXPECT_FALSE(Download(handle, &m_channel, &init, &pre, &post, 0, 4, 0));
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_TRUE(Logged(Lbl(L"REFUSE_MSG") + L"7F 34 22 ")) << Dump();
}
