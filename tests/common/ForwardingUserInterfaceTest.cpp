// The base of every interface layer (the device operations' watch on the wait,
// the terminal's status line, the event stream): what a layer does not change
// reaches the person underneath. The device operations' own copy once lost the
// progress status and the step line.
#include <gtest/gtest.h>

#include "common/ForwardingUserInterface.h"
#include "testing/ScriptedUserInterface.h"

namespace {

TEST(ForwardingUserInterface, EveryCallALayerLeavesAloneReachesThePerson) {
    CScriptedUserInterface person;
    person.interrupt = true;
    person.needsIdleSlices = false;
    person.interruptDescriptor = 7;
    CForwardingUserInterface layer(person);

    layer.SetProgressStatus("Sending Serial Data...");
    layer.ShowStep("Programming: Programming Device, sockets 1-4, 0:00:03");
    layer.ShowWaitBox({6014, "Programming", "Programming Device"});
    layer.HideWaitBox();
    layer.SetProgress(40);
    layer.Idle();
    layer.RefreshViews();
    layer.Beep(BeepKind::Simple);

    EXPECT_EQ(person.progressStatuses, std::vector<std::string>{"Sending Serial Data..."});
    EXPECT_EQ(person.steps,
              std::vector<std::string>{"Programming: Programming Device, sockets 1-4, 0:00:03"});
    ASSERT_EQ(person.waitBoxes.size(), 1u);
    EXPECT_EQ(person.waitBoxes[0].status, "Programming Device");
    EXPECT_EQ(person.waitBoxesHidden, 1);
    EXPECT_EQ(person.progress, std::vector<int>{40});
    EXPECT_EQ(person.idleCalls, 1);
    EXPECT_EQ(person.refreshes, 1);
    EXPECT_EQ(person.beeps.size(), 1u);
    EXPECT_TRUE(layer.InterruptRequested());
    EXPECT_FALSE(layer.NeedsIdleSlices());
    EXPECT_EQ(layer.InterruptDescriptor(), 7);
}

}  // namespace
