// Whole jobs of the demo workshop whose files fill the disk: once the log has lost a line the
// job changes nothing more on the ECU, ends with 020000003 and shows the operator why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoJob.h"
#include "LoopbackBackend.h"
#include "ProgramRunFixture.h"
#include "win32/CodePage.h"

namespace {

class LogFailureRun : public ProgramRun {
protected:
    // The ECU keeps its state in the workshop's description folder, where the test reads it.
    void SetUp() override {
        ProgramRun::SetUp();
        m_stateFolder.Set((m_dir / "ws" / "Data" / "Cbf").c_str());
    }

    fs::path StateFile(const std::string& ecu) const { return m_dir / "ws" / "Data" / "Cbf" / (ecu + ".state"); }

    // Where the log line that holds the text's nth occurrence starts, in the log of the job
    // that ran last: a log limited to that size refuses that line first.
    std::size_t LineStart(const std::wstring& text, int nth) const {
        const std::string bytes = TempDir::read(ProgramFolder() / "Kestrin.log");
        std::size_t at = std::string::npos;
        for (int i = 0; i < nth; ++i) at = bytes.find(win32::WideToUtf16le(text), at + 1);
        EXPECT_NE(at, std::string::npos) << win32::WideToUtf8(text);
        if (at == std::string::npos) return 0;
        return bytes.rfind(win32::WideToUtf16le(L"\n"), at) + 2;
    }

    // What the ECU keeps under the key of its state ("dids" or "parameters"); empty when the
    // ECU was never changed and so wrote no state.
    nlohmann::json Kept(const std::string& ecu, const char* key) const {
        if (!fs::exists(StateFile(ecu))) return nlohmann::json::object();
        return nlohmann::json::parse(TempDir::read(StateFile(ecu))).value(key, nlohmann::json::object());
    }

    // Everything a job left, so that the next one starts as the first did.
    void Clear(const std::string& ecu) const {
        for (const fs::path& left : {StateFile(ecu), ProgramFolder() / "Outbox", ProgramFolder() / "Kestrin.log",
                                     ProgramFolder() / "Kestrin.old", DialogFile()}) {
            fs::remove_all(left);
        }
    }

    // The first report carries the code, the second says that the job failed, where the disk
    // took them; the operator read in the dialog why, before the OK.
    void ExpectTheLogFailureEnd() const {
        const auto reports = Reports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(ReportField(reports.front(), "ReturnCode"), "020000003");
        for (const auto& report : reports) EXPECT_EQ(ReportField(report, "Failed"), "true");
        const std::string dialog = TempDir::read(DialogFile());
        const std::string shown = "| Die Logdatei '" + (ProgramFolder() / "Kestrin.log").string() +
                                  "' konnte nicht geschrieben werden: " + std::strerror(EFBIG);
        const auto told = dialog.rfind(shown);
        ASSERT_NE(told, std::string::npos) << dialog;
        EXPECT_LT(told, dialog.rfind("[ OK ]")) << dialog;
        EXPECT_EQ(dialog.find("erfolgreich"), std::string::npos) << dialog;
    }

    // The job once whole, whose log shows where each case's line stands (whole looks at the
    // ECU it changed), then once per case with its files limited to that place; check gets
    // the case and what the ECU then kept under the key.
    template <typename Case, std::size_t N, typename Whole, typename Check>
    void FillUpAtEachLine(const std::string& ecu, const std::vector<std::wstring>& job, const Case (&cases)[N],
                          const char* key, const Whole& whole, const Check& check) {
        ASSERT_EQ(Run(job), 0);
        whole(Kept(ecu, key));
        std::vector<std::size_t> limits;
        for (const Case& c : cases) limits.push_back(LineStart(c.refused, c.nth));
        for (std::size_t i = 0; i < N; ++i) {
            SCOPED_TRACE(win32::WideToUtf8(cases[i].refused) + " #" + std::to_string(cases[i].nth));
            Clear(ecu);
            RunLimited(limits[i], job);
            check(cases[i], Kept(ecu, key));
            ExpectTheLogFailureEnd();
        }
    }

    ScopedEnv m_stateFolder{"KESTRIN_ECU_STATE_FOLDER"};
};

class DcFlashLogFailure : public LogFailureRun {
protected:
    void SetUp() override {
        LogFailureRun::SetUp();
        m_backend.Configure(m_dir / "ws" / "Veld" / "VELD.INF");
    }

    LoopbackBackend m_backend;
};

// The disk fills up as the log is to take a line of the whole job: every change of the ECU
// before that line was made, none after it.
TEST_F(DcFlashLogFailure, TheEcuIsChangedNoMoreOnceTheLogLostALine) {
    struct Case {
        const wchar_t* refused;   // the first line that the log does not take
        bool coded, finWritten;
        int nth = 1;              // the occurrence of the text whose line it is
    };
    const Case cases[] = {
        // during the unlock
        {L"DoGetSeed():Die Funktion 'DJ_SecurityAccess_RequestSeed'", false, false},
        // inside the coding library, just before it writes
        {L"DoCoding():Codierung wird durchgeführt.", false, false},
        {L"RunDCFlashPara():Die Funktion 'FIN Schreiben'", true, false},
        // after the FIN, before the reset
        {L"RunDCFlashPara():Das Steuergerät wird zurückgesetzt.", true, true},
        // after the last change, during the emission documentation: the job still fails
        {L"RunDCFlashPara():XML EURO 6 ...", true, true},
    };
    FillUpAtEachLine(
        "MCM21T", kDemoJob, cases, "dids",
        [](const nlohmann::json& dids) {
            ASSERT_EQ(dids.value("F1A0", ""), "58 51 57 36 36 36 36 30 31 32 33 34 35 36 37 38 39");
        },
        [](const Case& c, const nlohmann::json& dids) {
            EXPECT_EQ(dids.contains("010A"), c.coded) << dids.dump();
            EXPECT_EQ(dids.contains("F1A0"), c.finWritten) << dids.dump();
        });
}

class LegacyLogFailure : public LogFailureRun {
protected:
    void SetUp() override {
        m_programFolder = "KestrinLegacy";
        LogFailureRun::SetUp();
    }
};

// The download sends no pass once the log lost a line; the reset does not follow a download
// whose log is incomplete.
TEST_F(LegacyLogFailure, TheEcuIsChangedNoMoreOnceTheLogLostALine) {
    const std::vector<std::wstring>& job = kDemoLegacyJob;
    struct Case {
        const wchar_t* refused;
        bool pid50, pid60;
        int nth = 1;
    };
    const Case cases[] = {
        {L"ModeByte", false, false, 1},   // the first pass
        {L"ModeByte", true, false, 2},    // the second pass
        {L"SendCollectionMessage                : 11 81", true, true},
    };
    FillUpAtEachLine(
        "HRVDM01", job, cases, "parameters",
        [](const nlohmann::json& parameters) { ASSERT_TRUE(parameters.contains("60")); },
        [](const Case& c, const nlohmann::json& parameters) {
            EXPECT_EQ(parameters.contains("50"), c.pid50) << parameters.dump();
            EXPECT_EQ(parameters.contains("60"), c.pid60) << parameters.dump();
        });
}

}  // namespace
