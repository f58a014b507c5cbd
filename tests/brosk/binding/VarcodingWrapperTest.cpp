// What the varcoding and coding-description wrappers do beyond their check kind, on an ECU
// with two coding domains: the dump text, a choice value that names no choice, the room of
// the record that a text is read into, the record types and the choice search of the
// setters, a start on a slot without a channel, a failing end, the runtime names of the
// errors, and the texts and counts of the coding descriptions.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BroskFixture.h"

namespace {

using dorvex::sim::FaultKind;

// Bytes of the text in the Memo domain: one more than a record can ever hold with its end.
constexpr int kLongText = DIAG_DATA_CAPACITY;

// Panel (8 bytes, data identifier 010D): a dump of three bytes, a choice whose value 7 is
// none of its choices (two of which share a name) and a text of four bytes holding "ABC".
// Memo (data identifier 010E): a text longer than any record.
std::string CodingEcuJson() {
    // The JSON is pieced together so that the Memo text, the domain length and the Notes
    // fragment's bit count all follow kLongText. The Notes fragment spans (kLongText + 1) * 8
    // bits. In Panel, Pattern covers bytes 0 to 2 (24 bits), Mode covers byte 3, and Label covers
    // bytes 4 to 7. The dump test reads its hexadecimal from these bytes, and the Label test reads
    // "ABC" from them. Notes has no qualifier.
    return R"({
  "ecu": {
    "name": "MCM21T",
    "resources": [ {"pin": 14, "driverType": 4} ],
    "variants": [ {"name": "MCM21T_A"} ],
    "services": [ {"name": "WVC_Panel", "request": "2E 01 0D"}, {"name": "WVC_Memo", "request": "2E 01 0E"} ],
    "uds": { "dids": [ {"id": "010D", "data": "00 7F 80 07 41 42 43 00", "writable": true, "length": 8},
                       {"id": "010E", "text": ")" +
           std::string(kLongText, 'N') + R"(", "writable": true} ] },
    "coding": {
      "domains": [ {"name": "Panel", "length": 8, "writeService": "WVC_Panel"},
                   {"name": "Memo", "length": )" +
           std::to_string(kLongText + 1) + R"(, "writeService": "WVC_Memo"} ],
      "fragments": [
        {"name": "Pattern", "qualifier": "Q_Pattern", "domain": "Panel", "byte": 0, "bits": 24, "type": "dump"},
        {"name": "Mode", "qualifier": "Q_Mode", "domain": "Panel", "byte": 3, "bits": 8, "type": "choice",
         "choices": [ {"name": "off", "value": 0}, {"name": "low", "value": 1}, {"name": "high", "value": 2},
                      {"name": "low", "value": 3} ]},
        {"name": "Label", "qualifier": "Q_Label", "domain": "Panel", "byte": 4, "bits": 32, "type": "string"},
        {"name": "Notes", "domain": "Memo", "byte": 0, "bits": )" +
           std::to_string((kLongText + 1) * 8) + R"(, "type": "string"}
      ]
    }
  }
})";
}

}  // namespace

// A table-driven fixture: each Case runs its check after Restart, on slot 1 with varcoding
// initialized.
class VarcodingWrapperTest : public BroskTest {
protected:
    // The next case of a table: a fresh runtime and session, the ECU's channel on slot 1
    // in varcoding mode, an empty log.
    void Restart() {
        // On the first row there is no session yet. Later rows tear down and set up the fixture by
        // hand, so that each row starts as a fresh test would, with faults, choices and call
        // counts reset.
        if (session) {
            TearDown();
            session = nullptr;
            log.Close();
            SetUp();
        }
        StartSession(1, "", CodingEcuJson());
        OpenChannel(1);
        // Initializing varcoding on slot 1 is what gives the session the handle in m_hVarcoding[1]
        // that the rows use.
        ASSERT_EQ(manager().DVXAPIVCInit(session, 1, &log), 1) << Error();
        ClearLog();
    }

    std::uint32_t Fragment(const wchar_t* name) {
        // The handle stays 0 if the lookup fails, and the failing EXPECT is recorded against the
        // row.
        std::uint32_t fragment = 0;
        EXPECT_EQ(manager().DVXAPIVCGetFragmentHandle(session, 1, &log, &fragment, name), 1) << Error();
        return fragment;
    }

    // The choice that the Mode fragment holds now.
    int ModeChoice() {
        // -2 tells "not written" apart from the -1 that the getter writes for a value that names
        // no choice.
        int choice = -2;
        manager().DVXAPIVCGetFragmentChoiceValue(session, 1, &log, Fragment(L"Mode"), &choice);
        return choice;
    }

    // The choice setter with a record of type 18 naming the choice.
    int SetMode(const std::string& name) {
        BroskTest::Records records;
        DiagData* record = records.Text(DSP_TYPE_CHOICE, name);
        // Text leaves the length at 0, which a later row shows sets an empty text. The length is
        // set to the name's size so that the setter sees the whole name.
        record->length = static_cast<int>(name.size());
        return manager().DVXAPIVCSetFragmentChoiceValue(session, 1, &log, Fragment(L"Mode"), record);
    }

    // A text read into a record of that capacity; the record keeps type 99 unless it took the text.
    int ReadText(const wchar_t* fragment, int capacity, DiagData* record) {
        // Type 99 marks a record the wrapper has not filled. On success the type becomes
        // DSP_TYPE_STRING, as a row below expects.
        record->capacity = capacity;
        record->type = 99;
        return manager().DVXAPIVCReadFragmentStringValue(session, 1, &log, Fragment(fragment), DSP_TYPE_STRING, record);
    }

    static bool Untouched(const DiagData* record) {
        // A record counts as untouched only if its length is 0, its type is still 99, and every
        // one of its DIAG_DATA_BUFFER_BYTES bytes is zero.
        return record->length == 0 && record->type == 99 &&
               std::all_of(record->data, record->data + DIAG_DATA_BUFFER_BYTES, [](unsigned char b) { return b == 0; });
    }

    // The description handles of the Mode fragment and its preparation.
    struct Description {
        std::uint32_t ecu = 0, varcode = 0, fragment = 0, preparation = 0;
    };
    // The handles chain on from one another: the ECU of slot 1, the Panel varcode, fragment index
    // 1 and its preparation. The fragment at index 1 reads as "Mode" in the first description row.
    Description ModeDescription() {
        auto& m = manager();
        Description d;
        EXPECT_EQ(m.DVXAPICHECUHandle(session, &log, 1, &d.ecu), 1) << Error();
        EXPECT_EQ(m.DVXAPIDIGetVarCodeHandle(session, 1, &log, d.ecu, L"Panel", &d.varcode), 1) << Error();
        EXPECT_EQ(m.DVXAPIDIOpenVarCodeFrag(session, 1, &log, d.ecu, d.varcode, 1, &d.fragment), 1) << Error();
        EXPECT_EQ(m.DVXAPIDIGetVCFPreparation(session, 1, &log, d.ecu, d.fragment, &d.preparation), 1) << Error();
        return d;
    }

    // A row of the table: a name for SCOPED_TRACE and the check to run after Restart.
    struct Case {
        const char* what;
        std::function<void()> check;
    };
};

TEST_F(VarcodingWrapperTest, EdgesOfTheVarcodingWrappers) {
    auto& m = manager();
    // Builds the storage message with the room in bytes, given as text, just as the wrapper words
    // it.
    const auto room = [](const wchar_t* bytes) {
        return L"Die Daten können nicht gespeichert werden, da nur '" + std::wstring(bytes) +
               L"' Byte zur Verfügung stehen.";
    };
    // A text that the record cannot take: 0, the answer and row 214 with the room there is,
    // the record as it was.
    const auto refused = [&](const wchar_t* fragment, int capacity, const wchar_t* bytes) {
        BroskTest::Records records;
        DiagData* record = records.Add(0);
        EXPECT_EQ(ReadText(fragment, capacity, record), 0);
        EXPECT_TRUE(Untouched(record));
        const auto messages = Messages();
        // This ASSERT returns only from the lambda, so the row ends there without the last check.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].rfind(L"Antwort des Steuergerätes: ", 0), 0u);
        EXPECT_EQ(messages[1], room(bytes));
    };
    const Case cases[] = {
        {"a dump is its bytes as upper-case hexadecimal",
         [&] {
             CString hex(L"old");
             EXPECT_EQ(m.DVXAPIVCGetFragmentDumpValue(session, 1, &log, Fragment(L"Pattern"), &hex), 1) << Error();
             // The three Pattern bytes come out as two upper-case hexadecimal digits each,
             // replacing the old text.
             EXPECT_EQ(hex.str(), L"007F80");
         }},
        {"a choice value that names no choice fails and stays -1",
         [&] {
             int value = 5;
             // Mode holds 7, which is none of its values. The getter returns 0 and writes -1, a
             // message is shown, and the error text stays empty.
             EXPECT_EQ(m.DVXAPIVCGetFragmentChoiceValue(session, 1, &log, Fragment(L"Mode"), &value), 0);
             EXPECT_EQ(value, -1);
             EXPECT_EQ(Messages(), std::vector<std::wstring>{L"Kein passendes Element gefunden."});
             EXPECT_EQ(Error(), L"");
         }},
        {"a text one byte shorter than the record's room is stored",
         [&] {
             BroskTest::Records records;
             DiagData* record = records.Add(0);
             // "ABC" is three bytes and needs a fourth for its end, which a capacity of 4 allows.
             // The length counts only the three.
             EXPECT_EQ(ReadText(L"Label", 4, record), 1) << Error();
             EXPECT_EQ(record->length, 3);
             EXPECT_EQ(record->type, DSP_TYPE_STRING);
             EXPECT_STREQ(reinterpret_cast<const char*>(record->data), "ABC");
             EXPECT_EQ(Messages(), std::vector<std::wstring>{L"Antwort des Steuergerätes: ABC"});
         }},
        {"a text as long as the record's room is refused", [&] { refused(L"Label", 3, L"3"); }},
        {"a record without room takes no text", [&] { refused(L"Label", -1, L"0"); }},
        {"a record that claims more room than its buffer takes no more than the buffer",
         [&] { refused(L"Notes", 100000, L"4098"); }},
        {"the string setter refuses a choice record without asking the runtime",
         [&] {
             BroskTest::Records records;
             DiagData* record = records.Text(DSP_TYPE_CHOICE, "XY");
             record->length = 2;
             // A choice-typed record is refused before the runtime is asked, so
             // VCSetFragmentStringValue is never called.
             EXPECT_EQ(m.DVXAPIVCSetFragmentStringValue(session, 1, &log, Fragment(L"Label"), record), 0);
             EXPECT_EQ(Calls("VCSetFragmentStringValue"), 0u);
             EXPECT_EQ(Messages(), std::vector<std::wstring>{
                                       L"Die Daten müssen für die Funktion 'VCSetFragmentStringValue' von Type "
                                       L"'DSP_TYPE_STRING' sein."});
         }},
        {"a text record of length 0 sets an empty text",
         [&] {
             BroskTest::Records records;
             // The record holds "XYZ" but keeps length 0, so the text that is set and read back is
             // empty.
             DiagData* record = records.Text(DSP_TYPE_STRING, "XYZ");
             EXPECT_EQ(m.DVXAPIVCSetFragmentStringValue(session, 1, &log, Fragment(L"Label"), record), 1) << Error();
             CString text(L"old");
             EXPECT_EQ(m.DVXAPIVCGetFragmentStringValue(session, 1, &log, Fragment(L"Label"), &text), 1);
             EXPECT_EQ(text.str(), L"");
             EXPECT_EQ(Messages().front(), L"Die Daten sind vom Type 'DSP_TYPE_STRING'.");
         }},
        {"the choice setter takes the choice of that name",
         [&] {
             // "high" has the value 2 among Mode's choices.
             EXPECT_EQ(SetMode("high"), 1) << Error();
             EXPECT_EQ(ModeChoice(), 2);
         }},
        {"of two choices of one name the first is taken",
         [&] {
             // "low" names both 1 and 3, and the first of these is taken.
             EXPECT_EQ(SetMode("low"), 1) << Error();
             EXPECT_EQ(ModeChoice(), 1);
         }},
        {"a name in other letter case is no choice",
         [&] {
             // Matching is case-sensitive, so "HIGH" finds nothing, the setter by index is never
             // called, and Mode keeps its value 7, which reads as -1.
             EXPECT_EQ(SetMode("HIGH"), 0);
             EXPECT_EQ(Calls("VCSetFragmentChoiceValueByIndex"), 0u);
             EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"Die Daten sind vom Type 'DSP_TYPE_CHOICE'.",
                                                              L"Das Meaning HIGH konnte nicht gefunden werden."}));
             EXPECT_EQ(Error(), L"");
             EXPECT_EQ(ModeChoice(), -1);
         }},
        {"a start on a slot without a channel asks nothing and says nothing",
         [&] {
             session->SetErrorText(L"vorher");
             // Only slot 1 has a channel. The one VCInit call is Restart's, and the session's
             // error text, its handle and the log are all left as they were.
             EXPECT_EQ(m.DVXAPIVCInit(session, 2, &log), 0);
             EXPECT_EQ(Calls("VCInit"), 1u);
             EXPECT_EQ(session->m_hVarcoding[2], 0u);
             EXPECT_EQ(Error(), L"vorher");
             EXPECT_TRUE(LogLines().empty());
         }},
        {"a failing end keeps the handle, and the next end passes the same one",
         [&] {
             const std::uint32_t handle = session->m_hVarcoding[1];
             Inject("VCExit", FaultKind::GlobalError, 1014, "belegt");
             EXPECT_EQ(m.DVXAPIVCExit(session, 1, &log), 0);
             // The failed end keeps the handle, so the retry can pass the same value. The trace
             // shows it passed both times.
             EXPECT_EQ(session->m_hVarcoding[1], handle);
             EXPECT_EQ(m.DVXAPIVCExit(session, 1, &log), 1) << Error();
             EXPECT_EQ(session->m_hVarcoding[1], 0u);
             std::vector<std::string> passed;
             for (const auto& entry : dorvex::sim::Trace()) {
                 if (entry.function == "VCExit") passed.push_back(entry.arguments);
             }
             const std::string argument = "varcoding=" + std::to_string(handle);
             EXPECT_EQ(passed, (std::vector<std::string>{argument, argument}));
         }},
        {"the byte and bit position names its runtime function without the VC",
         [&] {
             WORD bytePosition = 0, third = 0;
             BYTE bitPosition = 0;
             const std::uint32_t fragment = Fragment(L"Mode");
             Inject("VCGetByteAndBitPosByFragmentHandle", FaultKind::GlobalError, 1000, "kaputt");
             EXPECT_EQ(m.DVXAPIVCGetByteAndBitPosByFragmentHandle(session, 1, &log, fragment, &bytePosition,
                                                                  &bitPosition, &third),
                       0);
             // The STATUS part drops the "VC" from the runtime function's name, while the
             // parentheses give the wrapper's full name.
             EXPECT_EQ(Error(),
                       L"STATUS GetByteAndBitPosByFragmentHandle (DVXAPIVCGetByteAndBitPosByFragmentHandle()): kaputt");
         }},
        {"the runtime's no to a meaning is an answer, not a failure",
         [&] {
             int answer = 5;
             // The runtime's answer of 0 comes back as success, with answer set to 0 and no error
             // text.
             EXPECT_EQ(m.DVXAPIVCCanSetFragmentMeaningByPartNumberAndPartVersion(session, 1, &log, L"A9999999",
                                                                                 &answer),
                       1)
                 << Error();
             EXPECT_EQ(answer, 0);
             EXPECT_EQ(Error(), L"");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        c.check();
    }
}

TEST_F(VarcodingWrapperTest, EdgesOfTheDescriptionWrappers) {
    auto& m = manager();
    const Case cases[] = {
        {"a fragment without a name reads \"(null)\"",
         [&] {
             const Description d = ModeDescription();
             CString name(L"old");
             // The fault applies to a single call: the first read gives "(null)" and the next
             // gives "Mode".
             Inject("DIGetVarCodeFragName", FaultKind::Nothing);
             EXPECT_EQ(m.DVXAPIDIGetVarCodeFragName(session, 1, &log, d.fragment, &name), 1) << Error();
             EXPECT_EQ(name.str(), L"(null)");
             EXPECT_EQ(m.DVXAPIDIGetVarCodeFragName(session, 1, &log, d.fragment, &name), 1) << Error();
             EXPECT_EQ(name.str(), L"Mode");
         }},
        {"a choice item without a text reads \"(null)\"",
         [&] {
             const Description d = ModeDescription();
             CString item(L"old");
             Inject("DIVCFPreparationGetItemByIndex", FaultKind::Nothing);
             // Mode's choices are off, low, high and low, so index 2 reads as "high" once the
             // faulted call is past.
             EXPECT_EQ(m.DVXAPIDIVCFPreparationGetItemByIndex(session, 1, &log, d.ecu, d.preparation, 2, &item), 1);
             EXPECT_EQ(item.str(), L"(null)");
             EXPECT_EQ(m.DVXAPIDIVCFPreparationGetItemByIndex(session, 1, &log, d.ecu, d.preparation, 2, &item), 1);
             EXPECT_EQ(item.str(), L"high");
         }},
        {"the count of choice items fills 16 bits and no more",
         [&] {
             const Description d = ModeDescription();
             // next follows count in this struct, so writing 32 bits into count would change the
             // 0x5A5A. The count is 4 because the duplicate "low" is counted too.
             struct {
                 std::int16_t count = -1;
                 std::int16_t next = 0x5A5A;
             } counts;
             EXPECT_EQ(m.DVXAPIDIVCFPreparationNumberOfChoiceItems(session, 1, &log, d.preparation, &counts.count), 1);
             EXPECT_EQ(counts.count, 4);
             EXPECT_EQ(counts.next, 0x5A5A);
         }},
        {"an enumeration entry that the runtime leaves unset reads 0",
         [&] {
             const Description d = ModeDescription();
             int value = 77;
             // Entry 3 is the second "low", whose value is 3. When the runtime sets nothing, the
             // wrapper gives 0 instead of leaving the 77.
             EXPECT_EQ(m.DVXAPIDIPreparationGetEnumerationEntry(session, 1, &log, d.ecu, d.preparation, 3, &value), 1);
             EXPECT_EQ(value, 3);
             Inject("DIPreparationGetEnumerationEntry", FaultKind::Nothing);
             value = 77;
             EXPECT_EQ(m.DVXAPIDIPreparationGetEnumerationEntry(session, 1, &log, d.ecu, d.preparation, 3, &value), 1);
             EXPECT_EQ(value, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row restarts, so a fault injected in one row cannot reach the next.
        Restart();
        c.check();
    }
}
