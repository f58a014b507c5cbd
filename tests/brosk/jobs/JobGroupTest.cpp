// The job groups around a coding: each service of a group runs as a named job with the typed
// inputs of its description, the group ends at its first failing service, and a repeat
// record gives every job its retry delay, time-out and tolerated errors.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ScopedWaitRecord.h"
#include "VarcodingFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Services that send their inputs behind a routine request; the ECU answers every one of
// them positively. DJ_Flaky fails its first two attempts with channel error 2010, DJ_Dead
// every attempt.
const char* const kGroupEcuJson = R"({
  "ecu": {
    "name": "MCM21T",
    "resources": [ {"pin": 14, "driverType": 4} ],
    "variants": [ {"name": "MCM21T_A"} ],
    "services": [
      {"name": "DJ_Mode", "request": "31 01 02 03", "preparations": [ {"type": "choice", "choices": ["off", "on"]} ]},
      {"name": "DJ_Limit", "request": "31 01 02 04", "preparations": [ {"type": "uword"} ]},
      {"name": "DJ_Both", "request": "31 01 02 05",
       "preparations": [ {"type": "choice", "choices": ["off", "on"]}, {"type": "uword"} ]},
      {"name": "DJ_Flaky", "request": "31 01 02 06",
       "failures": [ {"attempt": 1, "kind": "channel", "number": 2010, "text": "keine Antwort"},
                     {"attempt": 2, "kind": "channel", "number": 2010, "text": "keine Antwort"} ]},
      {"name": "DJ_Dead", "request": "31 01 02 07",
       "failures": [ {"attempt": 1, "every": true, "kind": "channel", "number": 2010, "text": "keine Antwort"} ]}
    ],
    "raw": { "rules": [ {"request": "31 01 02", "prefix": true, "answer": [ {"data": "71 01 02"} ]} ] }
  }
})";

struct Param {
    int type;
    const wchar_t* value;
};

class JobGroupTest : public VarcodingTest {
protected:
    void SetUp() override {
        Prepare(kGroupEcuJson);
        dorvex::sim::ClearReceived("MCM21T");
    }

    void Restart() {
        VarcodingTest::Restart(kGroupEcuJson);
        dorvex::sim::ClearReceived("MCM21T");
    }

    static DiagserviceStruct* ServiceWith(const wchar_t* name, const std::vector<Param>& params) {
        DiagserviceStruct* service = Service(name);
        for (const Param& p : params) {
            auto* param = new DiagserviceParam;
            param->m_nType = p.type;
            param->m_strValue = p.value;
            service->m_Params.Add(param);
        }
        return service;
    }

    int RunGroup(RepeatRecord* repeat = nullptr) {
        return BroskApp().m_Varcoding.DoJobGroup(session, &before, &log, repeat, nullptr);
    }

    static std::vector<Bytes> Received() { return dorvex::sim::Received("MCM21T"); }

    static Bytes Hex(const std::string& text) {
        Bytes bytes;
        for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        }
        return bytes;
    }
};

TEST_F(JobGroupTest, TypedInputsReachTheEcuAndOtherTypesAreLeftOut) {
    struct Case {
        const char* what;
        const wchar_t* service;
        std::vector<Param> params;
        const char* sent;
        const wchar_t* logged;   // a line the job writes at debug level 1, or none
    } cases[] = {
        {"a choice by its name", L"DJ_Mode", {{DSP_TYPE_CHOICE, L"on"}}, "31 01 02 03 01", nullptr},
        {"a number, 300", L"DJ_Limit", {{DSP_TYPE_UWORD, L"300"}}, "31 01 02 04 01 2C", nullptr},
        {"the largest number", L"DJ_Limit", {{DSP_TYPE_UWORD, L"65535"}}, "31 01 02 04 FF FF", nullptr},
        {"a choice and a number in their order", L"DJ_Both", {{DSP_TYPE_CHOICE, L"off"}, {DSP_TYPE_UWORD, L"513"}},
         "31 01 02 05 00 02 01", nullptr},
        {"a floating-point value is unknown here", L"DJ_Mode", {{DSP_TYPE_FLOAT, L"1.5"}, {DSP_TYPE_CHOICE, L"on"}},
         "31 01 02 03 01", L"Preperation-Type: 6 -> unbekannt"},
        {"a code outside the types", L"DJ_Mode", {{99, L"x"}, {DSP_TYPE_CHOICE, L"off"}}, "31 01 02 03 00",
         L"Preperation-Type: 99 -> unbekannt"},
        {"text and dump inputs are left out without a word", L"DJ_Limit",
         {{DSP_TYPE_UBYTEP, L"AB"}, {DSP_TYPE_DUMP, L"01"}, {DSP_TYPE_UWORD, L"1"}}, "31 01 02 04 00 01", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        before.Add(ServiceWith(c.service, c.params));
        ASSERT_EQ(RunGroup(), 1) << Error();
        EXPECT_EQ(Received(), std::vector<Bytes>{Hex(c.sent)});
        EXPECT_TRUE(Logged(std::wstring(L"Ausführung Dienst: ") + c.service));
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << c.logged;
        } else {
            for (const auto& line : Messages()) EXPECT_EQ(line.find(L"unbekannt"), std::wstring::npos) << line;
        }
    }
}

TEST_F(JobGroupTest, TheGroupRunsInOrderAndEndsAtItsFirstFailingService) {
    before.Add(ServiceWith(L"DJ_Mode", {{DSP_TYPE_CHOICE, L"on"}}));
    before.Add(ServiceWith(L"DJ_Mode", {{DSP_TYPE_CHOICE, L"Off"}}));   // no such choice: case counts
    before.Add(ServiceWith(L"DJ_Limit", {{DSP_TYPE_UWORD, L"1"}}));
    EXPECT_EQ(RunGroup(), 0);
    EXPECT_EQ(Received(), std::vector<Bytes>{Hex("31 01 02 03 01")});
    EXPECT_FALSE(Logged(L"Ausführung Dienst: DJ_Limit"));
}

TEST_F(JobGroupTest, AnEmptyGroupSucceedsAndWritesNothing) {
    EXPECT_EQ(RunGroup(), 1);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_TRUE(Received().empty());
}

// The repeat record of 3 attempts and 500 ms gives each job the retry delay 500 and the
// time-out 1500 from the start of the job; only its tolerated errors are repeated.
TEST_F(JobGroupTest, TheRepeatRecordGivesEveryJobItsDelayTimeOutAndToleratedErrors) {
    std::uint16_t noAnswer = 2010, other = 2011;
    struct Case {
        const char* what;
        const wchar_t* service;
        bool withRecord;
        std::uint16_t* tolerated;
        int result;
        std::size_t fewestWaits, mostWaits;   // waits of 500 ms
    } cases[] = {
        {"two failed attempts are repeated", L"DJ_Flaky", true, &noAnswer, 1, 2, 2},
        // attempts at 0, 500, 1000 and 1500 ms are repeated while the time-out of 1500 has not passed
        {"a job that always fails ends after its time-out", L"DJ_Dead", true, &noAnswer, 0, 3, 4},
        {"an error not tolerated ends the job at once", L"DJ_Flaky", true, &other, 0, 0, 0},
        {"without a record nothing is repeated", L"DJ_Flaky", false, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        before.Add(ServiceWith(c.service, {}));
        RepeatRecord repeat;
        repeat.m_nAttempts = 3;
        repeat.m_nDelay = 500;
        if (c.tolerated) repeat.m_ToleratedErrors.Add(c.tolerated);
        const ScopedWaitRecord waits;
        EXPECT_EQ(RunGroup(c.withRecord ? &repeat : nullptr), c.result) << Error();
        const std::vector<DWORD> asked = waits.Waits();
        EXPECT_GE(asked.size(), c.fewestWaits);
        EXPECT_LE(asked.size(), c.mostWaits);
        for (DWORD ms : asked) EXPECT_EQ(ms, 500u);
        EXPECT_EQ(dorvex::sim::CallCount("DMDoDiagService"), asked.size() + 1);
    }
}

}  // namespace
