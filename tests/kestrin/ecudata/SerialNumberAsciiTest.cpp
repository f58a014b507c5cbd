// Which ECU variants show their serial number as characters.
#include <gtest/gtest.h>

#include "kestrin/shell/KestrinApp.h"

TEST(SerialNumberAscii, ListedVariantsInAnyLetterCase) {
    struct Case {
        const wchar_t* ecuName;
        int ascii;
    };
    const Case cases[] = {
        {L"SMUX101B", 1}, {L"CGW04T", 1},   // the ends of the list
        {L"MCM21T", 1},   {L"mcm21t", 1}, {L"Hvac501b", 1},
        {L"MCM21", 0},    {L"MCM21TX", 0}, {L"ACM21T", 0}, {L"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(theApp.m_FlashData.IsSerialNumberAscii(c.ecuName), c.ascii) << c.ecuName;
    }
}
