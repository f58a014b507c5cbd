#pragma once
// The values of the job's command line that are numbers or lists, each read once where the
// line is checked. The option readers and the start-up take them from here, never from the line's text
// again, so that none of them can take a value that the check would refuse.
#include <optional>
#include <vector>

#include "afx/CString.h"

// One item of the -COMPAR: list.
struct CommandLineComParameter {
    CString name;   // in upper case
    int value = 0;
};

// One -m: value: "<id>=<service>", the id the byte of a group written in hexadecimal.
struct CommandLineModEntry {
    CString id;
    CString service;
    int number = 0;   // the id's value
};

struct CommandLineValues {
    int pin = 0;
    std::optional<int> finWormCounter;   // -SetFINWORM:'s value; nothing when it has none
    std::optional<int> baudrate;         // -Baudrate:'s value; nothing when it has none
    std::optional<std::vector<CommandLineComParameter>> comParameters;   // when the line holds -COMPAR:
    std::vector<CommandLineModEntry> modEntries;                         // every -m: with its service, in order
    std::vector<CString> skippedModValues;   // every -m: without "=" or service, as the line writes it
};
