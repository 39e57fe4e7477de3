/*
 * Checks how a file's format is guessed from its first bytes or from its name, and how a format
 * the person typed is read. Each of the three functions gives an index into the format table, or
 * nothing when it cannot tell.
 */
#include "transfer/FormatGuess.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Stands for no answer in the tables below; it must differ from every real index they use.
constexpr size_t kNone = 99;

size_t OrNone(std::optional<size_t> value) {
    return value.value_or(kNone);
}

TEST(FormatGuess, ContentDecidesBeforeTheName) {
    // The record type decides between the Intel formats: a type 04 record gives 18, type 02 stays
    // with 4. The last rows only begin like a known format and must give nothing.
    const struct {
        const char* head;
        size_t format;
    } cases[] = {
        {":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n", 4},
        {":020000040000FA\n:10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n", 18},
        {":020000021000EC\n:0100000000FF\n:00000001FF\n", 4},
        {"S00600004844521B\nS1130000000102030405060708090A0B0C0D0E0F74\nS9030000FC\n", 5},
        {"S2140000000001020304050607080900010203040506D2\n", 5},
        {"S3150000000000010203040506070809000102030405D1\r\n", 5},
        {"\x02$A0000,\r\n7F 4D CB 19\r\n\x03$S0123,\r\n", 9},
        {"00 01 02 FF\n", 9},
        {"\x02QF1024*\nL0000 0101*\nC1234*\n\x03"
         "0000",
         0},
        {"", kNone},
        {"\x7f"
         "ELF\x02\x01",
         kNone},
        {":10 is no record\n", kNone},
        {"S1 is not a record\n", kNone},
        {"001 02\n", kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrNone(GuessFormatFromContent(c.head)), c.format) << c.head;
}

TEST(FormatGuess, ExtensionsIgnoreCaseAndDirectories) {
    // A leading dot starts a name, not an extension, and a dot in a directory does not count.
    const struct {
        const char* path;
        size_t format;
    } cases[] = {
        {"fw.tbn", 10},  {"fw.INT", 4},         {"/a.b/fw.src", 5}, {"fw.hex", 18}, {"fw.bin", 13},
        {"pal.jed", 0},  {"pal.JDC", 0},        {"fit.pof", 17},    {"fw.ihx", 4},  {"fw.s19", 5},
        {"fw.s28", 5},   {"fw.s37", 5},         {"fw.srec", 5},     {"fw.mot", 5},  {"fw", kNone},
        {".hex", kNone}, {"dir.bin/fw", kNone}, {"fw.txt", kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrNone(GuessFormatFromName(c.path)), c.format) << c.path;
}

TEST(FormatGuess, FormatNamesAndCodes) {
    // Names, code letters and index numbers are all taken, in either case, but a name has to be
    // whole: "Intel" alone fits more than one.
    EXPECT_EQ(OrNone(ParseFormatName("intel 32 bit")), 18u);
    EXPECT_EQ(OrNone(ParseFormatName("I")), 18u);
    EXPECT_EQ(OrNone(ParseFormatName("d")), 13u);
    EXPECT_EQ(OrNone(ParseFormatName("4")), 4u);
    EXPECT_EQ(OrNone(ParseFormatName("JAM")), 20u);
    EXPECT_EQ(OrNone(ParseFormatName("Z")), kNone);
    EXPECT_EQ(OrNone(ParseFormatName("")), kNone);
    EXPECT_EQ(OrNone(ParseFormatName("Intel")), kNone);
}

}  // namespace
