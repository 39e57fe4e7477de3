/*
 * Checks device commands by the exact text they send and by what they leave behind. A test scripts
 * the programmer's replies in order, runs one operation from Ops(), then reads the log lines,
 * statistics, last status and user-interface record. The fixture holds the context, busy count and
 * statistics, so they carry over from one operation to the next within a test. TearDown fails a
 * test that leaves scripted commands unsent. The dialog tests need no link: they build a dialog,
 * set its fields and call OnOK directly.
 */
#include "operations/DeviceOperations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/DeviceContext.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/ManufacturerList.h"
#include "catalogue/ResponseLog.h"
#include "catalogue/ResultDlg.h"
#include "common/HexText.h"
#include "common/SettingsStore.h"
#include "operations/DeviceNumberDlg.h"
#include "operations/LimitsDlg.h"
#include "operations/ProgramChecksDlg.h"
#include "operations/SecurityFuseDlg.h"
#include "operations/StatisticsDlg.h"
#include "resources/StringTable.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedLink.h"
#include "testing/ScriptedUserInterface.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Builds a bare status reply: digits 00 give CR LF 00 CR LF and the prompt, which ends the reply.
std::string Status(const std::string& digits) {
    return "\r\n" + digits + "\r\n>";
}
// Builds the reply to a query that succeeded: the value on its own line, then a 00 status. A query
// that fails is scripted with Status alone, so no value comes before the digits.
std::string Value(const std::string& value) {
    return value + "\r\n" + Status("00");
}

// Keeps the log as plain text. The message is looked up in the string table and joined to its
// suffix, so expectations compare the whole line as a person would read it.
class CLines : public CResponseLog {
public:
    void AddMessage(StatusCode message, const std::string& suffix) override {
        lines.push_back(LoadString(message) + suffix);
    }
    void AddText(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// Program's serialisation steps as calls, with the lane the person would insert.
class CCountingSerialisation : public CSerialisationHooks {
public:
    bool Reserve() override {
        calls.push_back("reserve");
        return true;
    }
    bool DownloadSerialNumber() override {
        calls.push_back("download");
        return downloadSucceeds;
    }
    // Takes the lane from the context without asking. context must be set before a serialised run,
    // since this and a passing AfterProgram read through it.
    int ChooseLane() override {
        calls.push_back("lane " + std::to_string(context->deviceLane));
        return context->deviceLane;
    }
    // Records the lane as it stands at the call. This class never changes it, so "after pass, lane
    // 1" following "lane 0" shows that the operation had already moved on.
    void AfterProgram(bool passed) override {
        calls.push_back(passed ? "after pass, lane " + std::to_string(context->deviceLane)
                               : "after fail");
    }
    void Abort() override { calls.push_back("abort"); }
    void Abandoned() override { calls.push_back("abandoned"); }

    CDeviceContext* context = nullptr;
    bool downloadSucceeds = true;
    std::vector<std::string> calls;
};

// A device context with one EPROM, a scripted programmer and a scripted person;
// every test ends with the script used up, no command out of order, busy clear.
class Operations : public ::testing::Test {
protected:
    // The starting point is a confirmed 8-bit EPROM whose device stop equals its top address,
    // FFFF. Tests that need the PLD or another bit mode change these fields before they run an
    // operation.
    Operations() {
        CManufacturer* intel = catalogue.Add("INTEL");
        eprom = intel->AddDevice("27512-XX", "0A1B2C");
        eprom->kind = DeviceKind::Prom;
        eprom->dataWidth = 8;
        eprom->topAddress = 0xFFFF;
        eprom->bitMode = 9174;
        pal = catalogue.Add("AMD")->AddDevice("PAL16L8", "5F0001");
        pal->kind = DeviceKind::Pld;
        context.catalogue = &catalogue;
        context.ioFormats = &formats;
        context.link = &link;
        context.currentDevice = eprom;
        context.deviceSelected = 1;
        context.limits.SetDeviceStop(0xFFFF);
    }

    void TearDown() override {
        EXPECT_THAT(link.protocolErrors, IsEmpty());
        EXPECT_EQ(link.StepsLeft(), 0u) << "scripted commands never sent";
        EXPECT_EQ(busy, 0);
    }

    // Builds a fresh operations object around the fixture's members. Set facts, socketBase and
    // preCheckMask before calling it; results such as lastStatus and busy are read from the
    // fixture afterwards.
    CDeviceOperations Ops() {
        return CDeviceOperations(
            {{ui, link, context, log, statistics, settings, busy, lastStatus, facts},
             socketBase,
             preCheckMask,
             state,
             &serialisation});
    }

    // The document's limits of the EPROM, re-sent before a device operation.
    void ExpectLimits() {
        // SR carries the RAM start, SE the RAM address where the data ends and SD the device
        // start. SE is RAM start plus the device span: 0 + FFFF here, and 100 + 7FFF = 80FF in the
        // limits command test.
        link.Expect("SR 0\r", Status("00"));
        link.Expect("SE FFFF\r", Status("00"));
        link.Expect("SD 0\r", Status("00"));
    }
    void Sockets(int count) { facts.socketCount = count; }

    CFakeSystem system;
    CScriptedUserInterface ui;
    CScriptedLink link{system};
    CManufacturerList catalogue;
    CIoFormatTable formats;
    CDeviceContext context;
    CLines log;
    CStatistics statistics;
    CMemorySettingsStore settings;
    CCountingSerialisation serialisation;
    COperationsState state;
    int busy = 0;
    StatusCode lastStatus = kSuccess;
    CProgrammerFacts facts;
    // Added to the group index to form the SS argument: group 0 is selected with SS 0 at base 0
    // and with SS 1 at base 1.
    int socketBase = 0;
    // Which pre-program checks may be offered, one bit for each. The dialog test further down
    // passes 3 and is offered two.
    int preCheckMask = 7;
    CDevice* eprom;
    CDevice* pal;
};

// The order matters: limits, socket and pre-check must all be accepted before P1 goes out. The
// space before the carriage return in PPS is part of the command and is compared too.
TEST_F(Operations, ProgramOnOneSocketSendsLimitsSocketPreCheckAndProgramThenCounts) {
    ExpectLimits();
    link.Expect("SS 0\r", Status("00"));
    link.Expect("PPS 0 \r", Status("00"));
    link.Expect("P1\r", Status("00"));
    Ops().OnProgram();
    EXPECT_EQ(lastStatus, kSuccess);
    EXPECT_THAT(log.lines, ElementsAre("Program Pass"));
    EXPECT_EQ(statistics.programmedPassed, 1u);
    ASSERT_EQ(ui.waitBoxes.size(), 1u);
    EXPECT_EQ(ui.waitBoxes[0].templateId, 6014);
    EXPECT_EQ(ui.waitBoxesHidden, 1);
    // The last wait is the one for P1: 86,400,000 ms is 24 hours, so a long programming run does
    // not time out.
    EXPECT_EQ(link.waits.back(), 86400000u);
}

// The empty check changes two commands at once: PPS carries 2 in place of 0, and programming
// starts with P0 in place of P1.
TEST_F(Operations, PreCheckChoiceSelectsTheProgramCommand) {
    context.preCheck = kPreCheckEmpty;
    ExpectLimits();
    link.Expect("SS 0\r", Status("00"));
    link.Expect("PPS 2 \r", Status("00"));
    link.Expect("P0\r", Status("00"));
    Ops().OnProgram();
    EXPECT_EQ(lastStatus, kSuccess);
}

// Failed runs: the line with its sockets, and what the statistics count.
struct FailureCase {
    const char* name;
    int sockets;
    const char* status;    // the programmer's two digits
    const char* occupied;  // RG reply, nullptr: no reply
    const char* failed;    // RF reply, nullptr: no reply
    // The first log line, compared in full; the three counts after it are the whole effect on the
    // statistics, since these are reset before each case.
    const char* line;
    uint32_t passed, failedCount, preProgFailed;
};

// Bit n of a mask is socket n + 1. Occupied 0F is sockets 1 to 4 and failed 05 is sockets 1 and 3,
// so two devices failed and 4 - 2 = 2 passed. Without the failed mask all four occupied sockets
// count as failed; without the occupied mask the two known failures count and no pass is claimed.
TEST_F(Operations, FailedProgramReportsSocketsAndCountsByStatus) {
    const FailureCase cases[] = {
        {"one socket", 1, "01", "", "", "Program Fail ", 0, 1, 0},
        {"eight sockets", 8, "01", "0000000F", "00000005", "Program Fail - Socket(s) 1, 3", 2, 2,
         0},
        {"verify fail counts nothing", 8, "02", "0000000F", "00000001", "Verify Fail - Socket(s) 1",
         0, 0, 0},
        {"not empty is a pre-program failure", 8, "04", "00000003", "00000002",
         "Device Not Empty - Socket(s) 2", 0, 0, 1},
        {"failed mask unknown: every device failed", 8, "01", "0000000F", nullptr,
         "Program Fail - Socket(s) unknown", 0, 4, 0},
        {"occupied mask unknown: no device passed", 8, "01", nullptr, "00000005",
         "Program Fail - Socket(s) 1, 3", 0, 2, 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sockets(c.sockets);
        // The cases share one fixture, so counts and lines from the case before would add to this
        // one.
        statistics.ResetStatistics();
        log.lines.clear();
        ExpectLimits();
        link.Expect("SS 0\r", Status("00"));
        link.Expect("PPS 0 \r", Status("00"));
        link.Expect("P1\r", Status(c.status));
        // A single-socket unit is not asked for masks. On a larger one RG comes before RF, and RF
        // is still sent when RG gets no answer.
        if (c.sockets > 1) {
            if (c.occupied)
                link.Expect("RG\r", Value(c.occupied));
            else
                link.ExpectNoReply("RG\r");
            if (c.failed)
                link.Expect("RF\r", Value(c.failed));
            else
                link.ExpectNoReply("RF\r");
        }
        Ops().OnProgram();
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines[0], c.line);
        EXPECT_EQ(statistics.programmedPassed, c.passed);
        EXPECT_EQ(statistics.programmedFailed, c.failedCount);
        EXPECT_EQ(statistics.failedPreProgram, c.preProgFailed);
        EXPECT_NE(lastStatus, kSuccess);
        // Checked inside the loop as well as in TearDown, so that a command left unsent is
        // reported under the name of its case.
        EXPECT_EQ(link.StepsLeft(), 0u);
    }
}

// On a multi-socket unit a pass is followed by RG, to learn how many devices to count. When that
// goes unanswered the run ends as a communication error and no count moves, although P1 itself
// reported 00. RF is not sent after a pass.
TEST_F(Operations, APassWhoseSocketsCannotBeReadIsNotAPass) {
    Sockets(8);
    ExpectLimits();
    link.Expect("SS 0\r", Status("00"));
    link.Expect("PPS 0 \r", Status("00"));
    link.Expect("P1\r", Status("00"));
    link.ExpectNoReply("RG\r");
    Ops().OnProgram();
    EXPECT_EQ(lastStatus, kCommError);
    EXPECT_EQ(statistics.programmedPassed, 0u);
    EXPECT_EQ(statistics.programmedHandled, 0u);
}

// The script for the failed run has no R7, so a checksum asked for after the failure would be a
// protocol error. The passing run selects the socket again before it reads R7.
TEST_F(Operations, PostProgramChecksumRunsOnlyAfterAPassAndKeepsAFailure) {
    context.postCheck = kPostCheckChecksum;
    ExpectLimits();
    link.Expect("SS 0\r", Status("00"));
    link.Expect("PPS 0 \r", Status("00"));
    link.Expect("P1\r", Status("01"));
    Ops().OnProgram();
    EXPECT_EQ(lastStatus, kProgramFail);

    ExpectLimits();
    link.Expect("SS 0\r", Status("00"));
    link.Expect("PPS 0 \r", Status("00"));
    link.Expect("P1\r", Status("00"));
    link.Expect("SS 0\r", Status("00"));
    link.Expect("R7\r", Value("1A2B"));
    Ops().OnProgram();
    EXPECT_EQ(lastStatus, kSuccess);
    EXPECT_EQ(log.lines.back(), "Checksum = 1A2B");
}

// Silence says nothing about the devices, so neither passed nor failed is counted. The person is
// told through the result dialog as well as the log.
TEST_F(Operations, ProgrammerGoneSilentDuringProgramIsACommunicationError) {
    ExpectLimits();
    link.Expect("SS 0\r", Status("00"));
    link.Expect("PPS 0 \r", Status("00"));
    link.ExpectNoReply("P1\r");
    Ops().OnProgram();
    EXPECT_EQ(lastStatus, kCommError);
    EXPECT_THAT(log.lines, ElementsAre("Communication Error with Programmer"));
    EXPECT_EQ(statistics.programmedHandled, 0u);
    ASSERT_EQ(ui.dialogsRun.size(), 1u);
    EXPECT_EQ(ui.dialogsRun[0], ResultDlg::kTemplate);
}

// Status 13 on SR ends the run at once: SE, SD and P1 are never sent, which leaves one command
// written.
TEST_F(Operations, RefusedLimitsStopProgramBeforeAnythingIsProgrammed) {
    link.Expect("SR 0\r", Status("13"));
    Ops().OnProgram();
    EXPECT_EQ(lastStatus, kIllegalAddress);
    EXPECT_EQ(link.written.size(), 1u);
}

// All five operations run on one object, and each adds its own log line, hence five lines with
// nothing sent. Busy must be clear after each refusal, or the next call would beep in place of
// logging.
TEST_F(Operations, UnconfirmedSelectionRefusesEveryDeviceCommand) {
    context.deviceSelected = 0;
    CDeviceOperations ops = Ops();
    ops.OnProgram();
    ops.OnLoad();
    ops.OnVerify();
    ops.OnEmptyCheck();
    ops.OnChecksum();
    EXPECT_THAT(link.written, IsEmpty());
    EXPECT_EQ(log.lines.size(), 5u);
    EXPECT_NE(log.lines[0].find("has not confirmed"), std::string::npos);
    EXPECT_NE(lastStatus, kSuccess);
}

TEST_F(Operations, ACommandWhileBusyOnlyBeeps) {
    busy = 1;
    Ops().OnProgram();
    EXPECT_EQ(ui.beeps.size(), 1u);
    EXPECT_THAT(link.written, IsEmpty());
    // The test raised busy itself, so it must lower it again before TearDown checks for zero.
    busy = 0;
}

// Which device of a word is asked for, and which socket is selected.
struct LaneCase {
    uint16_t width;
    uint16_t mode;
    int dialogDevices;  // 0: no dialog
    // Counted from 0, and with socketBase at 0 it is also the SS argument: choosing 3 sends SS 3.
    int chosen;
    const char* socket;
};

// The dialog appears when one device cannot fill a word, and it offers as many as are needed: an
// 8-bit part takes two in mode 9175 and four in 9178, while a 16-bit part in 9177 is enough alone.
TEST_F(Operations, DeviceNumberPromptFollowsHowManyDevicesMakeAWord) {
    const LaneCase cases[] = {
        {8, 9174, 0, 0, "SS 0\r"},
        {8, 9175, 2, 1, "SS 1\r"},
        {8, 9178, 4, 3, "SS 3\r"},
        {16, 9177, 0, 0, "SS 0\r"},
        {16, 9179, 2, 1, "SS 1\r"},
        // A 32-bit device fills a 32-bit word alone: nobody is asked for a second.
        {32, 9180, 0, 0, "SS 0\r"},
    };
    for (const LaneCase& c : cases) {
        SCOPED_TRACE(c.mode);
        eprom->dataWidth = c.width;
        eprom->bitMode = c.mode;
        // Stays 0 unless the dialog runs, so the comparison below covers both a missing dialog and
        // one that should not have appeared.
        int shown = 0;
        if (c.dialogDevices) {
            ui.OnNextDialog([&](CDialog& dialog) {
                // The reference cast throws std::bad_cast if another dialog is run here, so the
                // test fails at once.
                auto& numbers = dynamic_cast<CDeviceNumberDlg&>(dialog);
                shown = numbers.deviceCount;
                numbers.OnChoose(c.chosen);
                return IDOK;
            });
        }
        link.Expect(c.socket, Status("00"));
        link.Expect("R7\r", Value("00FF"));
        Ops().OnChecksum();
        EXPECT_EQ(shown, c.dialogDevices);
        EXPECT_EQ(link.StepsLeft(), 0u);
    }
}

// Mode 9178 needs four devices for this 8-bit part, so the number is asked for first. Cancelling
// comes before SS and R7 and is not treated as an error.
TEST_F(Operations, CancelledDeviceNumberEndsWithoutSendingOrMessage) {
    eprom->bitMode = 9178;
    ui.OnNextDialog([](CDialog&) { return IDCANCEL; });
    Ops().OnChecksum();
    EXPECT_THAT(link.written, IsEmpty());
    EXPECT_THAT(log.lines, IsEmpty());
}

// In this mode an unserialised run would ask for the device number; here the lane takes its place
// and no dialog is scripted. Each pass moves the lane on by one, so four runs select sockets 0 to
// 3. The serial number is reserved and downloaded before the lane is chosen, and so before SS goes
// out.
TEST_F(Operations, SerialisedProgramWalksTheLanesAndHandsEachResultToTheSerialNumbers) {
    eprom->bitMode = 9178;
    context.serialisationEnabled = 1;
    serialisation.context = &context;
    for (int run = 0; run < 4; ++run) {
        ExpectLimits();
        link.Expect("SS " + std::to_string(run) + "\r", Status("00"));
        link.Expect("PPS 0 \r", Status("00"));
        link.Expect("P1\r", Status("00"));
        link.Expect("SM 010132 \r", Status("00"));
        Ops().OnProgram();
    }
    EXPECT_THAT(
        serialisation.calls,
        ElementsAre("reserve", "download", "lane 0", "after pass, lane 1", "reserve", "download",
                    "lane 1", "after pass, lane 2", "reserve", "download", "lane 2",
                    "after pass, lane 3", "reserve", "download", "lane 3", "after pass, lane 0"));
    // After lane 3 the count wraps, because four devices make up the word.
    EXPECT_EQ(context.deviceLane, 0);
    // The wait box tells the serial download from the programming.
    ASSERT_GE(ui.waitBoxes.size(), 2u);
    EXPECT_EQ(ui.waitBoxes[0].status, "Programming Device");
    EXPECT_EQ(ui.waitBoxes[1].status, "Sending Serial Data...");
    EXPECT_EQ(ui.waitBoxes[2].status, "Programming Device...");
}

// The limits have already gone out when the download fails, but SS, PPS and P1 must not follow.
// The hooks see abort in place of a result, and the number of boxes hidden must match the number
// shown.
TEST_F(Operations, FailedSerialDownloadAbortsProgramWithItsBoxAndGivesTheNumbersBack) {
    context.serialisationEnabled = 1;
    serialisation.context = &context;
    serialisation.downloadSucceeds = false;
    ExpectLimits();
    Ops().OnProgram();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Programming cycle aborted - Failed to set serialisaton data!");
    EXPECT_THAT(serialisation.calls, ElementsAre("reserve", "download", "abort"));
    EXPECT_EQ(ui.waitBoxesHidden, static_cast<int>(ui.waitBoxes.size()));
}

// SM is sent after a failed P1 too. The hook is told of the failure, so the reserved number can be
// handled differently from one that was used.
TEST_F(Operations, AFailedProgramTellsTheSerialNumbersSo) {
    context.serialisationEnabled = 1;
    serialisation.context = &context;
    ExpectLimits();
    link.Expect("SS 0\r", Status("00"));
    link.Expect("PPS 0 \r", Status("00"));
    link.Expect("P1\r", Status("27"));
    link.Expect("SM 010108 \r", Status("00"));
    Ops().OnProgram();
    EXPECT_THAT(serialisation.calls, ElementsAre("reserve", "download", "lane 0", "after fail"));
}

// L goes out before any socket is selected; then each group gets SS and R7. The scripted values
// carry the group index, so a swapped reading would show: group 2 answers 002A and must appear as
// Socket 3.
TEST_F(Operations, LoadReadsOneChecksumPerSocketGroupThenTheFuses) {
    Sockets(4);
    eprom->bitMode = 9231;  // four groups of one socket
    context.fusesEnabled = 0;
    ExpectLimits();
    link.Expect("L\r", Status("00"));
    for (int group = 0; group < 4; ++group) {
        link.Expect("SS " + std::to_string(group) + "\r", Status("00"));
        link.Expect("R7\r", Value("00" + std::to_string(group) + "A"));
    }
    // The mask read from the programmer replaces the one in the context, and a value other than
    // zero turns the fuses on: 5 sets fuseMask to 5 and fusesEnabled to 1.
    link.Expect("R3\r", Value("00000005"));
    Ops().OnLoad();
    EXPECT_THAT(log.lines,
                ElementsAre("Load Complete", "Socket 1 Checksum = 000A", "Socket 2 Checksum = 001A",
                            "Socket 3 Checksum = 002A", "Socket 4 Checksum = 003A"));
    EXPECT_EQ(context.fusesEnabled, 1);
    EXPECT_EQ(context.fuseMask, 5u);
    EXPECT_EQ(ui.waitBoxes[0].templateId, 6017);
}

// With one socket group, SS comes before L and the checksum joins the completion line instead of
// getting its own. An unanswered R3 leaves both fuse fields alone, since overwriting them would
// lose the last known setting.
TEST_F(Operations, LoadKeepsTheFuseStateWhenTheFusesCannotBeRead) {
    context.fusesEnabled = 1;
    context.fuseMask = 3;
    ExpectLimits();
    link.Expect("SS 0\r", Status("00"));
    link.Expect("L\r", Status("00"));
    link.Expect("R7\r", Value("BEEF"));
    link.ExpectNoReply("R3\r");
    Ops().OnLoad();
    EXPECT_EQ(log.lines[0], "Load Complete, Checksum = BEEF");
    EXPECT_EQ(context.fusesEnabled, 1);
    EXPECT_EQ(context.fuseMask, 3u);
}

// Occupied FF is eight devices and failed 80 is bit 7, socket 8, so one failed and 8 - 1 = 7
// passed. These go to the verify counts and not to the program counts.
TEST_F(Operations, VerifyCountsOnlyAVerifyFailure) {
    Sockets(8);
    ExpectLimits();
    link.Expect("SS 0\r", Status("00"));
    link.Expect("V\r", Status("02"));
    link.Expect("RG\r", Value("000000FF"));
    link.Expect("RF\r", Value("00000080"));
    Ops().OnVerify();
    EXPECT_THAT(log.lines, ElementsAre("Verify Fail - Socket(s) 8"));
    EXPECT_EQ(statistics.verifyFailed, 1u);
    EXPECT_EQ(statistics.verifyPassed, 7u);
    EXPECT_EQ(lastStatus, kVerifyFail);
}

// The same digits can mean different things by model: 0A becomes kNoTestVectors on a PLD-only
// unit, whereas the CRC test below reads it as not supported. For model 55, status 1F becomes
// kNotSupported. No limits are sent before T.
TEST_F(Operations, VectorTestRewritesTheModelsOwnStatuses) {
    context.currentDevice = pal;
    facts.pldOnly = true;
    link.Expect("T\r", Status("0A"));
    Ops().OnVectorTest();
    EXPECT_EQ(lastStatus, kNoTestVectors);
    EXPECT_THAT(log.lines, ElementsAre("No Test Vectors Downloaded"));

    facts.pldOnly = false;
    facts.modelNumber = 55;
    log.lines.clear();
    link.Expect("T\r", Status("1F"));
    Ops().OnVectorTest();
    EXPECT_EQ(lastStatus, kNotSupported);
}

// The bit mode and the number of sockets fix the groups. In 9230 with four sockets there are two
// groups that interleave, 1 with 3 and 2 with 4; in 9203 with eight sockets each one is its own
// group.
TEST_F(Operations, PerGroupChecksAndTheirLines) {
    struct Case {
        uint16_t mode;
        int sockets;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {9230, 4, {"Socket 1,3 Checksum = 0F", "Socket 2,4 Checksum = 0F"}},
        {9203,
         8,
         {"Socket 1 Checksum = 0F", "Socket 2 Checksum = 0F", "Socket 3 Checksum = 0F",
          "Socket 4 Checksum = 0F", "Socket 5 Checksum = 0F", "Socket 6 Checksum = 0F",
          "Socket 7 Checksum = 0F", "Socket 8 Checksum = 0F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Sockets(c.sockets);
        eprom->bitMode = c.mode;
        log.lines.clear();
        // The number of expected lines is also the number of groups, so one SS and R7 pair is
        // scripted for each line.
        for (size_t group = 0; group < c.lines.size(); ++group) {
            link.Expect("SS " + std::to_string(group) + "\r", Status("00"));
            link.Expect("R7\r", Value("0F"));
        }
        Ops().OnChecksum();
        EXPECT_EQ(log.lines, c.lines);
    }
}

// The line of a group already read stays in the log, and the failure is added after it. lastStatus
// holds the failure and not the earlier success.
TEST_F(Operations, PerGroupReadingStopsAtTheFirstFailure) {
    Sockets(4);
    eprom->bitMode = 9230;
    link.Expect("SS 0\r", Status("00"));
    link.Expect("R4\r", Value("1234"));
    link.Expect("SS 1\r", Status("00"));
    link.Expect("R4\r", Status("0A"));
    Ops().OnCrc();
    EXPECT_THAT(log.lines,
                ElementsAre("Socket 1,3 CRC = 1234", "Command Not Supported By Programmer."));
    EXPECT_EQ(lastStatus, kNotSupported);
}

// For the PLD the checksum is read once, with no SS before it, while the CRC still goes group by
// group. The EPROM in the same mode 9230 has its checksum read for both groups.
TEST_F(Operations, PldOnAMultiSocketUnitChecksumOnceCrcPerGroup) {
    Sockets(4);
    context.currentDevice = pal;
    pal->bitMode = 9230;
    link.Expect("R7\r", Value("AA"));
    Ops().OnChecksum();
    link.Expect("SS 0\r", Status("00"));
    link.Expect("R4\r", Value("01"));
    link.Expect("SS 1\r", Status("00"));
    link.Expect("R4\r", Value("02"));
    Ops().OnCrc();
    EXPECT_THAT(log.lines,
                ElementsAre("Checksum = AA", "Socket 1,3 CRC = 01", "Socket 2,4 CRC = 02"));
}

// The base shifts the argument of SS but not the number of groups: groups 0 and 1 become SS 1 and
// SS 2. The second R7 goes unanswered, so the run ends in a communication error.
TEST_F(Operations, SocketNumbersStartAtTheModelsBase) {
    Sockets(4);
    socketBase = 1;
    eprom->bitMode = 9230;
    link.Expect("SS 1\r", Status("00"));
    link.Expect("R7\r", Value("01"));
    link.Expect("SS 2\r", Status("00"));
    link.ExpectNoReply("R7\r");
    Ops().OnChecksum();
    EXPECT_EQ(lastStatus, kCommError);
}

// R4 is also the command for a CRC, so the log label and the texts of the wait box are what tell
// the two operations apart.
TEST_F(Operations, LinkCountShowsItsOwnBox) {
    context.currentDevice = pal;
    link.Expect("R4\r", Value("0003"));
    Ops().OnLinkCount();
    EXPECT_THAT(log.lines, ElementsAre("Open Link Count = 0003"));
    ASSERT_EQ(ui.waitBoxes.size(), 1u);
    EXPECT_EQ(ui.waitBoxes[0].caption, "Open Link Count");
    EXPECT_EQ(ui.waitBoxes[0].status, "Calculating Open Link Count");
}

// --- device parameters ---------------------------------------------------------------

TEST_F(Operations, FusesAreSentInTheModelsFormAndTheDocumentFollowsOnlyATakenMask) {
    // Fuse n has the mask bit 1 << n, so these three fuses have the bits 1, 4 and 100 hex, and 105
    // selects them all.
    eprom->fuseValid[0] = eprom->fuseValid[2] = eprom->fuseValid[8] = 1;
    struct Case {
        bool pldOnly;
        uint32_t mask;
        const char* command;
        const char* reply;  // nullptr: no reply
        int enabledAfter;
        uint32_t maskAfter;
    };
    // A PLD-only unit gets S3 1 whatever the mask holds beyond that, yet the context still records
    // 5. Other units get the mask in hex with at least two digits: 5 is sent as 05 and 105 as 105.
    // An empty mask leaves the fuses disabled even though the box was ticked.
    const Case cases[] = {
        {true, 0x5, "S3 1\r", "00", 1, 0x5},
        {false, 0x5, "S3 05\r", "00", 1, 0x5},
        {false, 0x105, "S3 105\r", "00", 1, 0x105},
        {false, 0x0, "S3 00\r", "00", 0, 0x0},
        // Not taken: the document keeps what the programmer still holds.
        {false, 0x4, "S3 04\r", nullptr, 0, 0x0},
        {false, 0x4, "S3 04\r", "0A", 0, 0x0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        facts.pldOnly = c.pldOnly;
        // Starting from 0 makes a refused command visible: had the context taken the mask of 4
        // anyway, it would no longer read 0.
        context.fusesEnabled = 0;
        context.fuseMask = 0;
        ui.OnNextDialog([&](CDialog& dialog) {
            auto& fuses = dynamic_cast<CSecurityFuseDlg&>(dialog);
            fuses.OnEnable(true);
            // values holds the mask bit of each list entry, so the selection goes by bit and not
            // by fuse number.
            for (size_t i = 0; i < fuses.values.size(); ++i)
                fuses.OnSelect(static_cast<int>(i), (c.mask & fuses.values[i]) != 0);
            return IDOK;
        });
        if (c.reply)
            link.Expect(c.command, Status(c.reply));
        else
            link.ExpectNoReply(c.command);
        Ops().OnSecurityFuse();
        EXPECT_EQ(context.fusesEnabled, c.enabledAfter);
        EXPECT_EQ(context.fuseMask, c.maskAfter);
    }
}

// Fuses 1 and 4 have the bits 2 and 10 hex, and the starting mask 10 selects the second entry.
// That selection shows while the list is disabled and survives enabling it, so adding fuse 1 gives
// 10 + 2 = 12 hex.
TEST(SecurityFuseDlg, ListsValidFusesSelectedByTheMaskAndFollowsTheCheckBox) {
    CDevice device("X", "1");
    device.fuseValid[1] = device.fuseValid[4] = 1;
    CSecurityFuseDlg dialog(device, false, 0x10);
    CScriptedUserInterface ui;
    dialog.OnInitDialog(ui);
    EXPECT_THAT(dialog.items, ElementsAre("Security Fuse 1", "Security Fuse 4"));
    EXPECT_THAT(dialog.values, ElementsAre(0x2u, 0x10u));
    EXPECT_THAT(dialog.selected, ElementsAre(false, true));
    EXPECT_FALSE(dialog.listEnabled);
    dialog.OnEnable(true);
    EXPECT_TRUE(dialog.listEnabled);
    dialog.OnSelect(0, true);
    ASSERT_TRUE(dialog.OnOK(ui));
    EXPECT_EQ(dialog.mask, 0x12u);
}

struct LimitsCase {
    const char* name;
    uint16_t mode;
    // The texts as a person would type them, read as hexadecimal.
    const char *ramStart, *deviceStart, *deviceStop;
    uint32_t ramTop;
    int answer;  // to the not-enough-RAM question
    bool accepted;
    const char* box;  // the box shown, "" none
    int focus;
};

// The RAM needed ends at RAM start + (device stop - device start). From 0 that is FFFF, equal to
// ramTop, and fits; from 1 it is 10000, one too many, and the question is asked. A ramTop of 0
// skips the question. Device stop may equal device start, as the last case shows with both at 0.
TEST(LimitsDlg, ChecksOnOkInTheirOrder) {
    const LimitsCase cases[] = {
        {"16-bit mode, odd RAM start", 9175, "101", "0", "7FFF", 0xFFFFF, IDOK, false,
         "The Ram Start Address Must Be A\nMultiple Of 2", 0},
        {"device stop at the top", 9174, "0", "0", "FFFF", 0xFFFFF, IDOK, true, "", 0},
        {"device stop past the top", 9174, "0", "0", "10000", 0xFFFFF, IDOK, false,
         "Device Stop Must Be Less Than Device Size", LimitsDlg::kDeviceStop},
        {"stop before start", 9174, "0", "100", "FF", 0xFFFFF, IDOK, false,
         "Device Stop Must Be Greater Than Device Start", LimitsDlg::kDeviceStop},
        // The programmer reports its last address: 64 KB hold a 64 KB device.
        {"exactly fits", 9174, "0", "0", "FFFF", 0xFFFF, IDOK, true, "", 0},
        {"one byte short, cancelled", 9174, "1", "0", "FFFF", 0xFFFF, IDCANCEL, false,
         "Warning  -  There Is Not Enought RAM\nIn The Programmer, Proceed?", LimitsDlg::kRamStart},
        {"one byte short, accepted", 9174, "1", "0", "FFFF", 0xFFFF, IDOK, true,
         "Warning  -  There Is Not Enought RAM\nIn The Programmer, Proceed?", 0},
        {"RAM size unknown: no question", 9174, "1", "0", "FFFF", 0, IDCANCEL, true, "", 0},
        {"empty and non-hex texts read as 0", 9174, "", "ZZ", "0", 0xFFFF, IDOK, true, "", 0},
    };
    for (const LimitsCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDevice device("27512", "1");
        device.topAddress = 0xFFFF;
        device.bitMode = c.mode;
        CMemoryLimits limits;
        CLimitsDlg dialog(device, limits, c.ramTop);
        CScriptedUserInterface ui;
        // Queued for every case, also where no question is asked; the answer then goes unused, and
        // the check on boxes proves that nothing was shown.
        ui.AnswerNext(c.answer);
        dialog.OnInitDialog(ui);
        // Set after OnInitDialog, in the place of a person typing over what the dialog offers.
        dialog.ramStartText = c.ramStart;
        dialog.deviceStartText = c.deviceStart;
        dialog.deviceStopText = c.deviceStop;
        EXPECT_EQ(dialog.OnOK(ui), c.accepted);
        if (*c.box) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].text, c.box);
        } else {
            EXPECT_THAT(ui.boxes, IsEmpty());
        }
        EXPECT_EQ(dialog.focusControl, c.focus);
        if (c.accepted) {
            EXPECT_EQ(dialog.limits.DeviceStop(), HexTextValue(c.deviceStop));
        }
    }
}

// Letters are raised and the text is cut after six characters, so the trailing 12 is dropped. Six
// hex digits reach up to FFFFFF.
TEST(LimitsDlg, EntryIsUpperCaseAndSixCharacters) {
    EXPECT_EQ(CLimitsDlg::EntryText("abcdef12"), "ABCDEF");
}

// R5 supplies the top RAM address for the dialog's check, and the commands follow once the dialog
// is accepted. SE is 100 + 7FFF = 80FF. Its refusal stops the run before SD, and the context keeps
// both old values although the programmer had already taken SR 100.
TEST_F(Operations, LimitsCommandKeepsTheOldLimitsWhenTheProgrammerRefusesOne) {
    link.Expect("R5\r", Value("000FFFFF"));
    ui.OnNextDialog([](CDialog& dialog) {
        auto& limits = dynamic_cast<CLimitsDlg&>(dialog);
        limits.ramStartText = "100";
        limits.deviceStopText = "7FFF";
        return IDOK;
    });
    link.Expect("SR 100\r", Status("00"));
    link.Expect("SE 80FF\r", Status("13"));
    Ops().OnLimits();
    EXPECT_EQ(context.limits.RamStart(), 0u);
    EXPECT_EQ(context.limits.DeviceStop(), 0xFFFFu);
    EXPECT_THAT(log.lines, ElementsAre("Illegal Address Encountered"));
}

// The selections are positions in the lists on offer, and OnOK turns them back into check values.
// Mask 3 leaves out the empty check, so a position depends on which checks are listed before it.
TEST(ProgramChecksDlg, OffersThePreChecksOfTheMask) {
    CProgramChecksDlg dialog(3, kPreCheckIllegalBit, kPostCheckChecksum);
    CScriptedUserInterface ui;
    dialog.OnInitDialog(ui);
    EXPECT_THAT(dialog.preItems, ElementsAre("None", "Illegal Bit Check"));
    EXPECT_THAT(dialog.postItems, ElementsAre("None", "Memory Checksum"));
    EXPECT_EQ(dialog.preSelection, 1);
    EXPECT_EQ(dialog.postSelection, 1);
    dialog.preSelection = 0;
    dialog.postSelection = 0;
    ASSERT_TRUE(dialog.OnOK(ui));
    EXPECT_EQ(dialog.preCheck, kPreCheckNone);
    EXPECT_EQ(dialog.postCheck, kPostCheckNone);
}

// The state flips between 1 and 2: from 1 the operation sends M1 and ends at 2, from 2 it sends M0
// and returns to 1. The state lives in the context, so the second Ops() object picks up where the
// first left off.
TEST_F(Operations, EmulationTogglesAndSendsItsCommand) {
    context.emulationState = 1;
    link.Expect("M1\r", Status("00"));
    Ops().OnEmulation();
    EXPECT_EQ(context.emulationState, 2);
    link.Expect("M0\r", Status("00"));
    Ops().OnEmulation();
    EXPECT_EQ(context.emulationState, 1);
}

}  // namespace
