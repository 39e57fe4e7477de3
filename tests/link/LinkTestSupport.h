/*
 * Lets a test body run against a fake clock, UI and link, then checks at teardown that nothing was
 * left unfinished.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "testing/FakeSystem.h"
#include "testing/Replies.h"
#include "testing/ScriptedLink.h"
#include "testing/ScriptedUserInterface.h"

// A scripted programmer that must have been used exactly as scripted.
class ScriptedLinkTest : public ::testing::Test {
protected:
    // A derived fixture that overrides this must call it, or these checks are skipped.
    void TearDown() override {
        EXPECT_THAT(link.protocolErrors, ::testing::IsEmpty());
        EXPECT_EQ(link.StepsLeft(), 0u) << "scripted commands never sent";
        EXPECT_EQ(ui.busyDepth, 0) << "busy cursor left on";
        EXPECT_FALSE(link.AwaitingReply());
    }

    CFakeSystem system;
    CScriptedUserInterface ui;
    // Must stay declared after system, which its initializer uses: members are constructed in
    // declaration order.
    CScriptedLink link{system};
};
