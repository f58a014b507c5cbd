// One coding fragment read or set by name, and how it fails: each failed step writes its
// row and leaves the varcoding mode; a failed end after the coding leaves the ECU coded; a
// fatal runtime error is logged by the operation and by the export, which answers 0.
#include <cstring>

#include "VarcodingFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dorvex::sim::FaultKind;

// The Brakes domain as the ECU holds it before and after its Label is set to "XYZ".
const Bytes kBrakesBefore{0x62, 0x01, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kBrakesCoded{0x62, 0x01, 0x0B, 0x00, 0x00, 0x58, 0x59, 0x5A, 0x00};

const std::wstring kCoding = L"Codierung wird durchgeführt.";

struct FragmentCase {
    const char* what;
    bool set;                         // else get
    const wchar_t* fragment;
    int type;                         // of the caller's record
    const char* text;
    const char* fault;                // the runtime call that fails, or null
    FaultKind kind;
    std::vector<std::wstring> rows;   // logged in this order, among the other lines
    unsigned codings;                 // calls of VCDoCoding
    bool coded;                       // the ECU holds "XYZ" in Label afterwards
    bool left;                        // the varcoding mode was left
};

}  // namespace

TEST_F(VarcodingTest, AFragmentValueFailsWithTheRowOfItsStep) {
    const FragmentCase cases[] = {
        {"the text cannot be read", false, L"Label", DSP_TYPE_STRING, "", "VCGetFragmentStringValue",
         FaultKind::VarcodingError,
         {L"Das Fragment 'Label' ist vom Type 'DSP_TYPE_STRING'.",
          L"Die Dateninhalte des Fragments 'Label' konnten nicht ermittelt werden."},
         0, false, true},
        {"reading the coding from the ECU cannot be switched off", true, L"Label", DSP_TYPE_STRING, "XYZ",
         "VCEnableReadCodingStringFromECU", FaultKind::VarcodingError,
         {L"Das Lesen des Code-Strings aus dem Steuergerät konnte nicht deaktiviert werden."}, 0, false, true},
        {"the ECU refuses the coding", true, L"Label", DSP_TYPE_STRING, "XYZ", "VCDoCoding", FaultKind::VarcodingError,
         {L"Das Fragment 'Label' ist vom Type 'DSP_TYPE_STRING'.", kCoding,
          L"Das Fragment 'Label' konnte nicht codiert werden."},
         1, false, true},
        {"a choice name that matches no choice codes nothing", true, L"Lamp", DSP_TYPE_CHOICE, "dim", nullptr,
         FaultKind::VarcodingError,
         {L"Das Fragment 'Lamp' ist vom Type 'DSP_TYPE_CHOICE'.", L"Das Meaning dim konnte nicht gefunden werden.",
          L"Die Daten zu dem Fragment 'Lamp' konnten nicht gesetzt werden."},
         0, false, true},
        {"the end fails after the ECU was coded", true, L"Label", DSP_TYPE_STRING, "XYZ", "VCExit",
         FaultKind::GlobalError, {kCoding, L"Der Modus 'Varcoding' konnte nicht beendet werden."}, 1, true, false},
    };
    for (const FragmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Records value;
        DiagData* record = value.Text(c.type, c.text);
        record->length = static_cast<int>(std::strlen(c.text));
        if (c.fault) Inject(c.fault, c.kind, 3100, "kaputt");
        const int result = c.set ? BroskSetVarcodeFragmentValue(session, c.fragment, 1, &log, record)
                                 : BroskGetVarcodeFragmentValue(session, c.fragment, 1, &log, record);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(InOrder(Messages(), c.rows)) << ::testing::PrintToString(Messages());
        EXPECT_EQ(dorvex::sim::CallCount("VCDoCoding"), c.codings);
        EXPECT_EQ(session->m_hVarcoding[1] == 0, c.left);
        EXPECT_EQ(Read(0x01, 0x0B), c.coded ? kBrakesCoded : kBrakesBefore);
        EXPECT_EQ(Read(0x01, 0x0C), (Bytes{0x62, 0x01, 0x0C, 0x00, 0x00}));
    }
}

TEST_F(VarcodingTest, AFatalErrorWhileSettingIsLoggedByTheOperationAndTheExport) {
    struct FatalCase {
        const wchar_t* fragment;
        int type;
        const char* text;
        const char* fault;   // the call that raises the fatal error
    };
    const FatalCase cases[] = {
        {L"Lamp", DSP_TYPE_CHOICE, "on", "VCGetFragmentChoiceName"},
        {L"Label", DSP_TYPE_STRING, "XYZ", "VCSetFragmentStringValue"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.fault);
        Restart(kCodingEcuJson, kCodingFileJson, 4);
        Records value;
        DiagData* record = value.Text(c.type, c.text);
        record->length = static_cast<int>(std::strlen(c.text));
        Inject(c.fault, FaultKind::Fatal, 0, "weg");
        EXPECT_EQ(BroskSetVarcodeFragmentValue(session, c.fragment, 1, &log, record), 0);
        const auto messages = Messages();
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(std::vector<std::wstring>(messages.end() - 2, messages.end()),
                  (std::vector<std::wstring>{
                      L"CSgCom25::SetVarcodeFragmentValue():Fatal-Error in 'CSgCom25::SetVarcodeFragmentValue()'.",
                      L"Global::BroskSetVarcodeFragmentValue():Fatal-Error in 'BroskSetVarcodeFragmentValue()'."}));
        // The varcoding mode is left before the error goes on, and nothing was coded.
        EXPECT_EQ(session->m_hVarcoding[1], 0u);
        EXPECT_EQ(dorvex::sim::CallCount("VCExit"), 1u);
        EXPECT_EQ(dorvex::sim::CallCount("VCDoCoding"), 0u);
    }
}
