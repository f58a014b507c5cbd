#pragma once
// What the download library reads into fixed buffers, in characters without the closing zero.
// A longer value would reach it cut, as another folder, level or service: the program refuses
// such a value before the job touches anything, the library refuses a .mod entry it is about to
// use before its download sends anything.
#include "afx/Types.h"

// [FILES] cbfPath, gbfFile, DriverPath of the program ini.
inline constexpr DWORD kTavloPathSettingChars = 79;
// [Dorvex] DORVEXDriver and CheckCable of the program ini. Cut where nothing decides on them: a
// cut driver name matches none of the short driver names, as the whole one does, and only the
// first character of CheckCable counts.
inline constexpr DWORD kTavloDorvexSettingChars = 79;
// [FILES] DebugLevel of the program ini, read as its leading number.
inline constexpr DWORD kTavloDebugLevelChars = 7;
// The highest log level the library tells apart: from it on every line is logged, below 1 none.
inline constexpr int kTavloHighestLogLevel = 4;
// A service of the ECU's section of the .mod file, under the key a raw service looks up.
inline constexpr DWORD kTavloModServiceChars = 79;
// The pre-service, run where the .mod file has no service for the key.
inline constexpr DWORD kTavloFallbackServiceChars = 127;
// The ECU variant name that opens the channel.
inline constexpr DWORD kTavloEcuNameChars = 31;
