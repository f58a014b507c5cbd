#pragma once
// The state file of a simulated ECU: JSON (UTF-8) with the ECU it belongs to, the variant it
// reports, the data identifiers written to it, the flash key each flashed area holds and the
// parameter bytes it kept,
//   {"ecu": "MCM21T", "variant": "MCM21T_A", "dids": {"F1A0": "57 44 42"},
//    "flashed": {"CODE": "1234567890_002"}, "parameters": {"50": "12 34"}}
#include <filesystem>
#include <optional>
#include <string>

#include "EcuState.h"

namespace dorvex {

// Nothing when there is no such file; throws DescriptionError when the file is no
// state file or the state of another ECU than ecuName. descriptionFile names the
// description that names the state file.
std::optional<KeptState> ReadStateFile(const std::filesystem::path& file, const std::string& descriptionFile,
                                       const std::string& ecuName);

// Replaces the file as a whole (a temporary file of its own, then rename), under a lock that
// serialises the writers of one file: what changed from `before` to `now` goes over what the
// file holds by then (the whole of `now` when there is no file). False with a text on failure.
bool WriteStateFile(const std::filesystem::path& file, const KeptState& before, const KeptState& now,
                    std::string* error);

}  // namespace dorvex
