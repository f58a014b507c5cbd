#pragma once
// The command line of the demo workshop's DC-flash job, as tools/run-demo.sh runs it.
#include <string>
#include <vector>

inline const std::vector<std::wstring> kDemoJob = {L"XQW66660123456789", L"MCM21T", L"6",
                                                   L"DJ_SecurityAccess_RequestSeed#DJ_SecurityAccess_SendKey", L"NONE",
                                                   L"1", L"-d:DC_Flash", L"-s:0014464502",
                                                   L"-DriverType:DRIVER_TYPE_CANHS", L"-Baudrate:500000",
                                                   L"-i:FN_ExtendedSession", L"-r:FN_HardReset", L"-EUROVIRUECKDOKU",
                                                   L"-ConfigurationCRC", L"-ZKB"};

// The command line of the demo workshop's legacy download job.
inline const std::vector<std::wstring> kDemoLegacyJob = {L"XQW77770123456789", L"HRVDM01", L"7",
                                                         L"FN_Open",           L"FN_Post", L"1"};
