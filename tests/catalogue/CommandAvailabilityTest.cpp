/*
 * Checks which commands are enabled, checked and shown in a given state. CommandState needs only a
 * command number and a set of inputs, so the first two tests fill those inputs by hand, starting
 * from Ready and changing them row by row. The last test covers the step before that, where
 * AvailabilityInputs gathers the same inputs from a device context and a programmer link.
 */
#include <gtest/gtest.h>

#include "catalogue/CommandAvailability.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "catalogue/IoFormatTable.h"
#include "link/ProgrammerLink.h"
#include "testing/FakeSystem.h"

namespace {

// A device is selected, the link is ready, nothing is being edited: the state in
// which every device command would run. Each row changes one thing from it.
CAvailabilityInputs Ready(DeviceKind kind) {
    // Fields not set here keep their defaults, and the tests count on edit mode being off among
    // them.
    CAvailabilityInputs in;
    in.linkReady = true;
    in.deviceSelected = true;
    in.kind = kind;
    in.deviceHasValidFuse = true;
    // The code matters for a Pld: with '0' command 2013 is enabled and 2014 is not, and with 'K'
    // the two swap.
    in.ioFormatCode = '0';
    in.updateSupported = true;
    // State 1 leaves command 2034 enabled; the rows further down use 2 for its check mark and 0 to
    // hide it.
    in.emulationState = 1;
    return in;
}

TEST(CommandAvailability, DeviceCommandsFollowKindAndState) {
    const unsigned everyDeviceCommand[] = {2003, 2007, 2008, 2009, 2010, 2012, 2018, 2019};
    for (unsigned command : everyDeviceCommand) {
        for (DeviceKind kind : {DeviceKind::Prom, DeviceKind::Other, DeviceKind::Pld}) {
            EXPECT_TRUE(CommandState(command, Ready(kind)).enabled) << command;
        }
        CAvailabilityInputs in = Ready(DeviceKind::Prom);
        // The inputs are built afresh before each change, so a command that ignores one condition
        // cannot pass because of a change left over from the step before.
        in.deviceSelected = false;
        EXPECT_FALSE(CommandState(command, in).enabled) << command;
        in = Ready(DeviceKind::Prom);
        in.editMode = true;
        EXPECT_FALSE(CommandState(command, in).enabled) << command;
        in = Ready(DeviceKind::Prom);
        in.linkReady = false;
        EXPECT_FALSE(CommandState(command, in).enabled) << command;
    }

    // command, enabled for Prom / Other / Pld
    struct ByKind {
        unsigned command;
        bool prom, other, pld;
    } const kinds[] = {
        {2005, true, false, false}, {2016, true, false, false}, {2034, true, false, false},
        {2006, true, true, false},  {2015, true, true, false},  {2014, true, true, false},
        {2011, false, false, true}, {2013, false, false, true}, {2004, true, true, true},
    };
    for (const ByKind& row : kinds) {
        EXPECT_EQ(CommandState(row.command, Ready(DeviceKind::Prom)).enabled, row.prom)
            << row.command;
        EXPECT_EQ(CommandState(row.command, Ready(DeviceKind::Other)).enabled, row.other)
            << row.command;
        EXPECT_EQ(CommandState(row.command, Ready(DeviceKind::Pld)).enabled, row.pld)
            << row.command;
    }
}

TEST(CommandAvailability, SpecialRules) {
    struct Row {
        const char* what;
        unsigned command;
        // A lambda without captures converts to this plain function pointer. It gets the Ready
        // state by reference and may replace it whole, as the exit edit and batch rows do to show
        // that neither needs a link or a device.
        void (*change)(CAvailabilityInputs&);
        bool enabled, checked, shown;
    } const rows[] = {
        {"fuse needs a valid fuse", 2004,
         [](CAvailabilityInputs& in) { in.deviceHasValidFuse = false; }, false, false, true},
        {"link count not in JAM", 2013,
         [](CAvailabilityInputs& in) { in.kind = DeviceKind::Pld, in.ioFormatCode = 'K'; }, false,
         false, true},
        {"CRC of a Pld only in JAM", 2014,
         [](CAvailabilityInputs& in) { in.kind = DeviceKind::Pld, in.ioFormatCode = 'K'; }, true,
         false, true},
        {"serialisation shows its flag", 2006,
         [](CAvailabilityInputs& in) { in.serialisationEnabled = true; }, true, true, true},
        {"serialisation checked even when disabled", 2006,
         [](CAvailabilityInputs& in) { in.serialisationEnabled = true, in.editMode = true; }, false,
         true, true},
        {"emulation on is checked", 2034, [](CAvailabilityInputs& in) { in.emulationState = 2; },
         true, true, true},
        {"no emulation: disabled, unchecked, gone", 2034,
         [](CAvailabilityInputs& in) { in.emulationState = 0; }, false, false, false},
        {"update needs the model's support", 2031,
         [](CAvailabilityInputs& in) { in.updateSupported = false; }, false, false, true},
        {"update needs no device", 2031, [](CAvailabilityInputs& in) { in.deviceSelected = false; },
         true, false, true},
        {"select device needs no device", 2000,
         [](CAvailabilityInputs& in) { in.deviceSelected = false; }, true, false, true},
        {"select device not while editing", 2000,
         [](CAvailabilityInputs& in) { in.editMode = true; }, false, false, true},
        {"keypad not without link", 2017, [](CAvailabilityInputs& in) { in.linkReady = false; },
         false, false, true},
        {"statistics not while editing", 2035, [](CAvailabilityInputs& in) { in.editMode = true; },
         false, false, true},
        {"communications without a link", 2002,
         [](CAvailabilityInputs& in) { in.linkReady = false, in.editMode = true; }, true, false,
         true},
        {"communications not during a block transfer", 2002,
         [](CAvailabilityInputs& in) { in.blockTransferPending = true; }, false, false, true},
        {"exit edit always", 2028,
         [](CAvailabilityInputs& in) { in = CAvailabilityInputs(), in.editMode = true; }, true,
         false, true},
        {"batch always", 2036, [](CAvailabilityInputs& in) { in = CAvailabilityInputs(); }, true,
         false, true},
    };
    for (const Row& row : rows) {
        CAvailabilityInputs in = Ready(DeviceKind::Prom);
        row.change(in);
        const CCommandAvailability state = CommandState(row.command, in);
        // The flags are compared one by one because they do not follow from each other: 2006 in
        // edit mode is disabled but still checked, and 2034 with state 0 is hidden as well as
        // disabled.
        EXPECT_EQ(state.enabled, row.enabled) << row.what;
        EXPECT_EQ(state.checked, row.checked) << row.what;
        EXPECT_EQ(state.shown, row.shown) << row.what;
    }
}

TEST(CommandAvailability, InputsComeFromTheContextAndTheLink) {
    CDevice device("PAL16L8", "5F0001");
    device.kind = DeviceKind::Pld;
    // One entry away from the start is enough to count as a valid fuse, so looking at the first
    // entry alone would fail here.
    device.fuseValid[31] = 1;
    CIoFormatTable formats;
    formats.currentIndex = 20;
    CDeviceContext context;
    context.currentDevice = &device;
    context.ioFormats = &formats;
    context.deviceSelected = 1;
    context.emulationState = 2;

    // A null link is accepted and counts as not ready, even with a device selected.
    EXPECT_FALSE(AvailabilityInputs(context, nullptr, true).linkReady);

    CFakeSystem system;
    CProgrammerLink link(system);
    link.Configure(CLineSettings{});
    CAvailabilityInputs in = AvailabilityInputs(context, &link, true);
    EXPECT_TRUE(in.linkReady);
    EXPECT_EQ(in.kind, DeviceKind::Pld);
    EXPECT_TRUE(in.deviceHasValidFuse);
    EXPECT_EQ(in.ioFormatCode, 'K');
    EXPECT_EQ(in.emulationState, 2);
    EXPECT_TRUE(in.updateSupported);

    const uint8_t load[] = {'L', '\r'};
    // The link watches what is sent: after L and a carriage return it reports a pending block
    // transfer and is no longer ready. If the write failed, the checks below would prove nothing.
    ASSERT_EQ(link.Write(load, sizeof load), 0);
    in = AvailabilityInputs(context, &link, false);
    EXPECT_FALSE(in.linkReady);
    // Pending is a separate input from not ready, since 2002 stays enabled without a link but not
    // during a transfer.
    EXPECT_TRUE(in.blockTransferPending);
}

}  // namespace
