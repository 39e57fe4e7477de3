/*
 * Drives the device selection dialog through its event handlers and reads back the fields that
 * hold its lists, search texts and selections. OnInitDialog has to run first, since it fills the
 * dialog from the catalogue and the current choice. Choosing a manufacturer refills the device
 * list, typing in a search box moves the selection by prefix, and OnOK hands out the chosen pair.
 * Which box has the focus decides how far typing and selecting reach into the other controls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalogue/DeviceSelectDlg.h"
#include "catalogue/ManufacturerList.h"
#include "testing/ScriptedUserInterface.h"

namespace {

using ::testing::ElementsAre;

class DeviceSelectDlgTest : public ::testing::Test {
protected:
    // Two AMD codes share the pattern 0xxB2C with the current device, while ATMEL's 1A1B2C differs
    // in its first character. Empty Corp has no devices, and the lower-case at28c64 serves the
    // searches that ignore case.
    DeviceSelectDlgTest() {
        intel = catalogue.Add("INTEL");
        current = intel->AddDevice("27512-XX", "0A1B2C");
        intel->AddDevice("2764", "000001");
        CManufacturer* amd = catalogue.Add("AMD");
        amd->AddDevice("AM27512", "0F7B2C");
        amd->AddDevice("PAL16L8", "5F0001");
        amdLast = amd->AddDevice("AM27C512", "0E9B2C");
        catalogue.Add("Empty Corp");
        atmel = catalogue.Add("ATMEL");
        atmel->AddDevice("AT27C512", "1A1B2C");
        atmel->AddDevice("at28c64", "1A1B2D");
    }

    CDeviceSelectDlg Open() {
        CDeviceSelectDlg dialog(catalogue, intel, current);
        dialog.OnInitDialog(ui);
        return dialog;
    }

    CManufacturerList catalogue;
    // These pointers lead into the catalogue, which owns the entries, so they hold as long as
    // nothing is deleted from it.
    CManufacturer* intel;
    CManufacturer* atmel;
    CDevice* current;
    CDevice* amdLast;
    CScriptedUserInterface ui;
};

TEST_F(DeviceSelectDlgTest, CodePatternHidesTheSecondAndThirdCharacters) {
    // Short codes are masked as far as they go: 5F becomes 5x, and a single character stays as it
    // is.
    struct Case {
        const char* code;
        const char* pattern;
    } const cases[] = {{"0A1B2C", "0xxB2C"}, {"5F", "5x"}, {"5", "5"}, {"", ""}, {"ABC", "Axx"}};
    for (const Case& c : cases)
        EXPECT_EQ(CDeviceSelectDlg::CodePattern(c.code), c.pattern);
}

TEST_F(DeviceSelectDlgTest, OpensOnTheCurrentSelection) {
    CDeviceSelectDlg dialog = Open();
    EXPECT_EQ(dialog.TemplateId(), 6001);
    EXPECT_THAT(dialog.manufacturerItems, ElementsAre("INTEL", "AMD", "Empty Corp", "ATMEL"));
    EXPECT_EQ(dialog.manufacturerSelection, 0);
    EXPECT_THAT(dialog.deviceItems, ElementsAre("27512-XX\t0A1B2C", "2764\t000001"));
    EXPECT_EQ(dialog.deviceSelection, 0);
    EXPECT_EQ(dialog.manufacturerSearch, "INTEL");
    EXPECT_EQ(dialog.deviceSearch, "27512-XX");
    EXPECT_EQ(dialog.codePattern, "0xxB2C");
    EXPECT_TRUE(dialog.manufacturerSearchHasFocus);
    // 8156 is the manufacturer search box and 8157 the device one; the box that gains the focus
    // has its text selected.
    EXPECT_EQ(dialog.selectAllIn, 8156);

    CDeviceSelectDlg none(catalogue, nullptr, nullptr);
    none.OnInitDialog(ui);
    EXPECT_EQ(none.manufacturerSelection, 0);  // not in the list: the first
}

TEST_F(DeviceSelectDlgTest, SwitchingManufacturerKeepsTheEquivalentDevice) {
    CDeviceSelectDlg dialog = Open();
    dialog.OnManufacturerSelected(1);
    EXPECT_EQ(dialog.manufacturerSearch, "INTEL");  // the box had the focus: left alone
    dialog.OnSearchFocus(8156, false);              // a click on the list takes it
    dialog.OnManufacturerSelected(0);
    dialog.OnManufacturerSelected(1);
    // 0A1B2C, 0F7B2C and 0E9B2C all mask to 0xxB2C, so AMD matches at indexes 0 and 2 and the
    // later one wins.
    EXPECT_EQ(dialog.deviceSelection, 2);  // the last of two 0xxB2C devices
    EXPECT_EQ(dialog.DeviceAt(2), amdLast);
    EXPECT_EQ(dialog.manufacturerSearch, "AMD");
    EXPECT_EQ(dialog.deviceSearch, "AM27C512");
    EXPECT_EQ(dialog.codePattern, "0xxB2C");  // filling does not change it

    dialog.OnManufacturerSelected(3);  // 1A1B2C: first character differs
    // Without a match for the pattern the first device is taken.
    EXPECT_EQ(dialog.deviceSelection, 0);

    dialog.OnDeviceSelected(1);
    EXPECT_EQ(dialog.codePattern, "1xxB2D");
    EXPECT_EQ(dialog.deviceSearch, "at28c64");
}

TEST_F(DeviceSelectDlgTest, AManufacturerWithoutDevicesCannotBeOked) {
    CDeviceSelectDlg dialog = Open();
    dialog.OnManufacturerSelected(2);
    EXPECT_TRUE(dialog.deviceItems.empty());
    EXPECT_EQ(dialog.deviceSelection, -1);
    EXPECT_FALSE(dialog.OnOK(ui));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Please Select A Device");
    EXPECT_EQ(dialog.chosenDevice, nullptr);

    CManufacturerList empty;
    CDeviceSelectDlg nothing(empty, nullptr, nullptr);
    nothing.OnInitDialog(ui);
    // The manufacturer is checked before the device, so an empty catalogue brings up the
    // manufacturer message.
    EXPECT_FALSE(nothing.OnOK(ui));
    EXPECT_EQ(ui.boxes.back().text, "Please Select A Manufacturer");
}

TEST_F(DeviceSelectDlgTest, TypingSelectsManufacturersByPrefixIgnoringCase) {
    CDeviceSelectDlg dialog = Open();
    struct Step {
        const char* typed;
        int manufacturer;
    } const steps[] = {{"a", 1}, {"at", 3}, {"ATX", 3}, {"e", 2}, {"", 0}, {"zz", 0}};
    // The steps run on the same dialog, so their order matters. ATX and zz match nothing and keep
    // the selection of the step before, and the empty text is a prefix of the first name.
    for (const Step& step : steps) {
        dialog.OnManufacturerSearchEdited(step.typed);
        EXPECT_EQ(dialog.manufacturerSelection, step.manufacturer) << step.typed;
        EXPECT_EQ(dialog.manufacturerSearch, step.typed);  // focused: the box keeps the typing
    }
    dialog.OnManufacturerSearchEdited("at");
    EXPECT_THAT(dialog.deviceItems, ElementsAre("AT27C512\t1A1B2C", "at28c64\t1A1B2D"));

    // Without the focus the selection follows, the device list does not.
    dialog.OnSearchFocus(8156, false);
    dialog.OnManufacturerSearchEdited("AMD");
    EXPECT_EQ(dialog.manufacturerSelection, 1);
    // The two items are still ATMEL's; AMD would show three.
    EXPECT_EQ(dialog.deviceItems.size(), 2u);
}

TEST_F(DeviceSelectDlgTest, ADeviceSearchActsOnlyWhileItHasTheFocus) {
    CDeviceSelectDlg dialog = Open();
    dialog.OnManufacturerSelected(3);
    dialog.OnDeviceSearchEdited("AT28");
    EXPECT_EQ(dialog.deviceSelection, 0);  // set by the dialog, not typed: nothing happens

    // The old box gives up the focus before the new one takes it, the order in which Windows
    // reports a change of focus.
    dialog.OnSearchFocus(8156, false);
    dialog.OnSearchFocus(8157, true);
    EXPECT_EQ(dialog.selectAllIn, 8157);
    dialog.OnDeviceSearchEdited("AT28");
    EXPECT_EQ(dialog.deviceSelection, 1);
    EXPECT_EQ(dialog.codePattern, "1xxB2D");
    EXPECT_EQ(dialog.deviceSearch, "AT28");  // the typed text stays
    // No item begins with AT29, so the selection stays where AT28 put it.
    dialog.OnDeviceSearchEdited("AT29");
    EXPECT_EQ(dialog.deviceSelection, 1);
    dialog.OnDeviceSearchEdited("at27C512\t1a");  // the code is part of the item text
    EXPECT_EQ(dialog.deviceSelection, 0);
}

TEST_F(DeviceSelectDlgTest, TheDialogsOwnTextDoesNotMoveTheSelection) {
    // "INTEL" begins "INTEL CORP" too; setting the box to the selected name must
    // leave the second one selected with its own devices.
    CManufacturerList list;
    list.Add("INTEL CORP")->AddDevice("X", "1");
    CManufacturer* exact = list.Add("INTEL");
    CDevice* device = exact->AddDevice("Y", "2");
    CDeviceSelectDlg dialog(list, exact, device);
    dialog.OnInitDialog(ui);
    // A prefix search for INTEL would land on INTEL CORP at index 0 and put device X in place of
    // Y, so OnOK has to return the pair the dialog was opened with.
    EXPECT_EQ(dialog.manufacturerSelection, 1);
    EXPECT_TRUE(dialog.OnOK(ui));
    EXPECT_EQ(dialog.chosenManufacturer, exact);
    EXPECT_EQ(dialog.chosenDevice, device);
}

TEST_F(DeviceSelectDlgTest, DoubleClickActsAsOk) {
    CDeviceSelectDlg dialog = Open();
    dialog.OnManufacturerSelected(1);
    // The double click brings its own index. Switching to AMD selected the matching device at
    // index 2, and the click moves the choice to PAL16L8 at 1 before it is accepted.
    EXPECT_TRUE(dialog.OnDeviceDoubleClick(ui, 1));
    EXPECT_EQ(dialog.chosenManufacturer, catalogue[1]);
    EXPECT_EQ(dialog.chosenDevice->Name(), "PAL16L8");
    EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
