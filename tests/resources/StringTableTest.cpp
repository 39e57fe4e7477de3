/*
 * Compares the string table with a second set of texts kept here, then checks lookup and
 * formatting at their edges. Three arrays pair a number with its exact text, and one test loads
 * each number and compares. The other tests cover the names of the check choices, numbers that
 * have no text, filling in an argument and the cap on formatted length.
 */
#include <gtest/gtest.h>

#include <string>

#include "resources/MessageIds.h"
#include "resources/StringTable.h"

namespace {

struct NumberedText {
    unsigned number;
    const char* text;
};

// The command lines as the programmer must receive them, typed in apart from the
// table so that a slip in either shows.
constexpr NumberedText kCommandTexts[] = {
    {9012, "R4\r"},    {9015, "R7\r"},        {9017, "R9\r"},      {9018, "RR\r"},
    {9019, "RD\r"},    {9020, "RE\r"},        {9022, "RB\r"},      {9024, "L\r"},
    {9025, "E\r"},     {9026, "V\r"},         {9027, "T\r"},       {9028, "S0 %s\r"},
    {9029, "S1 %s\r"}, {9030, "S3 %s\r"},     {9031, "SM %s \r"},  {9032, "SBO\r"},
    {9033, "SBE\r"},   {9034, "S1 %s\r"},     {9035, "SR %s\r"},   {9036, "SE %s\r"},
    {9037, "SO %s\r"}, {9038, "SD %s\r"},     {9039, "O\r"},       {9040, "P0\r"},
    {9041, "P1\r"},    {9042, "R5\r"},        {9043, "I\r"},       {9044, "SS %s\r"},
    {9045, "S3 %s\r"}, {9046, "RM\r"},        {9047, "Z\r"},       {9048, "F %s\r"},
    {9153, "R@\r"},    {9154, "S0 06E0E5\r"}, {9155, "U"},         {9157, "R6\r"},
    {9159, "M\r"},     {9161, "M1\r"},        {9162, "M0\r"},      {9163, "RF\r"},
    {9166, "RG\r"},    {9167, "SQ %s\r"},     {9169, "BM\r"},      {9172, "R3\r"},
    {9197, "RH\r"},    {9198, "S4\r"},        {9221, "PPR %d \r"}, {9222, "PPS %d \r"},
};

// The messages that the programmer's status digits decode to.
constexpr NumberedText kStatusMessages[] = {
    {9054, "Program Fail"},
    {9055, "Verify Fail"},
    {9061, "Illegal Bit Pattern ."},
    {9062, "Device Not Empty"},
    {9067, "Device Connection Error"},
    {9068, "Device Reversed"},
    {9118, "Test Array Failure"},
    {9069, "File Out Of Range"},
    {9056, "Security Fuse Fail"},
    {9065, "Command Not Supported By Programmer."},
    {9070, "File Download Error"},
    {9119, "Consecutive Failures On Handler"},
    {9058, "Programmer Memory Fail"},
    {9057, "Test Vectors Fail"},
    {9120, "Handler Time Out"},
    {9071, "Wrong Programmer Adaptor Fitted"},
    {9072, "Wrong Device Inserted"},
    {9121, "Mismatched Parts During ID Check"},
    {9122, "Illegal Address Encountered"},
    {9123, "Flash Fail"},
    {9059, "Electronic Identifier Fail"},
    {9081, "No Test Vectors Downloaded"},
    {9124, "Board File Load Error"},
    {9125, "Board File Not Yet Loaded"},
    {9126, "File Not Found"},
    {9127, "General File Error"},
    {9128, "Memory Allocation Error"},
    {9129, "Buffer Overflow"},
    {9066, "Command Aborted By Programmer."},
    {9243, "Wrong Bit Mode"},
    {9060, "Communication Error with Programmer"},
};

// Texts whose exact form other code relies on: the prompt\ntooltip pairs, the
// application's identity, the blank "in progress" line and the check names.
constexpr NumberedText kOtherTexts[] = {
    {1000, "Vantor 95 Windows Application\nrell95\nrell95 Document"},
    {2000, "Select a device.\nSelect device"},
    {2032, "Select new directory containing programmer  '.DAT'  data files."},
    {4000, "5.90.95"},
    {9145, "ResponseWindow"},
    {9146, "Messages"},
    {9147, "HighLight"},
    {9199, " "},
    {57344, "Vantor 95 Windows Application"},
    {57664, "Display program information, version number and copyright\nAbout Vantor 95"},
};

TEST(StringTable, TextsMatchTheirNumbers) {
    // The comparison is exact, so a lost "\r" or the space before it in "SM %s \r" counts as a
    // difference. EXPECT lets the loop go on after a mismatch, and the streamed number tells which
    // row failed.
    for (const NumberedText& row : kCommandTexts)
        EXPECT_EQ(LoadString(row.number), row.text) << row.number;
    for (const NumberedText& row : kStatusMessages)
        EXPECT_EQ(LoadString(row.number), row.text) << row.number;
    for (const NumberedText& row : kOtherTexts)
        EXPECT_EQ(LoadString(row.number), row.text) << row.number;
}

TEST(StringTable, CheckChoiceNamesFollowTheirChoices) {
    // Two lookups in a row: CheckChoiceName turns the choice into a string number, and LoadString
    // turns that into the text. The pre-check and post-check choices for no check both have to end
    // at "None".
    EXPECT_EQ(LoadString(CheckChoiceName(kPreCheckNone)), "None");
    EXPECT_EQ(LoadString(CheckChoiceName(kPreCheckIllegalBit)), "Illegal Bit Check");
    EXPECT_EQ(LoadString(CheckChoiceName(kPreCheckEmpty)), "Empty Check");
    EXPECT_EQ(LoadString(CheckChoiceName(kPostCheckNone)), "None");
    EXPECT_EQ(LoadString(CheckChoiceName(kPostCheckChecksum)), "Memory Checksum");
}

TEST(StringTable, UnknownNumberGivesNothing) {
    // 9168 is a control of the serialisation dialog and 9600 a baud rate; neither is text.
    for (unsigned number : {0u, 3003u, 8159u, 9168u, 9600u, 65535u}) {
        // HasString is the way to tell a missing text from a present one, since LoadString reports
        // a missing number only by an empty string.
        EXPECT_FALSE(HasString(number)) << number;
        EXPECT_EQ(LoadString(number), "") << number;
        // Without a format text the argument must not leak into the result: "x" is dropped.
        EXPECT_EQ(FormatString(number, "x"), "") << number;
    }
}

TEST(StringTable, FormatStringFillsTheArgument) {
    EXPECT_EQ(FormatString(9028, "06E0E5"), "S0 06E0E5\r");
    // 9222 holds "PPS %d \r", so this covers an integer argument where the line above covers a
    // string.
    EXPECT_EQ(FormatString(9222, 2), "PPS 2 \r");
}

TEST(StringTable, FormattedTextIsCappedAt255Characters) {
    // The fixed part is 3 characters before the argument and 1 after it, so 251 letters give 3 +
    // 251 + 1 = 255, the longest text that comes back whole.
    const std::string fits(255 - 4, 'A');  // "SR " + argument + "\r" is exactly 255
    EXPECT_EQ(FormatString(9035, fits.c_str()), "SR " + fits + "\r");

    const std::string tooLong(1000, 'B');
    const std::string capped = FormatString(9035, tooLong.c_str());
    // The size is asserted first, so a wrong length stops the test before two long strings are
    // compared.
    ASSERT_EQ(capped.size(), kMaxFormattedLength);
    // 3 characters of "SR " leave room for 252 of the 1000 letters. The cut takes the end of the
    // text, so the closing "\r" is lost too and the result is no longer a terminated command.
    EXPECT_EQ(capped, "SR " + std::string(252, 'B'));
    // The cap also holds for a format passed in directly, not only for one looked up by number.
    EXPECT_EQ(FormatText("%s", tooLong.c_str()).size(), kMaxFormattedLength);
}

}  // namespace
