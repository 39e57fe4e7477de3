/*
 * Checks that the trace writer turns bursts of serial bytes into text lines that can be read back
 * without loss. The first tests work on the static line formatter alone, comparing it with literal
 * text and then passing its output to the replay parser. The later ones drive a trace object
 * through Sent, Received and EndBurst, with a captured variable as its clock, so burst boundaries
 * depend on the test and not on the machine's speed. Finished lines are seen through a listener or
 * in the file on disk.
 */
#include "link/ProtocolTrace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "sim/Replay.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string Line(uint64_t us, bool sent, const std::string& bytes) {
    const std::vector<uint8_t> b = Bytes(bytes);
    return CProtocolTrace::FormatLine(us, sent, b.data(), b.size());
}

TEST(ProtocolTrace, BytesArePrintableAsTheyAreAndEscapedOtherwise) {
    // The third input is built with an explicit length because its leading NUL would otherwise end
    // it at once. A backslash is doubled so that a literal one cannot be taken for the start of an
    // escape.
    const std::pair<std::string, std::string> cases[] = {
        {"R@\r", "R@\\r"},
        {"21055001\r\n>", "21055001\\r\\n>"},
        {std::string("\x00\x7F\xFF\t", 4), "\\x00\\x7F\\xFF\\x09"},
        {"a\\b", "a\\\\b"},
        {"a b", "a b"},
        {"ab ", "ab\\x20"},  // a blank at the end of the line would not survive an editor
        {"\x1B[", "\\x1B["},
    };
    // The time is right-aligned in 13 columns: 42 gets eleven blanks in front, while the 13 digits
    // below fill the field.
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(Line(42, true, bytes), "           42 -> " + text) << text;
    EXPECT_EQ(Line(1234567890123, false, ">"), "1234567890123 <- >");
}

TEST(ProtocolTrace, WhatTheWriterWritesTheReplayReadsBackByteForByte) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(17);
    std::string text = std::string(CProtocolTrace::Heading()) + "\n";
    std::vector<std::vector<uint8_t>> written;
    for (int n = 0; n < 300; ++n) {
        std::vector<uint8_t> bytes(1 + random() % 40);
        // About one byte in four is forced to a blank, so some 75 of the 300 bursts end in one,
        // the case that needs escaping.
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random() % 4 == 0 ? ' ' : random());
        written.push_back(bytes);
        text += CProtocolTrace::FormatLine(1000 + n, n % 2 == 0, bytes.data(), bytes.size()) + "\n";
    }
    std::vector<sim::TraceBurst> bursts;
    std::string error;
    // Both checks stop the test on failure, because the loop indexes written by the number of
    // parsed bursts.
    ASSERT_TRUE(sim::ParseTrace(text, bursts, error)) << error;
    ASSERT_EQ(bursts.size(), written.size());
    for (size_t i = 0; i < bursts.size(); ++i) {
        EXPECT_EQ(bursts[i].bytes, written[i]) << i;
        EXPECT_EQ(bursts[i].sent, i % 2 == 0);
        EXPECT_EQ(bursts[i].timeUs, 1000 + i);
    }
}

TEST(ProtocolTrace, OneLinePerBurstTimedAtItsFirstByte) {
    uint64_t now = 1000;
    CProtocolTrace trace([&] { return now; });
    std::vector<std::string> lines;
    trace.AddListener([&](const std::string& line) { lines.push_back(line); });
    const auto received = [&](const std::string& text) {
        const std::vector<uint8_t> b = Bytes(text);
        trace.Received(b.data(), b.size());
    };
    const std::vector<uint8_t> command = Bytes("R@\r");
    trace.Sent(command.data(), command.size());
    EXPECT_TRUE(lines.empty()) << "a burst is complete only when it ends";
    now += 700;
    // The sent burst began at 1000, so its line bears that time and not 1700, when the reply ended
    // it.
    received("2105");  // a direction change ends the sent burst
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "         1000 -> R@\\r");
    // The gap limit is inclusive: a pause of exactly kBurstGapUs joins the burst, one microsecond
    // more splits it.
    now += CProtocolTrace::kBurstGapUs;  // still the same burst
    received("5001\r\n>");
    now += CProtocolTrace::kBurstGapUs + 1;
    received("!");  // too late for it: a burst of its own
    trace.EndBurst();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "         1700 <- 21055001\\r\\n>");
    // Eight literal blanks fit a time of five digits; a gap constant that changes the length of
    // now needs other padding here.
    EXPECT_EQ(lines[2], "        " + std::to_string(now) + " <- !");

    // A long burst is cut into lines, each timed at the burst's first byte.
    lines.clear();
    const std::vector<uint8_t> block(CProtocolTrace::kBytesPerLine * 2 + 10, 'A');
    trace.Sent(block.data(), block.size());
    trace.EndBurst();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], Line(now, true, std::string(CProtocolTrace::kBytesPerLine, 'A')));
    EXPECT_EQ(lines[2], Line(now, true, std::string(10, 'A')));
    trace.EndBurst();
    EXPECT_EQ(lines.size(), 3u) << "nothing pending, nothing written";
}

TEST(ProtocolTrace, TheFileHoldsTheHeadingAndEachLineAsSoonAsItIsComplete) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vantor-trace-" + std::to_string(::getpid()) + ".txt");
    {
        uint64_t now = 5;
        CProtocolTrace trace([&] { return now; });
        std::string error;
        ASSERT_TRUE(trace.OpenFile(path.string(), error)) << error;
        const std::vector<uint8_t> command = Bytes("V\r");
        trace.Sent(command.data(), command.size());
        trace.EndBurst();
        // The trace is still open while the file is read, so a line left in a buffer until close
        // would be missed.
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_EQ(text.str(),
                  std::string(CProtocolTrace::Heading()) + "\n" + "            5 -> V\\r\n");
    }
    std::filesystem::remove(path);

    CProtocolTrace trace;
    std::string error;
    // The message has to name both the path and the system's own reason.
    EXPECT_FALSE(trace.OpenFile("/no/such/dir/trace.txt", error));
    EXPECT_NE(error.find("/no/such/dir/trace.txt"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // A full disk refuses the heading already.
    CProtocolTrace full;
    // On Linux this device opens normally and fails writes with ENOSPC, so OpenFile must push the
    // heading out and check the result before it returns.
    EXPECT_FALSE(full.OpenFile("/dev/full", error));
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
}

}  // namespace
