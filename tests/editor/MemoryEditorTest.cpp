/*
 * Checks the memory editor from the outside: each test queues the exact serial traffic it allows,
 * acts as the user would, and then looks at the address, the page bytes, the message boxes and the
 * beeps. A page is read when the cursor enters it, and a changed page must be written back before
 * another is read or edit mode is left. Tests that stay on one page rely on the fixture to fail
 * them if anything more is sent. Where a transfer fails, the answer queued with AnswerNext decides
 * whether the editor stays, tries again or drops the changes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Compared with the whole box text, so a change of wording in the editor has to be made here too.
constexpr const char* kLimitText = "Limiting Address to Fitted Programmer RAM";

using MemoryEditorTest = EditorFixture;

TEST_F(MemoryEditorTest, EditModeReadsThePageWithTheOffsetClearedOnceAndShowsItAsHexAndText) {
    Open(0x1234);
    EXPECT_TRUE(context.editMode);
    EXPECT_EQ(editor.PageBase(), 0x1200u);
    EXPECT_TRUE(editor.PageReadable());
    EXPECT_FALSE(editor.Dirty());
    EXPECT_EQ(std::string(editor.Page().begin(), editor.Page().end()), PageBytes(0x1200));
    // Row 5 is the first row of bytes; the rows above and below it hold other text.
    const std::string row = editor.RowText(5);
    EXPECT_EQ(row.substr(0, 10), "00001200  ");
    // Ten columns of address and gap, 16 cells of three columns, one more space and 16 characters:
    // 10 + 48 + 1 + 16 = 75. The text therefore starts at column 59.
    EXPECT_EQ(row.size(), 75u);
    EXPECT_EQ(row.substr(10, 8), "7E 7F 80");
    // 7E is a tilde; 7F, 80 and 81 do not print and appear as dots.
    EXPECT_EQ(row.substr(59, 4), "~...");
    EXPECT_EQ(editor.RowText(28), "Programmer RAM:  0007FFFF");
    EXPECT_EQ(editor.RowText(26), "Device Stop:     00007FFF");

    // The next page needs no offset command again.
    ExpectFetch(0x1300);
    // ExpectFetch is called here without its offset argument, so a second SO 0 would break the
    // script.
    editor.OnKeyDown(EditorKey::PageDown, false);
    EXPECT_EQ(editor.PageBase(), 0x1300u);
}

// Moves that stay on the page shown, from address 0x20 (hex area, high digit)
// unless the row says otherwise.
TEST_F(MemoryEditorTest, CursorKeysWithinThePage) {
    struct Case {
        EditorKey key;
        bool control;
        uint32_t from;
        int fromNibble;
        uint32_t to;
        int nibble;
        bool beep;
    };
    // The columns are key, Ctrl, start address and digit, then the expected address, digit and
    // beep. Left from the high digit of 0x20 goes to the low digit of 0x1F; a move that would fall
    // off the start of memory beeps and leaves the cursor alone.
    const Case cases[] = {
        {EditorKey::Up, false, 0x20, 0, 0x10, 0, false},
        {EditorKey::Up, false, 0x0F, 0, 0x0F, 0, true},
        {EditorKey::Down, false, 0x20, 0, 0x30, 0, false},
        // Near address 0 the test of the row below must not wrap.
        {EditorKey::Down, false, 0x00, 0, 0x10, 0, false},
        {EditorKey::Left, false, 0x20, 1, 0x20, 0, false},
        {EditorKey::Left, false, 0x20, 0, 0x1F, 1, false},
        {EditorKey::Left, false, 0x00, 0, 0x00, 0, true},
        {EditorKey::Right, false, 0x20, 0, 0x20, 1, false},
        {EditorKey::Right, false, 0x20, 1, 0x21, 0, false},
        {EditorKey::Home, false, 0x20, 0, 0x00, 0, false},
        {EditorKey::End, false, 0x20, 0, 0xFF, 0, false},
        {EditorKey::Home, true, 0x20, 0, 0x00, 0, false},
        {EditorKey::PageUp, false, 0x20, 0, 0x20, 0, true},
    };
    // One page read serves all the cases, since none of them may leave page 0.
    Open(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "key " << static_cast<int>(c.key) << " from " << std::hex << c.from);
        // The click places the cursor by turning an address into a cell. Address 0x20 with digit 1
        // is column 11 + 0 + 1 = 12, row 5 + 2 = 7. Mouse columns are one higher than the
        // positions in RowText.
        editor.OnLeftButtonUp(11 + 3 * static_cast<int>(c.from % 16) + c.fromNibble,
                              5 + static_cast<int>(c.from / 16), true);
        ASSERT_EQ(Address(), c.from);
        ASSERT_EQ(editor.Nibble(), c.fromNibble);
        // Beeps add up in the scripted interface, so the count must restart before each key.
        ui.beeps.clear();
        editor.OnKeyDown(c.key, c.control);
        EXPECT_EQ(Address(), c.to);
        EXPECT_EQ(editor.Nibble(), c.nibble);
        EXPECT_EQ(ui.beeps.size(), c.beep ? 1u : 0u);
        EXPECT_EQ(editor.AddressText(), FormatText("%.8X", c.to));
    }
    EXPECT_THAT(ui.boxes, IsEmpty());
}

TEST_F(MemoryEditorTest, RightOffTheLastByteWritesTheChangedPageBackAndReadsTheNext) {
    Open(0);
    editor.OnLeftButtonUp(57, 20, true);  // low digit of byte FF
    ASSERT_EQ(Address(), 0xFFu);
    ASSERT_EQ(editor.Nibble(), 1);
    std::string changed = PageBytes(0);
    // Byte FF of page 0 holds FF; typing C replaces only the low digit and gives FC.
    changed[0xFF] = static_cast<char>((changed[0xFF] & 0xF0) | 0x0C);
    // The order of these two steps is the point: the old page must reach the programmer before the
    // next one replaces it in the editor.
    ExpectWriteBack(0, changed);
    ExpectFetch(0x100);
    Type("C");  // the low digit, then on as Right: onto the next page
    EXPECT_EQ(editor.PageBase(), 0x100u);
    EXPECT_EQ(editor.CursorOffset(), 0);
    EXPECT_EQ(editor.Nibble(), 0);
    EXPECT_FALSE(editor.Dirty());
    EXPECT_EQ(std::string(editor.Page().begin(), editor.Page().end()), PageBytes(0x100));
}

TEST_F(MemoryEditorTest, TypingDigitsAndCharactersChangesExactlyThoseBytes) {
    Open(0);
    std::string expected = PageBytes(0);
    // Hex area: two digits make one byte; a letter that is no digit is ignored.
    editor.OnLeftButtonUp(11 + 3 * 2, 5, true);
    // The a sets the high digit of byte 2 and the 5 its low digit. Z changes nothing and does not
    // move the cursor, or the 5 would land elsewhere.
    Type("aZ5");
    expected[2] = static_cast<char>(0xA5);
    EXPECT_EQ(Address(), 3u);
    // Text area: Tab moves there; Enter is a byte like any other; Tab types nothing.
    editor.OnKeyDown(EditorKey::Tab, false);
    EXPECT_EQ(editor.ActiveArea(), CMemoryEditor::kAsciiArea);
    // One character fills a whole byte here, so x goes to byte 3 and the carriage return to byte
    // 4, and the cursor ends on 5.
    Type("x\r\t");
    expected[3] = 'x';
    expected[4] = '\r';
    EXPECT_EQ(Address(), 5u);
    EXPECT_TRUE(editor.Dirty());
    EXPECT_EQ(std::string(editor.Page().begin(), editor.Page().end()), expected);
    // Only the changed cells were redrawn, never the whole page.
    EXPECT_THAT(view.bytes, ElementsAre(2, 2, 3, 4));

    // Leaving edit mode writes exactly that page back, then restores the limits.
    ExpectWriteBack(0, expected);
    EXPECT_TRUE(editor.LeaveEditMode());
    EXPECT_FALSE(context.editMode);
    // The limits are applied once, and they are the document's own, not those of the page just
    // transferred.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].RamStop(), context.limits.RamStop());
}

TEST_F(MemoryEditorTest, LeavingAfterOnlyMovingWritesNothingButRestoresTheLimits) {
    Open(0);
    // Moving the cursor does not mark the page as changed, so no write-back is queued.
    editor.OnKeyDown(EditorKey::End, false);
    EXPECT_TRUE(editor.LeaveEditMode());
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(link.written.size(), 5u);  // the first page only
}

TEST_F(MemoryEditorTest, PageDownPastTheLimitLandsOnTheLimitAndPageUpOnPageZeroBeeps) {
    Open(0x7FF10);
    // 0x7FF10 + 0x100 = 0x80010 lies above the limit of 0x7FFFF. The cursor is set to the limit,
    // which is on the page already shown.
    editor.OnKeyDown(EditorKey::PageDown, false);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kLimitText);
    EXPECT_EQ(Address(), 0x7FFFFu);
    EXPECT_EQ(editor.AddressText(), "0007FFFF");
    EXPECT_EQ(link.written.size(), 5u) << "the page shown is not read again";

    ExpectFetch(0);
    // With Ctrl, Home goes to address 0 rather than to the start of the page, so this one needs a
    // transfer.
    editor.OnKeyDown(EditorKey::Home, true);
    EXPECT_EQ(Address(), 0u);
    editor.OnKeyDown(EditorKey::PageUp, false);
    EXPECT_EQ(ui.beeps.size(), 1u);
    EXPECT_EQ(Address(), 0u);

    ExpectFetch(0x7FF00);
    editor.OnKeyDown(EditorKey::End, true);
    EXPECT_EQ(Address(), 0x7FFFFu);
    EXPECT_EQ(ui.boxes.size(), 1u) << "Ctrl+End goes to the limit without a message";
}

TEST_F(MemoryEditorTest, AnUnknownRamSizeConfinesTheEditorToTheFirstPage) {
    ramSize = 0;
    // Open is not used here because it would expect a read at 0x4000, while the editor must fall
    // back to page 0.
    ExpectFetch(0, true);
    ASSERT_TRUE(editor.EnterEditMode(0x4000));
    EXPECT_EQ(editor.PageBase(), 0u);
    editor.OnKeyDown(EditorKey::PageDown, false);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kLimitText);
    EXPECT_EQ(editor.PageBase(), 0u);
    // The limit is then the last byte of the first page, FF, although the row for the fitted RAM
    // goes on showing zero.
    EXPECT_EQ(Address(), 0xFFu);
    EXPECT_EQ(editor.RowText(28), "Programmer RAM:  00000000");
}

TEST_F(MemoryEditorTest, TheAddressBoxMovesTheCursorAndIsLimitedToTheFittedRam) {
    Open(0);
    // In the page shown: no transfer.
    editor.OnKeyDown(EditorKey::Tab, false);
    // The first Tab goes from the hex area to the text area, the second from there to the address
    // box.
    editor.OnKeyDown(EditorKey::Tab, false);
    EXPECT_EQ(view.addressBoxFocus, 1);
    // The sequence is that of a user: the box takes the focus, its text changes, and the move
    // happens when the view gets the focus back. Lower-case digits are accepted.
    editor.OnAddressBoxFocus();
    editor.SetAddressText("3c");
    editor.OnSetFocus();
    EXPECT_EQ(Address(), 0x3Cu);
    EXPECT_EQ(editor.ActiveArea(), CMemoryEditor::kHexArea);
    EXPECT_EQ(editor.Nibble(), 0);
    // Still the five commands of the first page, as 0x3C lies within it.
    EXPECT_EQ(link.written.size(), 5u);

    // Above the limit: the message, then the limit in the box and under the cursor.
    ExpectFetch(0x7FF00);
    editor.OnAddressBoxFocus();
    // 0x10000000 is far above 0x7FFFF, so it is cut to the limit and page 0x7FF00 is read.
    editor.SetAddressText("10000000");
    editor.OnSetFocus();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kLimitText);
    EXPECT_EQ(editor.AddressText(), "0007FFFF");
    EXPECT_EQ(Address(), 0x7FFFFu);
}

TEST_F(MemoryEditorTest, MouseCellsSelectTheByteAndDigitUnderThem) {
    struct Case {
        int column;
        int row;
        int offset;
        int nibble;
        int area;
    };
    // The cases run in order on one editor. The click below the bytes must keep what the click
    // before it set, offset 0x10 in the text area, so the rows cannot be reordered freely.
    const Case cases[] = {
        {11, 5, 0x00, 0, CMemoryEditor::kHexArea},
        {12, 5, 0x00, 1, CMemoryEditor::kHexArea},
        {13, 5, 0x01, 0, CMemoryEditor::kHexArea},  // the space: the next byte's high digit
        {57, 20, 0xFF, 1, CMemoryEditor::kHexArea},
        {2, 7, 0x20, 0, CMemoryEditor::kHexArea},      // left of the grid: its first column
        {59, 6, 0x10, 0, CMemoryEditor::kAsciiArea},   // between the areas: the text
        {75, 30, 0x10, 0, CMemoryEditor::kAsciiArea},  // below the bytes: nothing moves
        {70, 1, 0x0A, 0, CMemoryEditor::kAsciiArea},   // above: the first row
    };
    Open(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.column << "," << c.row);
        editor.OnLeftButtonUp(c.column, c.row, true);
        EXPECT_EQ(editor.CursorOffset(), c.offset);
        EXPECT_EQ(editor.Nibble(), c.nibble);
        EXPECT_EQ(editor.ActiveArea(), c.area);
    }
    // Without the focus a click only takes it.
    editor.OnLeftButtonUp(11, 5, false);
    // The cursor is still where the last case left it.
    EXPECT_EQ(editor.CursorOffset(), 0x0A);
    EXPECT_EQ(view.viewFocus, 1);
}

TEST_F(MemoryEditorTest, AFailedWriteBackIsToldAndThePageStaysChangedUntilWrittenOrDiscarded) {
    Open(0);
    // Byte 0 of page 0 already holds 00, so the bytes sent equal those read; typing marks the page
    // as changed all the same.
    Type("00");
    std::string changed = PageBytes(0);
    changed[0] = 0;
    // The programmer goes silent while the page is written back: Abort stays.
    ExpectSetUp(0);
    link.Expect("I\r", "");
    // Everything up to the data is accepted and only the final status is missing, which the editor
    // reports as a communication error.
    link.ExpectNoReply(changed);
    ui.AnswerNext(IDABORT);
    editor.OnKeyDown(EditorKey::PageDown, false);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_THAT(ui.boxes[0].text, ::testing::HasSubstr("could not be written back"));
    EXPECT_THAT(ui.boxes[0].text, ::testing::HasSubstr("Communication Error with Programmer"));
    EXPECT_TRUE(editor.Dirty());
    EXPECT_EQ(editor.PageBase(), 0u);
    EXPECT_EQ(Address(), 1u) << "the cursor stays where it was";
    EXPECT_EQ(editor.Page()[0], 0);

    // Retry writes it again and the move goes on.
    ExpectWriteBack(0, changed, "0B");
    // Retry starts again from the set-up commands, not just from the data, so the full sequence is
    // queued twice: first refused with 0B, then accepted.
    ExpectWriteBack(0, changed);
    ExpectFetch(0x100);
    ui.AnswerNext(IDRETRY);
    editor.OnKeyDown(EditorKey::PageDown, false);
    EXPECT_EQ(ui.boxes.size(), 2u);
    EXPECT_THAT(ui.boxes[1].text, ::testing::HasSubstr("File Download Error"));
    EXPECT_FALSE(editor.Dirty());
    // The cursor was on byte 1 and Page Down adds 0x100.
    EXPECT_EQ(Address(), 0x101u);

    // Ignore discards them; leaving edit mode then writes nothing.
    Type("1");
    ExpectSetUp(0x100);
    link.Expect("I\r", "");
    // Taken from the editor after the digit was typed, so it is the changed page that must go out.
    // Status 0D refuses it, and Ignore then lets the editor leave.
    link.Expect(std::string(editor.Page().begin(), editor.Page().end()), Status("0D"));
    ui.AnswerNext(IDIGNORE);
    EXPECT_TRUE(editor.LeaveEditMode());
    EXPECT_FALSE(editor.Dirty());
    EXPECT_FALSE(context.editMode);
}

TEST_F(MemoryEditorTest, AbortOnLeavingEditModeStaysInIt) {
    Open(0);
    Type("1");
    ExpectSetUp(0);
    link.Expect("I\r", "");
    std::string changed = PageBytes(0);
    // Only the high digit was typed, so the low digit of the old byte stays.
    changed[0] = static_cast<char>(0x10 | (changed[0] & 0x0F));
    link.Expect(changed, Status("0D"));
    ui.AnswerNext(IDABORT);
    EXPECT_FALSE(editor.LeaveEditMode());
    EXPECT_TRUE(context.editMode);
    EXPECT_TRUE(editor.Dirty());
    // The limits must not be restored while the editor is still in edit mode.
    EXPECT_THAT(applied, IsEmpty());
}

TEST_F(MemoryEditorTest, APageThatDidNotArriveWholeIsUnreadableAndNeverWrittenBack) {
    ramSize = 0x7FFFF;
    ExpectSetUp(0, true);
    // 100 bytes and then nothing, not even a status, so the page counts as incomplete.
    link.Expect("O\r", PageBytes(0).substr(0, 100));
    ASSERT_TRUE(editor.EnterEditMode(0));
    EXPECT_FALSE(editor.PageReadable());
    EXPECT_EQ(editor.PageProblem(), "Page not read: 100 of its 256 bytes arrived");
    EXPECT_EQ(editor.RowText(5).substr(10, 6), "?? ?? ");
    Type("12");
    // One beep for each refused character.
    EXPECT_EQ(ui.beeps.size(), 2u);
    EXPECT_FALSE(editor.Dirty());
    EXPECT_TRUE(editor.LeaveEditMode());
    EXPECT_EQ(link.written.size(), 5u) << "nothing written back";

    // A refused page set-up leaves the old bytes unshown under the new address.
    ExpectSetUp(0, true);
    link.Expect("O\r", PageBytes(0) + Status("00"));
    ASSERT_TRUE(editor.EnterEditMode(0));
    EXPECT_TRUE(editor.PageReadable());
    link.Expect("S1 D\r", Status("00"));
    link.Expect("SR 100\r", Status("13"));
    // The stop address is still sent after the start address was refused, but no O follows, so no
    // bytes arrive for page 0x100.
    link.Expect("SE 1FF\r", Status("00"));
    editor.OnKeyDown(EditorKey::PageDown, false);
    EXPECT_EQ(editor.PageBase(), 0x100u);
    EXPECT_FALSE(editor.PageReadable());
    EXPECT_EQ(editor.PageProblem(), "Page not read: Illegal Address Encountered");
}

TEST_F(MemoryEditorTest, EditIsRefusedWhereTheMenuItemWouldBeDisabled) {
    // A logic device is refused without touching the line: no step is queued for it.
    device.kind = DeviceKind::Pld;
    editor.OnEditMemory();
    EXPECT_FALSE(context.editMode);
    device.kind = DeviceKind::Prom;
    // The probe sends a carriage return up to four times. With all four unanswered the link counts
    // as not connected, which is the second ground for refusal.
    for (int attempt = 0; attempt < 4; ++attempt)
        link.ExpectNoReply("\r");
    EXPECT_FALSE(link.ProbeConnection(&ui));
    // Forgets the probes, so that whatever is found at the end was sent by the editor.
    link.written.clear();
    editor.OnEditMemory();
    EXPECT_FALSE(context.editMode);
    EXPECT_EQ(ui.beeps.size(), 2u);
    EXPECT_THAT(link.written, IsEmpty());
}

}  // namespace
