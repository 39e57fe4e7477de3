/*
 * Checks the statistics counters and the dialog that edits them. Counts are raised on a
 * CStatistics object, copied into the dialog's text boxes by OnInitDialog, and written back by
 * OnOK once the edited text is accepted. A scripted user interface records messages and refreshes
 * in place of a real screen.
 */
#include <gtest/gtest.h>

#include "catalogue/Statistics.h"
#include "operations/StatisticsDlg.h"
#include "testing/ScriptedUserInterface.h"

namespace {

// Handled is the sum of passed, failed and pre-program failures: 3 + 1 + 2 = 6. The verify side
// works alike: 4 + 4 = 8.
TEST(Statistics, CountsKeepHandledEqualToTheirParts) {
    CStatistics stats;
    stats.AddProgramPassed(3);
    stats.AddProgramFailed(1);
    stats.AddPreProgFailed(2);
    stats.AddProgramPassed(0);
    stats.AddVectorFailed();
    stats.AddVerifyPassed(4);
    stats.AddVerifyFailed(4);
    EXPECT_EQ(stats.programmedHandled, 6u);
    EXPECT_EQ(stats.programmedPassed, 3u);
    EXPECT_EQ(stats.programmedFailed, 1u);
    EXPECT_EQ(stats.failedPreProgram, 2u);
    EXPECT_EQ(stats.failedVectorTest, 1u);  // not part of handled
    EXPECT_EQ(stats.verifyHandled, 8u);
    EXPECT_EQ(stats.verifyPassed, 4u);
    EXPECT_EQ(stats.verifyFailed, 4u);
    stats.ResetStatistics();
    for (uint32_t v : {stats.programmedHandled, stats.programmedPassed, stats.programmedFailed,
                       stats.failedPreProgram, stats.failedVectorTest, stats.verifyHandled,
                       stats.verifyPassed, stats.verifyFailed}) {
        EXPECT_EQ(v, 0u);
    }
}

TEST(Statistics, DialogShowsResetsAndReadsBack) {
    CStatistics counts;
    CStatisticsDlg stats(counts);
    CScriptedUserInterface ui;
    counts.AddProgramFailed(7);
    counts.AddVerifyPassed(2);
    stats.OnInitDialog(ui);
    // kControls order: 8092 handled, 8094 passed, 8096 failed, 8095 pre-prog, 8097
    // vectors, 8093 verify handled, 8099 verify passed, 8098 verify failed.
    EXPECT_EQ(stats.boxes[0], "7");
    EXPECT_EQ(stats.boxes[2], "7");
    EXPECT_EQ(stats.boxes[5], "2");
    EXPECT_EQ(stats.boxes[6], "2");
    EXPECT_EQ(stats.boxes[7], "0");

    // Spaces around the number are accepted, so this reads back as 12.
    stats.boxes[1] = " 12 ";
    EXPECT_TRUE(stats.OnOK(ui));
    EXPECT_EQ(counts.programmedPassed, 12u);

    stats.OnResetStats(ui);
    EXPECT_EQ(stats.boxes[0], "0");
    EXPECT_EQ(counts.programmedFailed, 0u);
    // This is the total for the whole test, covering loading, OK and reset together.
    EXPECT_EQ(ui.refreshes, 1);
}

TEST(Statistics, OkRefusesACountAbove65535AndChangesNothing) {
    CStatistics counts;
    CStatisticsDlg stats(counts);
    CScriptedUserInterface ui;
    // Puts 70000 in both verify boxes, so OK must refuse although the edited box 1 is valid.
    counts.AddVerifyPassed(70000);
    counts.AddProgramPassed(5);
    stats.OnInitDialog(ui);
    stats.boxes[1] = std::string("6");
    EXPECT_FALSE(stats.OnOK(ui));
    // Two boxes are out of range, yet one message is shown.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Please enter an integer between 0 and 65535.");
    EXPECT_EQ(counts.programmedPassed, 5u);
    EXPECT_EQ(counts.verifyPassed, 70000u);

    // Brings both verify boxes into range, leaving "1x" as the cause of the next refusal.
    stats.boxes[5] = stats.boxes[6] = "65535";
    stats.boxes[1] = "1x";
    EXPECT_FALSE(stats.OnOK(ui));
    EXPECT_EQ(ui.boxes.back().text, "Please enter an integer.");
    // The upper limit itself is accepted.
    stats.boxes[1] = "65535";
    EXPECT_TRUE(stats.OnOK(ui));
    EXPECT_EQ(counts.verifyPassed, 65535u);
}

}  // namespace
