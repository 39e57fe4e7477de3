/*
 * Checks both directions of the hexadecimal conversion, parsing text into a 32-bit number and
 * formatting a number as text.
 */
#include <gtest/gtest.h>

#include "common/HexText.h"

TEST(HexText, ValueSkipsLeadingZerosAndXAndStopsAtFirstOtherCharacter) {
    struct Case {
        const char* text;
        uint32_t value;
    } const cases[] = {
        {"", 0},
        {"0", 0},
        {"0x1F", 0x1F},
        {"x0x0ff", 0xFF},
        {"7fff\r\n", 0x7FFF},
        {"1FFFF>", 0x1FFFF},
        {"zz12", 0},
        {"00A0", 0xA0},
        {"deadBEEF", 0xDEADBEEF},
        {"0a", 0xA},
        {"12 34", 0x12},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // text names the failing row.
    for (const auto& c : cases)
        EXPECT_EQ(HexTextValue(c.text), c.value) << c.text;
}

TEST(HexText, NumbersAreUpperCaseWithoutLeadingZeros) {
    EXPECT_EQ(HexText(0), "0");
    EXPECT_EQ(HexText(0x1fff), "1FFF");
    EXPECT_EQ(HexText(0x80000000u), "80000000");
}
