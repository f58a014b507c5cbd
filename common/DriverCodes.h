#pragma once
// The interface drivers that the program ini may name ([Dorvex] DORVEXDriver, compared
// without regard to case) and the driver code that the runtime's lookup takes for each.
struct DriverCode {
    const wchar_t* name;
    int code;
};

inline constexpr DriverCode kDriverCodes[] = {
    {L"Part_D", 2}, {L"Part_W", 8}, {L"Part_X", 4}, {L"Part_Y", 5},
    {L"Part_V", 10}, {L"Part_Z", 11}, {L"Part_J", 6}, {L"Part_T", 9},
};
