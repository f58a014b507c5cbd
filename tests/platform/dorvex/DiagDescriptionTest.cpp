/*
 * Feeds the runtime one faulty ECU description after another and checks that each start fails with
 * a description error whose text quotes the file and the key at fault. Each case is a fragment of
 * members put into an otherwise empty ecu object and written over the same bad.cbf, so no case
 * depends on the file of another. The expected text is matched as a substring, which lets a case
 * give only the distinctive part of the message.
 */
#include "DiagFixture.h"

// Faults in the diagnostic part of an ECU description stop the start with a text
// that names the file and the key.
TEST_F(DorvexTest, BadDiagnosticDescriptionsGiveACleanError) {
    struct Case {
        const char* ecu;        // members of the "ecu" object
        const char* expected;   // part of the error text
    };
    // Cases are grouped by the key they break: top-level text members, services with their
    // preparations, presentations and failures, the raw rules and default answer, the uds
    // identifiers, security levels and sessions, the identification block and the state file.
    // Every state-file case, however the name is spelled, must give the same without-a-folder
    // message.
    const Case cases[] = {
        {R"("protocol": 2)", "ecu.protocol must be a text"},
        {R"("services": [{"request": "22"}])", "ecu.services[0].name is missing"},
        {R"("services": [{"name": "A"}, {"name": "A"}])", "ecu.services[1]: the service is described twice"},
        {R"("services": [{"name": "A", "request": "2G"}])", "ecu.services[0].request must be a text of hexadecimal bytes"},
        {R"("services": [{"name": "A", "request": "22", "negative": true}])", "the answer to the request decides"},
        {R"("services": [{"name": "A", "request": "22", "securityAccess": 1}])", "the job sends its own requests"},
        {R"("services": [{"name": "A", "securityAccess": 2}])", "securityAccess must name a seed sub-function"},
        {R"("services": [{"name": "A", "preparations": [{"type": "word"}]}])", "no parameter type word"},
        {R"("services": [{"name": "A", "preparations": [{"type": "ubyte", "value": 256}]}])",
         "preparations[0].value must lie between 0 and 255"},
        {R"("services": [{"name": "A", "preparations": [{"type": "choice", "choices": ["a"], "value": "b"}]}])",
         "names no choice of the parameter"},
        {R"("services": [{"name": "A", "preparations": [{"type": "dump", "value": "01 02", "length": 3}]}])",
         "preparations[0].length differs from the length of the value"},
        {R"("services": [{"name": "A", "preparations": [{"type": 8, "value": 1}]}])", "a parameter of type 8 has no value"},
        {R"("services": [{"name": "A", "presentations": [{"type": "ubyte", "preparation": 0}]}])",
         "presentations[0].preparation names no preparation of the service"},
        {R"("services": [{"name": "A", "preparations": [{"type": "uword"}], "presentations": [{"type": "ubyte", "preparation": 0}]}])",
         "names a preparation of another type"},
        {R"("services": [{"name": "A", "presentations": [{"type": "ubyte", "value": 1, "answer": 2}]}])",
         "either a value or a part of the answer"},
        {R"("services": [{"name": "A", "presentations": [{"type": "ubytep", "value": "1A", "hex": true}]}])",
         "only a text from the answer is shown in hexadecimal digits"},
        {R"("services": [{"name": "A", "presentations": [{"type": "ubyte", "answer": 3, "hex": true}]}])",
         "only a text is written in hexadecimal digits"},
        {R"("services": [{"name": "A", "failures": [{"attempt": 0}]}])", "failures[0].attempt must lie between 1"},
        {R"("services": [{"name": "A", "failures": [{"attempt": 1, "kind": "fatal"}]}])", "must be channel, global or negative"},
        {R"("raw": {"rules": [{"request": "", "answer": [{}]}]})", "ecu.raw.rules[0].request must not be empty"},
        {R"("raw": {"rules": [{"request": "22", "answer": []}]})", "ecu.raw.rules[0].answer must hold a message"},
        {R"("raw": {"default": [{"kind": "partial"}]})", "ecu.raw.default[0].kind must be complete, data, last, refuse"},
        {R"("uds": {"dids": [{"id": "F1"}]})", "ecu.uds.dids[0].id must be two bytes"},
        {R"("uds": {"dids": [{"id": "F190", "securityLevel": 1}]})", "names no level of uds.security"},
        {R"("uds": {"security": [{"level": 2}]})", "ecu.uds.security[0].level must be odd"},
        {R"("uds": {"sessions": [1], "security": [{"level": 1, "session": 3}]})", "names no session of the sessions"},
        {R"("idBlock": {"shortIdCan": "C3"})", "ecu.idBlock.shortIdCan must be three characters"},
        {R"("stateFile": "")", "ecu.stateFile must not be empty"},
        {R"("stateFile": "../CPC302T.state")", "ecu.stateFile must be a file name without a folder"},
        {R"("stateFile": "..\\CPC302T.state")", "ecu.stateFile must be a file name without a folder"},
        {R"("stateFile": "..")", "ecu.stateFile must be a file name without a folder"},
        {R"("stateFile": "..?00002F..?00002FCPC302T.state")", "ecu.stateFile must be a file name without a folder"},
        {R"("stateFile": "..?00005CCPC302T.state")", "ecu.stateFile must be a file name without a folder"},
        {R"("stateFile": "?00002E?00002E")", "ecu.stateFile must be a file name without a folder"},
    };
    for (const Case& c : cases) {
        // The fragment goes between {"ecu": { and }}, so "protocol": 2 becomes {"ecu":
        // {"protocol": 2}}. Write returns the full path in the temporary folder, and the error
        // text must quote that path.
        const std::string file = Write("bad.cbf", std::string(R"({"ecu": {)") + c.ecu + "}}");
        // There are no gateway files, and the faulty file is the only ECU file. Streaming c.ecu
        // names the failing case in the gtest report.
        EXPECT_FALSE(Construct({}, {file})) << c.ecu;
        // TakeError resets the store it reads, so the next case does not see this case's error.
        const RuntimeError error = TakeError();
        EXPECT_EQ(error.number, DORVEX_E_DESCRIPTION) << c.ecu;
        // The path must appear in single quotes, exactly as Write returned it.
        EXPECT_NE(error.text.find("'" + file + "'"), std::string::npos) << error.text;
        // On a miss, the report shows both the case and the whole text the runtime gave.
        EXPECT_NE(error.text.find(c.expected), std::string::npos) << c.ecu << " gave: " << error.text;
    }
}
