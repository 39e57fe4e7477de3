/*
 * Checks how device operation options are parsed and how a wait box becomes a status line. The
 * parser is driven through a small loop that walks an argument vector as a main function would.
 * The status line is wrapped around a scripted interface that records what reaches it, once as a
 * terminal and once as a pipe.
 */
#include "cli/DeviceOperationsRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/ScriptedUserInterface.h"

namespace {

// Returns the parser's last result: 1 for an option taken, 0 for a word that is not one of these
// options, -1 for a bad value with the reason in problem. The words are taken by value because
// argv points into them and needs writable text.
int Parse(std::vector<std::string> words, CDeviceOperationOptions& options, std::string& problem) {
    // This has to come before the pointers are collected, since inserting can move the strings.
    // Element 0 is the program name, which i = 1 skips.
    words.insert(words.begin(), "vantor-batch");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    int i = 1;
    int result = 0;
    while (i < static_cast<int>(argv.size())) {
        result = ParseDeviceOperationOption(static_cast<int>(argv.size()), argv.data(), i, options,
                                            problem);
        if (result != 1)
            return result;
        // The parser gets i by reference and leaves it on the last word it used, so one step
        // reaches the next option: after "--fuses 3" that is the word behind the 3.
        ++i;
    }
    return result;
}

TEST(DeviceOperationOptions, ValuesAreCheckedBeforeAnythingRuns) {
    const struct {
        std::vector<std::string> words;
        int result;
    } cases[] = {
        {{"--program", "--verify"}, 1},
        {{"--limits", "0:0:1FFFF"}, 1},
        {{"--limits", "0:0"}, -1},
        {{"--limits", "0::FFFF"}, -1},       // an empty field
        {{"--limits", "0:0:12345678"}, -1},  // longer than the dialog's boxes
        {{"--limits", "0:0:FFZZ"}, -1},      // not hex
        {{"--fuses", "0x105"}, 1},
        {{"--fuses", "fuse"}, -1},
        {{"--fuses"}, -1},
        {{"--pre-check", "empty"}, 1},
        {{"--pre-check", "blank"}, -1},
        {{"--post-check", "checksum"}, 1},
        {{"--emulation", "maybe"}, -1},
        {{"--expect-checksum", "1A2B"}, 1},
        {{"--timeout", "30"}, 1},
        {{"--timeout", "0"}, -1},
        {{"--timeout", "-5"}, -1},
        {{"--timeout", "90000"}, -1},
        {{"--port", "COM1"}, 0},  // not one of these
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front() + (c.words.size() > 1 ? " " + c.words[1] : ""));
        CDeviceOperationOptions options;
        std::string problem;
        EXPECT_EQ(Parse(c.words, options, problem), c.result);
        // A problem is told for -1 and for no other result. An option of someone else (0) leaves
        // the text empty, so a caller can try it elsewhere.
        EXPECT_EQ(problem.empty(), c.result != -1) << problem;
    }
    CDeviceOperationOptions options;
    std::string problem;
    // The steps must keep the order of the command line, fuses before program before verify. The
    // timeout between them adds no step, and its 2 seconds are held as 2000 milliseconds.
    ASSERT_EQ(Parse({"--fuses", "3", "--program", "--timeout", "2", "--verify"}, options, problem),
              1);
    ASSERT_EQ(options.steps.size(), 3u);
    EXPECT_EQ(options.steps[0].kind, CDeviceOperationStep::Kind::Fuses);
    EXPECT_EQ(options.steps[1].kind, CDeviceOperationStep::Kind::Program);
    EXPECT_EQ(options.steps[2].kind, CDeviceOperationStep::Kind::Verify);
    EXPECT_EQ(options.timeoutMs, 2000u);
}

TEST(StatusLine, ReplacedInPlaceOnATerminalAndAbsentOnAPipe) {
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal);
        CScriptedUserInterface person;
        CStatusLineInterface line(person, terminal);
        // The line asks this function for its middle part; the time after it starts at 0:00:00.
        line.sockets = [] { return std::string("sockets 1-8"); };
        line.ShowWaitBox({6014, "Programming", "Programming Device"});
        EXPECT_EQ(line.Line(), "Programming: Programming Device, sockets 1-8, 0:00:00");
        line.HideWaitBox();
        EXPECT_EQ(line.Line(), "");
        if (terminal) {
            // Drawn as the terminal's one status line, which every other output
            // clears first; the line stands in for the box.
            EXPECT_EQ(person.steps,
                      (std::vector<std::string>{
                          "Programming: Programming Device, sockets 1-8, 0:00:00", ""}));
            EXPECT_TRUE(person.waitBoxes.empty());
        } else {
            // On a pipe nothing is drawn and the wait box goes on to the wrapped interface,
            // although Line() gives the same text in both cases.
            EXPECT_TRUE(person.steps.empty());
            EXPECT_EQ(person.waitBoxes.size(), 1u);
        }
    }
}

}  // namespace
