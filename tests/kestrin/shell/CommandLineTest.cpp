/*
 * Drives CKestrinApp's command-line reading through the JobFixture: a test puts a line into
 * m_lpCmdLine, runs the flag readers and ExtractCmdLine in the start-up's order, and checks the
 * members, Kestrin.mod, the log text and the reports that result. For a taken line, ExtractCmdLine
 * returns 1, nothing is reported and no "Parameter wrong" box is logged. For a refused line, it
 * returns 0, m_sVin stays empty, no .mod file appears, the box names the offending value as the
 * line wrote it, and two reports go out: the first with return code 020000009, the second with an
 * empty one. Most cases first reset the job, reopen the log and remove Outbox and Kestrin.mod, so
 * each check reads only what that line produced.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "JobFixture.h"
#include "StartupOptions.h"
#include "UnshownCharacters.h"
#include "kestrin/shell/ComParSplit.h"
#include "kestrin/shell/StatusGlobals.h"

namespace {

// The five positional values in order: FIN, ECU name, pin, pre-service and post-service. The first
// case of EveryOptionSetsItsMembers shows the member each one lands in.
constexpr const wchar_t* kJob = L"XQW66660123456789 FRPARA 4 FN_Entriegelung73 FN_DiagnosemodeBeenden";

class CommandLineTest : public JobFixture {
protected:
    // Reads the line the way the start-up does; the result of ExtractCmdLine.
    int ReadLine(const CString& line) {
        // The testing, key-calculation and emission flags are read before ExtractCmdLine, as at
        // start-up. The remaining options are read only after a taken line, so a refused line
        // leaves them unread.
        CKestrinApp& app = theApp;
        app.m_lpCmdLine = line;
        app.ReadTestingAndZkbFlags();
        app.ReadEmissionFlags();
        const int taken = app.ExtractCmdLine();
        if (!taken) return taken;
        ReadOptionsAsTheStartUp(app);
        return taken;
    }

    // The transfer folder as the job expects it back. Tests that pass it with -t: create it first.
    CString Transfer() const { return Wide(m_dir / "Transfer"); }
};

// One line to read and the checks to run on theApp once that line has been taken.
struct LineCase {
    std::wstring line;
    std::function<void(const CKestrinApp&)> expect;
};

// Each line is read from a fresh job, must be taken (1) and must leave no report; its own lambda
// then checks the members it should set.
TEST_F(CommandLineTest, EveryOptionSetsItsMembers) {
    // Created before the cases that expect a -t: naming this folder to be taken as the unpack
    // folder.
    std::filesystem::create_directories(m_dir / "Transfer");
    const std::wstring job = kJob;
    const std::wstring transfer = Transfer().str();
    // The same folder written with backslashes. The case that uses it expects the '/' form back in
    // m_sUnpackFolder and m_sDataPath.
    std::wstring transferWithBackslashes = transfer;
    std::replace(transferWithBackslashes.begin(), transferWithBackslashes.end(), L'/', L'\\');
    // The same folder with its last name in capitals. That case expects m_sUnpackFolder to keep
    // the capitals as the line wrote them.
    const std::wstring transferInOtherCase = Wide(m_dir / "TRANSFER").str();

    const std::vector<LineCase> cases = {
        {job, [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_sVin, L"XQW66660123456789");
             EXPECT_EQ(a.m_sEcuName, L"FRPARA");
             EXPECT_EQ(a.m_nPin, 4);
             EXPECT_EQ(a.m_sPreService, L"FN_Entriegelung73");
             EXPECT_EQ(a.m_sPostService, L"FN_DiagnosemodeBeenden");
             EXPECT_EQ(a.m_bSourceCd, 0);
             EXPECT_EQ(a.m_bSourceUsb, 1);
             EXPECT_EQ(a.m_bDcFlash, 0);
             EXPECT_EQ(a.m_nDriverType, 1);
             EXPECT_EQ(a.m_sCodFileName, L"XQW66660123456789*.cod");
             EXPECT_EQ(a.m_bCodFileSet, 0);
             EXPECT_EQ(a.m_bTransferPathSet, 0);
             EXPECT_EQ(a.m_bModOption, 0);
             EXPECT_EQ(a.m_bNoKl15, 0);
             EXPECT_EQ(a.m_bSubstitutePartNumber, 0);
             EXPECT_EQ(a.m_bTesting + a.m_bZkb + a.m_bEpa10 + a.m_bEuroVi + a.m_bEuroMot4, 0);
         }},
        {L"   A1   ECU1  12   PRE    POST  ", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_sVin, L"A1");
             EXPECT_EQ(a.m_sEcuName, L"ECU1");
             EXPECT_EQ(a.m_nPin, 12);
             EXPECT_EQ(a.m_sPostService, L"POST");
         }},
        {job + L" 0", [](const CKestrinApp& a) {
             // A sixth value chooses the source: 0 sets both CD and USB, and 1 clears both. 2 and
             // 7 leave the same state as a line without the value.
             EXPECT_EQ(a.m_bSourceCd, 1);
             EXPECT_EQ(a.m_bSourceUsb, 1);
         }},
        {job + L" 1", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bSourceCd, 0);
             EXPECT_EQ(a.m_bSourceUsb, 0);
         }},
        {job + L" 2", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bSourceCd, 0);
             EXPECT_EQ(a.m_bSourceUsb, 1);
         }},
        {job + L" 7", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bSourceCd, 0);
             EXPECT_EQ(a.m_bSourceUsb, 1);
         }},
        {job + L" -d:DC_Flash", [](const CKestrinApp& a) {
             // DC_Flash sets only the DC flag, and DC_Flash_PL_uncoded also sets the uncoded flag.
             // The lower-case dc_flash in the next case sets neither, so the value is matched by
             // case.
             EXPECT_EQ(a.m_bDcFlash, 1);
             EXPECT_EQ(a.m_bParaListUncoded, 0);
             EXPECT_EQ(a.m_sUnpackFolder, L"");   // no -t: the transfer folder is emptied again
         }},
        {job + L" 0 -d:DC_Flash_PL_uncoded", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bDcFlash, 1);
             EXPECT_EQ(a.m_bParaListUncoded, 1);
             EXPECT_EQ(a.m_bSourceCd, 0);
         }},
        {job + L" -d:dc_flash", [](const CKestrinApp& a) { EXPECT_EQ(a.m_bDcFlash, 0); }},
        {job + L" -SetFINWORM:", [](const CKestrinApp& a) {
             // An empty -SetFINWORM: still sets the flag and takes the value 111. Digits,
             // including the range ends 0 and 254, give their number.
             EXPECT_EQ(a.m_bSetFinWorm, 1);
             EXPECT_EQ(a.m_nFinWormValue, 111);
         }},
        {job + L" -SetFINWORM:5", [](const CKestrinApp& a) { EXPECT_EQ(a.m_nFinWormValue, 5); }},
        // Both ends of the counter's range.
        {job + L" -SetFINWORM:0", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bSetFinWorm, 1);
             EXPECT_EQ(a.m_nFinWormValue, 0);
         }},
        {job + L" -SetFINWORM:0254", [](const CKestrinApp& a) { EXPECT_EQ(a.m_nFinWormValue, 254); }},
        {job + L" -ReloadOriginalSupplierConfiguration -ConfigurationCRC -NO_HWCHECK -RUECKDOKUDISABLED",
         [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bReloadSupplierConfig, 1);
             EXPECT_EQ(a.m_bConfigurationCrc, 1);
             EXPECT_EQ(a.m_bNoHwCheck, 1);
             EXPECT_EQ(a.m_bRueckDokuDisabled, 1);
         }},
        {job + L" -DORVEXFirmware:TLSlave -DriverType:DRIVER_TYPE_CANHS -Baudrate:500000", [](const CKestrinApp& a) {
             // TLSlave gives firmware 1 and DorvexGo gives 0. DRIVER_TYPE_CANHS gives driver type
             // 4, while CAN and DRIVER_TYPE_KLINE keep 1. An empty -Baudrate: gives 0.
             EXPECT_EQ(a.m_nFirmware, 1);
             EXPECT_EQ(a.m_nDriverType, 4);
             EXPECT_EQ(a.m_nBaudrate, 500000);
         }},
        {job + L" -DORVEXFirmware:DorvexGo -DriverType:CAN -Baudrate:", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_nFirmware, 0);
             EXPECT_EQ(a.m_nDriverType, 1);
             EXPECT_EQ(a.m_nBaudrate, 0);
         }},
        {job + L" -DriverType:DRIVER_TYPE_KLINE", [](const CKestrinApp& a) { EXPECT_EQ(a.m_nDriverType, 1); }},
        {job + L" -i:FN_startDiagnosticSession -r:FN_ecuReset -rs:power%On", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_sInitJob, L"FN_startDiagnosticSession");
             EXPECT_EQ(a.m_sResetJob, L"FN_ecuReset");
             // The '%' in a -rs: value becomes a blank: power%On is stored as "power On".
             EXPECT_EQ(a.m_sResetPrepValue, L"power On");
         }},
        {job + L" -k", [](const CKestrinApp& a) { EXPECT_EQ(a.m_bNoKl15, 1); }},
        {L"XQW66660123456789 hrvdm01 4 A B", [](const CKestrinApp& a) { EXPECT_EQ(a.m_bNoKl15, 1); }},
        {job + L" -s:0014464502", [](const CKestrinApp& a) {
             // -s: stores the ECU name and the part number side by side. PartNumberText puts "A"
             // in front of the number.
             EXPECT_EQ(a.m_asSubstitution[0], L"FRPARA");
             EXPECT_EQ(a.m_asSubstitution[1], L"0014464502");
             EXPECT_EQ(a.m_bSubstitutePartNumber, 1);
             EXPECT_EQ(a.PartNumberText(), L"A0014464502");
         }},
        {job + L" -f:XQW62901113520389_V003.cod", [](const CKestrinApp& a) {
             // A -f: name also gives the FIN: the part before the first "_". A later "_", as in
             // the _V003_2 case, does not change it.
             EXPECT_EQ(a.m_sCodFileName, L"XQW62901113520389_V003.cod");
             EXPECT_EQ(a.m_bCodFileSet, 1);
             EXPECT_EQ(a.m_sVin, L"XQW62901113520389");
         }},
        // A name that carries no FIN before a "_" leaves the FIN of the command line.
        {job + L" -f:XQW62901113520389.pro -t:" + transfer, [transfer](const CKestrinApp& a) {
             EXPECT_EQ(a.m_sVin, L"XQW66660123456789");
             EXPECT_EQ(a.m_sCodFileName, L"XQW62901113520389.pro");
             // With -t:, the data path is the folder, then '/', then the coding file name.
             EXPECT_EQ(a.m_sDataPath, CString(transfer + L"/XQW62901113520389.pro"));
         }},
        {job + L" -f:NoUnderscore.cod", [](const CKestrinApp& a) { EXPECT_EQ(a.m_sVin, L"XQW66660123456789"); }},
        {job + L" -f:_V003.cod", [](const CKestrinApp& a) { EXPECT_EQ(a.m_sVin, L"XQW66660123456789"); }},
        {job + L" -f:XQW62901113520389_V003_2.cod", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_sVin, L"XQW62901113520389");
         }},
        {job + L" -f:XQW62901113520389_V003.cod -t:" + transfer, [transfer](const CKestrinApp& a) {
             // -t: sets the unpack folder and the transfer flag, and the data path joins the
             // folder with the -f: name.
             EXPECT_EQ(a.m_sUnpackFolder, CString(transfer));
             EXPECT_EQ(a.m_sDataPath, CString(transfer + L"/XQW62901113520389_V003.cod"));
             EXPECT_EQ(a.m_bTransferPathSet, 1);
         }},
        {job + L" -t:" + transferWithBackslashes, [transfer](const CKestrinApp& a) {
             EXPECT_EQ(a.m_sUnpackFolder, CString(transfer));
             // Without -f:, the data path ends in the default pattern FIN + "*.cod".
             EXPECT_EQ(a.m_sDataPath, CString(transfer + L"/XQW66660123456789*.cod"));
         }},
        // A drive makes the folder absolute, and folder names match without regard to case.
        {job + L" -t:C:" + transferWithBackslashes, [transfer](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bTransferPathSet, 1);
             EXPECT_EQ(a.m_sUnpackFolder, CString(transfer));
         }},
        {job + L" -t:" + transferInOtherCase, [transferInOtherCase](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bTransferPathSet, 1);
             EXPECT_EQ(a.m_sUnpackFolder, CString(transferInOtherCase));
         }},
        {job + L" -TESTING -EPA10RUECKDOKU", [](const CKestrinApp& a) {
             // -TESTING counts only in capitals, while the emission options count in any case.
             EXPECT_EQ(a.m_bTesting, 1);
             EXPECT_EQ(a.m_bEpa10, 1);
         }},
        {job + L" -Testing -epa10rueckdoku -EuroVIRueckDoku -EUROMOT4RUECKDOKU", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bTesting, 0);   // case-sensitive
             EXPECT_EQ(a.m_bEpa10, 1);     // read on the upper-case line
             EXPECT_EQ(a.m_bEuroVi, 1);
             EXPECT_EQ(a.m_bEuroMot4, 1);
         }},
        // A marker inside a FIN, a service name or another option's value is no option.
        {L"XQW-t012345678901 FRPARA 4 FN-tUnlock FN_End-t -i:FN-tInit", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_sVin, L"XQW-t012345678901");
             EXPECT_EQ(a.m_bTransferPathSet, 0);
             EXPECT_EQ(a.m_sPreService, L"FN-tUnlock");
             EXPECT_EQ(a.m_sInitJob, L"FN-tInit");
         }},
        {job + L" -ZKBX -NO_HWCHECKS -k:x", [](const CKestrinApp& a) {
             // Names that merely begin like a known option, such as -ZKBX and -NO_HWCHECKS, set
             // nothing.
             EXPECT_EQ(a.m_bZkb, 0);
             EXPECT_EQ(a.m_bNoHwCheck, 0);
             EXPECT_EQ(a.m_bNoKl15, 1);   // the marker -k takes any value
         }},
        // A two-letter marker's value starts at the fourth character, whatever the third is;
        // the first of two counts.
        {job + L" -s0014464502 -s:0000000000 -iXFN_Init -d_DC_Flash", [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_asSubstitution[1], L"014464502");
             EXPECT_EQ(a.m_sInitJob, L"FN_Init");
             EXPECT_EQ(a.m_bDcFlash, 1);
         }},
        {job + L" -Baudrate:2147483647", [](const CKestrinApp& a) { EXPECT_EQ(a.m_nBaudrate, 2147483647); }},
        // Every value of a long line counts: an option after the 64th value still chooses the road.
        {[job] {
             // Five positional values, 60 repeats and -d:DC_Flash make the DC option the 66th
             // value of the line.
             std::wstring line = job;
             for (int i = 0; i < 60; ++i) line += L" -NO_HWCHECK";
             return line + L" -d:DC_Flash";
         }(),
         [](const CKestrinApp& a) { EXPECT_EQ(a.m_bDcFlash, 1); }},
    };
    // The log is not reopened in this loop, so the check after it covers every case's log output
    // at once.
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.line));
        ResetJob();
        ASSERT_EQ(ReadLine(c.line), 1);
        c.expect(theApp);
        EXPECT_TRUE(Reports().empty());
    }
    EXPECT_EQ(LogText().find(L"Parameter wrong"), std::wstring::npos) << "no line taken was called wrong";
}

// With -ZKB, the fourth value is split at its first '#': the part before it goes to m_sZkbValue1
// and the rest to m_sZkbValue2, which keeps any later '#'. The pre-service keeps the whole value.
// A value holding '|' is taken, but nothing is stored. None of these forms shows a box or sends a
// report.
TEST_F(CommandLineTest, KeyCalculationFormsOfTheUnlockValue) {
    struct ZkbCase {
        const wchar_t* value4;
        int taken;
        const wchar_t* pre;
        const wchar_t* first;
        const wchar_t* second;
        const wchar_t* post;
    };
    const ZkbCase cases[] = {
        {L"SEED#KEY#X", 1, L"SEED#KEY#X", L"SEED", L"KEY#X", L"POST"},
        {L"#", 1, L"#", L"", L"", L"POST"},
        {L"A|B", 1, L"", L"", L"", L""},   // taken, services not stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.value4));
        ResetJob();
        // ReadTestingAndZkbFlags must run before ExtractCmdLine, so m_bZkb is already set when the
        // fourth value is read.
        theApp.m_lpCmdLine = CString(L"FIN ECU 4 ") + c.value4 + L" POST -ZKB";
        theApp.ReadTestingAndZkbFlags();
        ASSERT_EQ(theApp.m_bZkb, 1);
        EXPECT_EQ(theApp.ExtractCmdLine(), c.taken);
        EXPECT_EQ(theApp.m_sPreService, c.pre);
        EXPECT_EQ(theApp.m_sZkbValue1, c.first);
        EXPECT_EQ(theApp.m_sZkbValue2, c.second);
        EXPECT_EQ(theApp.m_sPostService, c.post);
        EXPECT_EQ(theApp.m_sReturnCode, L"");
    }
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(LogText().find(L"--- MessageBox"), std::wstring::npos);
}

// The -compar: text runs up to the next blank and comes back in capitals. The list splits at '#'
// into items and each item at its first ','. For example, "NOCOMMA" and the empty piece after the
// last '#' each give an empty pair, so four '#' yield five pairs.
TEST_F(CommandLineTest, CommunicationParametersComeInUpperCaseAndInOrder) {
    theApp.m_lpCmdLine = CString(kJob) + L" -compar:CP_BAUDRATE,500000#cp_x,12#NODIGITS,x#NOCOMMA# -d:DC_Flash";
    CString text;
    ASSERT_TRUE(theApp.GetComParameterText(&text));
    EXPECT_EQ(text, L"CP_BAUDRATE,500000#CP_X,12#NODIGITS,X#NOCOMMA#");

    std::vector<CComParamPair> pairs;
    EXPECT_EQ(ParseComParameterList(text, L"#", L",", pairs), 1);
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"CP_BAUDRATE", L"500000"}, {L"CP_X", L"12"}, {L"NODIGITS", L"X"}, {L"", L""}, {L"", L""}};
    ASSERT_EQ(pairs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(pairs[i].name, CString(expected[i].first)) << i;
        EXPECT_EQ(pairs[i].value, CString(expected[i].second)) << i;
    }

    pairs.clear();
    ParseComParameterList(L"A,1,2", L"#", L",", pairs);   // one item; the value keeps its further commas
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].value, L"1,2");

    theApp.m_lpCmdLine = kJob;
    // A line without -compar: gives false.
    EXPECT_FALSE(theApp.GetComParameterText(&text));
}

// Each -m: entry becomes a line under the ECU name's section, in the order given. The id is
// written in capitals without leading zeros: 1a becomes 1A and 0ff becomes FF.
TEST_F(CommandLineTest, ModeOptionsAreWrittenIntoTheModFile) {
    const int taken = ReadLine(CString(kJob) + L" -m:5=FN_Entriegelung71 -m:1a=X -m:9=FN_Entriegelung75 -m:0ff=FN_Lang");
    ASSERT_EQ(taken, 1);
    EXPECT_EQ(theApp.m_bModOption, 1);
    EXPECT_EQ(TempDir::read(m_dir / "Kestrin.mod"),
              "[FRPARA]\r\n5=FN_Entriegelung71\r\n1A=X\r\n9=FN_Entriegelung75\r\nFF=FN_Lang\r\n");
}

// A line with a value the job cannot take is refused before anything of it is taken, and the
// refusal names the value as the line writes it: an option with its marker, in the letters the
// user typed. Among them a .mod entry whose id is no group, a communication parameter without
// its name, and text that would reach the ECU or the .mod file as other characters.
TEST_F(CommandLineTest, ARefusalNamesTheValueAsTheLineWritesIt) {
    const std::wstring job = kJob;
    const struct {
        std::wstring line;
        std::wstring named;
    } cases[] = {
        {job + L" -m:=FN_X", L"-m:=FN_X"},
        {job + L" -m:1g=FN_X", L"-m:1g=FN_X"},
        {job + L" -m:5=FN_A -m:100=FN_B", L"-m:100=FN_B"},
        // The ECU gets the FIN's low bytes, the documents its Windows-1252 bytes.
        {L"XQW6666\u20ac0123456789 FRPARA 4 A B", L"XQW6666\u20ac0123456789"},
        {L"XQW6666\u01420123456789 FRPARA 4 A B", L"XQW6666\u01420123456789"},
        {L"XQW6666\u03a90123456789 FRPARA 4 A B", L"XQW6666\u03a90123456789"},
        {L"XQW6666\U0001F6980123456789 FRPARA 4 A B", L"XQW6666\U0001F6980123456789"},
        {job + L" -f:XQW6290111352038\u0160_V003.cod", L"-f:XQW6290111352038\u0160_V003.cod"},
        // The .mod file and the download hold a service in Windows-1252.
        {job + L" -m:5=FN_\u03a9", L"-m:5=FN_\u03a9"},
        {job + L" -m:5=FN_A -m:6=FN_\u4e00", L"-m:6=FN_\u4e00"},
        {job + L" -COMPAR:,5", L"-COMPAR:,5"},
        {job + L" -COMPAR:CP_BAUDRATE,500000#,3", L"-COMPAR:CP_BAUDRATE,500000#,3"},
        {job + L" -COMPAR:CP_BAUDRATE,500k", L"-COMPAR:CP_BAUDRATE,500k"},
        {job + L" -compar:cp_baudrate,500k", L"-compar:cp_baudrate,500k"},
        {job + L" -COMPAR:CP_BAUDRATE", L"-COMPAR:CP_BAUDRATE"},
        {job + L" -s:00144*4502", L"-s:00144*4502"},
        {job + L" -s0014464502\u00e4", L"-s0014464502\u00e4"},
        {job + L" -f:sub/X_V003.cod", L"-f:sub/X_V003.cod"},
        {job + L" -SetFINWORM:255", L"-SetFINWORM:255"},
        {job + L" -Baudrate:500k", L"-Baudrate:500k"},
        {L"XQW66660123456789 FRPARA 4x A B", L"4x"},
    };
    // The log is reopened for each line, so the search below finds only this line's box. Outbox
    // and Kestrin.mod are removed, so the report count and the .mod check belong to this line
    // alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.line));
        std::filesystem::remove_all(m_dir / "Outbox");
        std::filesystem::remove(m_dir / "Kestrin.mod");
        ResetJob();
        theApp.m_LogFile.Close();
        OpenLog();
        EXPECT_EQ(ReadLine(c.line), 0);
        EXPECT_EQ(theApp.m_sVin, L"");   // nothing of the line is taken
        const std::wstring log = LogText();
        // The line is refused even where an earlier -m: entry was valid: m_sVin stays empty and no
        // .mod file is written.
        EXPECT_NE(log.find(L"--- MessageBox: Parameter wrong: <" + c.named + L">\u00B6"), std::wstring::npos) << win32::WideToUtf8(log);
        EXPECT_FALSE(std::filesystem::exists(m_dir / "Kestrin.mod"));
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000009");
        EXPECT_EQ(Field(reports[1], "ReturnCode"), "");
    }
}

// The values that name files and search patterns (the FIN, the ECU name, the part number, the
// coding file) refuse the line when they hold a character that no name shows as it is; the
// refusal names the value on one line, as the log shows it.
TEST_F(CommandLineTest, ANameValueWithAControlCharacterRefusesTheLineNamedOnOneLine) {
    // A place is the value's line, the name the refusal should give, and the value with '|' where
    // the character goes.
    struct Place {
        const char* name;
        std::function<std::wstring(const std::wstring&)> line;   // the line for the value
        std::function<std::wstring(const std::wstring&)> named;  // what the refusal names
        std::wstring value;                                      // "|" stands for the character
    };
    const std::wstring job = kJob;
    const auto itself = [](const std::wstring& v) { return v; };
    const Place places[] = {
        {"FIN", [](const std::wstring& v) { return v + L" FRPARA 4 A B"; }, itself, L"XQW6666|0123456789"},
        {"ECU name", [](const std::wstring& v) { return L"XQW66660123456789 " + v + L" 4 A B"; }, itself, L"MCM|21T"},
        {"part number", [job](const std::wstring& v) { return job + L" -s:" + v; },
         [](const std::wstring& v) { return L"-s:" + v; }, L"00144|64502"},
        {"coding file", [job](const std::wstring& v) { return job + L" -f:" + v; },
         [](const std::wstring& v) { return L"-f:" + v; }, L"XQW6290111352038|_V003.cod"},
    };
    // Every place is tried with each unshown character. The raw character goes into the line, and
    // the ShownAs form into the name the box must show.
    for (const Place& place : places) {
        for (const UnshownCharacter& c : UnshownCharacters()) {
            SCOPED_TRACE(std::string(place.name) + " " + c.name);
            std::wstring value = place.value;
            std::wstring shown = place.value;
            // Every value holds exactly one '|', so find always succeeds here.
            value[value.find(L'|')] = c.ch;
            shown[shown.find(L'|')] = ShownAs(c);
            std::filesystem::remove_all(m_dir / "Outbox");
            ResetJob();
            theApp.m_LogFile.Close();
            OpenLog();
            EXPECT_EQ(ReadLine(place.line(value)), 0);
            EXPECT_EQ(theApp.m_sVin, L"");
            const std::wstring log = LogText();
            EXPECT_NE(log.find(L"--- MessageBox: Parameter wrong: <" + place.named(shown) + L">\u00B6"), std::wstring::npos)
                << win32::WideToUtf8(log);
            const auto reports = Reports();
            ASSERT_EQ(reports.size(), 2u);
            EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000009");
        }
    }
}

// Every value of the line, whatever it stands for, refuses the line when it holds a control or
// format character, before anything of the line is taken (a -m: entry before the value is not
// written), named on one line as the log shows it.
TEST_F(CommandLineTest, EveryValueWithAControlOrFormatCharacterRefusesTheLine) {
    const std::wstring job = kJob;
    const std::wstring mod = L" -m:5=FN_Entriegelung71";
    // The value at its place in the line; "|" stands for the character.
    const std::vector<std::wstring> values = {
        L"XQW6666|0123456789", L"MCM|21T", L"4|", L"FN_Ent|riegelung73", L"FN_Diagnose|modeBeenden", L"1|",
        L"-d:DC_Flash|", L"-i:FN_Init|", L"-r:FN_ecu|Reset", L"-rs:power|On", L"-m:6=FN_X|", L"-m:6|=FN_X",
        L"-m:6|", L"-f:XQW62901113520389_V003.cod|", L"-t:/tmp|", L"-t:|", L"-s:0014464502|", L"-k:NO|KL15",
        L"-o:ONLINE|", L"-COMPAR:CP_BAUDRATE,500000|", L"-DriverType:DRIVER_TYPE_CANHS|", L"-DORVEXFirmware:|TLSlave",
        L"-Baudrate:500000|", L"-SetFINWORM:|", L"-TESTING|", L"-NO_HWCHECK|", L"-ConfigurationCRC|", L"|", L"-|",
    };
    // The first five indexes replace a positional value in the full job. Every other value goes
    // between kJob and the -m: entry. Both forms end with the -m: option, which must never reach
    // Kestrin.mod.
    for (std::size_t at = 0; at < values.size(); ++at) {
        for (const UnshownCharacter& c : UnshownCharacters()) {
            std::wstring value = values[at];
            std::wstring shown = value;
            value[value.find(L'|')] = c.ch;
            shown[shown.find(L'|')] = ShownAs(c);
            std::wstring line;
            if (at < 5) {
                std::vector<std::wstring> positional = {L"XQW66660123456789", L"MCM21T", L"4", L"FN_Entriegelung73",
                                                        L"FN_DiagnosemodeBeenden"};
                positional[at] = value;
                for (const std::wstring& p : positional) line += p + L" ";
                // substr(1) drops mod's leading blank, because the loop already ends each value
                // with one.
                line += mod.substr(1);
            } else {
                line = job + L" " + value + mod;   // inside the line, where nothing trims it
            }
            SCOPED_TRACE(win32::WideToUtf8(values[at]) + " " + c.name);
            std::filesystem::remove_all(m_dir / "Outbox");
            ResetJob();
            theApp.m_LogFile.Close();
            OpenLog();
            EXPECT_EQ(ReadLine(line), 0);
            EXPECT_EQ(theApp.m_sVin, L"");
            const std::wstring log = LogText();
            EXPECT_NE(log.find(L"--- MessageBox: Parameter wrong: <" + shown + L">\u00B6"), std::wstring::npos)
                << win32::WideToUtf8(log);
            EXPECT_FALSE(std::filesystem::exists(m_dir / "Kestrin.mod"));
            const auto reports = Reports();
            ASSERT_EQ(reports.size(), 2u);
            EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000009");
        }
    }
}

// The FIN's characters that the ECU gets as the documents show them are taken whole, from the
// line and from a coding file's name.
TEST_F(CommandLineTest, AFinInLatinLettersIsTakenWhole) {
    // Latin letters beyond ASCII, and §, are kept in the FIN both when it comes from the line and
    // when it comes from a -f: name.
    for (const std::wstring fin : {L"XQW6666\u00c40123456789", L"\u00fc\u00df\u00e9\u00ff\u00a7"}) {
        SCOPED_TRACE(win32::WideToUtf8(fin));
        ResetJob();
        ASSERT_EQ(ReadLine(fin + L" FRPARA 4 A B"), 1);
        EXPECT_EQ(theApp.m_sVin, CString(fin));
        ResetJob();
        ASSERT_EQ(ReadLine(CString(kJob) + L" -f:" + fin + L"_V003.cod"), 1);
        EXPECT_EQ(theApp.m_sVin, CString(fin));
    }
}

// An empty -f: or -t: counts as absent and a -m: without "=" or service is skipped: the job runs
// as without them, the log says so at every debug level, and from level 3 the box shows how to
// write the value. Nothing of it refuses the line.
TEST_F(CommandLineTest, AnEmptyFileOrFolderCountsAsAbsentAndAModEntryWithoutServiceIsSkipped) {
    std::filesystem::create_directories(m_dir / "Transfer");
    const std::wstring job = kJob;
    const std::wstring transfer = Transfer().str();
    struct EmptyCase {
        std::wstring line;
        std::vector<std::wstring> told;   // the values the log names as taken for absent or skipped
        std::vector<std::wstring> boxes;  // the boxes from debug level 3
        std::function<void(const CKestrinApp&)> expect;
        std::string modFile;              // what the .mod file holds afterwards ("" none)
    };
    const std::vector<EmptyCase> cases = {
        {job + L" -f: -t:", {L"'-f:' nennt keine Codierdatei", L"'-t:' nennt keinen Transferordner"},
         {L"<-f:>\u00b6\u00b6\u00b6\u00b6Set COD-filename correct", L"<-t:>\u00b6\u00b6\u00b6\u00b6Set COD-transfer path correct"},
         [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bCodFileSet, 0);
             EXPECT_EQ(a.m_sCodFileName, L"XQW66660123456789*.cod");
             EXPECT_EQ(a.m_sVin, L"XQW66660123456789");
             EXPECT_EQ(a.m_bTransferPathSet, 0);
             EXPECT_EQ(a.m_sUnpackFolder, L"");
         },
         ""},
        {job + L" -f -t", {L"'-f' nennt keine Codierdatei und gilt als nicht angegeben: gesucht wird die Datei 'XQW66660123456789*.cod'",
                           L"'-t' nennt keinen Transferordner"},
         {L"<-f>", L"<-t>"}, [](const CKestrinApp& a) { EXPECT_EQ(a.m_bCodFileSet + a.m_bTransferPathSet, 0); }, ""},
        // The first of a marker counts, as for every option.
        {job + L" -f: -f:XQW62901113520389_V003.cod -t:" + transfer, {L"'-f:' nennt keine Codierdatei"}, {L"<-f:>"},
         [transfer](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bCodFileSet, 0);
             EXPECT_EQ(a.m_sVin, L"XQW66660123456789");
             EXPECT_EQ(a.m_sDataPath, CString(transfer + L"/XQW66660123456789*.cod"));
         },
         ""},
        // The DC-flash road searches the vehicle's archive by the FIN, and says so.
        {job + L" -d:DC_Flash -f:",
         {L"'-f:' nennt keine Codierdatei und gilt als nicht angegeben: gesucht wird die Datei 'XQW66660123456789*.flw'"},
         {L"<-f:>"}, [](const CKestrinApp& a) { EXPECT_EQ(a.m_bCodFileSet, 0); }, ""},
        {job + L" -d:DC_Flash -f:XQW62901113520389_V003.cod -t:", {L"'-t:' nennt keinen Transferordner"}, {L"<-t:>"},
         [](const CKestrinApp& a) {
             EXPECT_EQ(a.m_bCodFileSet, 1);
             EXPECT_EQ(a.m_sVin, L"XQW62901113520389");
             EXPECT_EQ(a.m_bTransferPathSet, 0);
             EXPECT_EQ(a.m_sUnpackFolder, L"");
         },
         ""},
        {job + L" -m:5 -m:7= -m:9=FN_Entriegelung75 -m -mx1=",
         {L"'-m:5' nennt keinen Dienst", L"'-m:7=' nennt keinen Dienst", L"'-m' nennt keinen Dienst",
          L"'-mx1=' nennt keinen Dienst"},
         {L"<-m:5>\u00b6\u00b6\u00b6\u00b6Set parameter correct: <pid=SpecialPreDiagServiceName>", L"<-m:7=>", L"<-m>\u00b6",
          L"<-mx1=>"},
         [](const CKestrinApp& a) { EXPECT_EQ(a.m_bModOption, 1); }, "[FRPARA]\r\n9=FN_Entriegelung75\r\n"},
        {job + L" -m:5=", {L"'-m:5=' nennt keinen Dienst ('<pid>=<Dienst>') und wird \u00fcbergangen"}, {L"<-m:5=>"},
         [](const CKestrinApp& a) { EXPECT_EQ(a.m_bModOption, 0); }, ""},
    };
    // Every case runs at debug levels 1 to 4. The log explains each skipped value at all levels,
    // but the box appears only from level 3.
    for (const int debugLevel : {1, 2, 3, 4}) {
        for (const EmptyCase& c : cases) {
            SCOPED_TRACE(win32::WideToUtf8(c.line) + " at debug level " + std::to_string(debugLevel));
            std::filesystem::remove(m_dir / "Kestrin.mod");
            ResetJob();
            theApp.m_nDebugLevel = debugLevel;
            theApp.m_LogFile.Close();
            OpenLog();
            // Skipped values never refuse: each line is taken, the return code stays empty and
            // nothing is reported.
            ASSERT_EQ(ReadLine(c.line), 1);
            c.expect(theApp);
            EXPECT_EQ(theApp.m_sReturnCode, L"");
            EXPECT_TRUE(Reports().empty());
            if (c.modFile.empty()) {
                EXPECT_FALSE(std::filesystem::exists(m_dir / "Kestrin.mod"));
            } else {
                EXPECT_EQ(TempDir::read(m_dir / "Kestrin.mod"), c.modFile);
            }
            const std::wstring log = LogText();
            for (const std::wstring& told : c.told) {
                EXPECT_NE(log.find(L"Der Wert " + told), std::wstring::npos) << win32::WideToUtf8(log);
            }
            for (const std::wstring& box : c.boxes) {
                EXPECT_EQ(log.find(L"--- MessageBox: Parameter wrong: " + box) != std::wstring::npos, debugLevel >= 3)
                    << win32::WideToUtf8(log);
            }
            // The usage text follows a refusal alone.
            EXPECT_EQ(log.find(L"Aufruf von Kestrin"), std::wstring::npos);
        }
    }
}

// With fewer than five values, ExtractCmdLine returns 0 and logs the usage box and its OK. Two
// reports follow: the first carries a placeholder FIN, the part number and no log, and the second
// carries the log.
TEST_F(CommandLineTest, AShortLineEndsTheJobWithTheUsageBoxAndBothReports) {
    struct UsageCase {
        const wchar_t* line;
        const wchar_t* inBox;
    };
    const UsageCase cases[] = {
        {L"XQW66660123456789 FRPARA 4 FN_Entriegelung73", L"<PostDiagServiceName>"},
        {L"XQW66660123456789", L"XQW66660123456789 CPC0 4 FN_Entriegelung73"},   // the examples
        {L"   ", L"<PostDiagServiceName>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.line));
        std::filesystem::remove_all(m_dir / "Outbox");
        theApp.m_LogFile.Close();
        OpenLog();
        theApp.m_lpCmdLine = c.line;
        // This part number is set before the line is read, and the first report carries it with
        // its "A" in front.
        theApp.m_asSubstitution[1] = L"0014464502";
        EXPECT_EQ(theApp.ExtractCmdLine(), 0);
        EXPECT_EQ(theApp.m_sReturnCode, L"");   // sent with the first report
        EXPECT_EQ(theApp.m_sPartNumberText, L"A0014464502");

        const std::wstring log = LogText();
        EXPECT_NE(log.find(std::wstring(L"--- MessageBox: Aufruf von Kestrin")), std::wstring::npos);
        EXPECT_NE(log.find(c.inBox), std::wstring::npos);
        EXPECT_NE(log.find(L"--- MessageBox -> OK"), std::wstring::npos);

        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        ExpectFields(reports[0], {{"ReturnCode", "020000009"},
                                  {"FIN", "DUMMYFIN00000000"},
                                  {"PartNumber", "A0014464502"},
                                  {"Failed", "true"},
                                  {"LogBase64", "(absent)"}});
        ExpectFields(reports[1], {{"ReturnCode", ""}, {"Failed", "true"}});
        EXPECT_NE(Field(reports[1], "LogBase64"), "(absent)");
    }
}

TEST_F(CommandLineTest, ValuesThatDoNotFitOrLeaveTheSearchFolderAreRefused) {
    // 31 characters is the longest ECU name and .mod service that is taken; one more character
    // refuses the line.
    const std::wstring thirtyOne(31, L'S');
    const std::wstring job = kJob;

    const std::vector<std::wstring> refused = {
        L"XQW6666*123456789 FRPARA 4 A B",
        L"XQW6666?123456789 FRPARA 4 A B",
        L"../../etc FRPARA 4 A B",
        L"XQW..0123456789 FRPARA 4 A B",
        L"XQW\\0123456789 FRPARA 4 A B",
        L"XQW66660123456789 FR*ARA 4 A B",
        L"XQW66660123456789 FR/ARA 4 A B",
        L"XQW66660123456789 " + thirtyOne + L"E 4 A B",   // 32 characters
        // The ECU name heads its section of the .mod file.
        L"XQW66660123456789 MCM21T]X 4 A B",
        L"XQW66660123456789 [MCM21T 4 A B",
        L"XQW66660123456789 MCM21T\tX 4 A B",
        L"XQW66660123456789 MCM\x7f" L"21T 4 A B",
        L"XQW66660123456789 MCM\u03a921T 4 A B",   // no Windows-1252 character: "?" in the file
        job + L" -s:00144*4502",
        job + L" -s:0014464502\u00e4",
        job + L" -f:../XQW62901113520389_V003.cod",
        job + L" -f:sub/XQW62901113520389_V003.cod",
        job + L" -f:XQW6290111352038?_V003.cod",
        job + L" -m:5=" + thirtyOne + L"X",
        // The FIN WORM counter: 255 would read it instead, a larger number reach its guard as
        // its low byte; nothing of the line, the .mod entry included, is taken.
        job + L" -SetFINWORM:255 -m:5=FN_Entriegelung71",
        job + L" -SetFINWORM:300",
        job + L" -SetFINWORM:-1",
        job + L" -SetFINWORM:+5",
        job + L" -SetFINWORM:12x",
        job + L" -SetFINWORM:99999999999999999999",
        // The baud rate is a number like the counter: no letters, signs or overflow.
        job + L" -Baudrate:abc",
        job + L" -Baudrate:500k",
        job + L" -Baudrate:-500000",
        job + L" -Baudrate:+5",
        job + L" -Baudrate:0x10",
        job + L" -Baudrate:2147483648",
        // With a key calculation value 4 names the seed and key jobs ("#") or holds a "|".
        L"XQW66660123456789 MCM21T 4 DJ_SecurityAccess_RequestSeed B -ZKB",
        L"XQW66660123456789 MCM21T 4 NONE B -ZKB -s:0014464502",
    };
    for (const auto& line : refused) {
        SCOPED_TRACE(win32::WideToUtf8(line));
        std::filesystem::remove_all(m_dir / "Outbox");
        ResetJob();
        theApp.m_LogFile.Close();
        OpenLog();
        EXPECT_EQ(ReadLine(line), 0);
        EXPECT_EQ(theApp.m_sVin, L"");   // nothing of the line is taken
        EXPECT_NE(LogText().find(L"Parameter wrong: <"), std::wstring::npos);
        if (line.find(L" -ZKB") != std::wstring::npos) {
            // The fourth value is the text between " 4 " and " B ", and the refusal must name
            // exactly that.
            const std::wstring value4 = line.substr(line.find(L" 4 ") + 3, line.find(L" B ") - line.find(L" 4 ") - 3);
            EXPECT_NE(LogText().find(L"Parameter wrong: <" + value4 + L">"), std::wstring::npos);
        }
        for (const wchar_t* number : {L"-SetFINWORM:", L"-Baudrate:"}) {
            const auto option = line.find(number);
            if (option == std::wstring::npos) continue;
            // When the number option ends the line, find returns npos, so substr takes everything
            // up to the end.
            const std::wstring refusedOption = line.substr(option, line.find(L' ', option) - option);
            EXPECT_NE(LogText().find(L"Parameter wrong: <" + refusedOption + L">"), std::wstring::npos);
        }
        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000009");
    }
    // Checked after all refusals, including the -SetFINWORM:255 line that carries a valid -m:
    // entry.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Kestrin.mod"));

    // What just fits is taken whole.
    ResetJob();
    // An ECU name and a service of exactly 31 characters are taken, and both reach Kestrin.mod
    // whole.
    ASSERT_EQ(ReadLine(L"XQW66660123456789 " + thirtyOne + L" 4 A B -m:1F=" + thirtyOne), 1);
    EXPECT_EQ(theApp.m_sEcuName, CString(thirtyOne));
    EXPECT_EQ(TempDir::read(m_dir / "Kestrin.mod"),
              "[" + std::string(31, 'S') + "]\r\n1F=" + std::string(31, 'S') + "\r\n");
}

// Every number of the line, in the place it stands: the text of a line that holds a value
// there, and what the job took from it.
struct NumberPlace {
    const char* name;
    std::function<std::wstring(const std::wstring&)> line;
    long long largest;
    int base;
    std::function<long long(const CKestrinApp&)> taken;
};

std::vector<NumberPlace> NumberPlaces(const std::filesystem::path& modFile) {
    const std::wstring job = kJob;
    const auto comParameter = [](const CKestrinApp& a, int index) -> long long {
        // Reads the value of the parsed communication parameter at that index. It needs
        // CreateComParameters to have run first, as the loop below does.
        return static_cast<const CComParameter*>(a.m_pComParameters->GetAt(index))->m_nValue;
    };
    const auto modKey = [modFile](const CKestrinApp&) -> long long {
        // The id is the hex text between the first CRLF and the '='. For example, "FF" reads as
        // 255.
        const std::string text = TempDir::read(modFile);   // "[FRPARA]\r\n<key>=FN_X\r\n"
        const auto key = text.find("\r\n") + 2;
        return std::stoll(text.substr(key, text.find('=') - key), nullptr, 16);
    };
    return {
        {"pin", [](const std::wstring& v) { return L"XQW66660123456789 FRPARA " + v + L" A B"; }, 0xFFFF, 10,
         [](const CKestrinApp& a) -> long long { return a.m_nPin; }},
        {"-SetFINWORM:", [job](const std::wstring& v) { return job + L" -SetFINWORM:" + v; }, 254, 10,
         [](const CKestrinApp& a) -> long long { return a.m_nFinWormValue; }},
        {"-Baudrate:", [job](const std::wstring& v) { return job + L" -Baudrate:" + v; }, 2147483647, 10,
         [](const CKestrinApp& a) -> long long { return a.m_nBaudrate; }},
        {"-COMPAR: first value", [job](const std::wstring& v) { return job + L" -COMPAR:CP_BAUDRATE," + v; },
         2147483647, 10, [comParameter](const CKestrinApp& a) { return comParameter(a, 0); }},
        {"-COMPAR: later value",
         [job](const std::wstring& v) { return job + L" -COMPAR:CP_REQREPCOUNT,3#CP_BAUDRATE," + v; }, 2147483647, 10,
         [comParameter](const CKestrinApp& a) { return comParameter(a, 1); }},
        {"-m: id", [job](const std::wstring& v) { return job + L" -m:" + v + L"=FN_X"; }, 0xFF, 16, modKey},
    };
}

// The do-while gives "0" for 0. For example, Digits(255, 16) gives "ff", and Digits(65536, 10)
// gives "65536".
std::wstring Digits(long long value, int base) {
    std::wstring text;
    do {
        text.insert(text.begin(), L"0123456789abcdef"[value % base]);
        value /= base;
    } while (value > 0);
    return text;
}

TEST_F(CommandLineTest, EveryNumberOfTheLineIsTakenOnlyAsDigitsInItsRange) {
    for (const NumberPlace& place : NumberPlaces(m_dir / "Kestrin.mod")) {
        SCOPED_TRACE(place.name);
        const std::wstring largest = Digits(place.largest, place.base);
        // For the pin's range, 65535 + 1 gives "65536"; for the -m: id, 0xFF + 1 gives "100" in
        // base 16.
        const std::wstring aboveLargest = Digits(place.largest + 1, place.base);
        // The text of a number that a reading of leading digits, a sign or 32 bits would still
        // take as some number.
        std::vector<std::wstring> malformed = {
            L"+0", L"-1", L"-0", L"+" + largest, L"0x10", L"0X1", L"1e3", L"12z", L"z12", L"1.0", L"1,0", L"5%",
            L"\u0663", L"\uff15", L"1\u00b2", L"\u0967\u0968", L"1\u00a0", L"\t1",
            aboveLargest, L"0" + aboveLargest, largest + L"0",
            L"4294967296", L"4294967796", L"18446744073709551617", L"99999999999999999999999999999999",
        };
        // "1a" is malformed only in base 10: as a hex id it writes 26, which is in range.
        if (place.base == 10) malformed.push_back(L"1a");
        for (const std::wstring& value : malformed) {
            SCOPED_TRACE(win32::WideToUtf8(value));
            std::filesystem::remove_all(m_dir / "Outbox");
            std::filesystem::remove(m_dir / "Kestrin.mod");
            ResetJob();
            theApp.m_LogFile.Close();
            OpenLog();
            // Every malformed value refuses its whole line with the standard refusal and two
            // reports, and leaves no .mod file.
            EXPECT_EQ(ReadLine(place.line(value)), 0);
            EXPECT_EQ(theApp.m_sVin, L"");
            EXPECT_NE(LogText().find(L"Parameter wrong: <"), std::wstring::npos);
            const auto reports = Reports();
            ASSERT_EQ(reports.size(), 2u);
            EXPECT_EQ(Field(reports[0], "ReturnCode"), "020000009");
            EXPECT_EQ(Field(reports[1], "ReturnCode"), "");
            EXPECT_FALSE(std::filesystem::exists(m_dir / "Kestrin.mod"));
        }
        // Digits in the range are taken as the number they write, whatever their leading zeros.
        const std::vector<std::pair<std::wstring, long long>> taken = {
            {L"0", 0}, {L"00", 0}, {L"7", 7}, {largest, place.largest}, {L"0000000000000000000000" + largest, place.largest}};
        for (const auto& [value, number] : taken) {
            SCOPED_TRACE(win32::WideToUtf8(value));
            std::filesystem::remove(m_dir / "Kestrin.mod");
            ResetJob();
            ASSERT_EQ(ReadLine(place.line(value)), 1);
            // Builds m_pComParameters, which the -COMPAR: places read. It is destroyed after each
            // case.
            theApp.CreateComParameters();
            EXPECT_EQ(place.taken(theApp), number);
            theApp.DestroyComParameters();
        }
    }
    // An empty number stands for its option's default where the option has one; a -COMPAR:
    // item without a value, or without its comma, has none.
    ResetJob();
    // An empty -SetFINWORM: gives 111 and an empty -Baudrate: gives 0, as in the option cases
    // above.
    ASSERT_EQ(ReadLine(CString(kJob) + L" -SetFINWORM: -Baudrate:"), 1);
    EXPECT_EQ(theApp.m_nFinWormValue, 111);
    EXPECT_EQ(theApp.m_nBaudrate, 0);
    // All of these lists are refused: an empty value, no comma, an empty item after '#', an empty
    // list, and "1,2", whose value is no number.
    for (const wchar_t* list : {L"CP_BAUDRATE,", L"CP_BAUDRATE", L"CP_BAUDRATE,500000#", L"", L"CP_BAUDRATE,1,2"}) {
        SCOPED_TRACE(win32::WideToUtf8(list));
        ResetJob();
        EXPECT_EQ(ReadLine(CString(kJob) + L" -COMPAR:" + list), 0);
    }
    ResetJob();
    // An empty -m: id refuses the line, whereas an empty service (-m:5=) is only skipped.
    EXPECT_EQ(ReadLine(CString(kJob) + L" -m:=FN_X"), 0);
}

TEST_F(CommandLineTest, LinesAfterTheOkButtonClosedTheLogStillReachIt) {
    // The log is closed as the OK button leaves it. ExtractCmdLine's level-4 lines must still
    // reach the file, and the log must be closed again afterwards.
    theApp.m_LogFile.CloseUntilNextWrite();
    theApp.m_nDebugLevel = 4;
    theApp.m_lpCmdLine = kJob;
    EXPECT_EQ(theApp.ExtractCmdLine(), 1);
    EXPECT_FALSE(theApp.m_LogFile.IsOpen());   // left as the button left it
    EXPECT_NE(LogText().find(L"--- ExtractCmdLine() ---\r\n--- Aufruf: "), std::wstring::npos);
}

}  // namespace
