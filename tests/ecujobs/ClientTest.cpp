// The client that knows only Brosk's public header, run as a process of its own
// against a simulated ECU and interface described in files of a temporary workshop.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "TempDir.h"
#include "Watchdog.h"

namespace {

// status stays -1 when the pipe cannot be opened or the process does not exit normally.
struct Output {
    int status = -1;
    std::string text;
};

Output RunClient(const std::filesystem::path& folder) {
    // Single quotes keep blanks in the paths in one shell word, and 2>&1 puts the client's errors
    // into the same text.
    std::string command = std::string("'") + BROSK_CLIENT + "' '" + folder.string() + "' 2>&1";
    Output output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output.text += buffer;
    const int status = pclose(pipe);
    // WEXITSTATUS is read only after WIFEXITED, so a crash reads as -1, never as a made-up exit
    // code.
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// faults is inserted into the description as raw JSON, so it must be a valid array. The ini uses
// CRLF line ends.
void WriteWorkshop(const TempDir& dir, const std::string& faults = "[]") {
    dir.write("data/cbf/MCM21T.cbf", R"({
      "ecu": { "name": "MCM21T", "resources": [ {"pin": 14, "driverType": 4} ] },
      "runtime": { "version": "2.4.1", "compilationDate": "Jan 12 2026" },
      "faults": )" + faults + " }");
    dir.write("data/driver/dorvex.drv", R"({
      "interface": { "driverCodes": [4], "cable": 5,
        "cards": [ {"id": 4711, "hardwareName": "Dorvex PART-X",
                    "ignition": [ {"state": "on", "queries": 1}, {"state": "off"} ]} ] } })");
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
    // The client is expected to print the ignition as 1, then 0, matching the two states of the
    // card.
    for (const char* line : {"version=2.4.1\n", "date=Jan 12 2026\n", "card=4711\n", "hardware=Dorvex PART-X\n",
                             "cable=5\n", "ignition=1\nignition=0\n", "done\n"}) {
        EXPECT_NE(output.text.find(line), std::string::npos) << line << " in\n" << output.text;
    }
    EXPECT_FALSE(TempDir::read(dir / "client.log").empty());
}

TEST(BroskClient, TheRuntimesFatalErrorReachesTheClientWhereNothingGuardsIt) {
    Watchdog watchdog;
    TempDir dir;
    // The ignition query is not guarded: its fatal error ends up in the client.
    WriteWorkshop(dir, R"([ {"function": "DorvexCardIgnitionState", "kind": "fatal", "text": "Karte abgestürzt"} ])");
    const Output output = RunClient(dir.path());
    // Exit status 3 and the fatal text show that the runtime's fatal error reached the client's
    // own output.
    EXPECT_EQ(output.status, 3) << output.text;
    EXPECT_NE(output.text.find("fatal=Karte abgestürzt"), std::string::npos) << output.text;
}
