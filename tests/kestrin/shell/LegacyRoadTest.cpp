#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LegacyDownloadModel.h"
#include "LegacySourceGenerator.h"
#include "ParamSourceFiles.h"
#include "ProgramRunFixture.h"

namespace {

// The legacy job of the demo workshop: an older ECU parametrized by the download library.
class LegacyRoad : public ProgramRun {
public:
    void SetUp() override {
        m_programFolder = "KestrinLegacy";
        ProgramRun::SetUp();
    }

    fs::path EcuFile() const { return m_dir / "ws" / "Data" / "Cbf" / "HRVDM01.cbf"; }

    // Replaces a text of the ECU's description.
    void EditEcu(const std::string& from, const std::string& to) const {
        std::string json = TempDir::read(EcuFile());
        const auto at = json.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        json.replace(at, from.size(), to);
        std::ofstream(EcuFile(), std::ios::binary | std::ios::trunc) << json;
    }

    // The same ECU under another variant name, which gets an ignition cycle and no reset.
    void RenameEcu(const std::string& name) const {
        EditEcu("\"name\": \"HRVDM01\"", "\"name\": \"" + name + "\"");
        fs::rename(EcuFile(), EcuFile().parent_path() / (name + ".cbf"));
        std::string mod = TempDir::read(ProgramFolder() / "Kestrin.mod");
        mod.replace(mod.find("HRVDM01"), 7, name);
        std::ofstream(ProgramFolder() / "Kestrin.mod", std::ios::binary | std::ios::trunc) << mod;
    }

    std::vector<std::wstring> Job(const wchar_t* ecu = L"HRVDM01", const wchar_t* pin = L"7") const {
        return {L"XQW77770123456789", ecu, pin, L"FN_Open", L"FN_Post", L"1"};
    }

    bool Has(const std::wstring& text) { return Log().find(text) != std::wstring::npos; }

    static std::string Field(const std::string& report, const std::string& tag) { return ReportField(report, tag); }
};

TEST_F(LegacyRoad, DownloadsTheGeneratedDataAndResetsTheEcu) {
    EXPECT_EQ(Run(Job()), 0);
    const std::wstring log = Log();
    for (const wchar_t* line : {
             L"QZ-Sachnummer                        : 0004461402",
             L"Berechnete Prüfsumme                 : ",
             // the download group of PID 50: header with its checksum, six data bytes, end
             L"SendCollectionMessage                : 34 50 06 01 00 66 03 \r\n",
             L"SendCollectionMessage                : 34 12 34 C8 AA EF BE \r\n",
             L"SendCollectionMessage                : 37 FF FF FF FF FF FF \r\n",
             // the message of PID 60 with its checksum byte
             L"SendCollectionMessage                : 2E 60 01 02 03 04 0B \r\n",
             // the reset of an HRVDM variant
             L"SendCollectionMessage                : 11 81 \r\n",
             L"ReturnCode:0",
             L">>>OK-BUTTON",
         }) {
        EXPECT_NE(log.find(line), std::wstring::npos) << line;
    }
    EXPECT_EQ(log.find(L"Zündung"), std::wstring::npos) << "HRVDM variants get no ignition cycle";
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Field(reports[0], "ReturnCode"), "");
    EXPECT_EQ(Field(reports[0], "PartNumber"), "A0004461402");
    EXPECT_EQ(Field(reports[0], "Variant"), "DMX");
    EXPECT_EQ(Field(reports[0], "Version"), "0911");
    // the ECU kept what the generated data hold, by PID
    const std::string state = TempDir::read(m_dir / "ws" / "Data" / "Cbf" / "HRVDM01.state");
    EXPECT_NE(state.find(R"("50": "12 34 C8 AA EF BE")"), std::string::npos) << state;
    EXPECT_NE(state.find(R"("60": "01 02 03 04 0B")"), std::string::npos) << state;
    // the source file was taken from the unpacked data and deleted after reading
    EXPECT_FALSE(fs::exists(m_dir / "ws" / "Veld" / "Temp" / "KestrinLegacy" / "morvik" /
                            "#FXQW77770123456789_042.cod"));
}

// Each failure end of the road: its return code in the first report, its texts in the log.
TEST_F(LegacyRoad, FailureEnds) {
    struct Case {
        const char* what;
        std::function<void(LegacyRoad&)> prepare;
        const wchar_t* pin;
        const char* code;
        const wchar_t* text;
    } cases[] = {
        {"no channel", [](LegacyRoad&) {}, L"8", "020000017", L"Download wird abgebrochen"},
        {"no part number", [](LegacyRoad& t) { t.EditEcu("\"qzNumber\": \"0004461402\", ", ""); }, L"7", "020000022",
         L"QZ-Sachnummer konnte nicht gelesen werden"},
        {"no data of the part number", [](LegacyRoad& t) { t.EditEcu("0004461402", "0004461403"); }, L"7",
         "020000024", L"Keine gültigen SG-Daten vorhanden"},
        {"download refused",
         [](LegacyRoad& t) { t.EditEcu(R"("FN_OpenGroup", "request": "10 85")", R"("FN_OpenGroup", "request": "10 81")"); },
         L"7", "020000013", L"REFUSE_MSG                           : 7F 34 33"},
        {"reset refused",
         [](LegacyRoad& t) {
             t.EditEcu(R"("kwp2000":)", R"("raw": {"rules": [{"request": "11 81", "override": true,
                 "answer": [{"kind": "refuse", "data": "7F 11 22 00"}]}]}, "kwp2000":)");
         },
         L"7", "020000034", L"InterfaceBord    : Distribution failed                  [0x02]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_dir / "ws");
        ProgramRun::SetUp();
        c.prepare(*this);
        EXPECT_EQ(Run(Job(L"HRVDM01", c.pin)), 0);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(Field(reports[0], "ReturnCode"), c.code);
        EXPECT_EQ(Field(reports[1], "Failed"), "true");
        EXPECT_TRUE(Has(c.text)) << c.text;
        EXPECT_TRUE(Has(L">>>OK-BUTTON"));
    }
}

// A source file that the download refuses ends the job with its code and a line that names
// the record or group, and the ECU keeps nothing of it.
TEST_F(LegacyRoad, ARefusedSourceFileLeavesTheEcuUntouched) {
    const std::string fin = "XQW77770123456789";
    const auto record = [&](const char* grp, int mode, int first, int last, char type, const std::string& value) {
        return paramsource::DataLine(fin, paramsource::RecordLine(grp, mode, first, last, type, value));
    };
    const std::vector<std::string> group = {
        paramsource::DataLine(fin, "0004461402"),        record("0004471002", 0x34, 1, 8, 'H', "50"),
        record("0004471002", 0x34, 9, 16, 'H', "02"),    record("0004471002", 0x34, 17, 24, 'H', "01"),
        record("0004471002", 0x34, 25, 32, 'H', "00"),   record("0004471002", 0x34, 33, 40, 'C', ""),
        record("0004471002", 0x34, 41, 48, 'C', "")};
    std::vector<std::string> badValue = group;
    badValue.push_back(record("0004471002", 0x34, 49, 64, 'I', "BEZZ"));
    std::vector<std::string> longMessage = group;
    longMessage.push_back(record("0004471002", 0x34, 49, 64, 'I', "BEEF"));
    for (int k = 0; k < 7; ++k) {
        longMessage.push_back(record("0004472002", 0x2E, 1 + 8 * k, 8 + 8 * k, 'H', k ? "0" + std::to_string(k) : "60"));
    }
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* code;
        const wchar_t* text;
    } cases[] = {
        {"a letter in a value", badValue, "020000024",
         L"Der Wert 'BEZZ' des Datensatzes 6 (GRP 0004471002) enthält ein Zeichen, das der Typ I nicht zulässt."},
        {"a message of seven records", longMessage, "020000013",
         L"Die Gruppe 0004472002 (PID 60) hat 7 Bytes, eine Nachricht fasst nur 6."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_dir / "ws");
        ProgramRun::SetUp();
        const fs::path content = m_dir / "content";
        fs::remove_all(content);
        fs::create_directories(content / "morvik");
        WriteParamSource(content / "morvik", "#F" + fin + "_042.cod", '3', c.lines);
        const fs::path archive = m_dir / "ws" / "Data" / "Fahrzeugdaten" / (fin + "_1.flw");
        const fs::path tool = fs::path(KESTRIN_SOURCE_DIR) / "tools" / "make-archive.sh";
        const auto made = win32::RunHidden({Native(tool), Native(archive), Native(content)}, L"");
        ASSERT_TRUE(made.started && made.exitCode == 0);
        EXPECT_EQ(Run(Job()), 0);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(Field(reports[0], "ReturnCode"), c.code);
        EXPECT_TRUE(Has(c.text)) << c.text;
        EXPECT_EQ(Log().find(L"SendCollectionMessage"), std::wstring::npos) << "nothing is sent";
        EXPECT_FALSE(fs::exists(m_dir / "ws" / "Data" / "Cbf" / "HRVDM01.state"));
    }
}

// The source file that -t: and -f: name is the workshop's own, not an unpacked copy: a download
// that the ECU refuses leaves it for the next try, and the download that succeeds uses it up.
TEST_F(LegacyRoad, TheWorkshopsOwnSourceFileOutlivesAFailedDownload) {
    const std::string fin = "XQW77770123456789";
    const auto record = [&](const char* grp, int mode, int first, int last, char type, const std::string& value) {
        return paramsource::DataLine(fin, paramsource::RecordLine(grp, mode, first, last, type, value));
    };
    fs::create_directories(m_dir / "transfer");
    const fs::path source = WriteParamSource(
        m_dir / "transfer", fin + "_042.cod", '3',
        {paramsource::DataLine(fin, "0004461402"), record("0004471002", 0x34, 1, 8, 'H', "50"),
         record("0004471002", 0x34, 9, 16, 'H', "01"), record("0004471002", 0x34, 17, 24, 'H', "00"),
         record("0004471002", 0x34, 25, 32, 'H', "00"), record("0004471002", 0x34, 33, 40, 'C', ""),
         record("0004471002", 0x34, 41, 48, 'C', ""), record("0004471002", 0x34, 49, 56, 'H', "7A"),
         record("0004472002", 0x2E, 1, 8, 'H', "60"),
         record("0004472002", 0x2E, 9, 16, 'H', "01"), record("0004472002", 0x2E, 17, 24, 'H', "02")});
    std::vector<std::wstring> job = Job();
    job.push_back(L"-t:" + Native(m_dir / "transfer"));
    job.push_back(L"-f:" + win32::AnsiToWide(fin + "_042.cod"));

    // the ECU takes the group of PID 50 and refuses the message of PID 60: it is not in the
    // mode that the message's open service should set
    const std::string open = R"("FN_OpenBlock", "request": "10 85")";
    EditEcu(open, R"("FN_OpenBlock", "request": "10 81")");
    EXPECT_EQ(Run(job), 0);
    auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000013");
    EXPECT_TRUE(fs::exists(source)) << "the vehicle keeps its data for the next try";

    EditEcu(R"("FN_OpenBlock", "request": "10 81")", open);
    fs::remove_all(ProgramFolder() / "Outbox");
    EXPECT_EQ(Run(job), 0);
    reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Field(reports[0], "ReturnCode"), "") << Log();
    EXPECT_FALSE(fs::exists(source)) << "a source file serves one download";
    const std::string state = TempDir::read(m_dir / "ws" / "Data" / "Cbf" / "HRVDM01.state");
    EXPECT_NE(state.find(R"("50": "7A")"), std::string::npos) << state;
    EXPECT_NE(state.find(R"("60": "01 02 FF FF FF")"), std::string::npos) << state;
}

// Generated source files, one for each variant, through the program's whole legacy job from
// the transfer folder: the ECU keeps what the model of the download says, or the job ends with
// the code of the step that refused the file and the ECU keeps nothing.
TEST_F(LegacyRoad, GeneratedSourcesEndAsTheModelSays) {
    const std::string fin = "XQW77770123456789";
    const std::vector<std::string> kinds = {"well formed", "repeated PID", "parts of 0004471230", "value too wide",
                                            "PID spelling", "checksum anywhere", "lone record"};
    for (std::size_t v = 0; v < legacygen::kVariants.size(); ++v) {
        const std::string& variant = legacygen::kVariants[v];
        const std::string part = variant == "HRVKWS21" ? "0004461430" : "0004461402";
        // a seed whose sample downloads HRVKWS21's parts of 0004471230 and refuses at both steps
        legacygen::Generator generator(static_cast<std::uint32_t>(4249 + v), part);
        const legacygen::Source source = generator.Make(variant, kinds[v], static_cast<int>(v));
        const legacymodel::Expected expected = legacymodel::Model(source.texts, part, variant);
        SCOPED_TRACE(variant + " / " + source.kind + " (" + expected.why + ")");
        fs::remove_all(m_dir / "ws");
        ProgramRun::SetUp();
        if (part != "0004461402") EditEcu("0004461402", part);
        if (variant != "HRVDM01") RenameEcu(variant);
        fs::remove_all(m_dir / "transfer");
        fs::create_directories(m_dir / "transfer");
        std::vector<std::string> lines;
        for (const std::string& text : source.texts) lines.push_back(legacymodel::VehicleLine(fin, text, lines.size()));
        WriteParamSource(m_dir / "transfer", fin + "_042.cod", '3', lines);
        std::vector<std::wstring> job = Job(win32::AnsiToWide(variant).c_str());
        job.push_back(L"-t:" + Native(m_dir / "transfer"));
        job.push_back(L"-f:" + win32::AnsiToWide(fin + "_042.cod"));
        job.push_back(L"-k:NO_KL15");
        EXPECT_EQ(Run(job), 0);

        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        const char* code = expected.outcome == legacymodel::Outcome::Downloaded    ? ""
                           : expected.outcome == legacymodel::Outcome::RefusedData ? "020000024"
                                                                                   : "020000013";
        EXPECT_EQ(Field(reports[0], "ReturnCode"), code) << Log();
        // the renamed ECU keeps the state file of the workshop's
        const fs::path stateFile = m_dir / "ws" / "Data" / "Cbf" / "HRVDM01.state";
        const std::string state = fs::exists(stateFile) ? TempDir::read(stateFile) : std::string();
        for (const auto& [id, bytes] : expected.kept) {
            char kept[8];
            std::snprintf(kept, sizeof kept, "\"%02X\": ", id);
            std::string text = std::string(kept) + "\"";
            for (std::size_t b = 0; b < bytes.size(); ++b) {
                char byte[4];
                std::snprintf(byte, sizeof byte, b ? " %02X" : "%02X", bytes[b]);
                text += byte;
            }
            EXPECT_NE(state.find(text + "\""), std::string::npos) << text << "\n" << state;
        }
        if (expected.kept.empty()) {
            EXPECT_TRUE(state.empty() || state.find("\"parameters\": {}") != std::string::npos) << state;
        }
    }
}

// An ECU that is no HRVDM variant ends with the ignition cycle; the log closes only after
// the second report, so nothing of the job's end is lost.
TEST_F(LegacyRoad, IgnitionCycleUnderTheScriptedOperator) {
    RenameEcu("HRVXX01");
    EXPECT_EQ(Run(Job(L"HRVXX01")), 0);
    const std::wstring log = Log();
    const auto off = log.find(L"Zündung: AUS");
    const auto on = log.find(L"Zündung EIN");
    ASSERT_NE(off, std::wstring::npos) << log;
    ASSERT_NE(on, std::wstring::npos);
    EXPECT_LT(off, on);
    EXPECT_EQ(log.find(L"11 81"), std::wstring::npos) << "no reset for other variants";
    EXPECT_LT(on, log.rfind(L"FennikHarvel")) << "the second report's lines come after the cycle";
    EXPECT_EQ(Reports().size(), 2u);
}

// The reset goes to the ECUs whose name starts with "HRVDM" in any case, which get no ignition
// cycle; any other ECU gets the cycle unless the command line says -k:NO_KL15.
TEST_F(LegacyRoad, WhichEcusGetTheResetAndWhichTheIgnitionCycle) {
    struct Case {
        const char* ecuFile;          // the ECU's name in its description
        const wchar_t* ecu;           // the name on the command line
        const wchar_t* option;        // a further option, or none
        bool reset, cycle;
    } cases[] = {
        {"HRVDM01", L"hrvdm01", nullptr, true, false},
        {"HRVXX01", L"HRVXX01", L"-k:NO_KL15", false, false},
        {"HRVD", L"HRVD", nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ecuFile);
        fs::remove_all(m_dir / "ws");
        ProgramRun::SetUp();
        if (std::string(c.ecuFile) != "HRVDM01") RenameEcu(c.ecuFile);
        std::vector<std::wstring> job = Job(c.ecu);
        if (c.option) job.push_back(c.option);
        EXPECT_EQ(Run(job), 0);
        const std::wstring log = Log();
        EXPECT_TRUE(Has(L"ReturnCode:0")) << log;
        EXPECT_EQ(Has(L"SendCollectionMessage                : 11 81 \r\n"), c.reset);
        EXPECT_EQ(Has(L"Zündung: AUS"), c.cycle);
        EXPECT_EQ(Has(L"Zündung EIN"), c.cycle);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(Field(reports[0], "ReturnCode"), "");
        EXPECT_NE(Field(reports[1], "LogBase64"), "(absent)");
    }
}

// The ignition cycle after the download of every ECU family: HRVABSEU12, whose download
// closes its connection after every pass and with it stops the runtime, sees the operator
// switch the ignition as the others do, whatever the command line spells its name.
TEST_F(LegacyRoad, TheIgnitionCycleSeesTheIgnitionAfterTheDownloadOfEveryFamily) {
    struct Case {
        const char* ecuFile;   // the ECU's name in its description
        const wchar_t* ecu;    // the name on the command line
        bool closes;           // its download closes the connection after every pass
    } cases[] = {
        {"HRVABSEU12", L"HRVABSEU12", true},
        {"HRVABSEU12", L"hrvAbsEU12", true},
        {"HRVABSCI12", L"HRVABSCI12", false},
        {"HRVKWS21", L"HRVKWS21", false},
        {"HRVXX01", L"HRVXX01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ecuFile);
        fs::remove_all(m_dir / "ws");
        ProgramRun::SetUp();
        RenameEcu(c.ecuFile);
        EXPECT_EQ(Run(Job(c.ecu)), 0);
        const std::wstring log = Log();
        const auto off = log.find(L"Zündung: AUS");
        const auto on = log.find(L"Zündung EIN");
        ASSERT_NE(off, std::wstring::npos) << win32::WideToUtf8(log);
        ASSERT_NE(on, std::wstring::npos) << win32::WideToUtf8(log);
        EXPECT_LT(off, on);
        EXPECT_FALSE(Has(L"Die Zündung wurde nicht innerhalb von 300 Sekunden geschaltet."));
        EXPECT_FALSE(Has(L"Die Zündung wurde zu früh eingeschaltet")) << "the countdown saw the ignition off";
        EXPECT_EQ(Has(L"Der Download hat seine Verbindung zum Steuergerät geschlossen: die Zündung wird an der "
                      L"Schnittstelle gelesen."),
                  c.closes);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(Field(reports[0], "ReturnCode"), "");
        EXPECT_NE(Field(reports[1], "Failed"), "true");
        const std::string state = TempDir::read(m_dir / "ws" / "Data" / "Cbf" / "HRVDM01.state");
        EXPECT_NE(state.find(R"("50": "12 34 C8 AA EF BE")"), std::string::npos) << state;
    }
}

// Source lines of the edges through the whole job: a download group's data lines in the mode of
// transfer data reach the ECU as such; a record line that a blank cuts before its text begins,
// or inside its columns, refuses the data and is named, and nothing is sent.
TEST_F(LegacyRoad, TransferDataLinesGoOutAndALineCutByABlankIsRefused) {
    const std::string fin = "XQW77770123456789";
    const auto record = [&](const char* grp, int mode, int first, int last, char type, const std::string& value) {
        return paramsource::RecordLine(grp, mode, first, last, type, value);
    };
    std::vector<std::string> texts = {"0004461402",
                                      record("0004471002", 0x34, 1, 8, 'H', "50"),
                                      record("0004471002", 0x34, 9, 16, 'H', "07"),
                                      record("0004471002", 0x34, 17, 24, 'H', "01"),
                                      record("0004471002", 0x34, 25, 32, 'H', "00"),
                                      record("0004471002", 0x34, 33, 40, 'C', ""),
                                      record("0004471002", 0x34, 41, 48, 'C', "")};
    for (int k = 0; k < 7; ++k) {
        texts.push_back(record("0004471002", 0x36, 49 + 8 * k, 56 + 8 * k, 'H', "0" + std::to_string(k + 1)));
    }
    texts.push_back(record("0004472002", 0x2E, 1, 8, 'H', "60"));
    texts.push_back(record("0004472002", 0x2E, 9, 16, 'H', "AB"));
    std::vector<std::string> beforeColumn22 = texts;
    beforeColumn22[9] = " " + beforeColumn22[9];
    std::vector<std::string> insideGrp = texts;
    insideGrp[14][4] = ' ';
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        const char* code;
        std::vector<std::wstring> logged;
    } cases[] = {
        {"transfer-data lines", texts, "",
         {L"SendCollectionMessage                : 34 50 07 01 00 1D 00 \r\n",
          L"SendCollectionMessage                : 36 01 02 03 04 05 06 \r\n",
          L"SendCollectionMessage                : 36 07 FF FF FF FF FF \r\n",
          L"SendCollectionMessage                : 37 FF FF FF FF FF FF \r\n"}},
        {"a blank before column 22", beforeColumn22, "020000024",
         {L"Die Zeile 11 der Parameterdatei ('0 000000447100236000065072H03') bricht an einem Leerzeichen ab"}},
        {"a blank inside a record's GRP", insideGrp, "020000024",
         {L"Die Zeile 16 der Parameterdatei ('000000004 720022E000001008H60')", L"Keine gültigen SG-Daten vorhanden"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_dir / "ws");
        ProgramRun::SetUp();
        fs::remove_all(m_dir / "transfer");
        fs::create_directories(m_dir / "transfer");
        std::vector<std::string> lines;
        for (const std::string& text : c.texts) lines.push_back(legacymodel::VehicleLine(fin, text, 1));
        WriteParamSource(m_dir / "transfer", fin + "_042.cod", '3', lines);
        std::vector<std::wstring> job = Job();
        job.push_back(L"-t:" + Native(m_dir / "transfer"));
        job.push_back(L"-f:" + win32::AnsiToWide(fin + "_042.cod"));
        EXPECT_EQ(Run(job), 0);
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(Field(reports[0], "ReturnCode"), c.code) << win32::WideToUtf8(Log());
        for (const std::wstring& line : c.logged) EXPECT_TRUE(Has(line)) << win32::WideToUtf8(line);
        const fs::path stateFile = m_dir / "ws" / "Data" / "Cbf" / "HRVDM01.state";
        if (*c.code == '\0') {
            const std::string state = TempDir::read(stateFile);
            EXPECT_NE(state.find(R"("50": "01 02 03 04 05 06 07")"), std::string::npos) << state;
        } else {
            EXPECT_EQ(Log().find(L"SendCollectionMessage"), std::wstring::npos) << "nothing is sent";
            EXPECT_FALSE(fs::exists(stateFile));
        }
    }
}

TEST_F(LegacyRoad, AnIgnitionNobodySwitchesIsGivenUpAfterItsLimit) {
    RenameEcu("HRVXX01");
    std::ofstream(m_dir / "ws" / "Data" / "DriverLegacy" / "Kestrin.drv", std::ios::trunc)
        << R"({ "interface": { "driverCodes": [4], "cable": 1, "cards": [ {"id": 4712, "ignition": ["on"]} ] } })";
    EXPECT_EQ(Run(Job(L"HRVXX01")), 0);
    EXPECT_TRUE(Has(L"Die Zündung wurde nicht innerhalb von 300 Sekunden geschaltet."));
    EXPECT_FALSE(Has(L"Zündung EIN")) << "nobody switched the ignition on";
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Field(reports[0], "ReturnCode"), "");
}

}  // namespace
