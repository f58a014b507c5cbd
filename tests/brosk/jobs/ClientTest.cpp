// The client that knows only Brosk's public header, run as a process of its own
// against a simulated ECU and interface described in files of a temporary workshop.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "TempDir.h"
#include "Watchdog.h"

namespace {

struct Output {
    // -1 remains when popen failed or when the client did not end with a normal exit.
    int status = -1;
    std::string text;
};

Output RunClient(const std::filesystem::path& folder, const char* mode = "") {
    // Both paths are single-quoted for the shell, and 2>&1 sends the client's error output into
    // the same text.
    std::string command = std::string("'") + BROSK_CLIENT + "' '" + folder.string() + "' " + mode + " 2>&1";
    Output output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output.text += buffer;
    const int status = pclose(pipe);
    // Only a normal exit gives a status; a client ended by a signal is reported as -1.
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// The faults array is spliced into the ECU file as its "faults" entry; the default "[]" injects
// none.
void WriteWorkshop(const TempDir& dir, const std::string& faults = "[]") {
    dir.write("data/cbf/MCM21T.cbf", R"({
      "ecu": { "name": "MCM21T", "resources": [ {"pin": 14, "driverType": 4} ], "initType": 2,
        "idBlock": {"qzNumber": "0014460102", "shortIdCan": "M2T", "swVersion": 412},
        "services": [ { "name": "ReadTemperature",
                        "preparations": [ {"type": "choice", "choices": ["off", "on"]} ],
                        "presentations": [ {"type": "uword", "value": 873} ] } ],
        "uds": { "dids": [ {"id": "F190", "text": "WDB9634031L123456"} ] } },
      "runtime": { "version": "2.4.1", "compilationDate": "Jan 12 2026" },
      "faults": )" + faults + " }");
    // Card 4711 reports ignition on for one query and then off, which the client prints as
    // ignition=1 and then ignition=0.
    dir.write("data/driver/dorvex.drv", R"({
      "interface": { "driverCodes": [4], "cable": 5,
        "cards": [ {"id": 4711, "hardwareName": "Dorvex PART-X",
                    "ignition": [ {"state": "on", "queries": 1}, {"state": "off"} ]} ] } })");
    // CheckCable with CableId 3 and 5 accepts the driver's cable 5; FPS PIN=14 matches the ECU's
    // resource pin.
    dir.write("Brosk.ini",
              "[FILES]\r\nDriverPath=driver\\dorvex.drv\r\ncbfPath=cbf\r\nDebugLevel=4\r\n"
              "[Dorvex]\r\nDORVEXDriver=Part_X\r\nCheckCable=1\r\nCableId=3, 5\r\n[FPS]\r\nPIN=14\r\n");
}

}  // namespace

TEST(BroskClient, ReadsCardIgnitionAndRuntimeVersionFromTheSimulatedWorkshop) {
    Watchdog watchdog;
    TempDir dir;
    WriteWorkshop(dir);
    const Output output = RunClient(dir.path());
    EXPECT_EQ(output.status, 0) << output.text;
    for (const char* line : {"version=2.4.1\n", "date=Jan 12 2026\n", "card=4711\n", "hardware=Dorvex PART-X\n",
                             "cable=5\n", "ignition=1\nignition=0\n", "done\n"}) {
        EXPECT_NE(output.text.find(line), std::string::npos) << line << " in\n" << output.text;
    }
    // A nonempty client.log shows that the client also wrote its own log in the workshop folder.
    EXPECT_FALSE(TempDir::read(dir / "client.log").empty());
}

TEST(BroskClient, TheRuntimesFatalErrorReachesTheClientWhereNothingGuardsIt) {
    Watchdog watchdog;
    TempDir dir;
    // The ignition query is not guarded: its fatal error ends up in the client.
    WriteWorkshop(dir, R"([ {"function": "DorvexCardIgnitionState", "kind": "fatal", "text": "Karte abgestürzt"} ])");
    const Output output = RunClient(dir.path());
    // Exit status 3 together with the fault's text marks a fatal error that reached the client.
    EXPECT_EQ(output.status, 3) << output.text;
    EXPECT_NE(output.text.find("fatal=Karte abgestürzt"), std::string::npos) << output.text;
}

TEST(BroskClient, TalksToTheEcuAsTheProgramDoes) {
    Watchdog watchdog;
    TempDir dir;
    WriteWorkshop(dir);
    // The "ecu" mode makes the client open the ECU channel and read the ID block, run a job and
    // send a raw request.
    const Output output = RunClient(dir.path(), "ecu");
    EXPECT_EQ(output.status, 0) << output.text;
    for (const char* line : {"part=A0014460102\n", "short=M2T\n", "diag=---\n", "date=----\n", "sw=412\n",
                             "job=873\n", "raw=1 20 COMPLETE_MSG\n", "done\n"}) {
        EXPECT_NE(output.text.find(line), std::string::npos) << line << " in\n" << output.text;
    }
}

TEST(BroskClient, AFailedChannelOpenLeavesItsMessageAndNumberForTheCaller) {
    Watchdog watchdog;
    TempDir dir;
    // "every": true makes each CMInitChannel call fail with channel error 2142, so any retry also
    // fails.
    WriteWorkshop(dir, R"([ {"function": "CMInitChannel", "every": true, "kind": "channel", "number": 2142,
                             "text": "Zeitüberschreitung"} ])");
    const Output output = RunClient(dir.path(), "ecu");
    // Exit status 1 marks the failed open, with the error number still reported to the caller.
    EXPECT_EQ(output.status, 1) << output.text;
    EXPECT_NE(output.text.find("number=2142\n"), std::string::npos) << output.text;
    // The client has no thesaurus: the status check's text shows as its number.
    EXPECT_NE(output.text.find("failed=channel\nerror=[Text 22395]"), std::string::npos) << output.text;
}
