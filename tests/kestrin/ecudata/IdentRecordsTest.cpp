// The identification records of a run: how they are emptied between runs, and the tester
// maker text of a fingerprint.
#include <gtest/gtest.h>

#include <string>

#include "EngineFixture.h"
#include "common/PartNumberEntry.h"
#include "kestrin/ecudata/SGIdBlock.h"

namespace {

// Fixture for the tests that need no parameter.
class IdentRecordsTest : public EngineFixture {};

// A tester maker code and the text it must format to.
struct TesterCase {
    WORD code;
    const wchar_t* text;
};

class TesterCodeTest : public EngineFixture, public ::testing::WithParamInterface<TesterCase> {};

TEST_P(TesterCodeTest, TheMakerCodeBecomesItsText) {
    // The preset text proves that the call overwrites it; the result is 1 for known and unknown
    // codes alike.
    CString text(L"vorher");
    EXPECT_EQ(Engine().FormatFingerPrintTesterCode(GetParam().code, &text), 1);
    EXPECT_EQ(text, CString(GetParam().text));
}

// Code 0x0004 becomes a named text with the code in brackets. Any other code becomes the fallback
// text with the code as four uppercase hex digits.
INSTANTIATE_TEST_SUITE_P(Codes, TesterCodeTest,
                         ::testing::Values(TesterCase{0x0004, L"QZ/DCS [0x0004]"},
                                           TesterCase{0x0011, L"unkown -> 0x0011"},
                                           TesterCase{0xABCD, L"unkown -> 0xABCD"}));

// Builds a valid fingerprint record whose only varying field is its block number.
FingerPrintRecord Fingerprint(int block) {
    FingerPrintRecord record;
    record.m_nBlock = block;
    record.m_strYear = L"23";
    record.m_strTesterMaker = L"QZ/DCS [0x0004]";
    record.m_nStatus = 1;
    return record;
}

// Fills every UDS list, version, part number, diagnosis value and valid flag, then checks that
// Reset empties or zeroes them but leaves the hardware version text and the KWP short id.
TEST_F(IdentRecordsTest, AResetEmptiesTheUdsBlockButKeepsTheHardwareVersionText) {
    CSGIdBlock block;
    UDSIdBlock& uds = block.m_UDSIdBlock;
    for (const wchar_t* number : {L"A0004481234", L"A0004485678"}) {
        PartNumberEntry entry;
        entry.m_strPartNumber = number;
        entry.m_strZGS = L"001";
        uds.m_SWPartNumbers.push_back(entry);
    }
    uds.m_SWFingerPrints = {Fingerprint(0), Fingerprint(1)};
    uds.m_ConfigFingerPrints = {Fingerprint(7)};
    uds.m_SWVersions = {{42, 23, 5}};
    uds.m_HWVersion = {42, 23, 5};
    uds.m_BLVersion = {1, 2, 3};
    uds.m_HWPartNumber.m_strPartNumber = L"A0014460102";
    uds.m_HWPartNumber.m_strZGS = L"003";
    uds.m_HWPartNumber.m_nPartValue = 9;
    uds.m_strHWVersion = L"234205";
    // Sets all four active-diagnosis values to 3, so the zero sum checked after the reset needs
    // each of them cleared.
    uds.m_nActiveDiagStatus = uds.m_nActiveDiagVariant = uds.m_nActiveDiagVersion = uds.m_nActiveDiagSession = 3;
    for (int* valid : {&uds.m_bSWVersionsValid, &uds.m_bHWVersionValid, &uds.m_bBLVersionValid,
                       &uds.m_bHWPartNumberValid, &uds.m_bSWPartNumbersValid, &uds.m_bSWFingerPrintsValid,
                       &uds.m_bConfigFingerPrintsValid, &uds.m_bRoutineFingerPrintsValid, &uds.m_bActiveDiagValid}) {
        *valid = 1;
    }
    block.m_strKWPShortId = L"M2T";

    EXPECT_EQ(block.Reset(), 1);

    EXPECT_TRUE(uds.m_SWPartNumbers.empty());
    EXPECT_TRUE(uds.m_SWFingerPrints.empty());
    EXPECT_TRUE(uds.m_ConfigFingerPrints.empty());
    EXPECT_TRUE(uds.m_RoutineFingerPrints.empty());
    EXPECT_TRUE(uds.m_SWVersions.empty());
    // Checks the year and week of the hardware version and the bootloader patch together; the
    // other version fields are not checked.
    EXPECT_EQ(uds.m_HWVersion.m_nYear + uds.m_HWVersion.m_nWeek + uds.m_BLVersion.m_nPatch, 0);
    EXPECT_TRUE(uds.m_HWPartNumber.m_strPartNumber.IsEmpty());
    EXPECT_TRUE(uds.m_HWPartNumber.m_strZGS.IsEmpty());
    EXPECT_EQ(uds.m_HWPartNumber.m_nPartValue, 0);
    EXPECT_EQ(uds.m_nActiveDiagStatus + uds.m_nActiveDiagVariant + uds.m_nActiveDiagVersion + uds.m_nActiveDiagSession,
              0);
    // All nine valid flags must be back to 0.
    for (int valid : {uds.m_bSWVersionsValid, uds.m_bHWVersionValid, uds.m_bBLVersionValid, uds.m_bHWPartNumberValid,
                      uds.m_bSWPartNumbersValid, uds.m_bSWFingerPrintsValid, uds.m_bConfigFingerPrintsValid,
                      uds.m_bRoutineFingerPrintsValid, uds.m_bActiveDiagValid}) {
        EXPECT_EQ(valid, 0);
    }
    // The hardware version text survives the reset even though its valid flag is cleared.
    EXPECT_EQ(uds.m_strHWVersion, CString(L"234205"));
    // The KWP2000 texts are ClearStrings' business.
    EXPECT_EQ(block.m_strKWPShortId, CString(L"M2T"));
}

// Fills the VINs, serial number, counters and odometer with their valid flags, then checks that
// Clear empties them but keeps the fuelmap status and its flag.
TEST_F(IdentRecordsTest, ClearingTheIdentDataZeroesTheOdometerAndKeepsTheFuelmapStatus) {
    UDSIdentData& data = Engine().m_UDSIdentData;
    data.m_strVINCurrent = L"WDB9634031L123456";
    data.m_strVINOriginal = L"WDB9634031L000000";
    data.m_strSerialNumber = L"3132";
    data.m_strFuelmapStatus = L"OK";
    data.m_bFuelmapStatusValid = 1;
    // Two counter entries, so an empty list after Clear shows that all of them were removed.
    data.m_ReprogAttemptCounters = {{1, 2}, {3, 4}};
    data.m_ConfigWriteCounters = {{5, 2}};
    data.m_nOdometerValue = 17;
    data.m_nOdometerLimit = 200;
    for (int* valid : {&data.m_bVINCurrentValid, &data.m_bVINOriginalValid, &data.m_bSerialNumberValid,
                       &data.m_bReprogAttemptCountersValid, &data.m_bOdometerValueValid, &data.m_bOdometerLimitValid,
                       &data.m_bConfigWriteCountersValid}) {
        *valid = 1;
    }

    EXPECT_EQ(data.Clear(), 1);

    EXPECT_EQ(data.m_nOdometerValue, 0);
    EXPECT_EQ(data.m_nOdometerLimit, 0);
    EXPECT_TRUE(data.m_strVINCurrent.IsEmpty() && data.m_strVINOriginal.IsEmpty() && data.m_strSerialNumber.IsEmpty());
    EXPECT_TRUE(data.m_ReprogAttemptCounters.empty() && data.m_ConfigWriteCounters.empty());
    for (int valid : {data.m_bVINCurrentValid, data.m_bVINOriginalValid, data.m_bSerialNumberValid,
                      data.m_bReprogAttemptCountersValid, data.m_bOdometerValueValid, data.m_bOdometerLimitValid,
                      data.m_bConfigWriteCountersValid}) {
        EXPECT_EQ(valid, 0);
    }
    EXPECT_EQ(data.m_strFuelmapStatus, CString(L"OK"));
    EXPECT_EQ(data.m_bFuelmapStatusValid, 1);
}

// Two heap entries with a null between them; the test never deletes them, so the call takes them
// over, passes the null, returns 1 and empties the array.
TEST_F(IdentRecordsTest, FreeingPartNumbersSkipsANullEntryAndEmptiesTheList) {
    CPtrArray entries;
    auto* first = new PartNumberEntry;
    first->m_strPartNumber = L"A0014460102";
    entries.Add(first);
    entries.Add(nullptr);
    entries.Add(new PartNumberEntry);
    EXPECT_EQ(Engine().FreePartNumberEntryArray(&entries), 1);
    EXPECT_TRUE(entries.IsEmpty());
}

// The expected stamp is a fixed 14-digit text, so it depends on the test environment supplying a
// fixed local time.
TEST_F(IdentRecordsTest, TheRunsStartStampIsTheLocalTimeAndClearStringsEmptiesIt) {
    CSGIdBlock block;
    EXPECT_EQ(block.SetTimeStamp(), 1);
    EXPECT_EQ(block.m_strStartTime, CString(L"20260305140709"));
    block.m_strKWPPartNumber = L"A0014460102";
    block.m_strReserved2 = L"x";
    // ClearStrings empties the start stamp together with the KWP texts, which Reset left alone in
    // the earlier test.
    EXPECT_EQ(block.ClearStrings(), 1);
    for (const CString* text : {&block.m_strStartTime, &block.m_strKWPPartNumber, &block.m_strReserved2}) {
        EXPECT_TRUE(text->IsEmpty());
    }
}

}  // namespace
