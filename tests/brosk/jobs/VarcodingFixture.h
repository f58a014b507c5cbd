/*
 * A coding test fixture: Prepare starts a session on the simulated ECU and opens channel 1 with
 * the MCM21T_A variant. It writes the coding file, registers the six part numbers that file uses
 * and creates the key, CRC and XML records through the library's exports. Run hands all of this,
 * together with the before and after job groups, to BroskDoVarcoding, and Read asks the ECU for a
 * DID afterwards to see what was coded. SetKeyOfSeed must come after Prepare or Restart and before
 * Run, because it reads a live seed and queues the key job. TearDown releases the records and
 * everything the fixture allocated; Restart chains TearDown and Prepare for each row of a table.
 */
#pragma once
// A simulated ECU with three coding domains, its coding file and the vehicle's part
// numbers for them; the unlock by its seed and key jobs; and the records of a coding run.
#include <memory>
#include <string>
#include <vector>

#include "BroskFixture.h"
#include "common/JobGroup.h"
#include "brosk/jobs/Brosk.h"
#include "seedkey/SeedKey.h"
#include "sumtor/Sumtor.h"

// Engine (4 bytes, locked behind access level 1): a choice of three items and a number;
// Brakes (6): a dump and a text; Body (2): a choice that no part number sets.
inline const char* const kCodingEcuJson = R"({
  "ecu": {
    "name": "MCM21T",
    "resources": [ {"pin": 14, "driverType": 4} ],
    "variants": [ {"name": "MCM21T_A"} ],
    "services": [
      {"name": "WVC_Engine", "request": "2E 01 0A"},
      {"name": "WVC_Brakes", "request": "2E 01 0B"},
      {"name": "WVC_Body", "request": "2E 01 0C"},
      {"name": "DJ_SecurityAccess_RequestSeed", "request": "27 01", "presentations": [ {"type": "dump", "answer": 2} ]},
      {"name": "DJ_SecurityAccess_SendKey", "request": "27 02", "preparations": [ {"type": "ubytep", "hex": true} ]},
      {"name": "DJ_Counter", "presentations": [ {"type": "uword", "value": 7} ]},
      {"name": "FN_HardReset", "request": "11 01"}
    ],
    "uds": {
      "security": [ {"level": 1, "seedLength": 4} ],
      "dids": [ {"id": "010A", "data": "11 22 33 44", "writable": true, "length": 4, "securityLevel": 1},
                {"id": "010B", "data": "00 00 00 00 00 00", "writable": true, "length": 6},
                {"id": "010C", "data": "00 00", "writable": true, "length": 2} ]
    },
    "coding": {
      "domains": [ {"name": "Engine", "length": 4, "writeService": "WVC_Engine"},
                   {"name": "Brakes", "length": 6, "writeService": "WVC_Brakes"},
                   {"name": "Body", "length": 2, "writeService": "WVC_Body"} ],
      "fragments": [
        {"name": "Retarder", "qualifier": "Q_Retarder", "domain": "Engine", "byte": 0, "bit": 4, "bits": 2,
         "type": "choice", "choices": [ {"name": "off", "value": 0}, {"name": "on", "value": 2}, {"name": "auto", "value": 3} ]},
        {"name": "Speed", "qualifier": "Q_Speed", "domain": "Engine", "byte": 1, "bits": 16, "type": "ulong", "unit": "km/h"},
        {"name": "Pattern", "qualifier": "Q_Pattern", "domain": "Brakes", "byte": 0, "bits": 16, "type": "dump"},
        {"name": "Label", "qualifier": "Q_Label", "domain": "Brakes", "byte": 2, "bits": 32, "type": "string"},
        {"name": "Lamp", "qualifier": "Q_Lamp", "domain": "Body", "byte": 0, "bits": 1, "type": "choice", "choices": ["off", "on"]}
      ]
    }
  }
})";

// Engine starts from 00 00 00 01. Retarder "on" has value 2 in the two bits from bit 4 of byte 0,
// which gives 0x20. Speed 90 puts 00 5A into bytes 1 and 2. DID 010A therefore reads 20 00 5A 01
// after coding, and Brakes reads AB CD 41 42 43 44 once Pattern is set.
inline const char* const kCodingFileJson = R"({"ccf": {"name": "MCM21T_1", "ecu": "MCM21T",
  "defaultStrings": [
    {"domain": "Engine", "name": "Standard", "partNumber": "A0010001", "zgs": 2, "data": "00 00 00 01"},
    {"domain": "Brakes", "name": "Base", "partNumber": "A0050005", "zgs": 1, "data": "00 00 41 42 43 44"},
    {"domain": "Body", "name": "Plain", "partNumber": "A0060006", "data": "01 80"} ],
  "meanings": [
    {"fragment": "Retarder", "name": "on", "partNumber": "A0020002", "zgs": 5, "value": "on"},
    {"fragment": "Speed", "name": "Speed 90", "partNumber": "A0030003", "value": 90},
    {"fragment": "Pattern", "name": "Pattern AB", "partNumber": "A0040004", "value": "AB CD"} ] }})";

// Whether the lines hold the rows in this order, among other lines.
inline bool InOrder(const std::vector<std::wstring>& messages, const std::vector<std::wstring>& rows) {
    // Each search starts at the line where the previous row was found, not after it. An empty rows
    // list returns true, and two equal rows can both match the same line.
    auto at = messages.begin();
    for (const auto& row : rows) {
        at = std::find(at, messages.end(), row);
        if (at == messages.end()) return false;
    }
    return true;
}

// A tag's value as the coding run left it, or "<unwritten>" where it wrote none.
inline std::wstring Value(const XMLTag& tag) { return tag.m_bWritten ? std::wstring(tag.m_pValue) : L"<unwritten>"; }

// Records and groups are owned here and are rebuilt by Restart; session comes from BroskTest and
// is cleared after its teardown.
class VarcodingTest : public BroskTest {
protected:
    void SetUp() override { Prepare(kCodingEcuJson, kCodingFileJson); }

    // BroskTest::SetUp must run before StartSession, and the session must exist before the three
    // records are created from it. ClearLog runs last, so the lines of the setup are not seen by
    // the tests.
    void Prepare(const std::string& ecuJson, const std::string& codingFileJson = kCodingFileJson, int debugLevel = 1) {
        BroskTest::SetUp();
        StartSession(debugLevel, "", ecuJson);
        OpenChannel(1);
        session->m_sChannelVariant[1] = L"MCM21T_A";
        ccfFile = CString(dir.write("data/CCF/MCM21T_1.ccf", codingFileJson).wstring());
        // Every part number in the coding file gets an entry with ZGS 002, so by default each
        // default string and meaning has a part number to match.
        for (const char* part : {"A0010001", "A0020002", "A0030003", "A0040004", "A0050005", "A0060006"}) {
            AddPartNumber(part, L"002");
        }
        CString fin(L"WDB9634031L123456"), none, seedJob(L"DJ_SecurityAccess_RequestSeed"),
            keyJob(L"DJ_SecurityAccess_SendKey"), ecu(L"MCM21T");
        key = BroskCreateConfigZKBData(session, &fin, &none, &seedJob, &keyJob, &ecu, 1, &log);
        crc = BroskCreateConfigCRC8Data(session, 1, &log);
        tree = BroskCreateXMLData(session, 1, &log);
        ClearLog();
    }

    // The records are destroyed while the session still exists, which is before
    // BroskTest::TearDown. The arrays are emptied after their entries are deleted, so a later
    // Prepare does not find dangling pointers.
    void TearDown() override {
        BroskDestroyConfigZKBData(session, key, 1, &log);
        BroskDestroyConfigCRC8Data(session, crc, 1, &log);
        BroskDestroyXMLData(session, tree, 1, &log);
        key = nullptr;
        crc = nullptr;
        tree = nullptr;
        for (void* entry : partNumbers) delete static_cast<PartNumberEntry*>(entry);
        partNumbers.RemoveAll();
        for (auto* group : {&before, &after}) {
            for (void* service : *group) {
                auto* s = static_cast<DiagserviceStruct*>(service);
                for (void* param : s->m_Params) delete static_cast<DiagserviceParam*>(param);
                delete s;
            }
            group->RemoveAll();
        }
        BroskTest::TearDown();
        session = nullptr;
    }

    // A fresh workshop, ECU and records for the next case of a table.
    void Restart(const std::string& ecuJson = kCodingEcuJson, const std::string& codingFileJson = kCodingFileJson,
                 int debugLevel = 1) {
        // The variant is reset because a test may change it, and the log is closed before Prepare
        // starts a new session.
        TearDown();
        log.Close();
        variant = L"MCM21T_A";
        Prepare(ecuJson, codingFileJson, debugLevel);
    }

    // A description or coding file with one passage put in the place of another.
    static std::string Replaced(std::string text, const std::string& passage, const std::string& replacement) {
        // Only the first occurrence is replaced. If the passage is missing, the test gets a
        // non-fatal failure and the text comes back unchanged.
        const std::size_t at = text.find(passage);
        EXPECT_NE(at, std::string::npos) << passage;
        if (at != std::string::npos) text.replace(at, passage.size(), replacement);
        return text;
    }

    void AddPartNumber(const char* part, const wchar_t* zgs) {
        auto* entry = new PartNumberEntry;
        entry->m_strPartNumber = CString(win32::AnsiToWide(part));
        entry->m_strZGS = zgs;
        partNumbers.Add(entry);
    }

    // The default type of -1 makes a service with no parameters; any type of 0 or more adds one
    // parameter holding the value. The service is freed by TearDown only if it was put into before
    // or after.
    static DiagserviceStruct* Service(const wchar_t* name, int type = -1, const wchar_t* value = L"") {
        auto* service = new DiagserviceStruct;
        service->m_strName = name;
        if (type >= 0) {
            auto* param = new DiagserviceParam;
            param->m_nType = type;
            param->m_strValue = value;
            service->m_Params.Add(param);
        }
        return service;
    }

    // Reads a seed of the ECU as the program would and sets its key into the key record.
    void SetKeyOfSeed() {
        // The single output slot receives the seed record. The seed bytes are turned into hex
        // text, then into the key text, and the key job queued in before sends that key during the
        // run. An ASSERT failure here leaves only this helper, not the test.
        Records inputs, outputs;
        outputs.Add(0);
        CString name(L"DJ_SecurityAccess_RequestSeed");
        ASSERT_EQ(BroskDoJob(session, &name, &inputs.list, &outputs.list, 0, 0, nullptr, 1, &log), 1) << Error();
        const std::vector<std::uint8_t> seed(outputs[0]->data, outputs[0]->data + outputs[0]->length);
        CString keyText(win32::AnsiToWide(*seedkey::KeyTextForSeedText(seedkey::HexText(seed))));
        BroskSetZKBKey(key, &keyText);
        before.Add(Service(L"DJ_SecurityAccess_SendKey"));
    }

    // The run's result is 1 on success and 0 on failure, as the tests expect.
    int Run(RepeatRecord* repeat = nullptr, int perDomain = 0, CPtrArray* only = nullptr, CPtrArray* leftOut = nullptr) {
        CString unused;
        return BroskDoVarcoding(session, 1, &log, &partNumbers, &ccfFile, &unused, &before, &after, &variant, 0, 0,
                                perDomain, repeat, crc, key, tree, 1, only, leftOut);
    }

    // The ECU's answer to a read of the data identifier.
    std::vector<std::uint8_t> Read(std::uint8_t high, std::uint8_t low) {
        // The response array carries three pointers: the payload buffer, the length and the kind
        // text. Only the first length bytes are returned, so if the call leaves length at 0 the
        // result is empty.
        Records request;
        request.Add(0, {0x22, high, low});
        std::vector<BYTE> bytes(RESPONSE_PAYLOAD_BYTES);
        int length = 0;
        std::vector<wchar_t> kind(RESPONSE_KIND_CHARS);
        ResponseArray response;
        response.Add(bytes.data());
        response.Add(&length);
        response.Add(kind.data());
        BroskExecDiagService_Response_New(session, request[0], &response, 0, 1, &log);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length);
    }


    // A line matches only when it equals the whole text, not when it merely contains it.
    bool Logged(const std::wstring& text) {
        const auto messages = Messages();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    // The path of the coding file written by Prepare, passed to every run.
    CString ccfFile;
    CString variant = L"MCM21T_A";   // the ECU variant the run is told
    // PartNumberEntry pointers created by AddPartNumber and deleted in TearDown.
    CPtrArray partNumbers;
    // The service groups run before and after the coding. Their services are allocated by Service
    // and freed in TearDown.
    JobGroup before, after;
    // The key record is created in Prepare with the seed and key job names. SetKeyOfSeed sets its
    // key.
    ConfigZKBData* key = nullptr;
    ConfigCRC8Data* crc = nullptr;
    XMLData* tree = nullptr;
};
