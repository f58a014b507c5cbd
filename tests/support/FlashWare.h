#pragma once
// A flash-ware (CFF) file of the simulated runtime: two areas whose meanings carry flash
// keys of part number 1234567890; ZGS 002 names a meaning in each area, ZGS 001 one in the
// first only. A flash key has one priority. The coding takes durationMs (scaled) and may fail at a share of the download.
#include <string>

inline const char* const kFlashKey = "1234567890_002";

inline std::string FlashWareJson(unsigned durationMs = 0, const std::string& failure = "") {
    return R"({ "cff": { "durationMs": )" + std::to_string(durationMs) + (failure.empty() ? "" : ", \"failure\": " + failure) +
           R"(,
  "areas": [
    {"name": "CODE", "meanings": [
      {"name": "CODE_002", "flashKey": "1234567890_002", "priority": 2,
       "segments": [ {"start": 65536, "length": 4096}, {"start": 131072, "length": 512} ]},
      {"name": "CODE_001", "flashKey": "1234567890_001", "priority": 1,
       "segments": [ {"start": 65536, "length": 4096} ]} ]},
    {"name": "DATA", "meanings": [
      {"name": "DATA_002", "flashKey": "1234567890_002", "priority": 2,
       "segments": [ {"start": 524288, "length": 256} ]} ]}
  ] } })";
}
