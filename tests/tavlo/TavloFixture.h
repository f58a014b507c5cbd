#pragma once
// A workshop for the download library in a temporary folder: the program ini with the
// runtime's files, the .mod file, a simulated older ECU, a thesaurus of the test's own
// wording and a log file, so that the library's log lines can be compared whole.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "ParamSourceFiles.h"
#include "TempDir.h"
#include "TestThesaurus.h"
#include "afx/StdioFile.h"
#include "dorvex/Simulation.h"
#include "tavlo/C25Com.h"
#include "tavlo/ParaByteRecord.h"
#include "tavlo/Tavlo.h"
#include "tavlo/TavloApp.h"
#include "win32/CodePage.h"

inline const char* const kTavloThesaurus =
    "5658\tWAIT\n"
    "11096\tPART NUMBER\n"
    "12209\tTABLE\n"
    "50071\tFILES\n"
    "54884\tNO DATA\n"
    "54886\tDOWNLOAD FAILED\n"
    "54891\tNO HEADER\n"
    "54894\tSERVICE FAILED\n"
    "54898\tLAYOUT\n"
    "54900\tFOUND\n"
    "54901\tMISSING\n"
    "54902\tCANNOT OPEN\n"
    "54904\tCHECKSUM WRONG\n"
    "54905\tNAME WRONG\n"
    "54907\tSERVICE NOT RUN\n"
    "54909\tNEGATIVE\n"
    "54910\tNO VALUE\n"
    "54912\tRECORDS ENDED\n"
    "54913\tCHANNEL ERROR\n"
    "54915\tRUNTIME ERROR\n"
    "54916\tCANCELLED\n"
    "54918\tDRIVER\n"
    "54920\tCHECKSUM\n"
    "54921\tSTORED SUM\n"
    "54922\tCOMPUTED SUM\n"
    "54924\tNAME\n"
    "54925\tSTART\n"
    "54929\tSERVICE\n"
    "54930\tREADING\n"
    "54933\tPARSING\n"
    "54934\tREAD\n"
    "54941\tLINE\n"
    "54942\tBIT GAP\n"
    "66249\tRESET FAILED\n"
    "66364\tRESET\n";

// Rules that answer the writes of a parameter message (2E, 3B and the 29 of an HRVABSCI12) with
// the echo of their identifier, as an older ECU answers them.
inline std::string IdentifierEchoRules() {
    std::string rules;
    char rule[128];
    for (const auto& [request, answer] : {std::pair{0x2E, 0x6E}, std::pair{0x3B, 0x7B}, std::pair{0x29, 0x69}}) {
        for (int id = 0; id <= 0xFF; ++id) {
            std::snprintf(rule, sizeof rule,
                          R"(%s{"request": "%02X %02X", "prefix": true, "answer": [ {"kind": "complete", "data": "%02X %02X"} ]})",
                          rules.empty() ? "" : ", ", request, id, answer, id);
            rules += rule;
        }
    }
    return rules;
}

// An older ECU on pin 14, high-speed CAN, whose download messages are answered positively.
inline std::string OlderEcuJson(const std::string& name = "HRVDM01", const std::string& extra = "") {
    return R"({ "ecu": { "name": ")" + name + R"(",
      "resources": [ {"pin": 14, "driverType": 4} ],
      "protocol": "KWP2000",
      "comParams": {"CP_BAUDRATE": 500000, "CP_REQTARGETBYTE": 16},
      "idBlock": {"diagVersion": 7, "manufacturingYear": 11, "manufacturingWeek": 18,
                  "qzNumber": "0004461402", "shortIdCan": "DMX"},
      "services": [ {"name": "FN_Unlock"}, {"name": "FN_Open"}, {"name": "FN_Post"},
                    {"name": "FN_Init", "preparations": [ {"type": "string"} ]},
                    {"name": "FN_Refused", "negative": true},
                    {"name": "FN_Dump", "request": "22 01 00", "presentations": [ {"type": "dump", "answer": 3},
                                                                                 {"type": "uword", "value": 7} ]},
                    {"name": "FN_Pressure", "presentations": [ {"type": "float", "value": 2.5, "unit": "bar"} ]},
                    {"name": "FN_Level", "request": "A5 01",
                     "preparations": [ {"type": "choice", "choices": ["off", "low", "high"], "value": "high"} ]} ],
      "raw": { "rules": [
          {"request": "22 01 00", "override": true, "answer": [ {"kind": "complete", "data": "62 01 00 0A 0B 0C"} ]},
          {"request": "A5 01", "prefix": true, "override": true, "answer": [ {"kind": "complete", "data": "E5 01"} ]},
          {"request": "34", "prefix": true, "answer": [ {"kind": "complete", "data": "74"} ]},
          {"request": "37", "prefix": true, "answer": [ {"kind": "complete", "data": "77"} ]},
          {"request": "11 81", "prefix": true, "answer": [ {"kind": "complete", "data": "51 81"} ]}, )" +
           IdentifierEchoRules() + R"( ] } )" + extra + R"( } })";
}

// Open services whose names are as long as the library reads a .mod entry (79 characters) and
// the pre-service (127).
inline const std::string kLongestModService = "FN_" + std::string(76, 'M');
inline const std::string kLongestPreService = "FN_" + std::string(124, 'P');

// An older ECU on pin 14, high-speed CAN, that takes the parameter-byte download in the mode
// its open services set and keeps what it took, by PID, in its state file beside its
// description (Data/Cbf/<name>.state). Its initialisation services: FN_Init takes a text,
// FN_Plain nothing.
inline std::string DownloadingEcuJson(const std::string& name = "HRVXX01") {
    return R"({ "ecu": { "name": ")" + name + R"(",
      "resources": [ {"pin": 14, "driverType": 4} ],
      "protocol": "KWP2000",
      "comParams": {"CP_BAUDRATE": 500000, "CP_REQTARGETBYTE": 16},
      "idBlock": {"qzNumber": "0004461402"},
      "stateFile": ")" + name + R"(.state",
      "services": [ {"name": "FN_Unlock", "request": "10 85"}, {"name": "FN_Open", "request": "10 85"},
                    {"name": ")" + kLongestModService + R"(", "request": "10 85"},
                    {"name": ")" + kLongestPreService + R"(", "request": "10 85"},
                    {"name": "FN_Init", "preparations": [ {"type": "string"} ]}, {"name": "FN_Plain"},
                    {"name": "FN_Post"} ],
      "kwp2000": { "sessions": [129, 133], "parameterDownload": {"mode": 133} } } })";
}

class TavloTest : public ::testing::Test {
protected:
    void SetUp() override {
        dorvex::sim::Reset();
        ASSERT_TRUE(thesaurus.ready());
        ASSERT_TRUE(log.Open((dir / "tavlo.log").wstring().c_str(),
                             CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
        WriteWorkshop();
    }

    void TearDown() override {
        if (handle != 0 && handle != kTavloNoHandle) {
            int channel = m_channel;
            CloseChannel(handle, &channel);
            DeleteCom(handle);
        }
        dorvex::sim::Reset();
    }

    // The program ini (paths relative to its folder, as the workshop writes them), the
    // runtime's files, the ECU and the .mod file.
    void WriteWorkshop(int debugLevel = 4, const std::string& ecu = OlderEcuJson(),
                       const std::string& ecuName = "HRVDM01", const std::string& dorvexExtra = "") {
        dir.write("Kestrin/Kestrin.ini", "[FILES]\r\ncbfPath=..\\Data\\Cbf\r\ngbfFile=..\\Data\\Gbf\\*.gbf\r\n"
                                         "DriverPath=..\\Data\\Driver\\*.drv\r\nDebugLevel=" +
                                             std::to_string(debugLevel) + "\r\n[Dorvex]\r\nDORVEXDriver=Part_X\r\n" +
                                             dorvexExtra);
        dir.write("Data/Cbf/" + ecuName + ".cbf", ecu);
        dir.write("Data/Gbf/Kestrin.gbf", "{}");
        dir.write("Data/Driver/Kestrin.drv", R"({ "interface": { "driverCodes": [4] } })");
        dir.write("Kestrin/Kestrin.mod", "[" + ecuName + "]\r\n27=FN_Unlock\r\n10=FN_Open\r\n50=FN_Open\r\n"
                                         "60=FN_Open\r\n20=FN_Open\r\n4A=FN_Open\r\n");
        m_ecuName = CString(win32::AnsiToWide(ecuName));
    }

    TavloHandle Create(int thesaurusHandle = -1, BYTE substitute = 0) {
        const int thes = thesaurusHandle < 0 ? thesaurus.handle() : thesaurusHandle;
        m_ini = CString((dir / "Kestrin/Kestrin.ini").wstring());
        m_mod = CString((dir / "Kestrin/Kestrin.mod").wstring());
        handle = CreateCom(&window, &m_ecuName, &m_ini, &m_mod, &thes, &log, substitution, substitute, nullptr);
        return handle;
    }

    // Creates the object and tries to open the channel: the channel, 0 when none opened.
    int TryOpen(int pin = 14) {
        if (Create() == kTavloNoHandle) return 0;
        m_channel = OpenChannel(handle, &pin, 0, 4, 500000);
        return m_channel;
    }

    // Creates the object and opens the channel.
    void Open(int pin = 14) { ASSERT_NE(TryOpen(pin), 0) << Dump(); }

    // Ends the case before: its object and channel, the simulated runtime and the log.
    void Restart() {
        TearDown();
        handle = 0;
        m_channel = 0;
        dorvex::sim::Reset();
        ResetLog();
    }

    static CC25Com& Com() { return *TavloApp().m_pCom; }

    // Starts the log afresh.
    void ResetLog() {
        log.Close();
        ASSERT_TRUE(log.Open((dir / "tavlo.log").wstring().c_str(),
                             CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
    }

    // The texts after "infoNNN=" of the log's lines.
    std::vector<std::wstring> Lines() {
        log.Flush();
        const std::wstring text = win32::Utf16leToWide(TempDir::read(dir / "tavlo.log"));
        std::vector<std::wstring> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
            std::wstring line = text.substr(start, end - start);
            const std::size_t equals = line.find(L'=');
            if (line.rfind(L"info", 0) == 0 && equals != std::wstring::npos) line = line.substr(equals + 1);
            lines.push_back(line);
        }
        return lines;
    }

    bool Logged(const std::wstring& line) {
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The request bytes of every raw message sent, as the library logs them.
    std::vector<std::wstring> Sent() {
        std::vector<std::wstring> sent;
        for (const auto& line : Lines()) {
            const std::size_t at = line.find(L"SendCollectionMessage");
            if (at == 0) sent.push_back(line.substr(line.find(L": ") + 2));
        }
        return sent;
    }

    std::wstring Dump() {
        std::wstring all;
        for (const auto& line : Lines()) all += line + L"\n";
        return all;
    }

    // Byte records as the builder leaves them, put straight into the object: each at the bits of
    // its place in its group, unless it names bits of its own.
    static void SetRecords(const std::vector<ParaByteRecord>& records) {
        CC25Com& com = Com();
        for (void* r : com.m_Records) delete static_cast<ParaByteRecord*>(r);
        com.m_Records.RemoveAll();
        int star = 1;
        int group = -1;
        for (std::size_t i = 0; i < records.size(); ++i) {
            auto* record = new ParaByteRecord(records[i]);
            if (i == 0 || record->GRP != records[i - 1].GRP) {
                star = 1;
                ++group;
            }
            if (record->GROUP < 0) record->GROUP = group;
            if (record->STAR == 0) {
                record->STAR = star;
                record->ENDE = star + 7;
            }
            star = record->ENDE + 1;
            com.m_Records.Add(record);
        }
    }

    TempDir dir;
    TestThesaurus thesaurus{dir, kTavloThesaurus};
    CStdioFile log;
    std::atomic<HWND> window{0};
    CString m_ecuName{L"HRVDM01"};
    CString m_ini;
    CString m_mod;
    CString substitution[2] = {CString(L"HRVDM01"), CString(L"0004460000")};
    TavloHandle handle = 0;
    int m_channel = 0;
};

// A text laid out as the thesaurus library lays out log labels.
inline std::wstring Lbl(const std::wstring& text) {
    std::wstring label = text;
    if (label.size() < 37) label.resize(37, L' ');
    return label + L": ";
}
