// The engine's classes and the conventions every engine method follows: log lines with the
// class and method columns, catalogue messages, texts shown and logged, the exception frame.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/DorvexFatalError.h"
#include "kestrin/ecudata/EngineMethod.h"

namespace {

class EngineClassesTest : public EngineFixture {};

// A default-constructed engine, not the fixture's. Its two class-name fields differ:
// m_strClassName holds CCommonData and m_strDCFlashClassName holds CDCFlashData. Log lines use
// whichever one the method is built with.
TEST_F(EngineClassesTest, ANewEngineHasNoProtocolItsClassNamesAndTheFirstKeyDigit) {
    const CDCFlashData engine;
    EXPECT_TRUE(engine.m_strProtocol.IsEmpty());
    EXPECT_EQ(engine.m_strClassName, CString(L"CCommonData"));
    EXPECT_EQ(engine.m_strDCFlashClassName, CString(L"CDCFlashData"));
    EXPECT_EQ(engine.m_cKeyStartDigit, 3);
    EXPECT_EQ(engine.m_pDCFlashStruct, nullptr);
    EXPECT_EQ(engine.m_pConfigCRC8Data, nullptr);
    EXPECT_EQ(engine.m_pConfigZKBData, nullptr);
    EXPECT_TRUE(engine.m_ComParameterArray.IsEmpty());
    EXPECT_EQ(engine.m_bCopyLogFile, 0);
    EXPECT_EQ(engine.m_bEuroVI, 0);
}

// A debug level with the complete log text, prefix and line end included, that one catalogue row
// must produce at that level.
struct GoldenCase {
    int debugLevel;
    std::wstring line;
};

class EngineLineTest : public EngineFixture, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(EngineLineTest, AnEngineLineCarriesTheColumnsItsDebugLevelChooses) {
    // The global level is set before the method writes. Level 1 drops the class::method column and
    // level 4 adds it, while the leading number column appears at both.
    theApp.m_nDebugLevel = GetParam().debugLevel;
    const EngineMethod method(Engine(), Engine().m_strDCFlashClassName, L"WriteFIN()");
    // Catalogue row 1260 takes the VIN as its argument and places it inside the text.
    method.WriteRow(1260, L"WDB9634031L123456");
    EXPECT_EQ(LogText(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    DebugLevels, EngineLineTest,
    ::testing::Values(
        GoldenCase{1, L"140709:Die FIN WDB9634031L123456 wird in das Steuergerät geschrieben.\r\n"},
        GoldenCase{4, L"140709:CDCFlashData::WriteFIN():Die FIN WDB9634031L123456 wird in das Steuergerät "
                      L"geschrieben.\r\n"}),
    [](const ::testing::TestParamInfo<GoldenCase>& param) { return "Level" + std::to_string(param.param.debugLevel); });

// The status dialog receives the text with 0 as its second field, and the log receives the same
// text.
TEST_F(EngineClassesTest, AShownTextGoesToTheStatusDialogFirstAndThenIntoTheLog) {
    const EngineMethod method(Engine(), Engine().m_strClassName, L"UDSReadIdBlock()");
    method.ShowAndWriteRow(1315);
    EXPECT_EQ(m_status.Texts(), (std::vector<StatusText>{{L"Die Identifikations-Daten werden gelesen.", 0}}));
    EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"Die Identifikations-Daten werden gelesen."}));
}

TEST_F(EngineClassesTest, WithoutAStatusDialogAShownTextIsOnlyLogged) {
    // A zero dialog handle means there is no status dialog, so ShowAndWrite can only log.
    g_hStatusDialog = 0;
    const EngineMethod method(Engine(), Engine().m_strClassName, L"UDSReadIdBlock()");
    method.ShowAndWrite(L"nur im Protokoll");
    EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"nur im Protokoll"}));
}

// What the exception frame does with each kind of exception and each ending.
struct FrameCase {
    const char* name;
    // PassOn lets the frame rethrow the caught exception unchanged. ReturnZero makes the frame
    // return 0 instead.
    OnException onException;
    // The row handed to the frame. Both kFatalErrorRow and 33742 produce the same log line.
    int row;
    // Chooses which of the two exception types the body throws.
    bool fatal;   // the runtime's fatal error, else another exception
};

class ExceptionFrameTest : public EngineFixture, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ExceptionFrameTest, LogsTheQualifiedNameThenPassesOnUnchangedOrReturnsZero) {
    const FrameCase& c = GetParam();
    theApp.m_nDebugLevel = 4;
    const EngineMethod method(Engine(), Engine().m_strClassName, L"UDSReadVersionHW()");
    const auto body = [&]() -> int {
        if (c.fatal) throw DorvexFatalError{7, 8, L"Karte weg", L"card.c", 33};
        throw std::runtime_error("kaputt");
    };
    // Starts at -1 so that a 0 returned by the frame is told apart from no return at all.
    int result = -1;
    bool passedOn = false;
    try {
        result = method.Frame(c.onException, body, c.row);
    } catch (const DorvexFatalError& error) {
        passedOn = true;
        EXPECT_TRUE(c.fatal);
        EXPECT_EQ(error.m_sErrorText, CString(L"Karte weg"));
        EXPECT_EQ(error.m_nLine, 33);
    } catch (const std::runtime_error& error) {
        passedOn = true;
        EXPECT_FALSE(c.fatal);
        EXPECT_STREQ(error.what(), "kaputt");
    }
    // Only PassOn lets an exception out, and whichever type was thrown arrives with its fields
    // intact.
    EXPECT_EQ(passedOn, c.onException == OnException::PassOn);
    if (!passedOn) {
        EXPECT_EQ(result, 0);
    }
    // Exactly one line, naming the class and method, whatever the exception kind, the ending or
    // the row.
    EXPECT_EQ(LogText(), L"140709:CCommonData::UDSReadVersionHW():Fatal-Error in 'CCommonData::UDSReadVersionHW()'.\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ExceptionFrameTest,
    ::testing::Values(FrameCase{"FatalPassedOn", OnException::PassOn, kFatalErrorRow, true},
                      FrameCase{"OtherPassedOn", OnException::PassOn, kFatalErrorRow, false},
                      FrameCase{"FatalToZero", OnException::ReturnZero, kFatalErrorRow, true},
                      FrameCase{"OtherToZeroWithTheTwinRow", OnException::ReturnZero, 33742, false}),
    [](const ::testing::TestParamInfo<FrameCase>& param) { return std::string(param.param.name); });

TEST_F(EngineClassesTest, AFrameWithoutExceptionReturnsTheBodysResultAndLogsNothing) {
    const EngineMethod method(Engine(), Engine().m_strClassName, L"ReadGPDVersion()");
    // Without an exception the body's own result comes back, and the row argument can be left out.
    EXPECT_EQ(method.Frame(OnException::ReturnZero, [] { return 1; }), 1);
    EXPECT_TRUE(LogText().empty());
}

TEST_F(EngineClassesTest, FreeingTextsSkipsNullEntriesAndEmptiesTheArray) {
    CPtrArray texts;
    // Freeing an empty array succeeds. A null entry among the texts is skipped without failing,
    // and the array ends empty.
    EXPECT_EQ(Engine().FreeStringPtrArray(&texts), 1);
    EXPECT_TRUE(texts.IsEmpty());
    texts.Add(new CString(L"a"));
    texts.Add(nullptr);
    texts.Add(new CString(L"b"));
    EXPECT_EQ(Engine().FreeStringPtrArray(&texts), 1);
    EXPECT_TRUE(texts.IsEmpty());
}

TEST_F(EngineClassesTest, TheEngineLeavesTheCommunicationParametersItListsToTheirOwner) {
    CString name(L"CP_BAUDRATE");
    // The parameter belongs to the caller. The engine's destructor does not destroy the parameters
    // its array lists, so exactly one destroy afterwards returns 1.
    CComParameter* parameter = BroskCreateComParameter(name, 500000, 1);
    {
        CDCFlashData engine;
        engine.m_ComParameterArray.Add(parameter);
    }
    // Still alive: destroying it once is right (asan reports a second free).
    EXPECT_EQ(BroskDestroyComParameter(parameter), 1);
}

}  // namespace
