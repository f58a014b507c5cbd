// What the wrappers of the channel, variant, card and request families do beyond
// their check kind.
#include <cstring>

#include "BroskFixture.h"

using dorvex::sim::FaultKind;

class WrapperTest : public BroskTest {};

// Only StartSession(1) runs before these calls, and slot 3 is expected to hold no channel, so each
// wrapper below must return 0 on the empty slot alone, before it asks the simulated runtime
// anything.
TEST_F(WrapperTest, WrappersOfAnEmptySlotFailWithoutCallingTheRuntime) {
    StartSession(1);
    // The log is cleared after the session start so that the LogLines().empty() check at the end
    // sees only what these wrapper calls wrote.
    ClearLog();
    auto& m = manager();
    std::uint32_t ecu = 0;
    CString name;
    int isSet = 0;
    const DorvexECUIDBlock* block = nullptr;
    // The out values ecu, isSet, name and block are passed only to satisfy the signatures; the
    // test checks the return of 0, not what the wrappers leave in them.
    EXPECT_EQ(m.DVXAPICMExitChannel(session, &log, 3), 0);
    EXPECT_EQ(m.DVXAPICHECUHandle(session, &log, 3, &ecu), 0);
    EXPECT_EQ(m.DVXAPICHIsErrorSet(session, &log, 3, &isSet), 0);
    EXPECT_EQ(m.DVXAPICHErrorHandle(session, &log, 3), 0);
    EXPECT_EQ(m.DVXAPICHResetError(session, &log, 3), 0);
    EXPECT_EQ(m.DVXAPICCCollectMessageStart(session, &log, 3), 0);
    EXPECT_EQ(m.DVXAPICCCollectMessageEnd(session, &log, 3), 0);
    EXPECT_EQ(m.DVXAPICMGetVariantName(session, &log, 3, &name), 0);
    EXPECT_EQ(m.DVXAPIDMClearErrors(session, &log, 3), 0);
    EXPECT_EQ(m.DVXAPIDMReadECUIDBlock(session, &log, 3, &block), 0);
    // An index outside the slots is no channel either.
    EXPECT_EQ(m.DVXAPICMExitChannel(session, &log, 100), 0);
    // Both 100 and -1 fall outside the slot array, so the slot check has to guard both ends of the
    // range and not only the empty handle.
    EXPECT_EQ(m.DVXAPICMExitChannel(session, &log, -1), 0);
    // Calls counts how often the simulated runtime function of that name was entered; a count of 0
    // for each one shows that every wrapper stopped at its slot check.
    for (const char* function : {"CMExitChannel", "CHECUHandle", "CHIsErrorSet", "CHErrorHandle", "CHResetError",
                                 "CCCollectMessageStart", "CCCollectMessageEnd", "CMGetVariantName", "DMClearErrors",
                                 "DMReadECUIDBlock"}) {
        EXPECT_EQ(Calls(function), 0u) << function;
    }
    EXPECT_TRUE(LogLines().empty());
    // An empty error text shows that a refused slot also sets no session error, so a caller cannot
    // tell it from a silent 0 by reading the error.
    EXPECT_EQ(Error(), L"");
}

TEST_F(WrapperTest, ChannelOpenAndClose) {
    StartSession(1);
    OpenChannel(1);
    CString variant;
    // The variant the fixture's channel opens with is expected to be MCM21T_A; the ECU handle read
    // next must be nonzero for an open channel.
    EXPECT_EQ(manager().DVXAPICMGetVariantName(session, &log, 1, &variant), 1);
    EXPECT_EQ(variant.str(), L"MCM21T_A");
    std::uint32_t ecu = 0;
    EXPECT_EQ(manager().DVXAPICHECUHandle(session, &log, 1, &ecu), 1);
    EXPECT_NE(ecu, 0u);

    // A close that leaves a runtime error keeps the handle for another try.
    const std::uint32_t handle = session->m_hChannel[1];
    // The injected global error, number 1014, makes the close return 0; the expected text shows
    // the format "ERRSTATE <function>: <runtime text>".
    Inject("CMCloseChannel", FaultKind::GlobalError, 1014, "belegt");
    EXPECT_EQ(manager().DVXAPICMCloseChannel(session, &log, 1), 0);
    EXPECT_EQ(session->m_hChannel[1], handle);
    EXPECT_EQ(Error(), L"ERRSTATE CMCloseChannel: belegt");
    // With no fault left, the second close on the same kept handle succeeds and only then zeroes
    // the slot.
    EXPECT_EQ(manager().DVXAPICMCloseChannel(session, &log, 1), 1);
    EXPECT_EQ(session->m_hChannel[1], 0u);
}

// FaultKind::Nothing makes the runtime return no handle and set no error; the wrapper counts that
// as success, so it returns 1 with slot 1 still 0.
TEST_F(WrapperTest, AChannelOpenThatGivesNoHandleWithoutErrorSucceeds) {
    StartSession(1);
    Inject("CMOpenChannel", FaultKind::Nothing);
    EXPECT_EQ(manager().DVXAPICMOpenChannel(session, &log, 1, 1, L"MCM21T"), 1);
    EXPECT_EQ(session->m_hChannel[1], 0u);
}

// Unlike the open above, an init that returns nothing and sets no error fails with 0, yet writes
// neither an error text nor a log line.
TEST_F(WrapperTest, AnInitialisationThatReturnsNothingFailsWithoutMessage) {
    StartSession(1);
    OpenChannel(2);
    ClearLog();
    Inject("CMInitChannel", FaultKind::Nothing);
    EXPECT_EQ(manager().DVXAPICMInitChannel(session, &log, 2), 0);
    EXPECT_EQ(Error(), L"");
    EXPECT_TRUE(LogLines().empty());
}

// Variant A has a part number, so found is 1 and both out strings are replaced with A123 and 007.
TEST_F(WrapperTest, VariantPartNumberAndItsExport) {
    StartSession(1);
    OpenChannel(1);
    int found = -1;
    CString part(L"old"), zgs(L"old");
    EXPECT_EQ(manager().DVXAPICMGetVariantPartNumber(session, &log, 1, &found, &part, &zgs), 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(part.str(), L"A123");
    EXPECT_EQ(zgs.str(), L"007");

    ASSERT_EQ(manager().DVXAPICMSelectVariant(session, &log, 1, L"MCM21T_B"), 1) << Error();
    // The out strings are reset to "old" so that the next call can be seen to leave them untouched
    // when variant B has no part number (found 0).
    part = L"old";
    zgs = L"old";
    EXPECT_EQ(manager().DVXAPICMGetVariantPartNumber(session, &log, 1, &found, &part, &zgs), 1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(part.str(), L"old");
    EXPECT_EQ(zgs.str(), L"old");
}

// FillRequest gets no session and no log, so it is expected to work on the request alone.
TEST_F(WrapperTest, FillRequestLeavesTheUnusedByteAlone) {
    RuntimeRequest request;
    // Filling the whole struct with 0xAB makes any field the wrapper does not write show up as
    // 0xAB afterwards.
    std::memset(&request, 0xAB, sizeof request);
    const BYTE data[] = {0x22, 0xF1, 0x50, 0x00, 0x01};
    EXPECT_EQ(manager().DVXAPIFillRequest(nullptr, nullptr, &request, 5, 0x21, data), 1);
    // The count 5 goes into both length fields, the kind is fixed at 0x44, mode comes from the
    // 0x21 argument, the reserved fields are zeroed and only unused keeps 0xAB.
    EXPECT_EQ(request.length, 5);
    EXPECT_EQ(request.length2, 5);
    EXPECT_EQ(request.reserved0, 0);
    EXPECT_EQ(request.kind, 0x44);
    EXPECT_EQ(request.unused, 0xAB);
    EXPECT_EQ(request.mode, 0x21);
    EXPECT_EQ(request.reserved1, 0);
    EXPECT_EQ(request.reserved2, 0);
    // data is compared as a pointer, so the request points at the caller's buffer; the buffer must
    // outlive the request.
    EXPECT_EQ(request.data, data);
}

// A node whose link has no successor closes the list and is not visited, so its card 99 never
// reaches the session.
TEST_F(WrapperTest, ListWalksVisitEveryNodeButTheClosingOne) {
    WriteWorkshop(1);
    ASSERT_NE(CreateSession(), nullptr);
    DorvexCardNode cards[4] = {};
    DorvexVariantNode variants[3] = {};
    for (int i = 0; i < 3; ++i) {
        cards[i].link.next = &cards[i + 1].link;
        cards[i].card = static_cast<DorvexHandle>(10 + i);
    }
    // cards[3] was zero-initialised, so its link has no next pointer; that is what makes it the
    // closing node.
    cards[3].card = 99;   // the closing node carries nothing
    DorvexList cardList{&cards[0].link};
    EXPECT_EQ(manager().DVXAPIGetCard(session, &log, &cardList), 1);
    // Cards 10, 11 and 12 are visited in order and the last one visited stays in m_hCard, so the
    // result is 12 and not 99.
    EXPECT_EQ(session->m_hCard, 12u);
    DorvexList closingOnly{&cards[3].link};
    // A list made of the closing node alone visits nothing: m_hCard keeps 12 from the walk before,
    // and the call still returns 1.
    EXPECT_EQ(manager().DVXAPIGetCard(session, &log, &closingOnly), 1);
    EXPECT_EQ(session->m_hCard, 12u);
    // A null list pointer is accepted and returns 1.
    EXPECT_EQ(manager().DVXAPIGetCard(session, &log, nullptr), 1);

    variants[0] = {{&variants[1].link}, 0, "MCM21T_A"};
    variants[1] = {{&variants[2].link}, 1, "MCM21T_B"};
    // variants[2] has no successor, so it is the closing node and MCM21T_C is never compared; that
    // is why the third check fails.
    variants[2] = {{nullptr}, 2, "MCM21T_C"};
    DorvexList variantList{&variants[0].link};
    EXPECT_EQ(manager().CheckVariant(session, &log, &variantList, L"MCM21T_B"), 1);
    // The lowercase name fails, so the names are compared case-sensitively.
    EXPECT_EQ(manager().CheckVariant(session, &log, &variantList, L"mcm21t_b"), 0);
    EXPECT_EQ(manager().CheckVariant(session, &log, &variantList, L"MCM21T_C"), 0);
    EXPECT_EQ(Error(), L"");
    // The last log line is still the one for the match, so the two misses added no log line.
    EXPECT_EQ(LogLines().back(), Time() + L":Variante 'MCM21T_B' wurde gefunden.");
}

TEST_F(WrapperTest, RuntimeVersionTexts) {
    StartSession(1);
    wchar_t version[255] = {}, date[255] = {};
    EXPECT_EQ(manager().GetDORVEXLibVersion(session, version, date, &log), 1);
    // The version text is only checked for a dot and the date for being nonempty.
    EXPECT_NE(std::wstring(version).find(L'.'), std::wstring::npos);
    EXPECT_NE(date[0], L'\0');

    // When only the compilation-date query fails, the whole call returns 0 and logs the German
    // message for the missing date.
    Inject("CNGetDORVEXLibraryCompilationDate", FaultKind::GlobalError, 1000, "kein Datum");
    EXPECT_EQ(manager().GetDORVEXLibVersion(session, version, date, &log), 0);
    EXPECT_EQ(LogLines().back(), Time() + L":Das Compilierungsdatum der DORVEX Lib konnte nicht ermittelt werden.");
}

TEST_F(WrapperTest, VariantListAndServiceParameterEdges) {
    // The ECU file gives service Text one string preparation and two presentations: string "abc"
    // at index 0 and an empty dump at index 1.
    StartSession(1, "", R"({ "ecu": { "name": "MCM21T", "resources": [ {"pin": 14, "driverType": 4} ],
      "services": [ { "name": "Text", "preparations": [ {"type": "string"} ],
                      "presentations": [ {"type": "string", "value": "abc"}, {"type": "dump", "value": ""} ] } ] } })");
    OpenChannel(1);
    auto& m = manager();

    // An ECU handle of 0 is refused before the runtime is asked.
    DorvexList list{};
    // A list is made first so that only the ECU handle of 0 can be the reason for the refusal that
    // follows.
    EXPECT_EQ(m.DVXAPIDorvexANewList(session, &log, &list), 1);
    EXPECT_EQ(m.DVXAPIDIListVariants(session, &log, nullptr, &list, 0), 0);
    EXPECT_EQ(Error(), L"Das ECU-Handle ist ungültig.");
    EXPECT_EQ(Calls("DIListVariants"), 0u);
    // Making a list anew cannot fail, whatever the runtime says.
    Inject("DorvexANewList", FaultKind::GlobalError, 1000, "nein");
    // The injected global error does not change the result of 1.
    EXPECT_EQ(m.DVXAPIDorvexANewList(session, &log, &list), 1);
    // Its error stays pending for the next check; read it away.
    EXPECT_EQ(session->GetError(nullptr, nullptr, &log), 1);

    std::uint32_t io = 0;
    ASSERT_EQ(m.DVXAPIDMCreateDiagServiceIO(session, &log, 1, L"Text", &io), 1) << Error();
    DiagData* record = nullptr;
    m.AllocData(&record);
    // Six bytes copy "Hallo" together with its terminating zero.
    std::memcpy(record->data, "Hallo", 6);
    ASSERT_EQ(m.DVXAPIDMDiagServiceIOSetStringPrepParam(session, &log, io, 1, 0, record), 1) << Error();
    DMDoDiagService(io, 0);

    // No text without an error: 0 without a message, the record as it was.
    session->SetErrorText(L"");
    Inject("DMDiagServiceIOGetStringPresParam", FaultKind::Nothing);
    // With FaultKind::Nothing and no error, the getter returns 0 and leaves the record as it was,
    // so the data still reads "Hallo".
    EXPECT_EQ(m.DVXAPIDMDiagServiceIOGetStringPresParam(session, &log, io, 1, 0, record), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->data)), "Hallo");
    EXPECT_EQ(Error(), L"");
    // With the fault used up, the same call returns 1 and writes "abc" over the record.
    EXPECT_EQ(m.DVXAPIDMDiagServiceIOGetStringPresParam(session, &log, io, 1, 0, record), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->data)), "abc");
    // A dump of length 0 copies nothing.
    EXPECT_EQ(m.DVXAPIDMDiagServiceIOGetPresParamDumpLength(session, &log, io, 1, 1, record), 1);
    EXPECT_EQ(record->length, 0);
    EXPECT_EQ(m.DVXAPIDMDiagServiceIOGetDumpPresParam(session, &log, io, 1, 1, record), 1);
    // data[0] is still 'a' from "abc", which shows that a dump of length 0 writes no byte.
    EXPECT_EQ(record->data[0], 'a');

    // The string setter reports the runtime's fatal error and passes it on.
    Inject("DMDiagServiceIOSetStringPrepParam", FaultKind::Fatal, 0, "weg");
    ClearLog();
    // The fatal error leaves the wrapper as a DorvexFatalError after it has been logged, so the
    // caller has to catch it.
    EXPECT_THROW(m.DVXAPIDMDiagServiceIOSetStringPrepParam(session, &log, io, 1, 0, record), DorvexFatalError);
    // The cleared log holds exactly six lines afterwards; rfind with start 0 checks that the error
    // text begins with the German fatal message.
    EXPECT_EQ(LogLines().size(), 6u);
    EXPECT_EQ(Error().rfind(L"DORVEX-FATAL-ERROR bei Ausführung der Funktion 'DMDiagServiceIOSetStringPrepParam'.!", 0),
              0u);
    // The record and the service IO are released only after the throw, so they are cleaned up even
    // after a fatal setter call.
    m.DestroyData(&record);
    EXPECT_EQ(m.DVXAPIDMDeleteDiagServiceIO(session, &log, io, 1), 1);
}
