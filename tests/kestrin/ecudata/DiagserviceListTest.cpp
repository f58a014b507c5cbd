// Service texts of the run parsed into the records handed to the library, and their release.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "common/JobGroup.h"

namespace {

// One parameter record copied out of the library's list as its type number and value, so that a
// whole parameter list compares with a single EXPECT_EQ through the defaulted ==.
struct Param {
    int type;
    std::wstring value;
    bool operator==(const Param&) const = default;
};

// One text for FillDiagserviceStruct, with the expected return value, service name, parameters and
// log messages; name becomes the test's suffix.
struct FillCase {
    const char* name;
    const wchar_t* text;
    int result;
    std::wstring serviceName;
    std::vector<Param> params;
    std::vector<std::wstring> messages;
};

class FillDiagserviceTest : public EngineFixture, public ::testing::WithParamInterface<FillCase> {};

// The three log lines expected when the text holds exactly one colon, as in the OneColonOnly case:
// name and type without a value.
const std::vector<std::wstring> kSyntaxRows{
    L"Fehlerhafter Übergabeparameter 'Initialisierung'.",
    L"Der Übergabeparameter 'FN_Reset:DSP_TYPE_CHOICE' ist nicht korrekt.",
    L"Folgender Syntax ist gültig: <Diagservice> oder <Diagservice:Type:Preperation>",
};

// The record is created with new and handed to FreeDiagserviceStruct at the end, which must return
// 1 even after a fill that returned 0. The parameters are read out before that release.
TEST_P(FillDiagserviceTest, ParsesTheTextIntoNameAndAtMostOneParameter) {
    const FillCase& c = GetParam();
    auto* service = new DiagserviceStruct;
    EXPECT_EQ(Engine().FillDiagserviceStruct(c.text, service), c.result);
    EXPECT_EQ(std::wstring(service->m_strName.GetString()), c.serviceName);
    std::vector<Param> params;
    // m_Params holds untyped pointers, so each entry is cast back to DiagserviceParam before its
    // type and value are read.
    for (void* entry : service->m_Params) {
        const auto* param = static_cast<DiagserviceParam*>(entry);
        params.push_back({param->m_nType, param->m_strValue.GetString()});
    }
    EXPECT_EQ(params, c.params);
    EXPECT_TRUE(service->m_Reserved.IsEmpty());
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Engine().FreeDiagserviceStruct(service), 1);
}

// The data pins the parsing rules. Everything after the second colon is the value, further colons
// included ("a:b::c"). The type name is matched exactly, with no case folding or trimming of
// blanks. A known type yields its number, e.g. DSP_TYPE_CHOICE gives 18.
INSTANTIATE_TEST_SUITE_P(
    Texts, FillDiagserviceTest,
    ::testing::Values(
        FillCase{"NameOnly", L"FN_Reset_81h", 1, L"FN_Reset_81h", {}, {}},
        FillCase{"ChoiceWithBlanks", L"FN_startDiagnosticSession:DSP_TYPE_CHOICE:default mode - standard diagnostic mode",
                 1, L"FN_startDiagnosticSession", {{18, L"default mode - standard diagnostic mode"}}, {}},
        FillCase{"ValueKeepsFurtherColons", L"FN_Write:DSP_TYPE_STRING:a:b::c", 1, L"FN_Write", {{17, L"a:b::c"}}, {}},
        FillCase{"EmptyValue", L"FN_Seed:DSP_TYPE_UWORD:", 1, L"FN_Seed", {{1, L""}}, {}},
        FillCase{"EmptyName", L":DSP_TYPE_UBYTEP:0815", 1, L"", {{7, L"0815"}}, {}},
        FillCase{"LastTypeOfTheTable", L"FN_X:DSP_TYPE_MAX:v", 1, L"FN_X", {{24, L"v"}}, {}},
        FillCase{"NoneIsAName", L"NONE", 1, L"NONE", {}, {}},
        FillCase{"OneColonOnly", L"FN_Reset:DSP_TYPE_CHOICE", 0, L"", {}, kSyntaxRows},
        FillCase{"TypeInSmallLetters", L"FN_Reset:dsp_type_choice:hard", 0, L"FN_Reset", {},
                 {L"Unbekannte Prepreration.", L"Der Preperation-Type 'dsp_type_choice' ist unbekannt."}},
        FillCase{"TheLibrarysUnknownType", L"FN_Reset:DSP_TYPE_UNKNOWN:x", 0, L"FN_Reset", {},
                 {L"Unbekannte Prepreration.", L"Der Preperation-Type 'DSP_TYPE_UNKNOWN' ist unbekannt."}},
        FillCase{"TypeWithABlank", L"FN_Reset: DSP_TYPE_CHOICE:hard", 0, L"FN_Reset", {},
                 {L"Unbekannte Prepreration.", L"Der Preperation-Type ' DSP_TYPE_CHOICE' ist unbekannt."}},
        FillCase{"EmptyText", L"", 0, L"", {}, {L"Es ist kein Diagservice angegeben."}}),
    [](const ::testing::TestParamInfo<FillCase>& param) { return std::string(param.param.name); });

class FreeDiagserviceTest : public EngineFixture {};

// The leak check of the sanitizer build is what shows a record left behind.
TEST_F(FreeDiagserviceTest, AGroupFreesEveryServiceWithItsParametersAndReservedBlocks) {
    // Three filled records go into the group. The second then gets a raw 16-byte reserved block
    // and the third an extra parameter, so the free must release both kinds of attached memory.
    JobGroup group;
    for (const wchar_t* text : {L"FN_A:DSP_TYPE_CHOICE:x", L"FN_B", L"FN_C:DSP_TYPE_DUMP:0A"}) {
        auto* service = new DiagserviceStruct;
        ASSERT_EQ(Engine().FillDiagserviceStruct(text, service), 1);
        group.Add(service);
    }
    static_cast<DiagserviceStruct*>(group[1])->m_Reserved.Add(::operator new(16));
    auto* second = new DiagserviceParam;
    static_cast<DiagserviceStruct*>(group[2])->m_Params.Add(second);
    EXPECT_EQ(Engine().FreeDiagserviceStructArray(&group), 1);
    // The group's entries point at released records after the free, so it is emptied before it
    // goes out of scope.
    group.RemoveAll();
    JobGroup empty;
    // An empty group is not an error: the free still returns 1.
    EXPECT_EQ(Engine().FreeDiagserviceStructArray(&empty), 1);
    EXPECT_TRUE(LogText().empty());
}

}  // namespace
