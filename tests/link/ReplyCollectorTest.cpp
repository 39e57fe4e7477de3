/*
 * Feeds the reply collector byte by byte and checks what it stores in the caller's buffer, when it
 * reports the prompt and how it treats a reply that is too long. The table tests share one helper,
 * which stops at the byte for which Take returns true. The last test drives a collector directly,
 * since Reset and bytes after completion need the object to live on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/ReplyCollector.h"

namespace {

// The two flags are independent: a reply too long for its buffer is both complete and overflowed
// once the prompt has come.
struct Collected {
    std::string text;
    bool complete;
    bool overflowed;
    size_t taken;  // bytes taken up to and including the prompt
};

Collected Collect(const std::string& input, size_t size) {
    // The collector is told of size bytes only, so a write beyond them lands in the filler and is
    // noticed.
    std::vector<char> buffer(size + 8, '#');  // guard bytes past the end must survive
    CReplyCollector collector(buffer.data(), size);
    size_t taken = 0;
    for (const char c : input) {
        ++taken;
        if (collector.Take(static_cast<uint8_t>(c)))
            break;
    }
    for (size_t i = size; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '#') << "written past end";
    // Length excludes the terminator, which must be there even when the reply is unfinished or
    // cut.
    EXPECT_EQ(buffer[collector.Length()], '\0');
    return {std::string(buffer.data()), collector.Complete(), collector.Overflowed(), taken};
}

TEST(ReplyCollector, DropsFlowControlAndGivesEveryCrItsLf) {
    using namespace std::string_literals;
    // The missing LF is added only when the byte after the CR shows that it is missing, so "abc\r"
    // is stored without one. A lone LF is kept as it is.
    const struct {
        std::string input;
        std::string stored;
        bool complete;
    } cases[] = {
        {"\r\n00\r\n>", "\r\n00\r\n>", true},
        {"\r00\r>", "\r\n00\r\n>", true},
        {"\r\r>", "\r\n\r\n>", true},
        {"\r>", "\r\n>", true},
        {"\r\0\x11\x13\n0A\r\n>"s, "\r\n0A\r\n>", true},  // dropped bytes do not separate CR LF
        {"\x11"
         "12\x13"
         "34\r\n>",
         "1234\r\n>", true},
        {"\n\r\n>", "\n\r\n>", true},
        {"abc", "abc", false},
        {"abc\r", "abc\r", false},
        {">rest", ">", true},
        {"\x80\xFF>", "\x80\xFF>", true},
    };
    for (const auto& c : cases) {
        const Collected got = Collect(c.input, 64);
        EXPECT_EQ(got.text, c.stored);
        EXPECT_EQ(got.complete, c.complete);
        EXPECT_FALSE(got.overflowed);
    }
    EXPECT_EQ(Collect(">rest", 64).taken, 1u);
}

TEST(ReplyCollector, TooLongReplyIsTakenToThePromptButStoredOnlyAsFarAsItFits) {
    // Size 7 holds six characters and the terminator. In "1234\rX>" the four digits, CR and added
    // LF fill it, so X is dropped; in "123\rX>" X still fits and the prompt does not.
    const struct {
        std::string input;
        size_t size;
        std::string stored;
        bool overflowed;
    } cases[] = {
        {"12345>", 7, "12345>", false},
        {"123456>", 7, "123456", true},
        {"1234567>", 7, "123456", true},
        // The LF a CR needs does not fit: neither it nor anything after is stored.
        {"12345\rX>", 7, "12345\r", true},
        {"1234\rX>", 7, "1234\r\n", true},
        {"123\rX>", 7, "123\r\nX", true},
        {">", 1, "", true},
    };
    for (const auto& c : cases) {
        const Collected got = Collect(c.input, c.size);
        EXPECT_EQ(got.text, c.stored) << c.input;
        EXPECT_EQ(got.overflowed, c.overflowed) << c.input;
        // The prompt completes the reply even where it could not be stored; otherwise a wait for
        // it would not end.
        EXPECT_TRUE(got.complete) << c.input;
    }
}

TEST(ReplyCollector, ResetStartsAFreshReply) {
    char buffer[16];
    CReplyCollector collector(buffer, sizeof buffer);
    for (const char c : std::string("AB\r"))
        collector.Take(static_cast<uint8_t>(c));
    collector.Reset();
    EXPECT_FALSE(collector.Take('X'));  // no LF: the CR belonged to the old reply
    EXPECT_TRUE(collector.Take('>'));
    EXPECT_STREQ(buffer, "X>");
    EXPECT_TRUE(collector.Take('Y'));  // complete: later bytes are not taken
    EXPECT_STREQ(buffer, "X>");
}

}  // namespace
