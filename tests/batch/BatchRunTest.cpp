/*
 * Runs short batch scripts through the interpreter against a simulated programmer and checks four
 * outcomes: the exit status, the reported lines, the message boxes and the commands that reached
 * the wire. Answers to boxes have to be queued before the run that raises them. A run clears the
 * captured lines, boxes and wire traffic first, but the device selection, the settings, the RAM
 * and the list of skipped lines carry over to the next run on the same bench. Many tests rely on
 * that: one run prepares a state and the next is judged by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "batch/BatchBench.h"
#include "batch/BatchFileDlg.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceContext.h"
#include "common/ExitStatus.h"
#include "resources/CommandIds.h"
#include "serialisation/SerialSettings.h"

namespace {

using Lines = std::vector<std::string>;

// Gives each test its own started program, engine and temporary directory, so state carries over
// between the runs of one test but not between tests.
class BatchRun : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may use the bench
    // without checking again that it started.
    void SetUp() override { ASSERT_TRUE(bench.Start()); }
    CBatchBench bench;
};

TEST_F(BatchRun, BlankAndCommentLinesReportOnlyTheStartAndTheFinish) {
    EXPECT_EQ(bench.Run("\n   \n; nothing here\n\t; nor here\n"), kExitSuccess);
    const std::string path = bench.Path("run.bch");
    EXPECT_EQ(bench.lines, (Lines{"Starting batch process file '" + path + "' ...",
                                  "... Finished batch process file '" + path + "'"}));
    EXPECT_TRUE(bench.ui.boxes.empty());
}

TEST_F(BatchRun, RepeatCountsAndTheNumberedPromptRunTheCommandThatOften) {
    // A count of 0 runs the command once, and command words are taken in either case. The erases
    // add up as 3 + 1 + 2 = 6. The quoted text replaces the default prompt, and %1 becomes the
    // number of the repetition.
    EXPECT_EQ(bench.Run("DS 2210C1\n3 DE\n0 dE ; once\n!\"Place part %1 in the socket\"\n!2 DE\n"),
              kExitSuccess);
    EXPECT_EQ(bench.Sent("E").size(), 6u);
    EXPECT_EQ(bench.BoxTexts(),
              (Lines{"Place part 1 in the socket", "Place part 2 in the socket"}));
}

TEST_F(BatchRun, CancelInThePromptAbortsTheRun) {
    // One answer per prompt: OK lets the first of five erases run, Cancel stops before the second.
    // The DE on the next line is not reached either, which leaves one E on the wire.
    bench.ui.AnswerNext(IDOK);
    bench.ui.AnswerNext(IDCANCEL);
    EXPECT_EQ(bench.Run("DS 2210C1\n!5 DE\nDE\n"), kExitAborted);
    EXPECT_EQ(bench.Sent("E").size(), 1u);
    // The default prompt, used because the script sets no text of its own.
    EXPECT_EQ(bench.BoxTexts(), (Lines{"Insert device 1\ninto programmer socket",
                                       "Insert device 2\ninto programmer socket"}));
    EXPECT_EQ(bench.lines.back(), "... Aborted batch process file '" + bench.Path("run.bch") + "'");
}

TEST_F(BatchRun, RetryRunsTheSameCommandAgainIgnoreGoesOnAbortEnds) {
    // A fresh RAM against an unprogrammed device: Verify fails in every socket.
    struct Case {
        // Answers to the verify error box, in the order the boxes appear. Each row holds as many
        // as it has failing verifies, so none is left over to answer a box of the next row.
        std::vector<int> answers;
        size_t verifies;
        int status;
    };
    // In the first row the first DV fails, is retried and fails again, and Ignore moves on to the
    // second DV: 3 verifies. The last row follows from the bench's limit of 3 retries: one first
    // attempt and 3 retries make 4 verifies.
    const Case cases[] = {
        {{IDRETRY, IDIGNORE, IDIGNORE},
         3,
         kExitDeviceFailed},  // retried, ignored, then the last DV
        {{IDABORT}, 1, kExitAborted},
        {{IDRETRY, IDRETRY, IDRETRY, IDRETRY}, 4, kExitAborted},  // the fourth Retry is Abort
    };
    for (const Case& c : cases) {
        for (const int answer : c.answers)
            bench.ui.AnswerNext(answer);
        EXPECT_EQ(bench.Run("DS 2210C1\nMEF 0 1FFF 00\nDV\nDV\n"), c.status);
        EXPECT_EQ(bench.Sent("V").size(), c.verifies);
        EXPECT_NE(std::find(bench.lines.begin(), bench.lines.end(), " when verifying device"),
                  bench.lines.end());
        // Fatal, because front() on an empty list would be undefined.
        ASSERT_FALSE(bench.ui.boxes.empty());
        EXPECT_EQ(bench.ui.boxes.front().text, "Device verify error");
        EXPECT_EQ(bench.ui.boxes.front().buttons, MsgButtons::AbortRetryIgnore);
    }
}

TEST_F(BatchRun, UnknownWordsAreReportedAndSkippedAndWithoutADeviceRefused) {
    // An unknown word raises no box and does not end the run; it is reported twice, with its own
    // text and with its line number, and only the exit status tells of it afterwards.
    EXPECT_EQ(bench.Run("DX\nQQ 1\nOLZZ\n"), kExitBatchLines);
    EXPECT_EQ(bench.Body(), (Lines{"unknown cmd - 'DX\n'", "Line 1 not run: unknown command",
                                   "unknown cmd - 'QQ 1\n'", "Line 2 not run: unknown command",
                                   "unknown cmd - 'OLZZ\n'", "Line 3 not run: unknown command"}));
    // Checked before the second run, since the bench does not clear this list and that run would
    // add to it.
    EXPECT_EQ(bench.skipped.size(), 3u);
    EXPECT_EQ(bench.skipped.front(), "1: unknown command: DX");

    // Start-up leaves a device selected, so the flag is cleared by hand to get the state in which
    // commands are refused.
    bench.app->Document().context.deviceSelected = 0;
    // OK on the first refusal lets the run continue to another line, and Cancel on the second ends
    // it as aborted.
    bench.ui.AnswerNext(IDOK);
    bench.ui.AnswerNext(IDCANCEL);
    EXPECT_EQ(bench.Run("DX\nDP\nOP BIT\n"), kExitAborted);
    EXPECT_EQ(bench.BoxTexts(), (Lines{"Command not enabled yet,\nselect device first.",
                                       "Command not enabled yet,\nselect device first."}));
    EXPECT_TRUE(bench.Sent("P").empty());
}

TEST_F(BatchRun, EscapeEndsTheRunBeforeTheNextLine) {
    bench.ui.interrupt = true;
    EXPECT_EQ(bench.Run("DS 2210C1\nDE\n"), kExitAborted);
    EXPECT_EQ(bench.lines.back(),
              "... User aborted batch process file '" + bench.Path("run.bch") + "'");
    EXPECT_TRUE(bench.Sent("S0").empty());
    EXPECT_EQ(bench.ui.beeps.size(), 1u);
}

TEST_F(BatchRun, TheRamEditWritesOneRecordAndRefusesWhatDoesNotFit) {
    // The data is a row of hex byte pairs in either case, stored from the address upwards: A5 at
    // 0x100, B6 at 0x101.
    EXPECT_EQ(bench.Run("DS 2210C1\nME 0100 A5b6\n"), kExitSuccess);
    EXPECT_EQ(bench.engine->Ram()[0x100], 0xA5);
    EXPECT_EQ(bench.engine->Ram()[0x101], 0xB6);
    EXPECT_EQ(bench.Body().back(), "Ram edit complete");
    // Too many address digits would write somewhere else; an odd count and no
    // data are the line's own errors: nothing reaches the programmer.
    for (const char* line : {"ME 1000000 A5\n", "ME 0100 A5B\n", "ME 0100\n", "MEF 200 100 FF\n"}) {
        // Only a status other than success is asked for here, because the lines do not all fail in
        // the same way: the reversed fill range is a failed command, as the run after the loop
        // shows.
        EXPECT_NE(bench.Run(line), kExitSuccess) << line;
        EXPECT_TRUE(bench.Sent("I").empty()) << line;
        EXPECT_TRUE(bench.Sent("F ").empty()) << line;
        EXPECT_TRUE(bench.Sent("SR").empty()) << line;
    }
    // The same reversed range once more, now with Ignore queued so that the run reaches its end
    // and its status and only report line can be checked.
    bench.ui.AnswerNext(IDIGNORE);
    EXPECT_EQ(bench.Run("MEF 200 100 FF\n"), kExitDeviceFailed);
    EXPECT_EQ(bench.Body(), (Lines{"Fill memory fail: Ram start > Ram Stop"}));
}

TEST_F(BatchRun, FillAndLimitsReachTheProgrammerAndTheDocument) {
    // Numbers are hex and the end address of a fill is included: 0x10 and 0x1F are written, 0x20
    // is not. The third number of ML is the last device address.
    EXPECT_EQ(bench.Run("DS 2210C1\nMEF 10 1F 5A\nML 0 0 FF\n"), kExitSuccess);
    EXPECT_EQ(bench.engine->Ram()[0x10], 0x5A);
    EXPECT_EQ(bench.engine->Ram()[0x1F], 0x5A);
    EXPECT_NE(bench.engine->Ram()[0x20], 0x5A);
    EXPECT_EQ(bench.app->Document().context.limits.DeviceStop(), 0xFFu);
    // Beyond the device: refused, reported, the old limits kept and applied.
    bench.ui.AnswerNext(IDIGNORE);
    // No DS comes first, so the limits of the run before are still in force, and a refused stop
    // address must leave them at FF. The three report lines show the values asked for, including
    // the one refused.
    EXPECT_EQ(bench.Run("ML 0 0 FFFFF\n"), kExitDeviceFailed);
    EXPECT_EQ(bench.ui.boxes.at(0).text, "Set Device Stop error: Must be less than device size");
    EXPECT_EQ(bench.Body(), (Lines{"Memory limit Ram Start = 000000 hex",
                                   "Memory limit Device Start = 000000 hex",
                                   "Memory limit Device Stop = 0FFFFF hex"}));
    EXPECT_EQ(bench.app->Document().context.limits.DeviceStop(), 0xFFu);
}

TEST_F(BatchRun, SelectionFindsSixDigitCodesAndResetsTheTransferArea) {
    bench.ui.AnswerNext(IDIGNORE);
    // A five-digit code is padded with a leading zero and put in capitals, so 6e0e5 finds 06E0E5.
    // The failed selection of 123456 afterwards leaves that device current.
    EXPECT_EQ(bench.Run("DS 6e0e5\nFRS 100\nDS 123456\n"), kExitDeviceFailed);
    EXPECT_EQ(bench.app->Document().context.currentDevice->Code(), "06E0E5");
    EXPECT_EQ(bench.ui.boxes.at(0).text, "Device selection not found in data file.");
    EXPECT_EQ(bench.ui.boxes.at(0).icon, MsgIcon::Question);
}

TEST_F(BatchRun, SendKeepsItsAreaAndAFileWithCrLfLinesRuns) {
    { std::ofstream(bench.Path("in.bin"), std::ios::binary) << std::string("\x01\x02\x03\x04", 4); }
    // Lines end in CR LF, also after a closing quote, and the CR must not become part of a number
    // or a file name. Start 40 and size 4 cover 40 to 43 hex, so the end address sent is 43.
    EXPECT_EQ(bench.Run("DS 2210C1\r\nFSF 13\r\nFSR 40\r\nFSS 4\r\nFS \"" + bench.Path("in.bin") +
                        "\"\r\n"),
              kExitSuccess);
    EXPECT_EQ(bench.engine->Ram()[0x40], 0x01);
    EXPECT_EQ(bench.engine->Ram()[0x43], 0x04);
    EXPECT_EQ(bench.Sent("SE 43\r").size(), 1u);
    // Afterwards the programmer's window is the document's again.
    EXPECT_EQ(bench.wire->written.back(), "SO 0\r");
    // Without its file: the question box; without a closing quote: the error box.
    bench.ui.AnswerNext(IDIGNORE);
    // Two lines fail, each with its own box, so two answers are needed for the run to get past
    // both.
    bench.ui.AnswerNext(IDIGNORE);
    EXPECT_EQ(bench.Run("FS \"" + bench.Path("missing.bin") + "\"\nFS \"open\n"),
              kExitDeviceFailed);
    EXPECT_EQ(bench.BoxTexts(),
              (Lines{"Send file does not exist", "Filename must be closed with quote\""}));
}

TEST_F(BatchRun, OptionAndSerialisationCommandsChangeTheSettings) {
    CSerialSettings& s = bench.app->Document().serialisation.settings;
    // One command per run, judged by its last report line and by whether a box came up.
    struct Case {
        const char* line;
        const char* reported;  // the run's last line before the finish
        bool box;
    };
    // The order of the rows matters, since each run starts from the settings the rows before it
    // left. OLNV 1234 is tried with a byte count of 3, and OLC 2 2000 is one past the last device
    // address, 1FFF. An unknown OP word is reported without a box.
    const Case cases[] = {
        {"DS 2210C1", "28C64A  Selected", false},
        {"OLAH", "Set ASCII-HEX serialisation mode", false},
        {"OLBU 3", "Set serialisation byte count = 3", false},
        {"OLNV 1A0", "New serialisation number = 1A0", false},
        {"OLBD", "Set BCD serialisation mode failed", true},
        {"OLBU 9", "Failed to set bytes used serialisation mode", true},
        {"OLNV 1234", "Failed to set new serialisation serial number", true},
        {"OLC 8 100", "Failed to set new serialisation digit address", true},
        {"OLC 2 2000", "Failed to set new serialisation digit address", true},
        {"OLC 0 1", "Serialisation digit0 = address 00000001", false},
        {"OLCB", "Serialisation Big Endian set", false},
        {"OLSO 5", "Failed to set Single-Socket serialisation mode", true},
        {"OLSO 4", "Set Socket4-only serialisation mode", false},
        {"OP empty", "Set Empty pre-program check", false},
        {"OP sometimes", "Urecognised pre-program check not set", false},
        {"OS 0", "set security fuse mask = 0", false},
        {"OL0", "Serialisation disabled", false},
    };
    for (const Case& c : cases) {
        // The status is not looked at, as the rows mix accepted and refused commands; the report
        // line and the box tell them apart.
        bench.Run(std::string(c.line) + "\n");
        // Guards the call to back() below.
        ASSERT_FALSE(bench.Body().empty()) << c.line;
        EXPECT_EQ(bench.Body().back(), c.reported) << c.line;
        EXPECT_EQ(bench.ui.boxes.empty(), !c.box) << c.line;
    }
    // Last address of the selected device. Digit 0 was put at address 1 and big endian order
    // counts down from there: 1, 0, then round to 1FFF, 1FFE and so on to 1FFA for digit 7.
    const uint32_t L = 0x1FFF;
    EXPECT_EQ(std::vector<uint32_t>(s.digitAddress, s.digitAddress + 8),
              (std::vector<uint32_t>{1, 0, L, L - 1, L - 2, L - 3, L - 4, L - 5}));
    // The refused OLNV 1234 has not replaced the value accepted before it.
    EXPECT_EQ(s.nextValue, "1A0");
    EXPECT_EQ(s.placement, SerialPlacement::OneSocket);
    EXPECT_EQ(s.socketNumber, 4);
    EXPECT_EQ(bench.app->Document().context.serialisationEnabled, 0);
    // The accepted value is also written to the settings store, not just held in the document.
    EXPECT_EQ(bench.store.GetString("Serialisation", "NextValue", ""), "1A0");
}

TEST_F(BatchRun, BitModeResetsTheLaneAndSendsTheEvenSetting) {
    ASSERT_EQ(bench.Run("DS 1B10E8\n"), kExitSuccess);  // a 16-bit EPROM
    // Set to something other than 0 so that the reset done by OM can be seen.
    bench.app->Document().context.deviceLane = 1;
    // Four sockets: one device a set, four gangs.
    EXPECT_EQ(bench.Run("OM 1 4 16 E\n"), kExitSuccess);
    // Each number goes out as two digits, 1 4 16 becoming 010416. The E travels as a command of
    // its own, SBE.
    EXPECT_EQ(bench.Sent("SM").at(0), "SM 010416 \r");
    EXPECT_EQ(bench.Sent("SBE").size(), 1u);
    EXPECT_EQ(bench.app->Document().context.deviceLane, 0);
    bench.ui.AnswerNext(IDIGNORE);
    EXPECT_EQ(bench.Run("OM 0 8 16\n"), kExitDeviceFailed);
    EXPECT_EQ(bench.BoxTexts(), (Lines{"Invalid bit mode parameter"}));
}

TEST_F(BatchRun, ADataDirectoryThatCannotServeKeepsTheCatalogue) {
    std::filesystem::create_directories(bench.root / "lacking");
    // A well-formed list that lacks the device currently selected, unlike the directory that does
    // not exist, which is tried first.
    std::ofstream(bench.root / "lacking" / "M500.DAT") << "#ZILOG\nZ86E21 & 0320E3;\n.\n";
    // Kept as a pointer: if it is still the current device afterwards, the failed load has not
    // swapped the selection.
    const CDevice* before = bench.app->Document().context.currentDevice;
    ASSERT_NE(before, nullptr);
    bench.ui.AnswerNext(IDIGNORE);
    EXPECT_EQ(bench.Run("OD \"" + (bench.root / "nowhere").string() + "\"\n"), kExitDeviceFailed);
    EXPECT_EQ(bench.BoxTexts(), (Lines{"Data file not found."}));
    EXPECT_EQ(bench.app->Document().context.currentDevice, before);
    EXPECT_EQ(bench.store.GetString("Files", "DataPath", ""), VANTOR_SOURCE_DIR "/data/");
    // The saved device is not in the new file: the selection's own
    // boxes, whose last offers to quit, and the run ends with the
    // program.
    EXPECT_EQ(bench.Run("OD \"" + (bench.root / "lacking").string() + "\"\nOP BIT\n"),
              kExitAborted);
    // After this box the window is closed, so OP BIT on the next line has no program to run in and
    // the run counts as aborted.
    EXPECT_EQ(bench.BoxTexts().back(), "Quit application.");
    EXPECT_TRUE(bench.app->MainFrame().IsClosed());
}

TEST_F(BatchRun, ADataDirectoryWithTheDeviceIsTaken) {
    std::filesystem::create_directories(bench.root / "other");
    // Copied under a lower-case name on purpose: the data file must be found whatever the case of
    // its name. The directory is then stored with a slash added at its end.
    std::filesystem::copy_file(VANTOR_SOURCE_DIR "/data/M500.DAT",
                               bench.root / "other" / "m500.dat");
    EXPECT_EQ(bench.Run("OD \"" + (bench.root / "other").string() + "\"\n"), kExitSuccess);
    EXPECT_EQ(bench.Body().back(),
              "selected data file \"" + (bench.root / "other").string() + "/\"");
    EXPECT_EQ(bench.store.GetString("Files", "DataPath", ""),
              (bench.root / "other").string() + "/");
}

TEST_F(BatchRun, ReconnectSelectsTheDeviceAgain) {
    EXPECT_EQ(bench.Run("DS 2210C1\nZ0\nZ1\n"), kExitSuccess);
    EXPECT_EQ(bench.Sent("Z").size(), 1u);
    // One selection comes from DS, the other from the reconnect, which the script does not ask for
    // itself.
    EXPECT_EQ(bench.Sent("S0 2210C1").size(), 2u);
}

TEST_F(BatchRun, TenThousandLinesRunToTheEnd) {
    std::string text = "DS 2210C1\n";
    // Odd values of i give the 5000 commands, even ones the comments, which count neither as
    // commands nor as report lines.
    for (int i = 0; i < 10000; ++i)
        text += i % 2 ? "OP BIT\n" : "; comment\n";
    EXPECT_EQ(bench.Run(text), kExitSuccess);
    // The start and finish lines, one line for DS and one for each OP BIT.
    EXPECT_EQ(bench.lines.size(), 2u + 1u + 5000u);
    EXPECT_EQ(bench.summary.commands, 5001);
}

TEST_F(BatchRun, ARequestToStopIsSeenBeforeEveryRepetitionAndEveryRetry) {
    // The stop comes while a command runs (a signal, or Escape in the window);
    // the command finishes and nothing more is sent.
    struct Case {
        const char* text;
        const char* stopAfterLine;
        // Prefix of the command that may be sent once only, although the script or the queued
        // answers ask for more.
        const char* command;
    };
    const Case cases[] = {
        {"DS 2210C1\n1000000 MEU\nMEU\n", "Ram set to unprogrammed state", "S4"},
        // A fresh RAM against a blank device: Verify fails, and Retry is pressed.
        {"DS 2210C1\nMEF 0 1FFF 00\nDV\nMEU\n", " when verifying device", "V"},
    };
    std::string stopAfter;
    // Raises the stop from inside the run, as soon as the awaited line is reported, when the
    // command has already gone out. The text is captured by reference so that one listener serves
    // both rows.
    bench.app->Document().AddLineListener([&](const std::string& line) {
        if (line == stopAfter)
            bench.ui.interrupt = true;
    });
    // The stop has to be what ends the second row, not the limit on retries, which would close the
    // run with the plain "Aborted" line.
    bench.maxRetries = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The listener left the flag set in the row before; without this the next run would end
        // before its first line.
        bench.ui.interrupt = false;
        stopAfter = c.stopAfterLine;
        for (int i = 0; i < 5; ++i)
            bench.ui.AnswerNext(IDRETRY);
        EXPECT_EQ(bench.Run(c.text), kExitAborted);
        EXPECT_EQ(bench.Sent(c.command).size(), 1u);
        EXPECT_EQ(bench.lines.back(),
                  "... User aborted batch process file '" + bench.Path("run.bch") + "'");
        // The run must close with one ending only: a stop that was also handled as an abort would
        // add this line.
        EXPECT_EQ(std::count(bench.lines.begin(), bench.lines.end(),
                             "... Aborted batch process file '" + bench.Path("run.bch") + "'"),
                  0);
    }
}

TEST_F(BatchRun, ACommandTheProgrammerRefusedFailsAndLeavesTheDocumentAsItWas) {
    // No fuses on this device: the programmer refuses any mask but 0.
    CDeviceContext& context = bench.app->Document().context;
    // A mask of 0 is accepted, which gives a known state to compare with after the refusal.
    ASSERT_EQ(bench.Run("DS 2210C1\nOS 0\n"), kExitSuccess);
    bench.ui.AnswerNext(IDIGNORE);
    EXPECT_EQ(bench.Run("OS 3\n"), kExitDeviceFailed);
    EXPECT_EQ(context.fusesEnabled, 0);
    EXPECT_EQ(context.fuseMask, 0u);
    EXPECT_EQ(bench.ui.boxes.size(), 1u);
    // Neither a success line nor a failure worded like one may appear for the refused mask.
    for (const std::string& line : bench.lines)
        EXPECT_EQ(line.find("set security fuse mask"), std::string::npos) << line;

    // A data file that does not load: the catalogue and the directory in use stay.
    std::filesystem::create_directories(bench.root / "broken");
    // The file exists but cannot be read as a device list, a different failure from a missing
    // directory.
    std::ofstream(bench.root / "broken" / "M500.DAT") << "not a device list\n";
    const CDevice* before = context.currentDevice;
    bench.ui.AnswerNext(IDIGNORE);
    EXPECT_EQ(bench.Run("OD \"" + (bench.root / "broken").string() + "\"\n"), kExitDeviceFailed);
    EXPECT_EQ(context.currentDevice, before);
    EXPECT_EQ(bench.store.GetString("Files", "DataPath", ""), VANTOR_SOURCE_DIR "/data/");
}

TEST(BatchRunRefused, ARamEditTheProgrammerRefusedIsNotReportedComplete) {
    CBatchBench bench;
    ASSERT_TRUE(bench.Start("M500", {"status:I:0A"}));
    bench.ui.AnswerNext(IDIGNORE);
    EXPECT_EQ(bench.Run("DS 2210C1\nME 0100 A5\n"), kExitDeviceFailed);
    EXPECT_EQ(bench.ui.boxes.back().text, "Edit file Error");
    for (const std::string& line : bench.lines)
        EXPECT_NE(line, "Ram edit complete");
}

TEST_F(BatchRun, ReceiveTakesTheDeviceBytesAndKeepsTheClosingSequenceInsideBinaryData) {
    // The closing sequence of an upload in the middle of RAM.
    ASSERT_EQ(bench.Run("DS 2210C1\nMEF 0 1FFF 5A\nME 0100 0D0A30300D0A3E\n"), kExitSuccess);
    // Taken once before the loop as the expected contents of every file; 0x2000 bytes is the whole
    // device.
    std::vector<uint8_t> ram(bench.engine->Ram().begin(), bench.engine->Ram().begin() + 0x2000);
    // Binary, DEC Binary, Binary Rubout, POF: the whole device, one byte a RAM byte.
    for (const char* format : {"13", "11", "12", "17"}) {
        SCOPED_TRACE(format);
        const std::string path = bench.Path(std::string("out-") + format + ".bin");
        // CBenchTransport passes on the three formats the simulator lacks as plain binary, so the
        // four files must be equal to the RAM. A receiver that stopped at the first closing
        // sequence would cut each file short near 0x100.
        EXPECT_EQ(bench.Run("FRF " + std::string(format) + "\nFR \"" + path + "\"\n"),
                  kExitSuccess);
        EXPECT_EQ(bench.Sent("SE ").at(0), "SE 1FFF\r");
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
        EXPECT_EQ(file, ram);
    }
}

TEST_F(BatchRun, ASizeOfZeroAndAnEmptyNameAreRefusedBeforeAnythingIsSent) {
    // Selected in a run of its own, so that its traffic is cleared before the loop looks for an
    // empty wire.
    ASSERT_EQ(bench.Run("DS 2210C1\n"), kExitSuccess);
    for (const char* line : {"FRS 0\n", "FSS 000\n", "FR \"\"\n", "DS \xC3\xA9\n"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(bench.Run(line), kExitBatchLines);
        EXPECT_TRUE(bench.wire->written.empty());
        EXPECT_TRUE(bench.ui.boxes.empty());
    }
}

TEST_F(BatchRun, AnOverlongLineIsOneErrorAndShownEscaped) {
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The line of OP BIT after it must still be found and run.
    const std::string text = std::string("\"ab\0cd", 6) + std::string(100000, 'x') + "\"\nOP BIT\n";
    EXPECT_EQ(bench.Run(text), kExitBatchLines);
    ASSERT_EQ(bench.skipped.size(), 1u);
    EXPECT_EQ(bench.skipped[0].rfind("1: line longer than 259 characters: \"ab\\x00cdxxx", 0), 0u)
        << bench.skipped[0];
    // The report shows only the start of the line, not its hundred thousand characters.
    EXPECT_LE(bench.skipped[0].size(), 300u);
    EXPECT_EQ(bench.Body().back(), "Set Illegal Bit Pattern pre-program check");
}

TEST_F(BatchRun, AnEmptyDataDirectoryIsTheCurrentOne) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directories(bench.root / "here");
    std::filesystem::copy_file(VANTOR_SOURCE_DIR "/data/M500.DAT",
                               bench.root / "here" / "M500.DAT");
    std::filesystem::current_path(bench.root / "here");
    // The status is kept and checked later: the working directory belongs to the whole process and
    // has to be restored before anything else, also because the bench deletes this directory at
    // its end.
    const int status = bench.Run("OD \"\"\n");
    std::filesystem::current_path(previous);
    EXPECT_EQ(status, kExitSuccess);
    EXPECT_EQ(bench.store.GetString("Files", "DataPath", ""), (bench.root / "here").string() + "/");
}

TEST_F(BatchRun, AnUnreadableFileIsABoxAndStatus6) {
    // The processor is used directly, since the bench's Run would create the file first.
    CBatchProcessor processor(*bench.app, bench.system);
    processor.Run(bench.Path("no-such.bch"));
    EXPECT_EQ(processor.ExitStatus(), kExitBatchLines);
    ASSERT_EQ(bench.ui.boxes.size(), 1u);
    EXPECT_EQ(bench.ui.boxes[0].text, "Error - batch file could not be opened.");
    EXPECT_EQ(bench.ui.boxes[0].buttons, MsgButtons::Ok);
}

}  // namespace

namespace {

// A production file run again sets the same next value with OLNV: on a line the
// journal's rule holds, as with vantor-batch's options. The run goes on from the
// next free number and says so, never stops, and never issues a number twice.
TEST(BatchRunAgain, AnOlnvTheJournalHoldsGoesOnFromTheNextFreeNumber) {
    CBatchBench bench;
    ASSERT_TRUE(bench.Start());
    // Four decimal bytes starting at 1000, followed by one DP, so each run of this file uses one
    // number.
    const std::string file = "DS 2210C1\nOLAD\nOLBU 4\nOLC 0 1FF0\nOLCL\nOLNV 1000\nOL1\nDP\n";
    ASSERT_EQ(bench.Run(file), kExitSuccess);
    // The journal now holds 1000, so OLNV 1000 is moved on to 1001. That number is used by DP and
    // 1002 is left as the next.
    ASSERT_EQ(bench.Run(file), kExitSuccess) << bench.BoxTexts().size();
    EXPECT_TRUE(bench.ui.boxes.empty());
    const std::vector<std::string> body = bench.Body();
    EXPECT_NE(std::find(body.begin(), body.end(),
                        "serial number 1000 is already in the station journal; the next is 1001"),
              body.end());
    std::string error;
    auto journal = CSqliteStationDatabase::Open(bench.Path("journal.db"), error);
    ASSERT_TRUE(journal) << error;
    // The range covers every possible number, so a number issued twice or out of turn would show
    // up here.
    const auto entries = journal->List(0, UINT64_MAX);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].number, 1000u);
    EXPECT_EQ((*entries)[1].number, 1001u);
    for (const CSerialEntry& entry : *entries)
        EXPECT_EQ(entry.state, CSerialEntry::State::Committed);
    EXPECT_EQ(bench.app->Document().serialisation.settings.nextValue, "1002");
}

// A batch run from the window's menu leaves the same fields as the same
// commands from vantor-batch's options: Program's occupied sockets, the
// checksum's value, and the run's end.
TEST(BatchRunFromTheMenu, CommandEndsCarryTheirSocketsAndChecksumAndTheRunItsEnd) {
    CBatchBench bench;
    ASSERT_TRUE(bench.Start());
    std::vector<CRunEvent> ends;
    CMainFrame& frame = bench.app->MainFrame();
    // Keeps just the two kinds of end events, in the order they arrive, which is what the indexes
    // below rely on.
    frame.events.Add([&ends](const CRunEvent& event) {
        if (event.kind == CRunEvent::Kind::CommandEnd || event.kind == CRunEvent::Kind::RunEnd)
            ends.push_back(event);
    });
    const std::string path = bench.Path("menu.bch");
    std::ofstream(path) << "DS 2210C1\nDP\nMH\n";
    // Stands in for the person choosing a file. The cast holds only because the batch dialog is
    // the next one the menu command opens.
    bench.ui.OnNextDialog([&path](CDialog& dialog) {
        static_cast<CBatchFileDlg&>(dialog).path = path;
        return IDOK;
    });
    frame.OnCommand(kCmdBatch);

    // DS, DP, MH and the run inside the menu command's own end.
    ASSERT_EQ(ends.size(), 5u);
    // Named as the menu item is; the batch word stays in the text.
    EXPECT_EQ(ends[1].name, "Program");
    EXPECT_EQ(ends[1].command, kCmdProgram);
    EXPECT_EQ(ends[1].text, "DP");
    EXPECT_TRUE(ends[1].ok);
    EXPECT_EQ(ends[1].occupiedSockets, 0x0F);  // the four sockets of the unit
    EXPECT_EQ(ends[2].name, "Checksum");
    EXPECT_EQ(ends[2].text, "MH");
    // Fatal, since an empty value would turn the search below into one for the bare prefix.
    ASSERT_FALSE(ends[2].checksum.empty());
    // The value, as the response line shows it after "Checksum = ".
    const std::string shown = "Checksum = " + ends[2].checksum;
    EXPECT_NE(std::find(bench.lines.begin(), bench.lines.end(), shown), bench.lines.end())
        << ends[2].checksum;
    EXPECT_EQ(ends[3].kind, CRunEvent::Kind::RunEnd);
    EXPECT_EQ(ends[3].exitStatus, kExitSuccess);
    // The one DP passed in each of the four occupied sockets, so passes are counted per socket and
    // not per command.
    EXPECT_EQ(ends[3].passed, 4u);
    EXPECT_EQ(ends[4].name, "Batch Processing");

    // The menu's own Program names its end the same way.
    frame.OnCommand(kCmdProgram);
    ASSERT_EQ(ends.size(), 6u);
    EXPECT_EQ(ends[5].name, ends[1].name);
    EXPECT_EQ(ends[5].command, ends[1].command);
}

}  // namespace
