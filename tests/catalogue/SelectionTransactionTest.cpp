/*
 * Checks how selecting a device on the programmer fills the device record, the address limits, the
 * log and the dialogs. Each test queues expected commands and their replies on a scripted link,
 * runs the whole selection or single queries, and reads the shared state back. The usual
 * conversation goes S0, R9, RM, RB, RH, format probes, fuse probes, RR, RE, RD, R5; earlier
 * replies decide which later commands are sent, so the queue must follow the path its replies lead
 * to. Values seeded before a call tell a field left alone from one written.
 */
#include "SelectionFixture.h"

namespace {

using ::testing::ElementsAre;

// One digit per I/O format in table order, 1 for a format the programmer accepts. The length has
// to stay at the 21 entries of the format table.
constexpr const char* kAllFormats = "111111111111111111111";

// Queues the two stretches of the conversation that many tests share. The helpers only script the
// link, so a test calls them in the order in which the selection will send the commands, before it
// runs the selection.
class SelectDeviceOnProgrammer : public SelectionTest {
protected:
    // Select, details, mode, lsb and kind of a single-socket 8-bit EPROM.
    void ExpectEpromDetails(const std::string& select = StatusReply("00")) {
        link.Expect("S0 0A1B2C\r", select);
        // The first field is the top address and the second the data width, both hexadecimal:
        // "7FFF/8/0" gives 0x7FFF and 8, while "FFFF/10/1" further down gives a width of 16.
        link.Expect("R9\r", ValueReply("7FFF/8/0"));
        // The mode replies in these tests differ in their last two digits, 08, 16 or 32, which
        // follow the width of the device.
        link.Expect("RM\r", ValueReply("010108"));
        link.Expect("RB\r", ValueReply("E"));
        link.Expect("RH\r", ValueReply("01/00000"));
    }
    void ExpectLimits(const std::string& ramStop = "007FFF") {
        link.Expect("RR\r", ValueReply("000100"));
        link.Expect("RE\r", ValueReply(ramStop));
        link.Expect("RD\r", ValueReply("000000"));
    }
};

TEST_F(SelectDeviceOnProgrammer, FillsTheDeviceAndTheLimits) {
    // Gives the statistics something to lose, so that the zero checked after the selection shows a
    // reset and not a counter nobody touched.
    statistics.AddProgramPassed(3);
    ExpectEpromDetails();
    ExpectFormats("110100000000000000001");
    // Bits 0, 2 and 31 are set in 0x80000005, hence the checks of fuse entries 0, 2 and 31 below;
    // entry 1 stands for a bit that is clear.
    ExpectFuses(0x80000005u);
    ExpectLimits();
    // R5 answers with the last RAM address, so 0FFFFF means 0x100000 bytes. The range ending at
    // 0x80FF fits, and therefore no warning box may appear.
    link.Expect("R5\r", ValueReply("0FFFFF"));

    Commands().SelectDeviceOnProgrammer("0A1B2C");

    EXPECT_EQ(context.deviceSelected, 1);
    EXPECT_EQ(lastStatus, kSuccess);
    EXPECT_THAT(log.lines, ElementsAre("27512-XX Selected"));
    EXPECT_EQ(statistics.programmedHandled, 0u);
    EXPECT_EQ(eprom->topAddress, 0x7FFFu);
    EXPECT_EQ(eprom->dataWidth, 8);
    EXPECT_EQ(eprom->kind, DeviceKind::Prom);
    EXPECT_EQ(eprom->bitMode, 9174);
    // Digit for digit the string given to ExpectFormats above: entries 0, 1, 3 and 20 accepted,
    // the others refused.
    const uint16_t formatsWanted[21] = {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(std::equal(formatsWanted, formatsWanted + 21, eprom->formatSupported.begin()));
    EXPECT_EQ(eprom->fuseValid[0], 1);
    EXPECT_EQ(eprom->fuseValid[1], 0);
    EXPECT_EQ(eprom->fuseValid[2], 1);
    EXPECT_EQ(eprom->fuseValid[31], 1);
    EXPECT_EQ(context.limits.RamStart(), 0x100u);
    EXPECT_EQ(context.limits.DeviceStart(), 0u);
    EXPECT_EQ(context.limits.DeviceStop(), 0x7FFFu);
    // RAM start 0x100 plus device stop 0x7FFF, at one byte per address, makes 0x80FF. The 0x7FFF
    // that RE answered does not survive.
    EXPECT_EQ(context.limits.RamStop(), 0x80FFu);  // recomputed from the device stop
    EXPECT_EQ(context.fusesEnabled, 0);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_GE(ui.refreshes, 1);
    // The select command and the probes wait 10 s, the queries 60 s.
    EXPECT_EQ(link.waits.front(), 10000u);
    EXPECT_EQ(link.waits.back(), 60000u);
}

TEST_F(SelectDeviceOnProgrammer, NoReplyToTheSelectStopsEverything) {
    // The device is already the current one when the command goes out. Silence must leave it
    // there, unlike a refusal, which brings the previous device back.
    context.currentDevice = wide;
    link.ExpectNoReply("S0 0C2000\r");
    // Status and selected flag both start at their good values, so the checks below can only pass
    // if the silent select overwrites them.
    lastStatus = kSuccess;
    context.deviceSelected = 1;  // an earlier selection the programmer took
    Commands().SelectDeviceOnProgrammer("0C2000");
    EXPECT_THAT(log.lines, ElementsAre("Select Device Comm Error"));
    EXPECT_EQ(context.currentDevice, wide);
    // The programmer may hold anything now: not confirmed, and a failure.
    EXPECT_EQ(context.deviceSelected, 0);
    EXPECT_EQ(lastStatus, kCommError);
}

// A code outside the status table ("1F") or no status at all is a refusal like
// any other: only silence stops the selection.
TEST_F(SelectDeviceOnProgrammer, ARefusedDeviceGivesWayToThePreviousOne) {
    // Only the reply and the resulting status differ between the rounds; the restored device, the
    // dialog and the log line are the same for the three replies.
    const struct {
        const char* reply;
        StatusCode status;
    } refusals[] = {
        {"\r\n0A\r\n>", kNotSupported},
        {"\r\n1F\r\n>", kCommError},
        {"\r\n?\r\n>", kCommError},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.reply);
        log.lines.clear();
        ui.beeps.clear();
        // Cleared in each round, because the 0x7FFF checked at the end must come from reading the
        // restored device again and not from the round before.
        eprom->topAddress = 0;
        // Manufacturer and device already point at the one about to be refused, so the selection
        // has to put both back, not just the device.
        context.currentManufacturer = catalogue[1];
        context.currentDevice = pal;
        link.Expect("S0 5F0001\r", refusal.reply);
        // The rest runs for the restored EPROM.
        link.Expect("R9\r", ValueReply("7FFF/8/0"));
        link.Expect("RM\r", ValueReply("010108"));
        link.Expect("RB\r", ValueReply("O"));
        link.Expect("RH\r", ValueReply("01/00000"));
        ExpectFormats(kAllFormats);
        ExpectFuses(1);
        ExpectLimits();
        link.Expect("R5\r", ValueReply("0FFFFF"));
        // Declared inside the loop, so a round in which no dialog opens compares empty strings and
        // fails instead of passing on the texts of the last one.
        std::string caption, text;
        // The texts are copied while the dialog is still alive; after the handler returns IDOK
        // there may be nothing left to read them from. The cast relies on the refusal being shown
        // in a CResultDlg.
        ui.OnNextDialog([&](CDialog& dialog) {
            caption = static_cast<CResultDlg&>(dialog).caption;
            text = static_cast<CResultDlg&>(dialog).message;
            return IDOK;
        });

        Commands().SelectDeviceOnProgrammer("5F0001");

        EXPECT_EQ(caption, "Device Selection Error");
        EXPECT_EQ(text, "Device Not Supported By Programmer");
        EXPECT_EQ(ui.beeps.size(), 1u);
        EXPECT_THAT(log.lines, ElementsAre("Device Not Supported By Programmer"));
        EXPECT_EQ(context.currentDevice, eprom);
        EXPECT_EQ(context.currentManufacturer, catalogue[0]);
        EXPECT_EQ(context.deviceSelected, 0);  // never set by a refusal
        EXPECT_EQ(lastStatus, refusal.status);
        EXPECT_EQ(eprom->topAddress, 0x7FFFu);
        // The details were read for the restored EPROM: had they been stored before the device was
        // switched back, the refused one would hold 0x7FFF here.
        EXPECT_EQ(pal->topAddress, 0u);
    }
}

// Status 10 counts as a selection with a warning. The full conversation follows, the device is
// marked selected, and the status still reads kWrongAdaptor after the later queries have
// succeeded.
TEST_F(SelectDeviceOnProgrammer, AWrongAdaptorStillSelects) {
    ExpectEpromDetails(StatusReply("10"));
    ExpectFormats(kAllFormats);
    ExpectFuses(1);
    ExpectLimits();
    link.Expect("R5\r", ValueReply("0FFFFF"));
    Commands().SelectDeviceOnProgrammer("0A1B2C");
    EXPECT_THAT(log.lines, ElementsAre("27512-XX Selected", "Wrong Programmer Adaptor Fitted"));
    EXPECT_EQ(context.deviceSelected, 1);
    EXPECT_EQ(lastStatus, kWrongAdaptor);
}

// A bare status in answer to R9 carries no address or width, and that alone makes the device a
// PLD. The mode and lane queries and the three limit queries are then skipped, and the refused RH
// leaves the kind as it is.
TEST_F(SelectDeviceOnProgrammer, AStatusReplyToTheDetailsMakesAPld) {
    link.Expect("S0 0A1B2C\r", StatusReply("00"));
    link.Expect("R9\r", StatusReply("00"));
    link.Expect("RH\r", StatusReply("0A"));
    ExpectFormats(kAllFormats);
    ExpectFuses(1);
    link.Expect("R5\r", ValueReply("0FFFFF"));
    Commands().SelectDeviceOnProgrammer("0A1B2C");
    EXPECT_EQ(eprom->kind, DeviceKind::Pld);
    EXPECT_THAT(log.lines, ElementsAre("27512-XX Selected"));
}

// The rounds share one device record. The round before "X6Z00000" leaves Pld behind, so the Prom
// expected there must already have been set by that round's own earlier replies; "unchanged"
// refers to that value, not to the one stored before the call.
TEST_F(SelectDeviceOnProgrammer, TheKindReplyDecidesTheKind) {
    struct Case {
        const char* reply;
        DeviceKind kind;
    } const cases[] = {
        {"01/00000", DeviceKind::Prom}, {"X4/00000", DeviceKind::Other},
        {"05000000", DeviceKind::Pld},  {"X6Z00000", DeviceKind::Prom},  // neither: unchanged
        {"07/00000", DeviceKind::Prom},
    };
    for (const Case& c : cases) {
        link.Expect("R9\r", ValueReply("7FFF/8/0"));
        link.Expect("RM\r", ValueReply("010108"));
        link.Expect("RB\r", ValueReply("E"));
        link.Expect("RH\r", ValueReply(c.reply));
        Commands().ReadDeviceDetails();
        EXPECT_EQ(eprom->kind, c.kind) << c.reply;
    }
}

TEST_F(SelectDeviceOnProgrammer, DetailsAndModeFailuresLeaveWhatTheyCannotRead) {
    eprom->topAddress = 0x1234;
    eprom->kind = DeviceKind::Other;
    // Silence on R9 ends the reading at once: no mode, lane or kind query follows, and the seeded
    // address and kind stay.
    link.ExpectNoReply("R9\r");
    Commands().ReadDeviceDetails();
    EXPECT_EQ(eprom->topAddress, 0x1234u);
    EXPECT_EQ(eprom->kind, DeviceKind::Other);

    // Mode 9175 makes the limits count two bytes per address. The device record gets a different
    // mode, so that the two can be seen to react differently to a failed RM.
    context.limits.SetBitMode(9175);
    eprom->bitMode = 9177;
    link.Expect("R9\r", ValueReply("FFFF/10/1"));
    // Without a mode there is no lane to ask for, so RB is left out and RH comes next. The
    // device's mode falls back to 9174, the value the 8-bit EPROM gets in the first test.
    link.Expect("RM\r", StatusReply("0A"));
    link.Expect("RH\r", ValueReply("02/00000"));
    Commands().ReadDeviceDetails();
    EXPECT_EQ(eprom->topAddress, 0xFFFFu);
    EXPECT_EQ(eprom->dataWidth, 16);
    EXPECT_EQ(eprom->bitMode, 9174);
    EXPECT_EQ(context.limits.BytesPerAddress(), 2);  // left alone
    EXPECT_THAT(log.lines,
                ElementsAre("Com Error Getting Device Details", "Error:Getting Current Bit Mode"));

    // A bare "00" holds no mode: read as one it made an 8-bit EPROM "32 Bit".
    log.lines.clear();
    // Seeded again, as the first failure has already brought the mode to 9174 and a second
    // fallback would not show.
    eprom->bitMode = 9177;
    link.Expect("R9\r", ValueReply("FFFF/8/0"));
    link.Expect("RM\r", StatusReply("00"));
    link.Expect("RH\r", ValueReply("01/00000"));
    Commands().ReadDeviceDetails();
    EXPECT_EQ(eprom->bitMode, 9174);
    EXPECT_EQ(context.limits.BytesPerAddress(), 2);
    EXPECT_THAT(log.lines, ElementsAre("Error:Getting Current Bit Mode"));
}

TEST_F(SelectDeviceOnProgrammer, AThirtyTwoBitDeviceAsksForTheLaneTwice) {
    link.Expect("R9\r", ValueReply("FFFF/20/0"));
    link.Expect("RM\r", ValueReply("010132"));
    // The two lane replies differ on purpose: with equal ones the resulting mode could not tell
    // which reading was used.
    link.Expect("RB\r", ValueReply("O"));
    link.Expect("RB\r", ValueReply("E"));
    link.Expect("RH\r", ValueReply("01/00000"));
    Commands().ReadDeviceDetails();
    EXPECT_EQ(eprom->bitMode, 9180);  // the second reading counts
    EXPECT_EQ(context.limits.BytesPerAddress(), 4);
    EXPECT_EQ(context.limits.DevicesPerSet(), 1);
}

TEST_F(SelectDeviceOnProgrammer, AnUnacceptedFormatGivesWayToTheFirstAccepted) {
    // The probes below accept formats 0 and 3 only, so the current format 20 has to be replaced,
    // and the lowest accepted index wins.
    formats.currentIndex = 20;  // "K"
    link.Expect("S0 0A1B2C\r", StatusReply("00"));
    link.Expect("R9\r", StatusReply("00"));
    link.Expect("RH\r", StatusReply("00"));
    ExpectFormats("100100000000000000000");
    // This is no probe but the selection of the replacement. Its refusal is logged, yet the index
    // stays at 0 and the conversation goes on with the fuses.
    link.Expect("S1 0\r", StatusReply("0A"));
    ExpectFuses(0);
    link.Expect("R5\r", ValueReply("0FFFFF"));
    Commands().SelectDeviceOnProgrammer("0A1B2C");
    EXPECT_EQ(formats.currentIndex, 0u);
    EXPECT_THAT(log.lines,
                ElementsAre("27512-XX Selected", "Error, I/O format could not be selected."));

    // No format accepted: the current one stays and nothing is sent.
    log.lines.clear();
    formats.currentIndex = 5;
    ExpectFormats("000000000000000000000");
    Commands().OnGetIOFormats();
    EXPECT_EQ(formats.currentIndex, 5u);
}

// Whatever the refusal reads like, the format is not taken and probing goes on.
TEST_F(SelectDeviceOnProgrammer, AnyRefusalOfAFormatMarksItAndProbingGoesOn) {
    std::fill(std::begin(eprom->formatSupported), std::end(eprom->formatSupported), 1);
    // The remaining entries are null and fall back to a proper status reply in the loop: 00 for
    // format 20, 0A for the others. A null entry must therefore never reach the link itself.
    const char* replies[CIoFormatTable::kCount] = {"\r\n1F\r\n>", "\r\nZZ\r\n>", ">"};
    for (size_t i = 0; i < CIoFormatTable::kCount; ++i) {
        link.Expect(std::string("S1 ") + CIoFormatTable::Code(i) + "\r",
                    replies[i] ? replies[i] : StatusReply(i == 20 ? "00" : "0A"));
    }
    Commands().OnGetIOFormats();
    // A refused probe is an ordinary answer, so nothing is logged for it. An interrupted probe
    // does leave a log line, as the next test shows.
    EXPECT_THAT(log.lines, ::testing::IsEmpty());
    for (size_t i = 0; i < CIoFormatTable::kCount; ++i)
        EXPECT_EQ(eprom->formatSupported[i], i == 20 ? 1 : 0) << i;
}

TEST_F(SelectDeviceOnProgrammer, InterruptedProbesKeepTheRestAndSendNoMask) {
    std::fill(std::begin(eprom->formatSupported), std::end(eprom->formatSupported), 1);
    std::fill(std::begin(eprom->fuseValid), std::end(eprom->fuseValid), 1);
    for (const char* code : {"0", "1", "2", "3", "4"}) {
        link.Expect(std::string("S1 ") + code + "\r", StatusReply("0A"));
    }
    // Formats 0 to 4 have been answered and are cleared; from 5 on the seeded 1 stays, since
    // silence says nothing about whether a format is accepted.
    link.ExpectNoReply("S1 5\r");
    // Each fuse probe sends a single bit, 1 for entry 0 and 2 for entry 1. After the silence on
    // the second, neither a further probe nor a closing S3 with the collected bits may follow.
    link.Expect("S3 1\r", StatusReply("0A"));
    link.ExpectNoReply("S3 2\r");
    Commands().OnGetIOFormats();
    Commands().ReadValidFuses();
    EXPECT_EQ(eprom->formatSupported[4], 0);
    EXPECT_EQ(eprom->formatSupported[5], 1);
    EXPECT_EQ(eprom->formatSupported[20], 1);
    EXPECT_EQ(eprom->fuseValid[0], 0);
    EXPECT_EQ(eprom->fuseValid[1], 1);
    EXPECT_THAT(log.lines, ElementsAre("OnGetIOFormats: Error Getting IO Format",
                                       "Error getting valid security fuses"));
}

TEST_F(SelectDeviceOnProgrammer, LimitQueriesReportEachFailure) {
    context.limits.SetRamStart(0x10);
    context.limits.SetRamStop(0x20);
    // For the RAM stop, silence and a bare status have different log texts, while the device start
    // uses one text for the refusal and the silence. The doubled RE and RD lines cover both kinds
    // of failure.
    link.Expect("RR\r", StatusReply("0A"));
    link.ExpectNoReply("RE\r");
    link.Expect("RE\r", StatusReply("00"));
    link.Expect("RD\r", StatusReply("0A"));
    link.ExpectNoReply("RD\r");
    link.Expect("R5\r", StatusReply("00"));
    CDeviceSelection commands = Commands();
    commands.ReadRamStart();
    commands.ReadRamStop();
    commands.ReadRamStop();
    EXPECT_EQ(commands.ReadDeviceStart(), 0);
    EXPECT_EQ(commands.ReadDeviceStart(), 0);
    // Zero is the failure value here, not a memory of no bytes. The caller has to tell them apart
    // before it compares the size with the device range.
    EXPECT_EQ(commands.GetProgrammerRamSize(), 0u);
    EXPECT_EQ(context.limits.RamStart(), 0x10u);
    EXPECT_EQ(context.limits.RamStop(), 0x20u);
    EXPECT_THAT(
        log.lines,
        ElementsAre("Error Getting RAM start", "Com Error Getting Ram Stop",
                    "Invalid Address For RAM Stop", "Invalid Address For Device Start",
                    "Invalid Address For Device Start", "Error Obtaining Programmer RAM Size."));
}

TEST_F(SelectDeviceOnProgrammer, TooLittleRamCutsTheDeviceStopToFit) {
    // A 16-bit device whose range needs 0x100000 bytes on a programmer with 0x80000.
    context.currentDevice = wide;
    link.Expect("S0 0C2000\r", StatusReply("00"));
    link.Expect("R9\r", ValueReply("7FFFF/10/0"));
    link.Expect("RM\r", ValueReply("010116"));
    link.Expect("RB\r", ValueReply("E"));
    link.Expect("RH\r", ValueReply("01/00000"));
    ExpectFormats(kAllFormats);
    ExpectFuses(0);
    link.Expect("RR\r", ValueReply("000000"));
    link.Expect("RE\r", ValueReply("0FFFFF"));
    link.Expect("RD\r", ValueReply("000000"));
    // The size is asked for twice: once to find that the range does not fit, and again while the
    // new stop is worked out.
    link.Expect("R5\r", ValueReply("07FFFF"));
    link.Expect("R5\r", ValueReply("07FFFF"));
    // The new RAM stop goes to the programmer first, then RM is read once more for the word size
    // that turns bytes into device addresses.
    link.Expect("SE 7FFFF\r", StatusReply("00"));
    link.Expect("RM\r", ValueReply("010116"));

    Commands().SelectDeviceOnProgrammer("0C2000");

    EXPECT_EQ(wide->bitMode, 9177);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "Warning - Device addressing range is greater than the\navailable programmer "
              "memory. Setting Device Stop to fit.");
    EXPECT_EQ(ui.boxes[0].icon, MsgIcon::Error);
    // 0x80000 bytes at two bytes per address hold 0x40000 addresses, so the last one is 0x3FFFF.
    // The RAM stop is the last byte, 0x7FFFF.
    EXPECT_EQ(context.limits.DeviceStop(), 0x3FFFFu);
    EXPECT_EQ(context.limits.RamStop(), 0x7FFFFu);
    EXPECT_EQ(context.limits.DeviceStopText(), "03FFFF");
}

TEST_F(SelectDeviceOnProgrammer, WithoutTheWordSizeTheLimitsOwnBytesPerAddressFit) {
    context.limits.SetBitMode(9175);  // two bytes per address
    // 0x80000 addresses of two bytes need 0x100000 bytes, twice what the programmer reports below,
    // so the stop has to be cut.
    context.limits.SetDeviceStop(0x7FFFF);
    eprom->kind = DeviceKind::Pld;  // no limit queries
    link.Expect("S0 0A1B2C\r", StatusReply("00"));
    link.Expect("R9\r", StatusReply("00"));
    link.Expect("RH\r", StatusReply("00"));
    ExpectFormats(kAllFormats);
    ExpectFuses(0);
    link.Expect("R5\r", ValueReply("07FFFF"));
    link.Expect("R5\r", ValueReply("07FFFF"));
    link.Expect("SE 7FFFF\r", StatusReply("00"));
    // The word size stays unknown, and the two bytes per address held by the limits take its
    // place. Assuming one byte would leave the stop at 0x7FFFF, still too far.
    link.ExpectNoReply("RM\r");
    Commands().SelectDeviceOnProgrammer("0A1B2C");
    EXPECT_EQ(context.limits.DeviceStop(), 0x3FFFFu);
    EXPECT_EQ(context.limits.RamStop(), 0x7FFFFu);
    EXPECT_EQ(log.lines.back(), "Error:Getting Current Bit Mode");
}

TEST_F(SelectDeviceOnProgrammer, AnUnreadableRamSizeLeavesTheLimits) {
    link.Expect("S0 0A1B2C\r", StatusReply("00"));
    link.Expect("R9\r", ValueReply("7FFF/8/0"));
    link.Expect("RM\r", ValueReply("010108"));
    link.Expect("RB\r", ValueReply("E"));
    link.Expect("RH\r", ValueReply("01/00000"));
    ExpectFormats(kAllFormats);
    ExpectFuses(0);
    ExpectLimits();
    // A failed size query yields 0. Taken as a real size it would cut any range, so the selection
    // must skip the comparison and leave the device stop at 0x7FFF.
    link.ExpectNoReply("R5\r");
    Commands().SelectDeviceOnProgrammer("0A1B2C");
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(context.limits.DeviceStop(), 0x7FFFu);
    EXPECT_EQ(log.lines.back(), "Error Obtaining Programmer RAM Size.");
}

TEST_F(SelectDeviceOnProgrammer, ThePldOnlyModelAsksOnlyWhatItHas) {
    // On this model the kind is set to Pld without asking: none of R9, RM, RB, RH or the limit
    // queries is sent.
    facts.pldOnly = true;
    context.currentManufacturer = catalogue[1];
    context.currentDevice = pal;
    // Seeded with ones, so that the count of exactly one at the end proves that the entries this
    // model cannot probe are cleared.
    std::fill(std::begin(pal->fuseValid), std::end(pal->fuseValid), 1);
    link.Expect("S0 5F0001\r", StatusReply("00"));
    ExpectFormats(kAllFormats);
    link.Expect("S3 1\r", StatusReply("00"));
    link.Expect("S3 0\r", StatusReply("00"));  // one on/off digit on this model
    // Here a refused size query adds no log line; the log checked below ends with the selection
    // itself.
    link.Expect("R5\r", StatusReply("0A"));
    Commands().SelectDeviceOnProgrammer("5F0001");
    EXPECT_EQ(pal->kind, DeviceKind::Pld);
    EXPECT_EQ(pal->fuseValid[0], 1);
    EXPECT_EQ(std::count(pal->fuseValid.begin(), pal->fuseValid.begin() + 32, 1), 1);
    EXPECT_THAT(log.lines, ElementsAre("PAL16L8 Selected"));
}

}  // namespace
