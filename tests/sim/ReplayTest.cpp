/*
 * Parses a recorded serial conversation into timed bursts and plays the device's side of it back
 * to a program. Receive takes what the program sends and Poll hands out the recorded bytes that
 * are due. Both get the time as an argument, so the tests step through pauses without sleeping.
 * What the program sends is compared with the recording, and a mismatch or the end of the
 * recording goes to the report callback.
 */
#include "sim/Replay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

void Send(sim::CReplayPeer& peer, const std::string& text, uint64_t nowMs) {
    peer.Receive(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nowMs);
}

// A recording: a banner before any command, then R@ answered in two bursts
// 3 ms and 8 ms after it was sent, then V.
constexpr const char* kTrace =
    "# a comment\n"
    "\n"
    "   1000000 <- \\x00>\n"
    "   2000000 -> R@\\r\n"
    "   2003000 <- 2105\n"
    "   2008000 <- 5001\\r\\n>\n"
    "   3000000 -> V\\r\n"
    "   3000500 <- 4.12\\r\\n>\n";

TEST(Replay, ServesTheRecordedRepliesInOrderWithTheirPauses) {
    std::vector<sim::TraceBurst> bursts;
    std::string error;
    ASSERT_TRUE(sim::ParseTrace(kTrace, bursts, error)) << error;
    // Comment and blank lines do not count: three bursts to the program after the banner and two
    // commands make six, numbered from 1 in the reports.
    ASSERT_EQ(bursts.size(), 6u);
    std::vector<std::string> reports;
    sim::CReplayPeer peer(bursts, [&](const std::string& line) { reports.push_back(line); });

    // The length is given because the banner starts with a zero byte, which would end a plain C
    // string.
    EXPECT_EQ(Text(peer.Poll(100)), std::string("\0>", 2)) << "what came before any command";
    // UINT64_MAX means nothing is due until the program sends something.
    EXPECT_EQ(peer.NextEventMs(), UINT64_MAX);
    // Sent in pieces: the reply waits for the whole command.
    Send(peer, "R", 200);
    EXPECT_TRUE(peer.Poll(500).empty());
    Send(peer, "@\r", 500);
    // The pause runs from the piece that completes the command, at 500, not from the first one at
    // 200: 2003000 - 2000000 microseconds is 3 ms, so 503. The second burst follows at 500 + 8 =
    // 508.
    EXPECT_EQ(peer.NextEventMs(), 503u);
    EXPECT_TRUE(peer.Poll(502).empty());
    EXPECT_EQ(Text(peer.Poll(503)), "2105");
    EXPECT_EQ(Text(peer.Poll(508)), "5001\r\n>");
    Send(peer, "V\r", 600);
    // The recorded pause is 500 microseconds, less than one millisecond, so the reply is due at
    // once.
    EXPECT_EQ(Text(peer.Poll(600)), "4.12\r\n>");
    EXPECT_FALSE(peer.Diverged());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "replay: the recording ends after burst 6");
}

TEST(Replay, AProgramThatSendsSomethingElseIsToldAndGetsNoAnswer) {
    std::vector<sim::TraceBurst> bursts;
    std::string error;
    ASSERT_TRUE(sim::ParseTrace(kTrace, bursts, error)) << error;
    std::vector<std::string> reports;
    sim::CReplayPeer peer(bursts, [&](const std::string& line) { reports.push_back(line); });
    // Takes the banner away first, so that the empty Poll below speaks of the reply alone.
    peer.Poll(0);
    Send(peer, "R6\r", 10);
    EXPECT_TRUE(peer.Diverged());
    EXPECT_TRUE(peer.Poll(100000).empty());
    ASSERT_EQ(reports.size(), 1u);
    // The banner is burst 1, so the first command is burst 2.
    EXPECT_EQ(reports[0], "replay: burst 2 expected \"R@\\r\", the program sent \"R6\\r\"");
}

TEST(Replay, ATraceThatIsNotOneIsRefusedWithItsLine) {
    // Line numbers in the messages count from 1, and good lines before the bad one count too. A \x
    // escape needs two hex digits, so \x4 is refused like an unknown letter.
    const std::pair<const char*, const char*> cases[] = {
        {"12 -> R@\\r\nbogus\n", "line 2: no time in microseconds"},
        {"12 => R@\\r\n", "line 1: no direction (-> or <-) after the time"},
        {"12 -> R@\\q\n", "line 1: unknown escape \\q"},
        {"12 -> R@\\\n", "line 1: a backslash ends the line"},
        {"12 -> R@\\x4\n", "line 1: unknown escape \\x"},
        {"12 -> \n", "line 1: a burst without bytes"},
        {"12 -> A\n11 <- B\n", "line 2: the time goes backwards"},
    };
    for (const auto& [text, reason] : cases) {
        std::vector<sim::TraceBurst> bursts;
        std::string error;
        EXPECT_FALSE(sim::ParseTrace(text, bursts, error)) << text;
        EXPECT_EQ(error, reason) << text;
    }
}

}  // namespace
