/*
 * Checks the text side of the batch language without a program or a programmer: splitting a raw
 * line into count, prompt mark and command, then reading hex fields, quoted names, prompt
 * definitions and display escapes. Most checks are tables of an input and its expected result, so
 * a new rule is usually a new row. The functions keep no state between calls that the tests depend
 * on; positions and results travel through the arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "batch/BatchSyntax.h"

using namespace batch;

namespace {

TEST(BatchSyntax, LinePrefixesCountsCommentsAndLineEnds) {
    struct Case {
        const char* raw;
        CBatchLine::Kind kind;
        uint32_t repeat;
        bool prompt;
        const char* command;  // the text from the command on
    };
    // A line gets a newline at its end, but a comment cut takes that away, so "DP ; program" gives
    // a bare "DP". The cut ignores quotes, which is why the name with a semicolon ends at a. The
    // prompt mark may stand before or after the count, or both. The highest count is 1000000, and
    // a number too long for any integer type is an error too, not a wrapped small count.
    const Case cases[] = {
        {"   ", CBatchLine::Kind::Empty, 1, false, ""},
        {"; only a comment", CBatchLine::Kind::Empty, 1, false, ""},
        {"DP ; program", CBatchLine::Kind::Command, 1, false, "DP"},
        {"3 DV", CBatchLine::Kind::Command, 3, false, "DV\n"},
        {"0 DV", CBatchLine::Kind::Command, 1, false, "DV\n"},
        {"!2 DP", CBatchLine::Kind::Command, 2, true, "DP\n"},
        {"2! DP", CBatchLine::Kind::Command, 2, true, "DP\n"},
        {" ! 2 ! dp", CBatchLine::Kind::Command, 2, true, "dp\n"},
        {"FS \"a;b.hex\"", CBatchLine::Kind::Command, 1, false, "FS \"a"},
        {"FS \"x.hex\"\r", CBatchLine::Kind::Command, 1, false, "FS \"x.hex\"\n"},
        {"!\"Part %1 in\"", CBatchLine::Kind::PromptDefinition, 1, false, "!\"Part %1 in\"\n"},
        {"1000000 DV", CBatchLine::Kind::Command, 1000000, false, "DV\n"},
        {"1000001 DV", CBatchLine::Kind::Error, 1, false, ""},
        {"99999999999999999999 DV", CBatchLine::Kind::Error, 1, false, ""},
    };
    for (const Case& c : cases) {
        const CBatchLine line = ParseLine(c.raw, true);
        EXPECT_EQ(line.kind, c.kind) << c.raw;
        // For empty and error lines the remaining columns are fillers and are not compared.
        if (line.kind != CBatchLine::Kind::Command &&
            line.kind != CBatchLine::Kind::PromptDefinition)
            continue;
        EXPECT_EQ(line.repeat, c.repeat) << c.raw;
        EXPECT_EQ(line.prompt, c.prompt) << c.raw;
        EXPECT_EQ(line.text.substr(line.command), c.command) << c.raw;
    }
}

TEST(BatchSyntax, ALineLongerThanTheBufferIsOneErrorNotTwoCommands) {
    // The quote and 258 letters make exactly 259 characters, the longest line accepted. With DP
    // added, the tail must not come back as a program command.
    const std::string exact = "\"" + std::string(258, 'x');
    EXPECT_EQ(ParseLine(exact, true).kind, CBatchLine::Kind::Command);
    const CBatchLine longer = ParseLine(exact + "DP", true);
    EXPECT_EQ(longer.kind, CBatchLine::Kind::Error);
    EXPECT_EQ(longer.error, "line longer than 259 characters");
}

TEST(BatchSyntax, HexFieldsPadSkipAndRefuseWhatDoesNotFit) {
    struct Case {
        const char* text;
        int width;
        const char* result;  // nullptr: refused
        size_t end;          // position after the field
    };
    // Leading zeros do not count towards the width: 0000a5 fits two digits, a5b does not. A field
    // ends at the first other character and the rest of its word is skipped, so 12g4 gives 0012
    // and 0x1F gives 0, both ending at 4. A word with no hex digit at its start gives zeros and
    // leaves the position where it was.
    const Case cases[] = {
        {" 100 x", 6, "000100", 4}, {"a5b", 2, nullptr, 0},         {"0000a5", 2, "A5", 6},
        {"000", 4, "0000", 3},      {"zz", 4, "0000", 0},           {"12g4 next", 4, "0012", 4},
        {"1000000", 6, nullptr, 0}, {"123456789", 8, nullptr, 0},   {"0x1F", 4, "0000", 4},
        {"", 8, "00000000", 0},     {"ffffffff", 8, "FFFFFFFF", 8},
    };
    for (const Case& c : cases) {
        size_t pos = 0;
        const std::optional<std::string> field = ParseHexField(c.text, pos, c.width);
        // After a refusal the position is not checked, so the 0 in those rows means nothing.
        if (!c.result) {
            EXPECT_FALSE(field) << c.text;
            continue;
        }
        ASSERT_TRUE(field) << c.text;
        EXPECT_EQ(*field, c.result) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
    EXPECT_EQ(HexValue("00FFA0"), 0xFFA0u);
}

TEST(BatchSyntax, QuotedNamesTakeUtf8AndStopAtControlCharacters) {
    std::string name;
    // Bytes above 7F are negative where char is signed, and must not be taken for control
    // characters.
    EXPECT_EQ(ReadQuotedName("  \"d\xC3\xA9j\xC3\xA0.hex\" x", 0, name), QuotedName::Ok);
    EXPECT_EQ(name, "d\xC3\xA9j\xC3\xA0.hex");
    EXPECT_EQ(ReadQuotedName("file.hex", 0, name), QuotedName::NoOpeningQuote);
    EXPECT_EQ(ReadQuotedName("\"file.hex\n", 0, name), QuotedName::NotClosed);
    // The name has its closing quote but is too long, which gives the same result as a missing
    // one.
    EXPECT_EQ(ReadQuotedName("\"" + std::string(300, 'a') + "\"", 0, name), QuotedName::NotClosed);
}

TEST(BatchSyntax, PromptDefinitionsAndDisplayEscapes) {
    CPromptDefinition p = ParsePromptDefinition("!\"Place part %1 in the socket\"\n");
    EXPECT_TRUE(p.numbered);
    EXPECT_EQ(p.prefix + "3" + p.suffix, "Place part 3 in the socket");
    // The closing quote may be missing here, unlike in a file name. Without %1 the text is not
    // numbered and all of it is the prefix.
    p = ParsePromptDefinition("!\"Next one\\nplease\n");
    EXPECT_FALSE(p.numbered);
    EXPECT_EQ(p.prefix, "Next one\nplease");
    // An empty definition brings back the default text, which is numbered.
    p = ParsePromptDefinition("!\"\"\n");
    EXPECT_TRUE(p.numbered);
    EXPECT_EQ(p.prefix, kDefaultPromptPrefix);
    EXPECT_EQ(p.suffix, kDefaultPromptSuffix);

    int beeps = 0;
    // The unknown \q disappears, \a adds to the beep count and leaves no text, and \N works like
    // \n. The first quote without a backslash ends the text, so " rest" is dropped.
    EXPECT_EQ(DecodeDisplayText("a\\\"b\\N\\t\\q\\a\\\\c\" rest", beeps), "a\"b\n\t\\c");
    EXPECT_EQ(beeps, 1);
}

}  // namespace
