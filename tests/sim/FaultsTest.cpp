/*
 * Checks the faults the simulator can be told to play: silence, hang-ups, noise, overlong replies,
 * chosen statuses, failing sockets and slow or missing answers. WithFault() turns a fault text
 * into engine options, and a CHarness built from them shows the effect in replies, socket masks
 * and timing. Most tests also send something the fault should leave alone, to show that it stays
 * confined to its target. The last test needs no fault text and sets a small receive buffer
 * instead.
 */
#include <gtest/gtest.h>

#include "EngineHarness.h"

namespace sim::testing {
namespace {

// Adds the parsed fault to the demo options. A text that does not parse marks the test as failed
// but lets it run on.
Options WithFault(const std::string& fault, const std::string& model = "VESPERA") {
    Options options = DemoOptions(model);
    std::string error;
    EXPECT_TRUE(ParseFault(fault, options.faults, error)) << error;
    return options;
}

// One text may yield several faults, as the three commands after no-answer do. A refused text has
// to leave the list empty and give an error message, and an accepted one must give none.
TEST(FaultsTest, ParsesEveryKindAndRefusesBadTexts) {
    struct Case {
        const char* text;
        bool ok;
        size_t faults;
    };
    const Case cases[] = {
        {"silence:R6:3", true, 1},     {"hangup:100", true, 1},     {"garbage:R6", true, 1},
        {"overlong:R9:9000", true, 1}, {"status:S0:1f", true, 1},   {"socket-fail:3", true, 1},
        {"not-empty", true, 1},        {"trickle:5", true, 1},      {"no-answer:R@,PPR,M", true, 3},
        {"silence:R6", false, 0},      {"status:S0:100", false, 0}, {"hangup", false, 0},
        {"trickle:-1", false, 0},      {"sparks:R6", false, 0},     {"status", false, 0},
        {"socket-fail:3:4", false, 0},
    };
    for (const Case& c : cases) {
        std::vector<Fault> faults;
        std::string error;
        EXPECT_EQ(ParseFault(c.text, faults, error), c.ok) << c.text;
        EXPECT_EQ(faults.size(), c.faults) << c.text;
        EXPECT_EQ(error.empty(), c.ok) << c.text;
    }
}

TEST(FaultsTest, SilenceAfterSomeBytesOfAReply) {
    // Three bytes of "101-5.90" come through and the rest never does. The fault is tied to R6, so
    // RM answers in full.
    CHarness sim(WithFault("silence:R6:3"));
    EXPECT_EQ(sim.Command("R6"), "101");
    EXPECT_EQ(sim.Command("RM"), Value("010108"));
}

TEST(FaultsTest, HangUpInTheMiddleOfAnUpload) {
    CHarness sim(WithFault("hangup:10"));
    sim.Command("SE FF");
    // The seven bytes answering SE do not count towards the limit; the upload itself still
    // delivers ten.
    EXPECT_EQ(sim.Command("O").size(), 10u);
    EXPECT_TRUE(sim.engine->HungUp());
    EXPECT_EQ(sim.Command("R6"), "");
}

TEST(FaultsTest, HangUpInTheMiddleOfADownload) {
    CHarness sim(WithFault("hangup:10"));
    sim.Command("SE FF");
    sim.Write("I\r");
    // Eight data bytes stay below the limit of ten although the command bytes came before them, so
    // only download data counts. The next eight cross it.
    sim.Write(std::string(8, 'x'));
    EXPECT_FALSE(sim.engine->HungUp());
    sim.Write(std::string(8, 'x'));
    EXPECT_TRUE(sim.engine->HungUp());
    EXPECT_EQ(sim.Drain(), "");
}

TEST(FaultsTest, GarbageBeforeTheReply) {
    CHarness sim(WithFault("garbage:R6:40"));
    std::string reply = sim.Command("R6");
    ASSERT_EQ(reply.size(), 40 + Value("101-5.90").size());
    EXPECT_EQ(reply.substr(40), Value("101-5.90"));
    EXPECT_EQ(reply.find('>'), reply.size() - 1);  // the noise holds no prompt
}

TEST(FaultsTest, OverlongReply) {
    CHarness sim(WithFault("overlong:R9"));
    std::string reply = sim.Command("R9");
    // No length is given in the fault text, so this pins the default to more than 8192 bytes.
    EXPECT_GT(reply.size(), 8192u);
    EXPECT_EQ(reply.find('>'), reply.size() - 1);
}

TEST(FaultsTest, ChosenStatusRefusesTheCommand) {
    CHarness sim(WithFault("status:S0:10"));
    EXPECT_EQ(sim.Command("S0 0A10E7"), Status("10"));
    EXPECT_EQ(sim.engine->Device()->name, "27512-XX");  // nothing was selected
}

TEST(FaultsTest, FailingSocketShowsInTheMasks) {
    CHarness sim(WithFault("socket-fail:3", "M502"));
    EXPECT_EQ(sim.Command("P1"), Status("01"));
    // The fault counts sockets from one, so socket 3 is bit 2 of the mask, 04. RG still shows all
    // eight as occupied.
    EXPECT_EQ(sim.Command("RF"), Value("04"));
    EXPECT_EQ(sim.Command("RG"), Value("FF"));
    EXPECT_EQ(sim.Command("V"), Status("02"));
    EXPECT_EQ(sim.Command("RF"), Value("04"));
    // Two healthy sockets must have received the same data despite the failure beside them.
    EXPECT_EQ(sim.engine->SocketImage(0), sim.engine->SocketImage(1));
}

TEST(FaultsTest, DeviceThatIsNotEmpty) {
    CHarness sim(WithFault("not-empty:1"));
    EXPECT_EQ(sim.Command("E"), Status("04"));
    sim.Command("PPS 2 ");
    // The check chosen with PPS 2 stops the command with the same status as E, and RF names the
    // first socket.
    EXPECT_EQ(sim.Command("P0"), Status("04"));
    EXPECT_EQ(sim.Command("RF"), Value("01"));
}

TEST(FaultsTest, TrickleSpacesEveryByte) {
    CHarness sim(WithFault("trickle:5"));
    sim.Write("\r");
    // An empty line is answered with seven bytes, one every 5 ms, so the last is due at 35 ms and
    // nothing is left at 100.
    for (uint64_t t = 5; t <= 35; t += 5)
        EXPECT_EQ(sim.engine->Poll(t).size(), 1u) << t;
    EXPECT_TRUE(sim.engine->Poll(100).empty());
}

TEST(FaultsTest, NoAnswerLikeAnOlderProgrammer) {
    CHarness sim(WithFault("no-answer:R@,PPR,M"));
    EXPECT_EQ(sim.Command("R@"), "");
    EXPECT_EQ(sim.Command("PPR %d "), "");
    EXPECT_EQ(sim.Command("M"), "");
    // The fault names M, and the whole word has to match, so M1 is still answered.
    EXPECT_EQ(sim.Command("M1"), Status("00"));
    EXPECT_EQ(sim.Command("R6"), Value("101-5.90"));
}

TEST(FaultsTest, SmallReceiveBufferOverflowsIntoADownloadError) {
    Options options = DemoOptions();
    options.rxBuffer = 64;
    // The buffer empties at one byte per millisecond. 256 bytes written at a single instant cannot
    // fit in 64.
    options.rxRate = 1000;
    CHarness fast(options);
    fast.Command("S1 D");
    fast.Command("SE FF");
    EXPECT_EQ(fast.Download(std::string(256, 'a')), Status("0B"));

    // The same bytes paced at the drain rate fit.
    CHarness paced(options);
    paced.Command("S1 D");
    paced.Command("SE FF");
    paced.Write("I\r");
    for (int i = 0; i < 16; ++i) {
        paced.Write(std::string(16, 'b'));
        // Sixteen milliseconds drain the sixteen bytes just written, so the buffer never fills up.
        // The pause is also far below the 200 ms that would end the download, hence the empty
        // polls.
        paced.now += 16;
        EXPECT_TRUE(paced.engine->Poll(paced.now).empty());
    }
    EXPECT_EQ(paced.Drain(), Status("00"));
    EXPECT_EQ(paced.engine->Ram()[255], 'b');
}

}  // namespace
}  // namespace sim::testing
