// The memory editor against the simulator over a pseudo-terminal: fills and
// moves land in the programmer's RAM, a line that fails during a write-back
// loses no edit, a page cut short is never edited, and the headless dump prints
// what the RAM holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <cstdio>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "DemoProgram.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/IoFormatTable.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ManufacturerList.h"
#include "common/SettingsStore.h"
#include "common/System.h"
#include "editor/EditorDialogs.h"
#include "editor/MemoryEditor.h"
#include "link/ProgrammerLink.h"
#include "resources/CommandIds.h"
#include "sim/PtyHost.h"
#include "testing/ScriptedUserInterface.h"

using ::testing::HasSubstr;

namespace {

// The code by which Start finds its device in the shipped catalogue.
constexpr const char* kEpromCode = "0710E6";

// The unnamed namespace keeps this apart from the struct of the same name in EditorFixture.h,
// which must not be included here as well.
struct EditorBench : DemoProgram {
    ::testing::AssertionResult Start(std::vector<sim::Fault> faults = {}) {
        // Faults go to the simulator before it starts, so they are in force from the first command
        // on.
        sim::Options options;
        options.model = "VESPERA";
        options.faults = std::move(faults);
        if (::testing::AssertionResult started = DemoProgram::Start(std::move(options)); !started)
            return started;
        CDeviceContext& context = app->Document().context;
        // Takes the first device with the code, whichever manufacturer lists it. Both pointers are
        // set before the selection is sent to the programmer, and deviceSelected tells whether
        // that worked.
        for (size_t m = 0; m < app->catalogue.size(); ++m) {
            for (CDevice* device : app->catalogue[m]->Devices()) {
                if (device->Code() != kEpromCode)
                    continue;
                context.currentManufacturer = app->catalogue[m];
                context.currentDevice = device;
                app->MainFrame().DeviceSelection().SelectDeviceOnProgrammer(kEpromCode);
                return context.deviceSelected ? ::testing::AssertionSuccess()
                                              : ::testing::AssertionFailure() << "not selected";
            }
        }
        return ::testing::AssertionFailure() << "no device " << kEpromCode;
    }

    CProgrammerLink& Link() { return app->MainFrame().Link(); }
    CMemoryEditor& Editor() { return app->MainFrame().MemoryEditor(); }

    // RAM through the link: the binary format over [start, start + size).
    std::vector<uint8_t> Ram(uint32_t start, uint32_t size) {
        // Reads past the editor, straight from the programmer, so a test sees what RAM holds and
        // not what the editor shows. It changes the programmer's format, offset and limits, and
        // the tests call it only after leaving edit mode.
        EXPECT_EQ(Link().SendIoFormat(&ui, "D"), kSuccess);
        EXPECT_EQ(Link().SendOffset(&ui, "0"), kSuccess);
        EXPECT_EQ(Link().SendRamStart(&ui, start), kSuccess);
        // The stop address is inclusive: 0x20 bytes from 0x300 end at 0x31F. A size of zero would
        // put the stop before the start.
        EXPECT_EQ(Link().SendRamStop(&ui, start + size - 1), kSuccess);
        // Starts as zeros, and a failed step does not end the function, so after an error the
        // caller may compare zeros as well.
        std::vector<uint8_t> bytes(size);
        EXPECT_EQ(Link().UploadBlock(&ui, bytes.data(), size), kSuccess);
        return bytes;
    }
    void WriteRam(uint32_t start, const std::vector<uint8_t>& bytes) {
        // Must run before the editor opens if the page shown is to hold these bytes. It sends
        // exactly one I, which the tests that count write-backs have to allow for.
        EXPECT_EQ(Link().SendIoFormat(&ui, "D"), kSuccess);
        EXPECT_EQ(Link().SendRamStart(&ui, start), kSuccess);
        EXPECT_EQ(Link().SendRamStop(&ui, start + uint32_t(bytes.size()) - 1), kSuccess);
        EXPECT_EQ(Link().DownloadBlock(&ui, bytes.data(), bytes.size()), kSuccess);
    }
};

std::vector<uint8_t> Counting(size_t size, uint8_t first) {
    std::vector<uint8_t> bytes(size);
    // The value wraps after FF, so 0x400 bytes from 0 are the run 00 to FF four times over.
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(EditorOverPty, FillAndTheOnBoardMoveChangeTheRamTheyName) {
    EditorBench bench;
    ASSERT_TRUE(bench.Start());
    bench.WriteRam(0, Counting(0x100, 0));
    bench.app->MainFrame().OnCommand(kCmdEditMemory);
    ASSERT_TRUE(bench.Editor().EditMode());
    ASSERT_TRUE(bench.Editor().PageReadable());
    EXPECT_EQ(bench.Editor().Page()[0x42], 0x42);

    // The answer has to be in place before the command opens its dialog. The cast to a reference
    // throws if a different dialog appears.
    bench.ui.OnNextDialog([](CDialog& dialog) {
        auto& fill = dynamic_cast<CFillDlg&>(dialog);
        fill.pattern = "A5";
        // Dialog texts are hexadecimal and the end is included: 10 to 1F is 16 bytes.
        fill.startText = "10";
        fill.endText = "1F";
        return IDOK;
    });
    bench.app->MainFrame().OnCommand(kCmdFill);
    EXPECT_EQ(bench.Editor().Page()[0x10], 0xA5) << "the page is read again";
    bench.ui.OnNextDialog([](CDialog& dialog) {
        auto& move = dynamic_cast<CBlockMoveDlg&>(dialog);
        // Hexadecimal again, so 20 means 32 bytes: 0 to 1F, which includes the bytes just filled,
        // go to 0x300.
        move.startText = "0";
        move.sizeText = "20";
        move.destinationText = "300";
        return IDOK;
    });
    bench.app->MainFrame().OnCommand(kCmdBlockMove);
    EXPECT_THAT(bench.ui.boxes, ::testing::IsEmpty());
    bench.app->MainFrame().OnCommand(kCmdExitEdit);
    ASSERT_FALSE(bench.Editor().EditMode());

    std::vector<uint8_t> expected = Counting(0x20, 0);
    // The first 16 bytes keep their counting values and the next 16 are A5. The same picture must
    // be found at the source and at the destination.
    std::fill(expected.begin() + 0x10, expected.end(), 0xA5);
    EXPECT_EQ(bench.Ram(0, 0x20), expected);
    EXPECT_EQ(bench.Ram(0x300, 0x20), expected);
}

TEST(EditorOverPty, AProgrammerWithoutTheOnBoardMoveGetsItDoneThroughAFileOnThePc) {
    char pattern[] = "/tmp/editor-move-XXXXXX";
    // A fresh directory for temporary files, set before the program starts, so that anything left
    // behind can be seen at the end.
    const std::string tmp = ::mkdtemp(pattern);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    EditorBench bench;
    // A code the programmer does not list: it has no on-board move.
    ASSERT_TRUE(bench.Start({{sim::Fault::Kind::Status, "SQ", 0x2A}}));
    bench.WriteRam(0, Counting(0x400, 0));
    bench.app->MainFrame().OnCommand(kCmdEditMemory);
    const struct {
        const char* start;
        const char* size;
        const char* destination;
    } moves[] = {{"10", "30", "300"}, {"300", "20", "100"}};
    // The second move takes its bytes from where the first one put them, so it gives the right
    // result only if the first really reached the programmer's RAM.
    for (const auto& move : moves) {
        bench.ui.OnNextDialog([&move](CDialog& dialog) {
            auto& d = dynamic_cast<CBlockMoveDlg&>(dialog);
            d.startText = move.start;
            d.sizeText = move.size;
            d.destinationText = move.destination;
            return IDOK;
        });
        bench.app->MainFrame().OnCommand(kCmdBlockMove);
    }
    EXPECT_THAT(bench.ui.boxes, ::testing::IsEmpty());
    bench.app->MainFrame().OnCommand(kCmdExitEdit);
    std::vector<uint8_t> expected = Counting(0x400, 0);
    // Same order as the moves. Bytes 10 to 3F go to 0x300, then the first 0x20 of them go on to
    // 0x100, which ends up holding 10 to 2F.
    std::copy(expected.begin() + 0x10, expected.begin() + 0x40, expected.begin() + 0x300);
    std::copy(expected.begin() + 0x300, expected.begin() + 0x320, expected.begin() + 0x100);
    EXPECT_EQ(bench.Ram(0, 0x400), expected);
    const std::vector<std::string> sent = bench.Commands();
    // The file goes over in a format other than the D used for pages.
    EXPECT_THAT(sent, ::testing::Contains("S1 5"));
    // The recording covers the whole run. Reading RAM back sends O and no I, so it does not
    // disturb the count.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "I"), 3) << "two moves and the first image";
    ::unsetenv("TMPDIR");
    // rmdir removes only an empty directory, so success proves that the moves deleted their files.
    EXPECT_EQ(::rmdir(tmp.c_str()), 0) << "no temporary file is left in " << tmp;
}

TEST(EditorOverPty, AProgrammerThatHangsUpDuringAWriteBackLosesNoEditAndClaimsNothing) {
    EditorBench bench;
    ASSERT_TRUE(bench.Start());
    bench.app->MainFrame().OnCommand(kCmdEditMemory);
    ASSERT_TRUE(bench.Editor().PageReadable());
    // Two digits make byte 0 read 5A.
    bench.Editor().OnChar('5');
    bench.Editor().OnChar('A');
    ASSERT_TRUE(bench.Editor().Dirty());
    // The programmer's end of the line goes away.
    bench.host->stop();
    // Abort keeps the editor on the page; the answer must be queued before the key that brings up
    // the message box.
    bench.ui.AnswerNext(IDABORT);
    bench.Editor().OnKeyDown(EditorKey::PageDown, false);
    ASSERT_EQ(bench.ui.boxes.size(), 1u);
    EXPECT_THAT(bench.ui.boxes[0].text, HasSubstr("could not be written back"));
    EXPECT_TRUE(bench.Editor().Dirty());
    EXPECT_EQ(bench.Editor().PageBase(), 0u);
    EXPECT_EQ(bench.Editor().Page()[0], 0x5A) << "the typed byte is still there";
    // The log must not report success for a write that never completed.
    for (const std::string& line : bench.app->Document().Messages())
        EXPECT_THAT(line, ::testing::Not(HasSubstr("saved")));
}

TEST(EditorOverPty, APageCutShortIsShownUnreadableAndCannotBeEdited) {
    EditorBench bench;
    // The simulator answers O with 100 bytes and then falls silent.
    ASSERT_TRUE(bench.Start({{sim::Fault::Kind::SilenceAfter, "O", 100}}));
    bench.app->MainFrame().OnCommand(kCmdEditMemory);
    ASSERT_TRUE(bench.Editor().EditMode());
    EXPECT_FALSE(bench.Editor().PageReadable());
    EXPECT_THAT(bench.Editor().PageProblem(), HasSubstr("100 of its 256 bytes"));
    bench.Editor().OnChar('1');
    EXPECT_FALSE(bench.Editor().Dirty());
    // Leaving must work without an answer from the user, since an unreadable page has nothing to
    // write.
    bench.app->MainFrame().OnCommand(kCmdExitEdit);
    EXPECT_FALSE(bench.Editor().EditMode());
    for (const std::string& command : bench.Commands())
        EXPECT_NE(command, "I") << "nothing is written back";
}

TEST(EditorOverPty, TheHeadlessDumpPrintsWhatTheRamHoldsInTheEditorsLayout) {
    EditorBench bench;
    ASSERT_TRUE(bench.Start());
    // Values 30 to 6F at 0x1F0 to 0x22F, so address 0x1F8 holds 38 and 0x200 holds 40, all of them
    // printable.
    std::vector<uint8_t> bytes = Counting(0x40, 0x30);
    bench.WriteRam(0x1F0, bytes);
    // The simulator and its RAM live on after the program is destroyed, so the batch program can
    // read the same bytes on the same line without two programs talking at once.
    const std::string path = bench.host->slavePath();
    bench.app.reset();

    // Standard error is dropped, so the pipe carries standard output alone.
    const std::string command = VANTOR_BINARY_DIR "/src/cli/vantor-batch --answer ok --data-dir " +
                                std::string(VANTOR_SOURCE_DIR) + "/data --device " + path +
                                " --select INTEL/27C010-XX --dump 1F8:204 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    // The output may come in pieces, so it is gathered until nothing more arrives.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    // The exit code means something only if the process ended by itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    // The range starts in the middle of a row. The row still begins at 1F0, with its first eight
    // cells left blank in both areas so that the columns line up.
    EXPECT_THAT(out, HasSubstr("000001F0                          38 39 3A 3B 3C 3D 3E 3F"
                               "          89:;<=>?\n"));
    // The range includes its end, 204, so five bytes are printed. They end at column 24 and the
    // text begins at 59, hence 35 spaces.
    EXPECT_THAT(out, HasSubstr("00000200  40 41 42 43 44" + std::string(35, ' ') + "@ABCD\n"));
    // Searching backwards from position 0 can match only at the very start.
    EXPECT_EQ(out.rfind("Address   0  1  2  3", 0), 0u) << "standard output holds only the dump";
    const std::vector<std::string> sent = bench.Commands();
    ASSERT_GE(sent.size(), 4u);
    // Left as the editor leaves it: the document's limits, then its own format.
    EXPECT_THAT(sent, ::testing::Contains("SO 0"));
}

}  // namespace
