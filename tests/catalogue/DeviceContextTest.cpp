/*
 * Covers the state that device commands share and the helpers around it. The memory limits tests
 * hold how starts, stops and bit mode combine into the RAM stop, and how typed text becomes a
 * number. The rest checks the lookup of format codes, the values a context takes from stored
 * settings, the guard that marks a command as running, and the dialog that shows a result.
 */
#include <gtest/gtest.h>

#include "catalogue/CommandFrame.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/MemoryLimits.h"
#include "catalogue/ResultDlg.h"
#include "common/SettingsStore.h"
#include "testing/ScriptedUserInterface.h"

namespace {

TEST(MemoryLimits, DeviceStopAndBitModeReestablishRamStop) {
    CMemoryLimits limits;
    limits.SetBitMode(9175);  // 16 Bit: two bytes per address
    limits.SetRamStart(0x100);
    limits.SetDeviceStart(0);
    limits.SetDeviceStop(0x7FFF);
    // The stop is the RAM start plus the number of device addresses times the bytes per address,
    // minus one: 0x100 + 0x8000 * 2 - 1 = 0x100FF.
    EXPECT_EQ(limits.RamStop(), 0x100FFu);
    EXPECT_EQ(limits.RamStopText(), "0100FF");
    EXPECT_EQ(limits.DeviceStopText(), "007FFF");

    // Moving the RAM start alone leaves the RAM stop until the next re-establishing set.
    limits.SetRamStart(0x200);
    EXPECT_EQ(limits.RamStop(), 0x100FFu);
    limits.SetBitMode(9178);  // 32 Bit
    EXPECT_EQ(limits.BytesPerAddress(), 4);
    EXPECT_EQ(limits.RamStop(), 0x200u + 0x8000u * 4 - 1);

    limits.SetBitMode(1234);  // not a mode: one byte per address
    EXPECT_EQ(limits.BytesPerAddress(), 1);
    EXPECT_EQ(limits.RamStop(), 0x81FFu);

    // Unsigned 32-bit arithmetic: a start above the stop wraps, as the programmer's does.
    limits.SetRamStart(0);
    limits.SetDeviceStart(0x10);
    limits.SetDeviceStop(0x0F);
    // The device range counts 0x0F - 0x10 + 1 = 0 addresses, so the stop is 0 + 0 - 1, which wraps
    // to the highest 32-bit value.
    EXPECT_EQ(limits.RamStop(), 0xFFFFFFFFu);
    EXPECT_EQ(limits.RamStopText(), "FFFFFFFF");
}

TEST(MemoryLimits, TextsFollowTheHexTextRule) {
    CMemoryLimits limits;
    EXPECT_EQ(limits.RamStopText(), "00000000");
    limits.SetRamStartText("0x1F");
    EXPECT_EQ(limits.RamStart(), 0x1Fu);
    EXPECT_EQ(limits.RamStartText(), "0x1F");  // kept as typed
    limits.SetDeviceStartText("x10");
    EXPECT_EQ(limits.DeviceStart(), 0x10u);
    // Reading ends at the Z and leaves 0x1F. Unlike the RAM start text, a stop text is rewritten
    // from its value, and the device stop also moves the RAM stop: 0x1F + 0x10 - 1 = 0x2E.
    limits.SetDeviceStopText("1FZ3");
    EXPECT_EQ(limits.DeviceStop(), 0x1Fu);
    EXPECT_EQ(limits.DeviceStopText(), "00001F");
    EXPECT_EQ(limits.RamStop(), 0x1Fu + 0x10 - 1);
    limits.SetRamStopText("0X1F");  // capital X is not skipped
    EXPECT_EQ(limits.RamStop(), 0u);
    EXPECT_EQ(limits.RamStopText(), "000000");
    limits.SetRamStop(0x1234567);
    EXPECT_EQ(limits.RamStopText(), "1234567");

    CMemoryLimits copy = limits;
    const CMemoryLimits& same = copy;
    copy = same;  // assigning an object to itself keeps it
    EXPECT_EQ(copy.RamStopText(), "1234567");
    EXPECT_EQ(copy.DeviceStop(), 0x1Fu);
}

TEST(IoFormatTable, CodesNamesAndLookupIgnoringCase) {
    CIoFormatTable table;
    EXPECT_STREQ(table.CurrentCode(), "0");
    EXPECT_STREQ(table.CurrentName(), "Jedec No.3");
    table.currentIndex = 20;
    EXPECT_STREQ(table.CurrentCode(), "K");
    EXPECT_EQ(CIoFormatTable::CodeForName("jam"), "K");
    EXPECT_EQ(CIoFormatTable::CodeForName("MOTOROLA S-RECORD"), "5");
    EXPECT_EQ(CIoFormatTable::CodeForName("Binary"), "D");
    // Apart from case the name has to match in full; a mere beginning gives an empty code.
    EXPECT_EQ(CIoFormatTable::CodeForName("Motorola"), "");
    EXPECT_STREQ(CIoFormatTable::Code(10), "A");
    EXPECT_STREQ(CIoFormatTable::Name(18), "Intel 32 Bit");
}

TEST(DeviceContext, ReinitialiseRestoresTheChecksWithinTheirRanges) {
    struct Case {
        int pre, post;  // stored values; INT32 extremes must not overflow
        int preCheck, postCheck;
    } const cases[] = {
        {0, 1, 8159, 8164},
        {2, 0, 8161, 8163},
        {3, 2, 8160, 8163},
        {-1, -1, 8160, 8163},
        {2147483647, 2147483647, 8160, 8163},
    };
    // A stored pre check of 0 or 2 becomes 8159 plus the value, and one out of range becomes 8160.
    // The post check counts from 8163: 1 gives 8164, while 2 and -1 fall back to 8163.
    for (const Case& c : cases) {
        CMemorySettingsStore settings;
        settings.WriteInt("Settings", "PreProgCheck", c.pre);
        settings.WriteInt("Settings", "PostProgCheck", c.post);
        CDeviceContext context;
        context.deviceSelected = 1;
        context.editMode = 1;
        context.deviceLane = 3;
        context.Reinitialise(settings);
        EXPECT_EQ(context.preCheck, c.preCheck) << c.pre;
        EXPECT_EQ(context.postCheck, c.postCheck) << c.post;
        EXPECT_EQ(context.deviceSelected, 0);
        EXPECT_EQ(context.editMode, 0);
        EXPECT_EQ(context.deviceLane, 0);
    }
    CMemorySettingsStore empty;
    CDeviceContext context;
    // With nothing stored the results are 8159 and 8164, not the 8160 and 8163 used for values out
    // of range.
    context.Reinitialise(empty);
    EXPECT_EQ(context.preCheck, 8159);
    EXPECT_EQ(context.postCheck, 8164);
}

TEST(CommandFrame, HoldsBusyOnEveryWayOutAndOnlyBeepsWhenBusy) {
    CScriptedUserInterface ui;
    int busy = 0;
    StatusCode lastStatus = 0;
    {
        CCommandFrame frame(busy, lastStatus, ui);
        ASSERT_TRUE(frame.Entered());
        EXPECT_EQ(busy, 1);
        EXPECT_EQ(lastStatus, 9199);
        lastStatus = 9054;
        // The nested frame finds busy already at 1, so it beeps and does not enter; a command has
        // to ask Entered before it does its work.
        CCommandFrame nested(busy, lastStatus, ui);
        EXPECT_FALSE(nested.Entered());
        EXPECT_EQ(lastStatus, 9054);  // the running command's status is not touched
        EXPECT_EQ(ui.beeps, std::vector<BeepKind>{BeepKind::Simple});
    }
    EXPECT_EQ(busy, 0);
    {
        // The false argument leaves the previous status in place, where the first frame set 9199
        // on entry.
        CCommandFrame keep(busy, lastStatus, ui, false);
        EXPECT_EQ(lastStatus, 9054);
    }
    EXPECT_EQ(busy, 0);
}

TEST(ResultDlg, ShowResultBeepsThenShowsTheTexts) {
    CScriptedUserInterface ui;
    std::string caption, message;
    ui.OnNextDialog([&](CDialog& dialog) {
        // The cast to a reference throws if another kind of dialog turns up. The texts are copied
        // out because the checks run after ShowResult has returned.
        auto& result = dynamic_cast<CResultDlg&>(dialog);
        caption = result.caption;
        message = result.message;
        return IDOK;
    });
    ShowResult(ui, 9060, 9135);
    EXPECT_EQ(ui.beeps, std::vector<BeepKind>{BeepKind::Simple});
    EXPECT_EQ(ui.dialogsRun, std::vector<int>{6019});
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(message, "Communication Error with Programmer");
}

}  // namespace
