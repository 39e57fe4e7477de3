// What the production operator reads off the window: the socket panel, the
// failure box, the response window's lines, the please-wait box's abandon
// question and the window title.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "UiTestSupport.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/Manufacturer.h"
#include "catalogue/ResultDlg.h"
#include "catalogue/Statistics.h"
#include "common/EventStream.h"
#include "platform/QtSettingsStore.h"
#include "resources/CommandIds.h"
#include "resources/MessageIds.h"
#include "ui/DesktopShell.h"
#include "ui/MainWindow.h"
#include "ui/NameText.h"
#include "ui/ResponseView.h"
#include "ui/SocketPanel.h"
#include "ui/StatusView.h"
#include "ui/WaitWindows.h"
#include "ui/dialogs/ResultDialog.h"

namespace {

// Made on demand, because saving a picture does not create its directory. mkpath also succeeds
// when the directory is already there.
QString PictureDir() {
    const QString dir = QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures");
    QDir().mkpath(dir);
    return dir;
}

// Pending layout and paint work is done first, so the picture shows the settled widget. This also
// runs timers that are due, which matters to callers in the middle of a dialog.
void SavePicture(QWidget& widget, const char* name) {
    QApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(PictureDir() + QLatin1Char('/') + QLatin1String(name) +
                                   QStringLiteral(".png")))
        << name;
}

// A palette of a dark desktop theme.
QPalette DarkPalette() {
    QPalette dark;
    // Without a colour group, setColor sets the role for active, inactive and disabled widgets
    // alike. Roles not named here keep their defaults.
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Mid, QColor(0x60, 0x60, 0x66));
    return dark;
}

// The events of one device command as the frame sends them.
void EmitCommand(CEventStream& events, unsigned command, StatusCode status, uint16_t occupied,
                 uint16_t failed, std::vector<uint64_t> serials = {},
                 std::vector<int> sockets = {}) {
    // The same event object serves for start and end, so the end carries the command's number too.
    // Serial numbers go in between, and a command without any sends no serial event at all, not an
    // empty one.
    CRunEvent event;
    event.kind = CRunEvent::Kind::CommandStart;
    event.command = command;
    events.Emit(event);
    if (!serials.empty()) {
        CRunEvent serial;
        serial.kind = CRunEvent::Kind::SerialCommitted;
        serial.numbers = std::move(serials);
        serial.sockets = std::move(sockets);
        events.Emit(serial);
    }
    event.kind = CRunEvent::Kind::CommandEnd;
    event.status = status;
    event.occupiedSockets = occupied;
    event.failedSockets = failed;
    events.Emit(event);
}

// Sockets count from 1, so element 0 of the result is socket 1.
std::vector<COutcome> Outcomes(const CSocketPanel& panel) {
    std::vector<COutcome> outcomes;
    for (int s = 1; s <= panel.SocketCount(); ++s)
        outcomes.push_back(panel.Tile(s)->Outcome());
    return outcomes;
}

// Short names let an expected row read in socket order: {P, F, E, P} is sockets 1 to 4.
constexpr COutcome P = COutcome::Passed;
constexpr COutcome F = COutcome::Failed;
constexpr COutcome E = COutcome::Empty;
constexpr COutcome N = COutcome::NotRun;

}  // namespace

// The tiles follow the masks of each device command's end; a command refused
// or abandoned leaves them; the serial numbers stand on the sockets they went to.
TEST(SocketPanel, TilesFollowTheOccupiedAndFailedMasksWithTheirSerialNumbers) {
    // The panel takes both objects by reference, so they are declared before it and outlive it.
    CEventStream events;
    CStatistics statistics;
    CSocketPanel panel(events, statistics);
    EXPECT_EQ(Outcomes(panel), std::vector<COutcome>{N}) << "one tile before the model is known";
    panel.SetSocketCount(4);
    EXPECT_EQ(Outcomes(panel), (std::vector<COutcome>{N, N, N, N}));
    // The panel itself is never shown here, so isVisible() would be false for every tile.
    // isVisibleTo asks whether the tile would appear along with the panel.
    EXPECT_FALSE(panel.Tile(5)->isVisibleTo(&panel));

    // Socket 2 failed, 3 held no device.
    EmitCommand(events, kCmdProgram, kProgramFail, 0b1011, 0b0010, {1001, 1002, 1004}, {1, 2, 4});
    // Bit 0 is socket 1. Occupied 0b1011 means sockets 1, 2 and 4, and failed 0b0010 means socket
    // 2, which leaves 1 and 4 passed and 3 empty.
    EXPECT_EQ(Outcomes(panel), (std::vector<COutcome>{P, F, E, P}));
    EXPECT_EQ(panel.Tile(1)->Serial(), QStringLiteral("1001"));
    EXPECT_EQ(panel.Tile(2)->Serial(), QString()) << "a failed device shows no number";
    EXPECT_EQ(panel.Tile(4)->Serial(), QStringLiteral("1004"));
    // Number 1002 was committed for socket 2, but the device failed, so it is left out here as on
    // the tile.
    EXPECT_EQ(panel.LastSerials(), QStringLiteral("1001, 1004"));
    EXPECT_EQ(panel.Tile(1)->accessibleName(),
              QStringLiteral("Socket 1: passed, serial number 1001"));
    EXPECT_EQ(panel.Tile(2)->accessibleName(), QStringLiteral("Socket 2: failed"));
    EXPECT_EQ(panel.Tile(3)->accessibleName(), QStringLiteral("Socket 3: empty"));
    EXPECT_EQ(panel.Operation()->text(), QStringLiteral("Last operation: Program"));

    // Refused before the programmer saw it, abandoned, or no device command.
    EmitCommand(events, kCmdProgram, kSuccess, 0, 0);
    EmitCommand(events, kCmdVerify, kCommandAborted, 0b1111, 0);
    EmitCommand(events, kCmdChecksum, kSuccess, 0b1111, 0);
    // Taken as results, the first command would have given four empty tiles and the other two four
    // passed ones. The row of the earlier Program run has to stand.
    EXPECT_EQ(Outcomes(panel), (std::vector<COutcome>{P, F, E, P}));

    // A failure whose failed mask names nobody failed every device present.
    EmitCommand(events, kCmdVerify, kVerifyFail, 0b0110, 0);
    // Occupied 0b0110 is sockets 2 and 3. With a failing status and a failed mask of 0 both become
    // failed, while 1 and 4 turn empty.
    EXPECT_EQ(Outcomes(panel), (std::vector<COutcome>{E, F, F, E}));
    EXPECT_EQ(panel.Operation()->text(), QStringLiteral("Last operation: Verify"));

    // One number for every socket.
    EmitCommand(events, kCmdProgram, kSuccess, 0b1111, 0, {77}, {0});
    // Socket number 0 in the serial event stands for all sockets, so the single number 77 appears
    // on each of the four tiles.
    EXPECT_EQ(Outcomes(panel), (std::vector<COutcome>{P, P, P, P}));
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(panel.Tile(s)->Serial(), QStringLiteral("77")) << s;

    // A new program run without serialisation keeps no old number.
    EmitCommand(events, kCmdProgram, kSuccess, 0b0001, 0);
    // Tile 1 still showed 77 before this run. It passed again, so only the missing serial event
    // can have removed the number.
    EXPECT_EQ(panel.Tile(1)->Serial(), QString());
    EXPECT_EQ(panel.LastSerials(), QString());
}

TEST(SocketPanel, TheCountsAndFirstPassYieldComeFromTheStatistics) {
    CEventStream events;
    CStatistics statistics;
    CSocketPanel panel(events, statistics);
    // With nothing programmed there is no total to divide by, so a dash stands in place of a
    // percentage.
    EXPECT_EQ(panel.Counts()->text(), QStringLiteral("Passed 0   Failed 0   First-pass yield -"));
    statistics.AddProgramPassed(7);
    statistics.AddProgramFailed(1);
    // The counters were changed directly and no command ended, so the panel has to be told to read
    // them again.
    panel.Refresh();
    // 7 passed out of 7 + 1 programmed gives 87.5%.
    EXPECT_EQ(panel.Counts()->text(),
              QStringLiteral("Passed 7   Failed 1   First-pass yield 87.5%"));
    statistics.AddVerifyPassed(2);
    EmitCommand(events, kCmdVerify, kSuccess, 1, 0);  // a command's end brings them up to date
    // The verify count gets a line of its own, absent until something was verified, and leaves the
    // programming yield as it was.
    EXPECT_EQ(panel.Counts()->text(),
              QStringLiteral("Passed 7   Failed 1   First-pass yield 87.5%\nVerified 2 of 2"));
}

// Pictures for review: four and eight sockets with mixed results, in the
// default palette and in a dark one; the words and icons must stand out on both.
TEST(SocketPanel, PicturesOfFourAndEightSocketsInLightAndDarkPalettes) {
    struct Case {
        int sockets;
        bool dark;
        const char* name;
    } const cases[] = {{4, false, "socket-panel-4"},
                       {8, false, "socket-panel-8"},
                       {4, true, "socket-panel-4-dark"},
                       {8, true, "socket-panel-8-dark"}};
    for (const Case& c : cases) {
        CEventStream events;
        CStatistics statistics;
        statistics.AddProgramPassed(41);
        statistics.AddProgramFailed(3);
        CSocketPanel panel(events, statistics);
        if (c.dark)
            panel.setPalette(DarkPalette());
        panel.setAutoFillBackground(true);
        panel.SetSocketCount(c.sockets);
        // One bit per socket: 0x0F for four sockets and 0xFF for eight.
        const uint16_t all = uint16_t((1u << c.sockets) - 1);
        // Socket 2 failed, socket 3 empty, the last not run (occupied but refused).
        std::vector<uint64_t> numbers;
        std::vector<int> sockets;
        for (int s = 1; s <= c.sockets; ++s) {
            // These numbers need more than 32 bits and have eleven digits, so the tiles are also
            // measured with long text on them.
            numbers.push_back(20261218000 + s);
            sockets.push_back(s);
        }
        // Clearing bit 2 empties socket 3: with four sockets 0b1111 becomes 0b1011. Bit 1 marks
        // socket 2 as failed.
        EmitCommand(events, kCmdProgram, kProgramFail, uint16_t(all & ~0b100), 0b10, numbers,
                    sockets);
        // An occupied socket outside the failed mask counts as passed, so the fourth kind of tile
        // is set by hand after the command has ended.
        panel.Tile(c.sockets)->Show(COutcome::NotRun, QString());
        panel.resize(panel.sizeHint());
        panel.show();
        // The layout is settled only after the events have run; columns and tile sizes read
        // earlier could be out of date.
        QApplication::processEvents();
        // Four to a row at the panel's own size, each tile whole.
        EXPECT_EQ(panel.Columns(), 4);
        for (int s = 1; s <= c.sockets; ++s) {
            EXPECT_GE(panel.Tile(s)->width(), panel.Tile(s)->minimumSizeHint().width()) << s;
            EXPECT_GE(panel.Tile(s)->height(), panel.Tile(s)->minimumSizeHint().height()) << s;
        }
        SavePicture(panel, c.name);
        // Each outcome paints differently from the others: colour is not all
        // there is, but it is there.
        const QImage image = panel.grab().toImage();
        // Despite its name this takes a point 4 pixels inside the tile's left edge, at half its
        // height.
        const auto centre = [&](int s) {
            const QRect r = panel.Tile(s)->geometry();
            return image.pixelColor(r.left() + 4, r.center().y());
        };
        // Passed, failed and empty are compared in all three pairs. The tile that was not run is
        // left out.
        EXPECT_NE(centre(1), centre(2));
        EXPECT_NE(centre(1), centre(3));
        EXPECT_NE(centre(2), centre(3));

        // A narrow pane takes the tiles two to a row, each still whole.
        panel.resize(panel.Tile(1)->minimumSizeHint().width() * 2 + 40, panel.height());
        QApplication::processEvents();
        EXPECT_EQ(panel.Columns(), 2);
        // The height is asked for only after the change to two columns, because the rows depend on
        // it: eight tiles need two rows at four columns but four rows at two.
        panel.resize(panel.width(), panel.minimumSizeHint().height());
        QApplication::processEvents();
        for (int s = 1; s <= c.sockets; ++s) {
            EXPECT_GE(panel.Tile(s)->width(), panel.Tile(s)->minimumSizeHint().width()) << s;
            EXPECT_GE(panel.Tile(s)->height(), panel.Tile(s)->minimumSizeHint().height()) << s;
            // A tile may be tall and wide enough and still stick out on the right, so its edge is
            // checked as well.
            EXPECT_LE(panel.Tile(s)->geometry().right(), panel.width()) << s;
        }
    }
}

// The box of a failure carries the error icon and names the sockets, as the
// response line does.
TEST(ResultDialog, ShowsTheErrorIconAndTheSockets) {
    CResultDlg model("Programming Error", "Program Fail - Socket(s) 2");
    RunDialog<CResultDialog>(model, [](CResultDialog& window) {
        EXPECT_EQ(window.Message()->text(), QStringLiteral("Program Fail - Socket(s) 2"));
        // A failed ASSERT inside the function returns from the function only, which is enough to
        // keep the lines below off a null icon.
        ASSERT_NE(window.Icon(), nullptr);
        EXPECT_FALSE(window.Icon()->pixmap().isNull());
        EXPECT_TRUE(window.Icon()->isVisible());
        SavePicture(window, "result-box-sockets");
    });
}

// Escape, the close button and "Abandon..." all ask; No is the default and
// changes nothing; Yes is the interrupt the waiting command looks for.
TEST(WaitBox, EveryWayToAbandonAsksFirstWithNoAsTheDefault) {
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    CQtUserInterface ui;
    // The box is tied to a parent window because Escape pressed there must lead to the same
    // question, as one of the ways below does.
    ui.SetParentWindow(&parent);
    ui.ShowWaitBox({6014, "Programming", "Programming Device"});
    // The cast is unchecked: it relies on this user interface making its wait boxes as
    // CWaitWindow. A null pointer stays null and is caught below.
    auto* box = static_cast<CWaitWindow*>(ui.CurrentWaitBox());
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->AbandonButton(), nullptr);
    EXPECT_EQ(box->AbandonButton()->text(), QStringLiteral("&Abandon..."));
    EXPECT_TRUE(box->AbandonButton()->isVisible());
    SavePicture(*box, "wait-box-abandon-button");

    // The one refusal comes first, before any Yes has been given, so its expected false is not
    // affected by an earlier interrupt.
    struct Way {
        const char* name;
        std::function<void()> ask;
        bool yes;
    } const ways[] = {
        {"Escape", [box] { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"Escape on the main window", [&parent] { QTest::keyClick(&parent, Qt::Key_Escape); },
         true},
        {"close button",
         [box] {
             // As the window manager's close button delivers it.
             box->windowHandle()->close();
         },
         true},
        {"Abandon...", [box] { QTest::mouseClick(box->AbandonButton(), Qt::LeftButton); }, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        QString text, defaultButton;
        bool pictured = false;
        // Armed before the question can open, since the question is modal and the test gets no
        // further until it is answered.
        WhenModalOpens([&, yes = way.yes](QWidget* modal) {
            auto* question = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(question, nullptr);
            text = question->text();
            defaultButton = question->defaultButton()->text();
            // The flag is reset for each way, so every round saves under the same name and the
            // last picture is the one that stays.
            if (!pictured) {
                SavePicture(*question, "abandon-question");
                pictured = true;
            }
            // No is given with Return and not by clicking it. If the default button were Yes, this
            // would abandon the operation and the check of InterruptRequested below would fail.
            if (yes)
                question->button(QMessageBox::Yes)->click();
            else
                QTest::keyClick(question, Qt::Key_Return);
        });
        // The zero timer lets the request arrive while Idle is handling events, as a person's key
        // press would during a wait.
        QTimer::singleShot(0, way.ask);
        ui.Idle();
        // The text is empty until the question opens, so this also shows that the way asked at
        // all.
        EXPECT_EQ(text,
                  QStringLiteral("Abandon the operation? The programmer may still be working."));
        EXPECT_EQ(defaultButton, QStringLiteral("&No"));
        EXPECT_EQ(ui.InterruptRequested(), way.yes);
        EXPECT_TRUE(box->isVisible()) << "the command closes its box, not the person";
    }
    ui.HideWaitBox();
}

// A long line wraps instead of running off the pane; each line carries the
// icon of its kind; lines are selected, copied, saved and cleared.
TEST(ResponseWindow, LongLinesWrapAndLinesAreSelectedCopiedSavedAndCleared) {
    CSessionDocument document;
    document.SetMessageLimit(50);
    CStatusView view(document);
    // Narrow on purpose: the abandoned message cannot fit into one row of 360 pixels.
    view.resize(360, 240);
    view.show();
    QApplication::processEvents();
    document.AddText("27C010-XX Selected");
    document.AddText("Program Fail - Socket(s) 2");
    document.AddText(
        "Operation abandoned - the programmer may still be working; the next command waits "
        "for its reply");
    document.AddText("Program Pass");
    // The lines were added to the document directly; this brings the view up to date before its
    // layout is read.
    document.UpdateAllViews();
    const auto placed = view.PlaceLines();
    // The abandoned line takes several rows and every word of it is drawn.
    QString abandoned;
    int rows = 0;
    for (const auto& line : placed) {
        if (line.index == 2) {
            // A wrapped message yields one entry per row, all with the same index. Rows after the
            // first are joined with one blank, the one lost at the break, so equality with the
            // message below proves that no word is missing.
            abandoned += (rows++ ? QStringLiteral(" ") : QString()) + line.text;
            EXPECT_LE(view.fontMetrics().horizontalAdvance(line.text), view.viewport()->width());
        }
    }
    EXPECT_GE(rows, 2);
    EXPECT_EQ(abandoned, QString::fromLatin1(document.Messages()[2].c_str()));
    EXPECT_EQ(placed.back().index, 3) << "the newest line in view";
    // The kind is found from the text alone: a communication error is an error and not a failure,
    // and a plain statement counts as not run.
    EXPECT_EQ(KindOfLine(QStringLiteral("Program Fail - Socket(s) 2")), COutcome::Failed);
    EXPECT_EQ(KindOfLine(QStringLiteral("Select Device Comm Error")), COutcome::Error);
    EXPECT_EQ(KindOfLine(QStringLiteral("Program Pass")), COutcome::Passed);
    EXPECT_EQ(KindOfLine(QStringLiteral("Device Size = 128K")), COutcome::NotRun);

    // Click selects a line, Shift+click extends, Ctrl+C copies.
    const auto topOf = [&view](int index) {
        // Gives the middle of the message's first row, a height a click can hit, or -1 if the
        // message is not in view. The layout is asked for anew on each call.
        for (const auto& line : view.PlaceLines())
            if (line.index == index)
                return line.top + view.LineHeight() / 2;
        return -1;
    };
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(40, topOf(1)));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(40, topOf(3)));
    EXPECT_EQ(view.SelectionFirst(), 1);
    EXPECT_EQ(view.SelectionLast(), 3);
    // Emptied first, so that text from an earlier copy cannot pass for this one.
    QApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromLatin1("Program Fail - Socket(s) 2\n") +
                  QString::fromLatin1(document.Messages()[2].c_str()) +
                  QStringLiteral("\nProgram Pass\n"));
    SavePicture(view, "response-window-wrapped-selected");

    // The caller owns the menu and deletes it below.
    QMenu* menu = view.CreateContextMenu();
    QStringList items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            items << action->text();
    EXPECT_EQ(items, (QStringList{"&Copy", "Copy &All", "&Save As...", "C&lear"}));
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu->popup(view.mapToGlobal(QPoint(40, topOf(1))));
    QApplication::processEvents();
    SavePicture(*menu, "response-window-context-menu");
    // The position counts separators too, so Copy All has to stand directly after Copy.
    menu->actions().value(1)->trigger();  // Copy All
    EXPECT_EQ(QApplication::clipboard()->text(), view.AllText());
    EXPECT_TRUE(view.AllText().startsWith(QStringLiteral("27C010-XX Selected\n")));
    menu->close();
    delete menu;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("responses.txt"));
    ASSERT_TRUE(view.SaveAs(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file is read without text translation, so this compares its bytes, line ends included,
    // with the view's text in Latin-1.
    EXPECT_EQ(QString::fromLatin1(saved.readAll()), view.AllText());

    QMenu* again = view.CreateContextMenu();
    // Clear must be the very last entry, with no separator after it.
    again->actions().last()->trigger();  // Clear
    delete again;
    // Clearing empties the document itself and not just the view, and with the lines gone the
    // selection falls back to -1.
    EXPECT_TRUE(document.Messages().empty());
    EXPECT_TRUE(view.PlaceLines().empty());
    EXPECT_EQ(view.SelectionFirst(), -1);
}

namespace {

// Members are destroyed in reverse order: the shell first, then the store it refers to, and the
// directory with the data file last.
class OperatorShell : public testing::Test {
protected:
    // Leaves a created shell without a programmer, so that a test can look at the window before it
    // calls StartSimulated.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const std::string file = m_dir.filePath(QStringLiteral("vantor.ini")).toStdString();
        QFile data(m_dir.filePath(QStringLiteral("NIMBO1.DAT")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(
            "#INTEL\n27512-XX& 06E0E5;\n27C010-XX& 0710E6;\n.\n"
            "#AMD\nAM27C010& 0710E6;\n.\n");
        data.close();
        m_store = CQtSettingsStore::OpenFile(file);
        // Written into the very store the shell is given next, so no flush is needed in between.
        m_store->WriteString("Files", "DataPath", (m_dir.path() + QLatin1Char('/')).toStdString());
        m_store->WriteInt("AppFrame", "R", 900);
        m_store->WriteInt("AppFrame", "B", 640);
        m_shell = std::make_unique<CDesktopShell>(*m_store);
        ASSERT_TRUE(m_shell->Create());
    }

    bool StartSimulated(const char* model) {
        std::string error;
        bool usage = false;
        // If binding fails, Start is not called. The error text is dropped; the caller sees only
        // false.
        return m_shell->BindPort({0, "", model}, error, usage) && m_shell->Start();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CQtSettingsStore> m_store;
    std::unique_ptr<CDesktopShell> m_shell;
};

}  // namespace

// The title names the program, the model and the device; the summary the
// session's names; the panel has a tile per socket of the model, and a Program
// run on the four-socket model leaves four passes and the counts under them.
TEST_F(OperatorShell, TitleSummaryAndSocketPanelFollowARealRun) {
    CMainWindow& window = m_shell->Window();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vantor 95")) << "nothing known yet";
    ASSERT_TRUE(StartSimulated("NIMBO"));
    const CDeviceContext& context = m_shell->App().Document().context;
    ASSERT_NE(context.currentDevice, nullptr);
    // The dash is outside Latin-1, so the literal is converted with fromUtf8. The device's name
    // goes through NameText here, as the title is expected to show it.
    EXPECT_EQ(window.windowTitle(),
              QString::fromUtf8("Vantor 95 \u2014 NIMBO \u2014 ") +
                  QString::fromStdString(context.currentManufacturer->Name()) + QLatin1Char(' ') +
                  NameText(context.currentDevice->Name()));
    CSocketPanel* panel = window.SocketPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->SocketCount(), 4);

    CRunSession session;
    session.operatorName = "Dana Ortiz";
    session.workOrder = "WO-4471";
    m_shell->StartRunLog(session, 30);
    const auto& extra = window.Summary()->ExtraRows();
    // The size is asserted before the two rows are read by position.
    ASSERT_EQ(extra.size(), 2u) << "no serial numbers yet: no row for them";
    EXPECT_EQ(extra[0], (CResponseView::ExtraRow{"Operator", "Dana Ortiz"}));
    EXPECT_EQ(extra[1], (CResponseView::ExtraRow{"Work Order", "WO-4471"}));

    // Armed before the command is triggered, because the modal window holds up trigger() until
    // Return closes it.
    WhenModalOpens([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    window.Action(kCmdProgram)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(m_shell->App().MainFrame().lastStatus, kSuccess);
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(panel->Tile(s)->Outcome(), COutcome::Passed) << s;
    // 4 out of 4 + 0 is 100.0%; the run itself added the counts, none were set by the test.
    EXPECT_EQ(panel->Counts()->text(),
              QStringLiteral("Passed 4   Failed 0   First-pass yield 100.0%"));
    SavePicture(window, "main-window-socket-panel");
}
