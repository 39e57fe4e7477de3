/*
 * Runs the editor's fill, block move, goto and keypad commands against scripted programmer replies
 * and scripted dialog answers. A test first queues the exchanges it expects on the link and the
 * answer to the next dialog, then calls the command, which uses up both as it runs. Afterwards it
 * looks at the boxes, wait boxes and dialogs recorded by the scripted interface. A block move
 * takes one of two routes by the reply to SQ: the programmer moves the data itself, or the data
 * goes through a temporary file on the PC. The dialogs' own checks, the temporary file and the
 * keypad's placement are also tested directly, without the editor.
 */
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "EditorFixture.h"
#include "catalogue/ResultDlg.h"
#include "editor/EditorDialogs.h"
#include "editor/KeypadDlg.h"
#include "editor/MoveTempFile.h"
#include "resources/CommandIds.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Fills the dialog's fields and presses OK.
template <class Dialog>
CScriptedUserInterface::DialogScript Press(std::function<void(Dialog&)> fill) {
    return [fill](CDialog& dialog) {
        // The cast is to a reference, so a command that opens another dialog than the test expects
        // throws std::bad_cast here instead of filling the wrong fields.
        fill(dynamic_cast<Dialog&>(dialog));
        return IDOK;
    };
}

// Lists names without their directory and leaves out the two dot entries, so an unused directory
// gives an empty list. A directory that cannot be opened gives an empty list too.
std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// A directory of its own as $TMPDIR for the test's lifetime.
struct TempDirectory {
    // Changes the environment of the whole process, so an object must exist before the command
    // under test looks for a temporary directory, and only one should be alive at a time.
    TempDirectory() {
        char pattern[] = "/tmp/editor-test-XXXXXX";
        path = mkdtemp(pattern);
        const char* old = getenv("TMPDIR");
        // Copied before setenv, which may invalidate the pointer getenv returned.
        saved = old ? old : "";
        hadOld = old != nullptr;
        setenv("TMPDIR", path.c_str(), 1);
    }
    // rmdir removes only an empty directory, so the files left by a failed test are unlinked
    // first. Subdirectories are not handled.
    ~TempDirectory() {
        for (const std::string& name : Entries(path))
            unlink((path + "/" + name).c_str());
        rmdir(path.c_str());
        if (hadOld)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    std::string path;
    std::string saved;
    // Tells an unset TMPDIR from one set to an empty string; saved is empty in both cases, and the
    // destructor must unset the first and restore the second.
    bool hadOld = false;
};

using EditorCommandsTest = EditorFixture;

// Each row is a set of fields with the verdict of OnOK. An accepted row has a null message and a
// silent refusal an empty one; both must leave no box.
TEST(EditorDialogs, FillChecksItsFieldsInOrder) {
    struct Case {
        const char* pattern;
        const char* start;
        const char* end;
        bool accepted;
        const char* message;  // "" when refused without a word
    };
    const Case cases[] = {
        {"FF", "0", "7FFFF", true, nullptr},
        {"F", "0", "100", false, "Please Enter Two\nHex Digits"},
        {"G1", "0", "100", false, "Please Enter Hex Digits"},
        {"00", "", "100", false, ""},
        {"00", "1Z", "100", false, "Please Enter Hex Digits"},
        {"00", "0", "", false, ""},
        {"00", "0", "80000", false, ""},    // above the last RAM address
        {"00", "10", "10", false, ""},      // the same as the start
        {"00", "20", "10", true, nullptr},  // a start above the end is the programmer's to refuse
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pattern << " " << c.start << " " << c.end);
        CScriptedUserInterface ui;
        CFillDlg dialog(0x7FFFF);
        // Must come before the fields are set, since it writes the last RAM address into the end
        // field, as eight digits.
        dialog.OnInitDialog(ui);
        EXPECT_EQ(dialog.endText, "0007FFFF");
        dialog.pattern = c.pattern;
        dialog.startText = c.start;
        dialog.endText = c.end;
        EXPECT_EQ(dialog.OnOK(ui), c.accepted);
        if (c.message && *c.message) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].text, c.message);
        } else {
            EXPECT_THAT(ui.boxes, IsEmpty());
        }
    }
    // With the entire RAM chosen the fields are not checked: even an empty pattern, refused as too
    // short otherwise, is accepted, and the edits are disabled.
    CScriptedUserInterface ui;
    CFillDlg whole(0xFF);
    whole.OnInitDialog(ui);
    whole.OnEntireRam(true);
    whole.pattern = "";
    EXPECT_FALSE(whole.editsEnabled);
    EXPECT_TRUE(whole.OnOK(ui));
}

// The last address of a block is start + size - 1. With the RAM ending at 7FFFF, 7FF00 + 100 - 1 =
// 7FFFF is accepted and 7FF01 + 100 - 1 = 80000 is refused, for source and destination alike. In
// 32 bits, 10 + FFFFFFF8 would wrap to 8 and look like a small block. A null message here stands
// for no box, whether the row is accepted or silently refused.
TEST(EditorDialogs, BlockMoveKeepsBothBlocksInsideTheRamWithoutWrapping) {
    struct Case {
        const char* start;
        const char* size;
        const char* destination;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {"0", "100", "1000", true, nullptr},
        // Ending exactly on the last address is inside.
        {"7FF00", "100", "0", true, nullptr},
        {"0", "100", "7FF00", true, nullptr},
        {"7FF01", "100", "0", false,
         "You Are Attempting To\nMove Data outside the\nProgrammer Ram area"},
        // A size that would wrap round 32 bits to a small end.
        {"10", "FFFFFFF8", "0", false,
         "You Are Attempting To\nMove Data outside the\nProgrammer Ram area"},
        {"0", "0", "100", false, "Please Enter A Size Of At Least 1"},
        {"80000", "1", "0", false, "Start Address Invalid"},
        {"0", "1", "80000", false, "Destination Invalid"},
        {"5", "1", "5", false, "Source And Destination\nAre The Same"},
        {"", "1", "5", false, nullptr},
        {"1", "q", "5", false, "Please Enter Hex Digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " " << c.size << " " << c.destination);
        CScriptedUserInterface ui;
        CBlockMoveDlg dialog(0x7FFFF);
        dialog.OnInitDialog(ui);
        dialog.startText = c.start;
        dialog.sizeText = c.size;
        dialog.destinationText = c.destination;
        EXPECT_EQ(dialog.OnOK(ui), c.accepted);
        if (c.message) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].text, c.message);
        } else {
            EXPECT_THAT(ui.boxes, IsEmpty());
        }
    }
}

// Two typed digits make byte 0 equal 12. The write-back has to precede the fill, or the page read
// afterwards would replace the typed byte before it reached the programmer.
TEST_F(EditorCommandsTest, FillWritesBackTypedBytesFirstAndReadsThePageAgain) {
    Open(0);
    Type("12");
    std::string changed = PageBytes(0);
    changed[0] = 0x12;
    ExpectWriteBack(0, changed);
    link.Expect("SR 10\r", Status("00"));
    link.Expect("SE 2F\r", Status("00"));
    link.Expect("F 5A\r", Status("00"));
    ExpectFetch(0);
    ui.OnNextDialog(Press<CFillDlg>([](CFillDlg& d) {
        d.pattern = "5A";
        d.startText = "10";
        d.endText = "2F";
    }));
    editor.OnFill();
    ASSERT_EQ(ui.waitBoxes.size(), 1u);
    EXPECT_EQ(ui.waitBoxes[0].caption, "Fill Ram");
    EXPECT_EQ(ui.waitBoxes[0].status, "Updating");
    EXPECT_EQ(ui.waitBoxesHidden, 1);
    EXPECT_FALSE(editor.Dirty());
    // The count of running commands is back at zero, so the command has released what it took.
    EXPECT_EQ(busy, 0);
}

// Two kinds of failure. When F gets no reply, a Com Error box is shown and the page is not read
// again. When S4 is answered with a refusal, the result dialog tells it and the page is still
// fetched.
TEST_F(EditorCommandsTest, FillFailuresAreShownAndEntireRamUsesTheUnprogrammedState) {
    Open(0);
    link.Expect("SR 0\r", Status("00"));
    link.Expect("SE FF\r", Status("00"));
    link.ExpectNoReply("F FF\r");
    // Only the end is typed; the start 0 and the pattern FF in the expected commands are what the
    // dialog holds by default.
    ui.OnNextDialog(Press<CFillDlg>([](CFillDlg& d) { d.endText = "FF"; }));
    editor.OnFill();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Com Error");
    EXPECT_EQ(ui.boxes[0].caption, "Programmer Fill");

    link.Expect("S4\r", Status("0D"));
    ExpectFetch(0);
    ui.OnNextDialog(Press<CFillDlg>([](CFillDlg& d) { d.OnEntireRam(true); }));
    editor.OnFill();
    // Two fill dialogs, one for each call, and then the result dialog at index 2.
    ASSERT_EQ(ui.dialogsRun.size(), 3u);
    EXPECT_EQ(ui.dialogsRun[2], ResultDlg::kTemplate) << "the refusal is told";
    EXPECT_EQ(ui.waitBoxes.back().caption, "Unprogram State");
}

// A single typed digit replaces the high nibble only, so the low one is kept from the page.
// Nothing but the write-back is expected on the link, since the cancelled dialog ends the command.
TEST_F(EditorCommandsTest, AMoveWritesTypedBytesBackBeforeItsDialogEvenWhenCancelled) {
    Open(0);
    Type("7");
    std::string changed = PageBytes(0);
    changed[0] = static_cast<char>(0x70 | (changed[0] & 0x0F));
    ExpectWriteBack(0, changed);
    editor.OnBlockMove();  // no answer: the dialog is cancelled
    ASSERT_EQ(ui.dialogsRun.size(), 1u);
    EXPECT_EQ(ui.dialogsRun[0], BlockMoveDlg::kTemplate);
    EXPECT_FALSE(editor.Dirty());
}

// SQ carries the destination, and its 00 reply selects the programmer's own move. The source range
// is 10 to 10 + 20 - 1 = 2F. SR and SE are left on that range by the move, so they are set back to
// 0 and 7FFF before the page is fetched.
TEST_F(EditorCommandsTest, BlockMoveOnTheProgrammerRestoresTheRamLimitsAndReadsThePage) {
    Open(0);
    link.Expect("SQ 1000\r", Status("00"));
    link.Expect("SR 10\r", Status("00"));
    link.Expect("SE 2F\r", Status("00"));
    link.Expect("BM\r", Status("00"));
    link.Expect("SR 0\r", Status("00"));
    link.Expect("SE 7FFF\r", Status("00"));
    ExpectFetch(0);
    ui.OnNextDialog(Press<CBlockMoveDlg>([](CBlockMoveDlg& d) {
        d.startText = "10";
        d.sizeText = "20";
        d.destinationText = "1000";
    }));
    editor.OnBlockMove();
    EXPECT_THAT(ui.boxes, IsEmpty());
    ASSERT_EQ(ui.waitBoxes.size(), 1u);
    EXPECT_EQ(ui.waitBoxes[0].templateId, WaitDlg::kBlockMove);
    EXPECT_EQ(ui.waitBoxes[0].status, "Moving Data");
}

TEST_F(EditorCommandsTest, ThePcSideMoveSurvivesATrailerSplitAcrossReadsAndLeavesNoFileBehind) {
    TempDirectory tmp;
    Open(0);
    // More than one read of S-record text, the status split between the two.
    std::string records;
    while (records.size() < 2045)
        records += "S1130010000102030405060708090A0B0C0D0E0F4C\r\n";
    // Leaves 46 whole records of 44 characters and 21 characters of the next. The cut record does
    // no harm, because the test compares the downloaded text byte for byte.
    records.resize(2045);
    link.Expect("SQ 400\r", Status("2A"));  // a code the programmer does not list
    link.Expect("S1 5\r", Status("00"));
    link.Expect("SR 10\r", Status("00"));
    link.Expect("SE 10F\r", Status("00"));
    // The offset is destination minus source, 400 - 10 = 3F0, which carries the source address 10
    // to 400. The source ends at 10 + 100 - 1 = 10F, the destination at 4FF.
    link.Expect("SO 3F0\r", Status("00"));
    link.Expect("O\r", records + Status("00"));
    link.Expect("S1 5\r", Status("00"));
    link.Expect("SR 400\r", Status("00"));
    link.Expect("SE 4FF\r", Status("00"));
    link.Expect("SO 0\r", Status("00"));
    // From here the RAM limits and the offsets are put back to their resting values, so that the
    // page fetch and later commands do not work on the block's range.
    link.Expect("SR 0\r", Status("00"));
    link.Expect("SE 7FFF\r", Status("00"));
    link.Expect("SD 0\r", Status("00"));
    link.Expect("SO 0\r", Status("00"));
    ExpectFetch(0);
    ui.OnNextDialog(Press<CBlockMoveDlg>([](CBlockMoveDlg& d) {
        d.startText = "10";
        d.sizeText = "100";
        d.destinationText = "400";
    }));
    editor.OnBlockMove();
    EXPECT_THAT(ui.boxes, IsEmpty());
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0], records) << "every record, and no byte of the status";
    // rfind with position 0 matches only at the start, so this checks the directory and the prefix
    // of the file's name.
    EXPECT_EQ(downloadPaths[0].rfind(tmp.path + "/BLK", 0), 0u) << downloadPaths[0];
    EXPECT_THAT(Entries(tmp.path), IsEmpty());
    // The same wait box as the programmer's own move.
    ASSERT_EQ(ui.waitBoxes.size(), 1u);
    EXPECT_EQ(ui.waitBoxes[0].caption, "Block Move");
    EXPECT_EQ(ui.waitBoxes[0].status, "Moving Data");
}

// Both upload failures must end the move without any download and without further commands. A
// download that fails comes after the range was set to the destination, so there the limits are
// restored and the page is fetched again.
TEST_F(EditorCommandsTest, APcSideMoveThatFailsTellsSoAndRemovesItsFile) {
    struct Case {
        const char* name;
        // Queues the rest of the exchange on the bench it is given, since each case has a bench of
        // its own.
        std::function<void(EditorBench&)> upload;  // after "SO 3F0"
        const char* message;
        size_t downloads;
    };
    const std::string records = "S1130010000102030405060708090A0B0C0D0E0F4C\r\n";
    const Case cases[] = {
        {"silent upload", [&](EditorBench& f) { f.link.Expect("O\r", records); },
         "Block Move Comm Error\nMemory Not Moved", 0},
        {"refused upload", [&](EditorBench& f) { f.link.Expect("O\r", records + Status("0A")); },
         "Memory Not Moved", 0},
        {"refused download",
         [&](EditorBench& f) {
             f.link.Expect("O\r", records + Status("00"));
             f.link.Expect("S1 5\r", Status("00"));
             f.link.Expect("SR 400\r", Status("00"));
             f.link.Expect("SE 40F\r", Status("00"));
             f.link.Expect("SO 0\r", Status("00"));
             f.downloadStatus = kFileOutOfRange;
         },
         "Memory Not Moved", 1},
    };
    // A new directory and bench for each case keep boxes, downloads and files of one case from
    // being counted in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory tmp;
        EditorBench f;
        f.Open(0);
        f.link.Expect("SQ 400\r", Status("0A"));
        f.link.Expect("S1 5\r", Status("00"));
        f.link.Expect("SR 10\r", Status("00"));
        f.link.Expect("SE 1F\r", Status("00"));
        f.link.Expect("SO 3F0\r", Status("00"));
        c.upload(f);
        // The download count also tells which case got as far as the download, the only one where
        // the restoring commands are expected. They are queued after the case's own, in the order
        // they are sent.
        if (c.downloads == 1) {
            f.link.Expect("SR 0\r", Status("00"));
            f.link.Expect("SE 7FFF\r", Status("00"));
            f.link.Expect("SD 0\r", Status("00"));
            f.link.Expect("SO 0\r", Status("00"));
            f.ExpectFetch(0);
        }
        f.ui.OnNextDialog(Press<CBlockMoveDlg>([](CBlockMoveDlg& d) {
            d.startText = "10";
            d.sizeText = "10";
            d.destinationText = "400";
        }));
        f.editor.OnBlockMove();
        ASSERT_EQ(f.ui.boxes.size(), 1u);
        EXPECT_EQ(f.ui.boxes[0].text, c.message);
        EXPECT_EQ(f.downloads.size(), c.downloads);
        EXPECT_THAT(Entries(tmp.path), IsEmpty()) << "the copy of the RAM is gone";
        f.link.PurgeReceive();
    }
}

// The move needs more free space than three times its size: 3 * 10000000 hex is 768 MB.
TEST_F(EditorCommandsTest, ThePcSideMoveMeasuresTheTemporaryDirectoryInSixtyFourBits) {
    TempDirectory tmp;
    Open(0, 0x2FFFFFFF);
    // 5 GB free: a 32-bit product would have wrapped to about 1 GB.
    system.freeSpace = 5ull << 30;
    link.Expect("SQ 0\r", Status("0A"));
    link.Expect("S1 5\r", Status("00"));
    link.Expect("SR 10\r", Status("00"));
    // Refusing SE ends the move just past the space check, so no 256 MB upload has to be scripted.
    // The end is 10 + 10000000 - 1 = 1000000F.
    link.Expect("SE 1000000F\r", Status("0A"));
    ui.OnNextDialog(Press<CBlockMoveDlg>([](CBlockMoveDlg& d) {
        d.startText = "10";
        d.sizeText = "10000000";
        d.destinationText = "0";
    }));
    editor.OnBlockMove();
    EXPECT_THAT(ui.boxes, IsEmpty()) << "256 MB times three fits in 5 GB";

    system.freeSpace = 3ull << 28;  // exactly three times the size: not more
    // Only SQ is expected: the space is measured after the programmer declines the move and before
    // any range is sent.
    link.Expect("SQ 0\r", Status("0A"));
    ui.OnNextDialog(Press<CBlockMoveDlg>([](CBlockMoveDlg& d) {
        d.startText = "10";
        d.sizeText = "10000000";
        d.destinationText = "0";
    }));
    editor.OnBlockMove();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Insufficient Disk Space");
}

// A variable naming a missing path or a plain file is passed over for the next choice. The old
// values are copied first and restored by hand, and the checks in between are EXPECTs, which do
// not leave the test before the restoring lines.
TEST(MoveTempFile, TakesTmpdirThenTmpThenTheCurrentDirectory) {
    const char* oldTmpdir = getenv("TMPDIR");
    const char* oldTmp = getenv("TMP");
    const std::string savedTmpdir = oldTmpdir ? oldTmpdir : "", savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", "/nonexistent-dir", 1);
    setenv("TMP", "/tmp", 1);
    EXPECT_EQ(CMoveTempFile::Directory(), "/tmp");
    setenv("TMP", "/etc/passwd", 1);  // a file, not a directory
    EXPECT_EQ(CMoveTempFile::Directory(), ".");
    setenv("TMPDIR", "/tmp", 1);
    EXPECT_EQ(CMoveTempFile::Directory(), "/tmp");
    oldTmpdir ? setenv("TMPDIR", savedTmpdir.c_str(), 1) : unsetenv("TMPDIR");
    oldTmp ? setenv("TMP", savedTmp.c_str(), 1) : unsetenv("TMP");

    TempDirectory tmp;
    std::string path;
    {
        CMoveTempFile file;
        ASSERT_TRUE(file.Create(tmp.path));
        path = file.Path();
        EXPECT_EQ(path.rfind(tmp.path + "/BLK", 0), 0u);
        EXPECT_TRUE(file.Write("abc", 3));
        EXPECT_TRUE(file.Close());
        // Closing must leave the file on disk, as the download is given its path; the destructor
        // at the end of this scope removes it.
        EXPECT_EQ(access(path.c_str(), F_OK), 0);
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// Goto lands on the address typed; it fetches a page only when the address is
// on another one.
TEST_F(EditorCommandsTest, GotoLandsOnTheAddressChangingPageOnlyWhenItMustAndNeverPastTheRam) {
    // No exchange is queued for the first two gotos, one on the page shown and one past the RAM:
    // neither needs the programmer.
    Open(0);
    ui.OnNextDialog(Press<CGotoDlg>([](CGotoDlg& d) { d.addressText = "80"; }));
    editor.OnGoto();
    EXPECT_EQ(Address(), 0x80u) << "an address on the page shown moves the cursor only";
    EXPECT_EQ(editor.PageBase(), 0u);
    EXPECT_EQ(editor.AddressText(), "00000080");

    ui.OnNextDialog(Press<CGotoDlg>([](CGotoDlg& d) { d.addressText = "80000"; }));
    editor.OnGoto();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Attempt to go past RAMSIZE");

    editor.OnLeftButtonUp(14, 5, true);  // offset 1
    Type("4");
    std::string changed = PageBytes(0);
    changed[1] = static_cast<char>(0x40 | (changed[1] & 0x0F));
    // The typed digit is written back before the new page is fetched, as the fetch would replace
    // it.
    ExpectWriteBack(0, changed);
    ExpectFetch(0x1200);
    ui.OnNextDialog(Press<CGotoDlg>([](CGotoDlg& d) { d.addressText = "123f"; }));
    editor.OnGoto();
    EXPECT_EQ(editor.PageBase(), 0x1200u);
    // 1200 + 3F. Keeping the old offset 1 would give 1201. The cursor is also back on the high
    // digit, although one digit had been typed before.
    EXPECT_EQ(Address(), 0x123Fu) << "on the address typed, not the old offset";
    EXPECT_EQ(editor.Nibble(), 0);
    EXPECT_EQ(editor.AddressText(), "0000123F");

    ui.OnNextDialog(Press<CGotoDlg>([](CGotoDlg& d) { d.addressText = "12G"; }));
    editor.OnGoto();
    EXPECT_EQ(ui.boxes.back().text, "Please Enter Hex Digits");
    EXPECT_EQ(ui.boxes.back().caption, "Error In Input");
}

// The keypad is centred on the anchor, then kept inside its right and bottom edges, and finally
// not below 0. In the third row the centre gives 475,290, pulled back to 650 - 200 = 450 and 380 -
// 100 = 280. In the second the centre gives -25,-10, which becomes 0,0 though the keypad is larger
// than the anchor.
TEST(Keypad, PlacementOverItsAnchor) {
    struct Case {
        int left, top, right, bottom;
        int x, y;
    };
    // A keypad of 200 by 100.
    const Case cases[] = {
        {0, 0, 600, 400, 200, 150},      // centred
        {0, 0, 150, 80, 0, 0},           // centre nearer the origin than half of it
        {500, 300, 650, 380, 450, 280},  // kept inside the right and bottom edges
        {1000, 50, 1400, 900, 1100, 425},
    };
    for (const Case& c : cases) {
        // Start values no row expects, so an output that is never written fails the check.
        int x = -1, y = -1;
        CKeypadDlg::Place(c.left, c.top, c.right, c.bottom, 200, 100, x, y);
        EXPECT_EQ(x, c.x) << c.left << "," << c.top;
        EXPECT_EQ(y, c.y) << c.left << "," << c.top;
    }
}

TEST_F(EditorCommandsTest, EveryKeypadKeyRunsItsCommandWhenTheTableEnablesIt) {
    enabledCommands = {kCmdSelectDevice, kCmdChecksum,    kCmdCrc,       kCmdLinkCount,
                       kCmdSendFile,     kCmdReceiveFile, kCmdProgram,   kCmdLoad,
                       kCmdVerify,       kCmdEmptyCheck,  kCmdVectorTest};
    std::vector<unsigned> pressed;
    // Runs while the keypad is open, inside OnKeypad, so the table, the busy count and the editor
    // can be changed under it.
    ui.OnNextDialog([&](CDialog& dialog) {
        auto& keypad = dynamic_cast<CKeypadDlg&>(dialog);
        EXPECT_EQ(keypad.anchorRight, 410);
        EXPECT_TRUE(editor.KeypadOpen());
        for (const CKeypadDlg::Key& key : CKeypadDlg::Keys()) {
            EXPECT_TRUE(keypad.IsKeyEnabled(key.command)) << key.text;
            keypad.Press(key.command);
            pressed.push_back(key.command);
        }
        // The table now disables one: its key follows at the next update, and a
        // press does nothing.
        enabledCommands.erase(enabledCommands.begin() + 10);
        editor.OnUpdate();
        EXPECT_FALSE(keypad.IsKeyEnabled(kCmdVectorTest));
        keypad.Press(kCmdVectorTest);
        // Done while a command runs only beeps.
        busy = 1;
        EXPECT_FALSE(keypad.OnOK(ui));
        EXPECT_EQ(ui.beeps.size(), 1u);
        busy = 0;
        return IDOK;
    });
    editor.OnKeypad();
    // The same commands in the same order. The press of the disabled key is not in the list, so it
    // must have run nothing.
    EXPECT_EQ(commandsRun, pressed);
    EXPECT_EQ(commandsRun.size(), 11u);
    EXPECT_FALSE(editor.KeypadOpen());
}

}  // namespace
