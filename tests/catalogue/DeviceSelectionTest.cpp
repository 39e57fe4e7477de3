/*
 * Runs the device selection commands against a scripted programmer and a scripted person. A test
 * first queues the dialog answer and the exact commands with their replies, then calls a
 * CDeviceSelection method, and finally checks the shared context, the log and the boxes. The three
 * groups cover changing the bit mode, restoring the saved maker and device with their fallbacks,
 * and choosing a device in the dialog. Expectations must be queued in sending order before the
 * call, because the fixture checks at the end of each test that the script was used up.
 */
#include "SelectionFixture.h"
#include "catalogue/BitModeDlg.h"
#include "catalogue/DeviceSelectDlg.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One character per format probe, with 1 for accepted; ExpectFormats reads it by position.
constexpr const char* kAllFormats = "111111111111111111111";

// --- Bit Mode command --------------------------------------------------------------

class BitModeCommand : public SelectionTest {
protected:
    // The person picks the mode at list position index and presses OK.
    void Choose(int index) {
        // Queued before the command and run when its dialog opens. The index is captured by value
        // because Choose has returned by then. The cast relies on the bit mode dialog being the
        // next one to open.
        ui.OnNextDialog([index](CDialog& dialog) {
            static_cast<CBitModeDlg&>(dialog).OnSelectMode(index);
            return IDOK;
        });
    }
};

TEST_F(BitModeCommand, SixteenBitOnAnEightBitDeviceSendsNoLane) {
    eprom->dataWidth = 8;
    // Stop address 0xFF means 256 addresses. At two bytes each the RAM range is 512 bytes long,
    // hence the stop of 0x1FF expected below.
    context.limits.SetDeviceStop(0xFF);
    // A leftover lane that the command has to reset to 0.
    context.deviceLane = 2;
    Choose(1);  // "16 Bit"
    // The mode is set first and then read back with RM and RB. No SBE or SBO stands between them,
    // so sending a lane here would break the script.
    link.Expect("SM 010116 \r", StatusReply("00"));
    link.Expect("RM\r", ValueReply("010116"));
    link.Expect("RB\r", ValueReply("E"));
    Commands().OnBitMode();
    EXPECT_EQ(eprom->bitMode, 9175);
    EXPECT_EQ(context.limits.BytesPerAddress(), 2);
    EXPECT_EQ(context.limits.RamStop(), 0x1FFu);
    EXPECT_EQ(context.deviceLane, 0);
    EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(BitModeCommand, AnOddModeSendsTheLaneAfterTheMode) {
    wide->dataWidth = 16;
    // Starts as the even mode, so that ending at 9176 proves a change.
    wide->bitMode = 9177;
    context.currentDevice = wide;
    Choose(0);  // "16 Bit Odd"
    link.Expect("SM 010116 \r", StatusReply("00"));
    link.Expect("SBO\r", StatusReply("00"));
    link.Expect("RM\r", ValueReply("010116"));
    link.Expect("RB\r", ValueReply("O"));
    Commands().OnBitMode();
    EXPECT_EQ(wide->bitMode, 9176);
    EXPECT_EQ(ui.dialogsRun, std::vector<int>{6004});
}

// Two results are kept apart. The limits follow the person's choice in each case, giving four
// bytes per address, even if the programmer refuses or stays silent. The device's own mode follows
// what is read back: 010116 with lane E gives 9177 although 32 bit was chosen, and with nothing
// readable it stays at 9176.
TEST_F(BitModeCommand, FailuresStillApplyTheChosenMode) {
    struct Case {
        const char* what;
        bool setReplies;
        const char* setStatus;
        bool readable;
        std::vector<std::string> lines;
    } const cases[] = {
        {"no reply to the mode", false, "", true, {"Error:Set BitMode Comm Error"}},
        {"mode refused", true, "0A", true, {"Command Not Supported By Programmer."}},
        {"mode not readable", true, "00", false, {"Error:Getting Current Bit Mode"}},
    };
    for (const Case& c : cases) {
        // The fixture is shared by the cases, so log, device and limits are put back each time.
        // Otherwise the four bytes per address left by one case would satisfy the next.
        log.lines.clear();
        wide->dataWidth = 16;
        wide->bitMode = 9176;
        context.currentDevice = wide;
        // The 3 is a marker: it drops to 1 when the mode can be read back and survives when it
        // cannot.
        context.limits.SetDevicesPerSet(3);
        context.limits.SetBitMode(9174);
        Choose(3);  // "32 Bit Even"
        if (c.setReplies) {
            link.Expect("SM 010132 \r", StatusReply(c.setStatus));
        } else {
            link.ExpectNoReply("SM 010132 \r");
        }
        // The lane follows only a mode that was accepted. After a refusal or silence the command
        // goes straight to reading the mode back.
        if (c.setReplies && std::string(c.setStatus) == "00") {
            link.Expect("SBE\r", StatusReply("00"));
        }
        if (c.readable) {
            link.Expect("RM\r", ValueReply("010116"));
            link.Expect("RB\r", ValueReply("E"));
        } else {
            // With RM refused there is nothing to combine a lane with, so RB is not expected
            // either.
            link.Expect("RM\r", StatusReply("0A"));
        }
        Commands().OnBitMode();
        EXPECT_EQ(log.lines, c.lines) << c.what;
        EXPECT_EQ(context.limits.BytesPerAddress(), 4) << c.what;
        EXPECT_EQ(wide->bitMode, c.readable ? 9177 : 9176) << c.what;
        EXPECT_EQ(context.limits.DevicesPerSet(), c.readable ? 1 : 3) << c.what;
    }
}

TEST_F(BitModeCommand, CancelSendsNothingAndALaneFailureIsReported) {
    Commands().OnBitMode();  // no script: cancelled
    EXPECT_EQ(ui.dialogsRun.size(), 1u);

    // SetLsb(1) sends SBE and SetLsb(0) sends SBO. Both fail, one through silence and one through
    // a refusal, and both return 0, yet a single log line is expected.
    link.ExpectNoReply("SBE\r");
    link.Expect("SBO\r", StatusReply("0A"));
    CDeviceSelection commands = Commands();
    EXPECT_EQ(commands.SetLsb(1), 0);
    EXPECT_EQ(commands.SetLsb(0), 0);
    EXPECT_THAT(log.lines, ElementsAre("Com Error Setting LSB"));
    commands.SendBitMode(9199);  // not a mode: nothing is sent
}

// The same kind of numbers can mean different modes on different programmers, so each row sets the
// socket count and family before asking for the id and its number of socket groups.
TEST_F(BitModeCommand, GeometryFollowsTheProgrammerFamily) {
    using F = BitModeFamily;
    struct Case {
        int sockets;
        F family;
        int width;
        const char* mode;
        const char* lane;
        uint16_t id;
        int groups;
    } const cases[] = {
        {4, F::FourLane, 16, "010416", "E", 9235, 1},
        {8, F::EightLane, 8, "040208", "E", 9202, 4},
        {4, F::GangSet, 16, "010216", "O", 9184, 1},
        {1, F::SingleSocket, 16, "010116", "X", 9176, 1},
    };
    for (const Case& c : cases) {
        facts.socketCount = c.sockets;
        facts.bitModeFamily = c.family;
        link.Expect("RB\r", ValueReply(c.lane));
        const std::string mode = c.mode;
        // The mode text is cut by position: two digits, two digits, then the byte width from the
        // fifth character. "040208" gives 4, 2 and one byte; "010416" gives 1, 4 and two bytes.
        const int bytes = mode[4] == '0' ? 1 : mode[4] == '1' ? 2 : 4;
        const uint16_t id = Commands().BitModeFromGeometry(c.width, std::stoi(mode.substr(0, 2)),
                                                           std::stoi(mode.substr(2, 2)), bytes);
        EXPECT_EQ(id, c.id) << c.mode;
        EXPECT_EQ(SocketGroupCount(id), c.groups) << c.mode;
    }
    // An unreadable lane matches no even or odd row.
    link.Expect("RB\r", StatusReply("0A"));
    facts.socketCount = 1;
    EXPECT_EQ(Commands().BitModeFromGeometry(16, 1, 1, 2), 9174);
    EXPECT_EQ(log.lines.back(), "Error Getting the LSB");
}

// --- restoring the selection -------------------------------------------------------

class RestoreSelection : public SelectionTest {
protected:
    // The selection transaction of a device the programmer refuses, kept short.
    void ExpectRefusedSelect(const std::string& code) {
        // A refusal does not end the transaction: the reads, the format and fuse probes and the
        // final R5 are still sent, in this order. An empty code leaves "S0 " with nothing behind
        // the blank.
        link.Expect("S0 " + code + "\r", StatusReply("0A"));
        link.Expect("R9\r", StatusReply("00"));
        link.Expect("RH\r", StatusReply("00"));
        ExpectFormats(kAllFormats);
        ExpectFuses(0);
        link.Expect("R5\r", ValueReply("0FFFFF"));
    }
    void Save(const std::string& manufacturer, const std::string& device) {
        settings.WriteString("Part", "Manufacturer", manufacturer);
        settings.WriteString("Part", "Device", device);
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : ui.boxes)
            texts.push_back(box.text);
        return texts;
    }
};

TEST_F(RestoreSelection, FindsTheSavedPairAndTheSavedFormat) {
    Save("AMD", "PAL16L8");
    settings.WriteInt("Settings", "IOFormat", 3);
    // Starting without a selection shows that the device found comes from the settings. The
    // previous device and maker must be filled in as well.
    context.currentDevice = context.previousDevice = nullptr;
    ExpectRefusedSelect("5F0001");
    // Returns 1 although the programmer refuses the device: what counts is that a device was found
    // in the catalogue.
    EXPECT_EQ(Commands().RestoreSelection(), 1);
    EXPECT_EQ(context.currentDevice, pal);
    EXPECT_EQ(context.previousDevice, pal);
    EXPECT_EQ(context.previousManufacturer, catalogue[1]);
    EXPECT_EQ(formats.currentIndex, 3u);
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// INTEL exists but lacks 27C256, and two empty names also lead to the message about the device.
// NEC is no maker here, and PAL16L8 is not looked up under AMD instead.
TEST_F(RestoreSelection, MissingNamesFallBackToTheDefaults) {
    struct Case {
        const char* manufacturer;
        const char* device;
        const char* box;
    } const cases[] = {
        {"INTEL", "27C256", "Selected device not found in data file.\nSelecting default device."},
        {"", "", "Selected device not found in data file.\nSelecting default device."},
        {"NEC", "PAL16L8",
         "Selected manufacturer not found in data file.\nSelecting default device."},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        Save(c.manufacturer, c.device);
        // Set to another device, so that ending at the default is a visible change.
        context.currentDevice = pal;
        ExpectRefusedSelect("0A1B2C");
        EXPECT_EQ(Commands().RestoreSelection(), 1) << c.manufacturer;
        EXPECT_EQ(context.currentDevice, eprom) << c.manufacturer;
        EXPECT_THAT(BoxTexts(), ElementsAre(c.box)) << c.manufacturer;
    }
    // At start-up the same happens without the box.
    ui.boxes.clear();
    // The settings still hold the NEC pair of the last case. This call finds the device without
    // talking to the programmer, as no commands are queued for it.
    EXPECT_EQ(Commands().RestoreSavedSelection(true), eprom);
    EXPECT_THAT(BoxTexts(), IsEmpty());
    // An out-of-range stored format reads as format 0.
    settings.WriteInt("Settings", "IOFormat", 40);
    // Neither the stored value nor the expected one, so the 0 below must have been set by the
    // call.
    formats.currentIndex = 7;
    ExpectRefusedSelect("0A1B2C");
    Commands().SelectRestoredDevice();
    EXPECT_EQ(formats.currentIndex, 0u);
}

// The saved name is matched as a part of the maker's name, and list order decides: INTEL
// CORPORATION comes first and wins over the exact INTEL. Both hold the same device name, so the
// code tells which was taken.
TEST_F(RestoreSelection, TheFirstManufacturerContainingTheNameIsTaken) {
    CManufacturerList list;
    list.Add("INTEL CORPORATION")->AddDevice("27512-XX", "111111");
    list.Add("INTEL")->AddDevice("27512-XX", "222222");
    context.catalogue = &list;
    Save("INTEL", "27512-XX");
    EXPECT_EQ(Commands().RestoreSavedSelection(false)->Code(), "111111");
}

// With 27512-XX missing, D27512-XX under INTEL steps in without a message. On a model with pldOnly
// set the default maker is AMD, and the D27512-XX placed there must not be used.
TEST_F(RestoreSelection, DefaultsDependOnTheModel) {
    CManufacturerList list;
    CManufacturer* intel = list.Add("INTEL");
    CDevice* fallback = intel->AddDevice("D27512-XX", "0A1B2D");
    CManufacturer* amd = list.Add("AMD");
    amd->AddDevice("D27512-XX", "0A1B2D");
    context.catalogue = &list;
    CDeviceSelection commands = Commands();
    EXPECT_EQ(commands.DefaultManufacturer(), intel);
    EXPECT_EQ(commands.DefaultDevice(*intel), fallback);
    EXPECT_THAT(BoxTexts(), IsEmpty());

    facts.pldOnly = true;
    // A new command object is made after the change to the facts instead of reusing the earlier
    // one.
    CDeviceSelection pldOnly = Commands();
    EXPECT_EQ(pldOnly.DefaultManufacturer(), amd);
    // A leftover value that DefaultDevice has to clear before handing the blank device out.
    list.BlankDevice().topAddress = 99;
    CDevice* blank = pldOnly.DefaultDevice(*amd);  // no D27512-XX fallback
    EXPECT_EQ(blank, &list.BlankDevice());
    EXPECT_EQ(blank->Name(), "");
    EXPECT_EQ(blank->topAddress, 0u);
    EXPECT_THAT(BoxTexts(), ElementsAre("Warning! An error was encountered in the data "
                                        "file.\nSome devices will be missing from the Device "
                                        "Select dialog box."));
}

// The saved maker and the default one are both INTEL, which this list lacks. NEC does carry the
// wanted device but is not considered. The call shows three boxes in order, returns 0 and sends
// nothing to the programmer.
TEST_F(RestoreSelection, WithoutTheDefaultManufacturerTheProgramEnds) {
    CManufacturerList list;
    list.Add("NEC")->AddDevice("27512-XX", "1");
    context.catalogue = &list;
    Save("INTEL", "27512-XX");
    // Kept in a variable because the request to quit is read from the same object that ran the
    // restore.
    CDeviceSelection commands = Commands();
    EXPECT_EQ(commands.RestoreSelection(), 0);
    EXPECT_TRUE(commands.QuitRequested());
    EXPECT_THAT(BoxTexts(),
                ElementsAre("Selected manufacturer not found in data file.\nSelecting default "
                            "device.",
                            "Data File Invalid", "Quit application."));
    EXPECT_EQ(ui.boxes[1].icon, MsgIcon::Information);
}

TEST_F(RestoreSelection, TheBlankDeviceIsSelectedWithAnEmptyCode) {
    CManufacturerList list;
    // Neither 27512-XX nor D27512-XX, so the search ends at the list's blank device, which still
    // goes through the whole selection transaction.
    list.Add("INTEL")->AddDevice("2716", "000001");
    context.catalogue = &list;
    ExpectRefusedSelect("");
    EXPECT_EQ(Commands().RestoreSelection(), 1);
    EXPECT_EQ(context.currentDevice, &list.BlankDevice());
    list.DeleteAll();
    EXPECT_EQ(context.currentDevice->Name(), "");  // still valid after a reload
}

// --- Select Device command ---------------------------------------------------------

class SelectDeviceCommand : public SelectionTest {};

// No dialog is scripted, which counts as cancel. The screen is refreshed once and the programmer
// gets no command.
TEST_F(SelectDeviceCommand, CancelPutsThePreviousSelectionBack) {
    Commands().OnSelectDevice();
    EXPECT_EQ(context.currentDevice, eprom);
    EXPECT_EQ(ui.refreshes, 1);
    EXPECT_EQ(ui.dialogsRun, std::vector<int>{6001});
}

TEST_F(SelectDeviceCommand, OkSelectsTheChosenDeviceOnTheProgrammer) {
    context.recentDevices = {"Old\tPART"};
    std::vector<std::string> shown;
    ui.OnNextDialog([&shown](CDialog& dialog) {
        auto& select = static_cast<CDeviceSelectDlg&>(dialog);
        // Copied while the dialog is open, since the test has no access to it once the command
        // returns.
        shown = select.recentDevices;
        // Picking the maker is enough: its one device, PAL16L8, becomes the choice.
        select.OnManufacturerSelected(1);
        return IDOK;
    });
    // A stale status that a successful selection must replace with kSuccess.
    lastStatus = 9055;
    link.Expect("S0 5F0001\r", StatusReply("00"));
    link.Expect("R9\r", StatusReply("00"));
    link.Expect("RH\r", ValueReply("05/00000"));
    ExpectFormats(kAllFormats);
    // A mask of 1 marks just the first of the 32 fuse probes as valid.
    ExpectFuses(1);
    link.Expect("R5\r", ValueReply("0FFFFF"));
    Commands().OnSelectDevice();
    EXPECT_EQ(context.currentDevice, pal);
    EXPECT_EQ(context.previousDevice, eprom);
    EXPECT_EQ(context.currentManufacturer, catalogue[1]);
    EXPECT_EQ(lastStatus, kSuccess);
    EXPECT_EQ(context.deviceSelected, 1);
    // The dialog listed the devices last chosen; this one now leads them.
    EXPECT_EQ(shown, std::vector<std::string>{"Old\tPART"});
    // An entry is the maker's name, a tab and the device's name. The new one goes to the front and
    // the older one moves back.
    EXPECT_EQ(context.recentDevices,
              (std::vector<std::string>{catalogue[1]->Name() + "\t" + std::string(pal->Name()),
                                        "Old\tPART"}));
}

TEST_F(SelectDeviceCommand, WhileBusyItOnlyBeeps) {
    // While this is not zero the command must return after one beep, without a dialog and without
    // touching the last status.
    busy = 1;
    lastStatus = 9055;
    Commands().OnSelectDevice();
    EXPECT_THAT(ui.dialogsRun, IsEmpty());
    EXPECT_EQ(ui.beeps.size(), 1u);
    EXPECT_EQ(lastStatus, 9055);
    // Back to zero by hand, because TearDown fails a test that leaves it set.
    busy = 0;
}

}  // namespace
