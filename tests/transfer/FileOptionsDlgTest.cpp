/*
 * Checks the path of the file options dialog from filling in to OK, and the figures of the
 * progress box. OnInitDialog has to run first, since it fills the fields and the format list from
 * the device, the format table and the limits. The tests then write to the fields as a person
 * would, and OnOK checks them. When it accepts, it stores the limits and the chosen format in the
 * objects the dialog was given. A list position is not a format number: formatIndices leads from
 * one to the other.
 */
#include "transfer/FileOptionsDlg.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/Device.h"
#include "catalogue/IoFormatTable.h"
#include "testing/ScriptedUserInterface.h"
#include "transfer/TransferProgressDlg.h"

namespace {

// A device of 0x10000 addresses that supports five formats; tests change the device, table or
// limits before they make a dialog.
class FileOptionsDlgTest : public ::testing::Test {
protected:
    FileOptionsDlgTest() : device("27C512", "1234") {
        // These are indices into the format table. In a download list they take positions 0 to 4
        // in this order, so index 18 stands at position 3.
        for (size_t index : {4u, 5u, 13u, 18u, 20u})
            device.formatSupported[index] = 1;
        limits.SetRamStart(0);
        limits.SetDeviceStart(0);
        limits.SetDeviceStop(0xFFFF);
    }
    CDevice device;
    CIoFormatTable formats;
    CMemoryLimits limits;
    CScriptedUserInterface ui;
};

TEST_F(FileOptionsDlgTest, DownloadOffersTheDeviceFormatsAndTheRamSize) {
    // Index 5 is the second format the device supports, so it has to come up as selection 1.
    formats.currentIndex = 5;
    CFileOptionsDlg dialog(CFileOptionsDlg::Mode::Download, &device, formats, limits, 0x1000000);
    dialog.OnInitDialog(ui);
    EXPECT_EQ(dialog.title, "Download File To Programmer");
    EXPECT_EQ(dialog.formatItems, (std::vector<std::string>{"Intel 16 Bit", "Motorola S-Record",
                                                            "Binary", "Intel 32 Bit", "JAM"}));
    EXPECT_EQ(dialog.formatSelection, 1);
    // Seven digits, not cut to six.
    EXPECT_EQ(dialog.ramStopText, "1000000");
    EXPECT_EQ(dialog.filters.size(), 6u);
    EXPECT_EQ(dialog.filters[1].first, "Tolm Binary (*.tbn)");
}

TEST_F(FileOptionsDlgTest, UploadNeverOffersJamAndStopsAtTheSetEnd) {
    formats.currentIndex = 20;
    // Two devices of 0x10000 addresses make 0x20000, so the last address is 1FFFF, shown with six
    // digits. For an upload this sets the stop, not the RAM size passed in.
    limits.SetDevicesPerSet(2);
    CFileOptionsDlg dialog(CFileOptionsDlg::Mode::Upload, &device, formats, limits, 0x100000);
    dialog.OnInitDialog(ui);
    EXPECT_EQ(dialog.title, "Upload File From Programmer");
    EXPECT_EQ(std::count(dialog.formatItems.begin(), dialog.formatItems.end(), "JAM"), 0);
    EXPECT_EQ(dialog.formatSelection, 0);  // the current one is not listed
    EXPECT_EQ(dialog.ramStopText, "01FFFF");
}

// With a PLD the fields are only for show: they are disabled, filled with zeros and not read on
// OK.
TEST_F(FileOptionsDlgTest, PldPanelIsZerosAndGivesOffsetZero) {
    device.kind = DeviceKind::Pld;
    device.formatSupported[0] = 1;
    CFileOptionsDlg dialog(CFileOptionsDlg::Mode::Upload, &device, formats, limits, 0x100000);
    dialog.OnInitDialog(ui);
    EXPECT_FALSE(dialog.fieldsEnabled);
    EXPECT_EQ(dialog.ramStartText, "000000");
    EXPECT_EQ(dialog.offsetText, "00000000");
    EXPECT_EQ(dialog.filters[1].second, "*.jed; *.jdc");
    // This text would fail the hexadecimal check of an open field. It is accepted here, and the
    // result is a plain "0", not the eight zeros shown.
    dialog.offsetText = "not checked";
    ASSERT_TRUE(dialog.OnOK(ui));
    EXPECT_EQ(dialog.resultOffset, "0");
}

TEST_F(FileOptionsDlgTest, FieldChecksFocusTheFirstBadField) {
    // There are two ways to be refused. A bad field beeps and gets the focus, without a box; a
    // start above the stop brings a box and leaves the focus at 0. An offset may have eight digits
    // but not nine, and "0x10" fails because x is no hexadecimal digit.
    const struct {
        const char* start;
        const char* stop;
        const char* offset;
        int focus;  // 0: accepted
        bool stopBelowStart;
    } cases[] = {
        {"", "FFFF", "0", CFileOptionsDlg::kRamStart, false},
        {"00G0", "FFFF", "0", CFileOptionsDlg::kRamStart, false},
        {"0", "", "0", CFileOptionsDlg::kRamStop, false},
        {"0", "FFFF", "0x10", CFileOptionsDlg::kOffset, false},
        {"0", "FFFF", "123456789", CFileOptionsDlg::kOffset, false},
        {"000100", "0000FF", "0", 0, true},
        {"100", "100", "0", 0, false},
        {"0", "1FFFFFF", "FFFFFFFF", 0, false},
    };
    for (const auto& c : cases) {
        // Each row works on its own copy, since an accepted one writes its limits back.
        CMemoryLimits copy = limits;
        CFileOptionsDlg dialog(CFileOptionsDlg::Mode::Download, &device, formats, copy, 0x100000);
        dialog.OnInitDialog(ui);
        // Set after OnInitDialog, which would otherwise overwrite them with its own values.
        dialog.ramStartText = c.start;
        dialog.ramStopText = c.stop;
        dialog.offsetText = c.offset;
        ui.boxes.clear();
        ui.beeps.clear();
        const bool accepted = dialog.OnOK(ui);
        // Start and stop are compared as numbers: 0x100 is above 0xFF and is refused, while 100 to
        // 100 is a valid range.
        EXPECT_EQ(accepted, c.focus == 0 && !c.stopBelowStart) << c.start << " " << c.stop;
        EXPECT_EQ(dialog.focusControl, c.focus) << c.start << " " << c.stop << " " << c.offset;
        EXPECT_EQ(ui.beeps.size(), c.focus != 0 ? 1u : 0u);
        ASSERT_EQ(ui.boxes.size(), c.stopBelowStart ? 1u : 0u);
        if (c.stopBelowStart) {
            EXPECT_EQ(ui.boxes[0].text, "Ram Start must not exceed Ram Stop");
        }
        if (accepted) {
            // An accepted text is kept as typed, so "100" is not padded to six digits.
            EXPECT_EQ(copy.RamStartText(), c.start);
            EXPECT_EQ(dialog.resultOffset, c.offset);
        }
    }
    // The widest values go through whole.
    CMemoryLimits copy = limits;
    CFileOptionsDlg dialog(CFileOptionsDlg::Mode::Download, &device, formats, copy, 0x100000);
    dialog.OnInitDialog(ui);
    dialog.ramStopText = "1FFFFFF";
    ASSERT_TRUE(dialog.OnOK(ui));
    EXPECT_EQ(copy.RamStop(), 0x1FFFFFFu);
    EXPECT_EQ(copy.RamStopText(), "1FFFFFF");
}

TEST_F(FileOptionsDlgTest, OkMakesTheChoiceCurrentAndAnEmptyListChoosesNothing) {
    CFileOptionsDlg dialog(CFileOptionsDlg::Mode::Download, &device, formats, limits, 0x100000);
    dialog.OnInitDialog(ui);
    // Position 3 of the list is table index 18, and OK has to store the index, not the position.
    dialog.formatSelection = 3;
    ASSERT_TRUE(dialog.OnOK(ui));
    EXPECT_EQ(formats.currentIndex, 18u);
    EXPECT_EQ(dialog.formatName, "Intel 32 Bit");

    CDevice bare("NONE", "9999");
    // Any index serves here, as long as it can be seen to survive: with no formats to choose from,
    // OK still succeeds and leaves the table alone.
    formats.currentIndex = 7;
    CFileOptionsDlg empty(CFileOptionsDlg::Mode::Download, &bare, formats, limits, 0x100000);
    empty.OnInitDialog(ui);
    EXPECT_TRUE(empty.formatItems.empty());
    ASSERT_TRUE(empty.OnOK(ui));
    EXPECT_EQ(empty.formatName, "");
    EXPECT_EQ(formats.currentIndex, 7u);
}

TEST_F(FileOptionsDlgTest, ChosenFilePreselectsItsGuessedFormat) {
    CFileOptionsDlg dialog(CFileOptionsDlg::Mode::Upload, &device, formats, limits, 0x100000);
    dialog.OnInitDialog(ui);
    dialog.OnFileChosen("/tmp/out.S37");
    // The selection is turned into a table index first, so the check does not depend on where the
    // format stands in the list.
    EXPECT_EQ(dialog.formatIndices[static_cast<size_t>(dialog.formatSelection)], 5u);
    dialog.OnFileChosen("/tmp/out.pof");  // not offered: the choice stays
    EXPECT_EQ(dialog.formatIndices[static_cast<size_t>(dialog.formatSelection)], 5u);
    EXPECT_EQ(dialog.FileName(), "out.pof");
    // A receive named .hex is Intel hex, the linear variant that reaches past 64K.
    dialog.OnFileChosen("/tmp/readback.hex");
    // The device offers 4 as well, so this shows which of the two Intel formats wins.
    EXPECT_EQ(dialog.formatIndices[static_cast<size_t>(dialog.formatSelection)], 18u);
}

// Once the person picks a format, choosing or typing a file no longer changes it.
TEST_F(FileOptionsDlgTest, AFormatThePersonPickedIsNeverOverridden) {
    CFileOptionsDlg dialog(CFileOptionsDlg::Mode::Upload, &device, formats, limits, 0x100000);
    dialog.OnInitDialog(ui);
    const auto binary = std::find(dialog.formatIndices.begin(), dialog.formatIndices.end(), 13u);
    ASSERT_NE(binary, dialog.formatIndices.end());
    const int picked = static_cast<int>(binary - dialog.formatIndices.begin());
    dialog.OnFormatPicked(picked);
    // The device offers the formats guessed for .hex and .S37, so without the pick the selection
    // would move.
    for (const char* file : {"/tmp/readback.hex", "/tmp/out.S37", "/tmp/fw.tbn"}) {
        dialog.OnFileChosen(file);
        EXPECT_EQ(dialog.formatSelection, picked) << file;
    }
    dialog.OnFormatPicked(99);  // no such entry: the pick stands
    EXPECT_EQ(dialog.formatSelection, picked);
    EXPECT_TRUE(dialog.OnOK(ui));
    EXPECT_EQ(formats.currentIndex, 13u);
}

TEST(TransferProgressDlg, PercentIsSixtyFourBitAndNeverShowsHundred) {
    // A total of zero gives 0 and must not be divided by.
    EXPECT_EQ(CTransferProgressDlg::Percent(0, 0), 0);
    EXPECT_EQ(CTransferProgressDlg::Percent(2048, 4096), 50);
    // A full count still gives 99: the last byte handed over is not yet the end of the transfer.
    EXPECT_EQ(CTransferProgressDlg::Percent(4096, 4096), 99);
    // 50 MB: done * 100 no longer fits 32 bits.
    EXPECT_EQ(CTransferProgressDlg::Percent(45'000'000, 50'000'000), 90);
    // Three of four units of 2^40 bytes: the counts themselves no longer fit 32 bits, and 100
    // times the larger still fits 64.
    EXPECT_EQ(CTransferProgressDlg::Percent(uint64_t{3} << 40, uint64_t{4} << 40), 75);
    CScriptedUserInterface ui;
    {
        // The inner block ends the box's life, and its destructor is what raises progressHidden to
        // 1 below.
        CTransferProgressDlg receive(ui, ProgressMode::Receive);
        ui.cancelProgress = true;
        EXPECT_FALSE(receive.CancelRequested());  // nothing to press in receive mode
    }
    EXPECT_EQ(ui.progressHidden, 1);
    EXPECT_EQ(CTransferProgressDlg::KilobyteText(3), "3KB Received");
}

}  // namespace
