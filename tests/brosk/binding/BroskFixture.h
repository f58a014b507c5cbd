#pragma once
// A workshop for the ECU communication library in a temporary folder: the session's
// property file, the runtime's driver and description files, a thesaurus of the test's
// own wording, a log file and a fixed clock, so that log lines can be compared whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestThesaurus.h"
#include "afx/StdioFile.h"
#include "dorvex/Dorvex.h"
#include "dorvex/Simulation.h"
#include "brosk/binding/BroskApp.h"
#include "brosk/binding/SgCom25.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"

// An ECU on pin 14, high-speed CAN.
inline const char* const kEcuJson = R"({
  "ecu": {
    "name": "MCM21T",
    "resources": [ {"pin": 14, "driverType": 4} ],
    "variants": [ {"name": "MCM21T_A", "partNumber": "123", "zgs": 7}, {"name": "MCM21T_B"} ],
    "variant": "MCM21T_A"
  }
})";

// A driver serving driver code 4 (Part_X) with one card and cable type 5.
inline std::string DriverJson(int cable = 5, const char* cards = nullptr) {
    return std::string(R"({ "interface": { "driverCodes": [4], "cable": )") + std::to_string(cable) +
           R"(, "cards": )" +
           (cards ? cards : R"([ {"id": 4711, "bootName": "ABC", "hardwareName": "Dorvex PART-X",
                                  "firmwareVersion": 2, "firmwareRevision": 7} ])") +
           " } }";
}

// Texts of the thesaurus ids that the library uses, in the test's own words.
inline const char* const kThesaurusLines =
    "22394\tERRSTATE %1%: %2%\n"
    "22395\tSTATUS %1% (%2%): %3%\n"
    "22400\tTIMED OUT %1%\n"
    "22401\tREPEATING\n"
    "22402\tNO CABLE ID\n"
    "22403\tCABLE %1%\n"
    "22404\tCABLE NOT ALLOWED %1%\n"
    "22406\tMISSING %1%\n"
    "22409\tVALUE %1%\n"
    "22410\tCBF %1%\n"
    "22411\tDRIVER %1%\n"
    "22412\tGBF %1%\n"
    "64568\tNO RESOURCE\n"
    "64609\tRUNTIME NOT STARTED\n";

class BroskTest : public ::testing::Test {
protected:
    static constexpr std::time_t kNow = 1700000000;

    void SetUp() override {
        dorvex::sim::Reset();
        win32::SetClockForTesting([] { return kNow; });
        ASSERT_TRUE(thesaurus.ready());
        ASSERT_TRUE(log.Open((dir / "brosk.log").wstring().c_str(),
                             CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
    }

    void TearDown() override {
        if (session) manager().DestroySgCom(session);
        dorvex::sim::Reset();
        win32::SetClockForTesting({});
    }

    static CSgCom25& manager() { return BroskApp().m_Manager; }

    // The property file with its three sections; the values are written as they stand.
    void WriteProperties(const std::string& files, const std::string& runtime, const std::string& fps = "PIN=14\r\n") {
        dir.write("Brosk.ini", "[FILES]\r\n" + files + "[Dorvex]\r\n" + runtime + "[FPS]\r\n" + fps);
    }

    // A default workshop: one ECU description, the driver, debug level and cable settings.
    void WriteWorkshop(int debugLevel, const std::string& runtimeExtra = "", const std::string& driver = DriverJson(),
                       const std::string& ecu = kEcuJson) {
        dir.write("data/CBF/MCM21T.cbf", ecu);
        dir.write("data/Driver/dorvex.drv", driver);
        WriteProperties("DriverPath=Driver\\dorvex.drv\r\ncbfPath=CBF\r\ngbfFile=gbf\\*.gbf\r\nDebugLevel=" +
                            std::to_string(debugLevel) + "\r\n",
                        "DORVEXDriver=Part_X\r\n" + runtimeExtra);
    }

    CSgCom25* CreateSession() {
        CString properties((dir / "Brosk.ini").wstring());
        CString data((dir / "data").wstring() + L"/");
        CString files(L"FILES");
        CString runtime(L"Dorvex");
        session = manager().CreateSgCom(&properties, &data, &files, &runtime, &log, 0);
        return session;
    }

    // Creates the session and starts its runtime.
    void StartSession(int debugLevel = 1, const std::string& runtimeExtra = "", const std::string& ecu = kEcuJson) {
        WriteWorkshop(debugLevel, runtimeExtra, DriverJson(), ecu);
        ASSERT_NE(CreateSession(), nullptr);
        ASSERT_EQ(manager().InitDorvex(session, &log, 0), 1) << Error();
    }

    // Opens the ECU's channel on slot `channel` through the library's wrappers.
    void OpenChannel(int channel = 1) {
        auto& m = manager();
        ASSERT_EQ(m.DVXAPICMLockResources(session, &log), 1) << Error();
        std::uint32_t resource = 0;
        ASSERT_EQ(m.DVXAPICMGetAvailableEcuResource(session, &log, L"MCM21T", 0, &resource), 1) << Error();
        ASSERT_EQ(m.DVXAPICMOpenChannel(session, &log, channel, resource, L"MCM21T"), 1) << Error();
        ASSERT_EQ(m.DVXAPICMUnlockResources(session, &log), 1) << Error();
        ASSERT_EQ(m.DVXAPICMInitChannel(session, &log, channel), 1) << Error();
        ASSERT_NE(session->m_hChannel[channel], 0u);
    }

    std::wstring Error() const { return session ? std::wstring(session->m_szErrorText) : std::wstring(); }

    // The lines of the log written so far, without their line ends.
    std::vector<std::wstring> LogLines() {
        log.Flush();
        const std::wstring text = win32::Utf16leToWide(TempDir::read(dir.path() / "brosk.log"));
        std::vector<std::wstring> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    // The log's lines without their time stamps (debug levels 1 and 2).
    std::vector<std::wstring> Messages() {
        std::vector<std::wstring> messages;
        for (const auto& line : LogLines()) messages.push_back(line.substr(Time().size() + 1));
        return messages;
    }

    // Forgets what the log holds so far.
    void ClearLog() {
        log.Close();
        ASSERT_TRUE(log.Open((dir / "brosk.log").wstring().c_str(),
                             CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeBinary));
    }

    static std::wstring Time() { return win32::FormatLocalTime(L"%H%M%S", kNow); }

    // How many calls of the runtime function the trace holds.
    static unsigned Calls(const char* function) { return dorvex::sim::CallCount(function); }

    static void Inject(const char* function, dorvex::sim::FaultKind kind, std::uint16_t number = 0,
                       const char* text = "", unsigned call = 1, bool every = false) {
        dorvex::sim::Fault fault;
        fault.function = function;
        fault.kind = kind;
        fault.number = number;
        fault.text = text;
        fault.call = call;
        fault.everyCall = every;
        fault.first = 11;
        fault.second = 22;
        fault.file = "card.c";
        fault.line = 33;
        dorvex::sim::InjectFault(fault);
    }

    // Diagnostic data records made by the library, released with the list.
    struct Records {
        PrepPresArray list;
        ~Records() { manager().DestroyPrepPresArray(&list); }
        DiagData* Add(int type, const std::vector<unsigned char>& bytes = {}) {
            DiagData* record = nullptr;
            manager().AllocData(&record);
            record->type = type;
            std::copy(bytes.begin(), bytes.end(), record->data);
            record->length = static_cast<int>(bytes.size());
            list.Add(record);
            return record;
        }
        DiagData* Text(int type, const std::string& text) {
            DiagData* record = Add(type, std::vector<unsigned char>(text.begin(), text.end()));
            record->length = 0;
            return record;
        }
        DiagData* operator[](int index) const { return static_cast<DiagData*>(list.GetAt(index)); }
    };

    TempDir dir;
    TestThesaurus thesaurus{dir, kThesaurusLines};
    CStdioFile log;
    CSgCom25* session = nullptr;
};
