// The memory editor in the window, against a simulated programmer: keys and
// clicks in an offscreen window change the programmer's RAM, and nothing else.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "UiTestSupport.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "editor/EditorDialogs.h"
#include "editor/KeypadDlg.h"
#include "link/ProgrammerLink.h"
#include "platform/QtSettingsStore.h"
#include "resources/CommandIds.h"
#include "ui/DesktopShell.h"
#include "ui/MainWindow.h"
#include "ui/MemoryEditorView.h"
#include "ui/ResponseView.h"
#include "ui/StatusView.h"
#include "ui/dialogs/EditorDialogs.h"

namespace {

// mkpath also succeeds when the folder exists, so this can be called for each picture.
QString PictureDir() {
    const QString dir = QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures");
    QDir().mkpath(dir);
    return dir;
}

// Pending layout and paint events are handled first, so the picture shows the current state.
// Pictures are saved for a person to look at and are not compared with anything. A failed ASSERT
// leaves this helper, not the test that called it.
void SavePicture(QWidget& window, const char* name) {
    QApplication::processEvents();
    const QPixmap picture = window.grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(PictureDir() + QLatin1Char('/') + QLatin1String(name) +
                             QStringLiteral(".png")));
}

// Runs the whole application for each test, with its own settings file in a temporary folder, so a
// layout saved by one test cannot reach the next. The helpers reach into the running shell and are
// usable once SetUp has succeeded.
class EditorWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // The steps depend on each other: the store needs the folder, the shell needs the store,
        // and the port is bound before Start. The checks are fatal, so a test body does not run on
        // a half-started shell.
        ASSERT_TRUE(m_dir.isValid());
        m_store = CQtSettingsStore::OpenFile(m_dir.filePath("vantor.ini").toStdString());
        m_shell = std::make_unique<CDesktopShell>(*m_store);
        ASSERT_TRUE(m_shell->Create());
        std::string error;
        bool usage = false;
        ASSERT_TRUE(m_shell->BindPort({0, "", "NIMBO"}, error, usage)) << error;
        ASSERT_TRUE(m_shell->Start());
        ASSERT_EQ(m_shell->App().outcome, StartupOutcome::Ready);
        // A fixed size gives the geometry checks and pictures the same starting point.
        Window().resize(900, 700);
        Window().activateWindow();
        // Keyboard focus exists only in an active window, so the hasFocus() checks depend on this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    }

    CMainWindow& Window() { return m_shell->Window(); }
    CMainFrame& Frame() { return m_shell->App().MainFrame(); }
    CSessionDocument& Document() { return m_shell->App().Document(); }
    CMemoryEditorView& View() { return *Window().Editor(); }
    // The progress box of a page transfer takes the activation while it is up;
    // the window gets it back as on a desktop.
    void Settle() {
        Window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window()));
        QApplication::processEvents();
    }

    // The programmer's RAM from 0 for size bytes, read through the link as the
    // editor's own pages are not.
    std::vector<uint8_t> ReadRam(uint32_t size) {
        // The format, offset and address range are sent before the upload that relies on them. The
        // stop address is inclusive: a size of 0x200 gives 0 to 0x1FF. The size must be at least
        // 1, as size - 1 would wrap around for 0.
        CProgrammerLink& link = Frame().Link();
        CUserInterface& ui = m_shell->UserInterface();
        EXPECT_EQ(link.SendIoFormat(&ui, "D"), kSuccess);
        EXPECT_EQ(link.SendOffset(&ui, "0"), kSuccess);
        EXPECT_EQ(link.SendRamStart(&ui, 0u), kSuccess);
        EXPECT_EQ(link.SendRamStop(&ui, size - 1), kSuccess);
        std::vector<uint8_t> bytes(size);
        EXPECT_EQ(link.UploadBlock(&ui, bytes.data(), size), kSuccess);
        // The response is 7 bytes longer than the data, so 0x200 bytes arrive as a response of
        // 519.
        EXPECT_EQ(link.ResponseLength(), size + 7);
        return bytes;
    }

    // Where the cell (column, row) of the grid is on the screen of the view.
    QPoint Cell(int column, int row) { return View().CellRect(column, row).center(); }

    // Declared first and so destroyed last: the shell goes before the store it refers to, and the
    // store before the folder with its file.
    QTemporaryDir m_dir;
    std::unique_ptr<CQtSettingsStore> m_store;
    std::unique_ptr<CDesktopShell> m_shell;
};

}  // namespace

TEST_F(EditorWindowTest, KeysAndClicksChangeExactlyTheBytesTypedOverAndTheLayoutComesBack) {
    // Taken before the editor opens, as the reference for what must stay unchanged. It covers two
    // pages, so a stray write to the second one shows as well.
    const std::vector<uint8_t> before = ReadRam(0x200);
    const QList<int> paneSizes = Window().OuterSplitter()->sizes();

    Window().Action(kCmdEditMemory)->trigger();
    Settle();
    ASSERT_TRUE(Document().context.editMode);
    EXPECT_FALSE(Window().ToolBar()->isVisible());
    EXPECT_TRUE(Window().Action(kCmdFill)->isEnabled());
    EXPECT_TRUE(Window().Action(kCmdGoto)->isEnabled());
    EXPECT_FALSE(Window().Action(kCmdKeypad)->isEnabled())
        << "the keypad waits for the editor to close";
    // Edit mode swaps the menu bar, so the titles are collected in order and compared as one list;
    // an extra or misplaced menu fails too.
    QStringList menus;
    for (QAction* menu : Window().menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&Close", "&Block", "&Help"}));
    EXPECT_FALSE(Window().ResponseWindow()->isVisible());
    EXPECT_FALSE(Window().Summary()->isVisible());
    // The editor takes over the room of the hidden panes; two pixels are allowed for borders.
    EXPECT_GE(View().width(), Window().centralWidget()->width() - 2);
    ASSERT_TRUE(View().hasFocus());
    // The address box exists while editing and is gone after Exit, where AddressBox() gives null.
    ASSERT_NE(View().AddressBox(), nullptr);
    EXPECT_EQ(View().AddressBox()->text(), "00000000");
    SavePicture(Window(), "EditMode900x700");

    // Hex digits at byte 0, then the text area from byte 1.
    QTest::keyClicks(&View(), "a5");
    QTest::keyClick(&View(), Qt::Key_Tab);
    QTest::keyClicks(&View(), "Hi");
    // In the text area Return is data like other characters: it stores 0x0D in byte 3 after the
    // "Hi" in bytes 1 and 2.
    QTest::keyClick(&View(), Qt::Key_Return);
    // A click on the low digit of byte 0x23, then one digit.
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, Cell(11 + 3 * 3 + 1, 5 + 2));
    QTest::keyClick(&View(), Qt::Key_Tab);  // to the text area and back to hex
    QTest::keyClick(&View(), Qt::Key_Tab);
    // The box follows the cursor: row 2, byte 3 is 2 * 16 + 3 = 0x23. The second Tab has moved the
    // focus here from the text area.
    EXPECT_EQ(View().AddressBox()->text(), "00000023");
    EXPECT_TRUE(View().AddressBox()->hasFocus());
    // Return in the address box hands the keyboard back to the grid.
    QTest::keyClick(View().AddressBox(), Qt::Key_Return);
    EXPECT_TRUE(View().hasFocus());
    // Hex digits begin at column 11 and take three columns a byte, and the data begins at row 5.
    // Byte 3 starts at column 20, so 21 is its low digit, and row 7 is the third data row. The
    // click puts the caret back there after the detour through the address box.
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, Cell(11 + 3 * 3 + 1, 5 + 2));
    QTest::keyClick(&View(), Qt::Key_7);
    // The caret sits on the next digit: the high one of byte 0x24.
    EXPECT_EQ(View().CaretRect(), View().CellRect(11 + 3 * 4, 5 + 2));
    SavePicture(View(), "EditModeTyped");

    // Small enough to need scrolling, and kept until the end of the test, which matters for the
    // pane widths checked after Exit.
    Window().resize(620, 420);
    QApplication::processEvents();
    EXPECT_GT(View().verticalScrollBar()->maximum(), 0) << "the small window scrolls";
    SavePicture(Window(), "EditMode620x420");

    // Leaving the page writes it back.
    QTest::keyClick(&View(), Qt::Key_PageDown);
    Settle();
    // A page is 0x100 bytes, so one Page Down from address 0 lands here. The page is no longer
    // dirty because the typed bytes were sent first.
    EXPECT_EQ(Frame().MemoryEditor().PageBase(), 0x100u);
    EXPECT_FALSE(Frame().MemoryEditor().Dirty());
    Window().Action(kCmdExitEdit)->trigger();
    EXPECT_FALSE(Document().context.editMode);
    EXPECT_FALSE(Window().Action(kCmdFill)->isEnabled());
    EXPECT_TRUE(Window().ToolBar()->isVisible());
    EXPECT_TRUE(Window().ResponseWindow()->isVisible());
    EXPECT_EQ(Window().menuBar()->actions().value(0)->text(), "&File");
    EXPECT_EQ(View().AddressBox(), nullptr);
    QApplication::processEvents();
    // The width saved on entering, as far as the smaller window holds it.
    const int room = Window().OuterSplitter()->width() - Window().OuterSplitter()->handleWidth();
    // The window was 900 wide on entering and is 620 now, so the old width may not fit. A saved
    // 700 with room for 600 would have to come back as 600.
    EXPECT_EQ(Window().OuterSplitter()->sizes().value(0), qMin(paneSizes.value(0), room));

    std::vector<uint8_t> expected = before;
    expected[0] = 0xA5;
    expected[1] = 'H';
    expected[2] = 'i';
    expected[3] = 0x0D;
    // One typed digit replaces half a byte. The mask keeps the high digit, so 0x5C would become
    // 0x57.
    expected[0x23] = static_cast<uint8_t>((before[0x23] & 0xF0) | 0x07);
    EXPECT_EQ(ReadRam(0x200), expected);
}

TEST_F(EditorWindowTest, ATypedByteRepaintsOnlyItsCellsAndTheCaret) {
    Window().Action(kCmdEditMemory)->trigger();
    Settle();
    ASSERT_TRUE(View().hasFocus());
    QApplication::processEvents();
    // Throws away what opening the editor painted; the call after the key then reports just what
    // the key caused.
    View().TakeRepainted();
    QTest::keyClick(&View(), Qt::Key_1);
    QApplication::processEvents();
    const QRegion repainted = View().TakeRepainted();
    // Columns 11 and 12 are the two digits of byte 0, 13 the gap after them and 60 its character
    // in the text area. united() gives the bounding rectangle, so this reaches from column 11 to
    // 60 in row 5, and painting in another row fails.
    const QRect allowed = View()
                              .CellRect(11, 5)
                              .united(View().CellRect(13, 5))
                              .united(View().CellRect(60, 5))
                              .united(View().CellRect(12, 5));
    EXPECT_FALSE(repainted.isEmpty());
    for (const QRect& rect : repainted)
        EXPECT_TRUE(allowed.contains(rect) || View().CellRect(60, 5).contains(rect))
            << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();

    // One line down in a window that scrolls: the strip that comes into view,
    // and the caret's cell, are all that is painted.
    Window().resize(620, 420);
    QApplication::processEvents();
    // There must be more than one row left to scroll, or the value set below would be cut to the
    // maximum and the exposed strip would have another height.
    ASSERT_GT(View().verticalScrollBar()->maximum(), View().CellHeight());
    View().TakeRepainted();
    View().verticalScrollBar()->setValue(View().CellHeight());
    QApplication::processEvents();
    const QRegion scrolled = View().TakeRepainted();
    // Scrolling down by one cell height moves the picture up, so the new part is one row high at
    // the bottom of the viewport.
    const QRect strip(0, View().viewport()->height() - View().CellHeight(),
                      View().viewport()->width(), View().CellHeight());
    EXPECT_FALSE(scrolled.isEmpty());
    for (const QRect& rect : scrolled)
        EXPECT_TRUE(strip.contains(rect) || View().CaretRect().contains(rect))
            << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    View().horizontalScrollBar()->setValue(3 * View().CellWidth());
    SavePicture(View(), "EditModeScrolled");
}

TEST_F(EditorWindowTest, TheKeypadOpensOverTheEditorPaneAndFollowsTheAvailabilityTable) {
    ASSERT_TRUE(Window().Action(kCmdKeypad)->isEnabled());
    bool opened = false;
    // The checks run inside the callback because the trigger below returns after the keypad has
    // closed. The opened flag shows that they ran; without it, a keypad that did not appear would
    // go unnoticed.
    WhenModalOpens([&](QWidget* modal) {
        auto* keypad = qobject_cast<CKeypadDialog*>(modal);
        ASSERT_NE(keypad, nullptr);
        opened = true;
        QApplication::processEvents();
        // Converted to screen coordinates, which frameGeometry() uses for the keypad. Its centre
        // has to lie over the editor pane, unless it sits at the left or top edge of the screen.
        const QRect anchor(View().mapToGlobal(QPoint(0, 0)), View().size());
        const QRect placed = keypad->frameGeometry();
        EXPECT_TRUE(anchor.contains(placed.center()) || placed.left() == 0 || placed.top() == 0)
            << placed.x() << "," << placed.y();
        // The buttons are compared with the frame's own answer for the same command, so the keypad
        // cannot drift from the rule used elsewhere.
        for (const CKeypadDlg::Key& key : CKeypadDlg::Keys()) {
            ASSERT_NE(keypad->Key(key.command), nullptr) << key.text;
            EXPECT_EQ(keypad->Key(key.command)->isEnabled(), Frame().IsEnabled(key.command))
                << key.text;
        }
        // A PROM: Checksum and C.R.C. run, Vector Test waits for a PLD.
        EXPECT_TRUE(keypad->Key(kCmdCrc)->isEnabled());
        EXPECT_FALSE(keypad->Key(kCmdVectorTest)->isEnabled());
        // focusWidget() is null without an active window, so the keypad is activated before the
        // focus is set and again after the command has run.
        keypad->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(keypad));
        // The focus is put on another button than the one clicked. click() from code does not move
        // it, so a change would come from the refresh after the command.
        keypad->Key(kCmdLoad)->setFocus();
        keypad->Key(kCmdChecksum)->click();
        keypad->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(keypad));
        EXPECT_EQ(QApplication::focusWidget(), keypad->Key(kCmdLoad))
            << "the refresh takes no focus";
        // rfind with position 0 can match just at the start, so this tests that the last message
        // begins with "Checksum = ".
        EXPECT_EQ(Document().Messages().back().rfind("Checksum = ", 0), 0u)
            << Document().Messages().back();
        SavePicture(*keypad, "Keypad");
        const QPixmap whole = Window().grab();
        QPixmap composed = whole;
        {
            // Grabbing the main window leaves out the keypad, which is a window of its own. It is
            // painted in at the difference of the two screen positions, and the block ends the
            // painter before the picture is saved.
            QPainter painter(&composed);
            painter.drawPixmap(keypad->geometry().topLeft() - Window().geometry().topLeft(),
                               keypad->grab());
        }
        composed.save(PictureDir() + QStringLiteral("/KeypadOverWindow.png"));
        // Closes the keypad and so lets the trigger below return.
        keypad->Done()->click();
    });
    Window().Action(kCmdKeypad)->trigger();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(Frame().MemoryEditor().KeypadOpen());
}

TEST_F(EditorWindowTest, ClosingTheWindowInTheEditorWritesTheChangedPageFirst) {
    const std::vector<uint8_t> before = ReadRam(0x100);
    Window().Action(kCmdEditMemory)->trigger();
    Settle();
    // Two digits make byte 0 0x3C in the editor's page. The page is now dirty and has not been
    // written back.
    QTest::keyClicks(&View(), "3c");
    ASSERT_TRUE(Frame().MemoryEditor().Dirty());
    // The exit question comes after the editor has closed; it is cancelled here.
    bool asked = false;
    WhenModalOpens(
        [&](QWidget* modal) {
            asked = true;
            EXPECT_FALSE(Document().context.editMode);
            // Escape turns down the exit, so the shell and its link are still there for the
            // ReadRam at the end.
            QTest::keyClick(modal, Qt::Key_Escape);
        },
        20000);
    Window().close();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(Document().context.editMode);
    std::vector<uint8_t> expected = before;
    expected[0] = 0x3C;
    // Read back through the link, which shows that the page reached the programmer and not just
    // the editor's buffer.
    EXPECT_EQ(ReadRam(0x100), expected);
}

TEST(EditorDialogWindows, FillBindsItsFieldsAndARefusedOkLeavesTheFocusOnTheField) {
    // The argument becomes the default end address, shown with eight hex digits.
    CFillDlg fill(0xFFFF);
    const int result = RunDialog<CFillDialog>(fill, [](CFillDialog& window) {
        EXPECT_EQ(window.Box(FillDlg::kEnd)->text(), "0000FFFF");
        // Filling the entire RAM takes the pattern out of use. The box is cleared again because
        // the rest of the test types into it.
        window.EntireRam()->setChecked(true);
        EXPECT_FALSE(window.Box(FillDlg::kPattern)->isEnabled());
        window.EntireRam()->setChecked(false);
        EXPECT_TRUE(window.Box(FillDlg::kPattern)->isEnabled());
        // Typed in lower case, shown and kept in upper case.
        window.Box(FillDlg::kPattern)->clear();
        QTest::keyClicks(window.Box(FillDlg::kPattern), "a");
        EXPECT_EQ(window.Box(FillDlg::kPattern)->text(), "A");
        QString refusal;
        WhenModalOpens([&refusal](QWidget* box) {
            refusal = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        window.accept();
        // The message box had the activation; the focus on the field can be checked once the
        // dialog is active again.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(window.isVisible()) << "one digit is refused";
        EXPECT_EQ(refusal, QStringLiteral("Please Enter Two\nHex Digits"));
        EXPECT_TRUE(window.Box(FillDlg::kPattern)->hasFocus());
        EXPECT_EQ(window.Box(FillDlg::kPattern)->selectedText(), "A") << "ready to be typed over";
        // The refused "A" is still selected, so typing replaces it and the pattern becomes "AB".
        QTest::keyClicks(window.Box(FillDlg::kPattern), "ab");
        window.Box(FillDlg::kEnd)->setText("1f");
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(fill.pattern, "AB");
    EXPECT_EQ(fill.end, 0x1Fu);
}

// Bytes typed over stay marked until the page goes back to the programmer; the
// cursor's byte is outlined in the other area; Ctrl+G opens Goto, which lands
// on the address typed.
TEST_F(EditorWindowTest, ChangedBytesStayMarkedTheCursorIsMirroredAndCtrlGGoesToTheAddress) {
    Window().Action(kCmdEditMemory)->trigger();
    Settle();
    ASSERT_TRUE(View().hasFocus());
    QTest::keyClicks(&View(), "a5");  // byte 0, the cursor then on byte 1
    QApplication::processEvents();
    EXPECT_TRUE(View().ByteChanged(0));
    EXPECT_FALSE(View().ByteChanged(1));
    // The cursor on byte 1 in hex: its character in the text area is outlined.
    EXPECT_EQ(View().MirrorRect(), View().CellRect(60 + 1, 5));
    QTest::keyClick(&View(), Qt::Key_Tab);
    QApplication::processEvents();
    // With the cursor in the text area the outline moves to the hex side and covers both digits of
    // byte 1, columns 14 and 15.
    EXPECT_EQ(View().MirrorRect(),
              View().CellRect(11 + 3, 5).united(View().CellRect(11 + 3 + 1, 5)));
    SavePicture(Window(), "editor-changed-bytes");
    // Compares the first digit cell of byte 0, which was changed, with that of byte 5 at column
    // 26, which was not.
    const QImage marked = View().grab(View().CellRect(11, 5)).toImage();
    EXPECT_NE(marked, View().grab(View().CellRect(11 + 3 * 5, 5)).toImage())
        << "a changed byte looks unlike an unchanged one";

    // Ctrl+G: Goto, to another page; the changed page is written back first.
    WhenModalOpens([](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Goto An Address"));
        auto* edit = modal->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, "1234");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // The shortcut opens the Goto dialog and returns after it has closed, so the callback that
    // answers it is set up beforehand.
    QTest::keyClick(&View(), Qt::Key_G, Qt::ControlModifier);
    Settle();
    // 0x1234 splits into the page at 0x1200 and the offset 0x34 in it; the address box shows the
    // full address.
    EXPECT_EQ(Frame().MemoryEditor().PageBase(), 0x1200u);
    EXPECT_EQ(View().AddressBox()->text(), "00001234");
    EXPECT_FALSE(Frame().MemoryEditor().Dirty());
    // The marks belong to the page that was written back, so the new page must start with none at
    // any of its 256 offsets.
    for (int offset = 0; offset < 256; ++offset)
        EXPECT_FALSE(View().ByteChanged(offset)) << offset;
    // A size of 1 makes start and stop both 0, so just the byte typed over is read.
    EXPECT_EQ(ReadRam(1).front(), 0xA5) << "written back before the page changed";
    Window().Action(kCmdExitEdit)->trigger();
}

// The default editor shows the whole grid without scroll bars.
TEST_F(EditorWindowTest, TheEditorsSizeHintHoldsTheWholeGrid) {
    // A row holds sixteen bytes. The last hex digit is at column 11 + 3 * 15 + 1 = 57 and the last
    // character at 60 + 15 = 75, so 79 columns hold the full row.
    const QSize hint = View().sizeHint();
    EXPECT_GE(hint.width(), 79 * View().CellWidth());
    EXPECT_GE(hint.height(), 30 * View().CellHeight());
    Window().resize(Window().sizeHint());
    Window().Action(kCmdEditMemory)->trigger();
    Settle();
    // The hint is asked again because edit mode has changed what the window shows. expandedTo
    // takes the larger value for width and height, so the window can grow but not shrink here.
    Window().resize(Window().sizeHint().expandedTo(Window().size()));
    QApplication::processEvents();
    // A maximum of 0 means there is nothing to scroll to in that direction.
    EXPECT_EQ(View().verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(View().horizontalScrollBar()->maximum(), 0);
    Window().Action(kCmdExitEdit)->trigger();
}
