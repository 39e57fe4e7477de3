/*
 * Runs the main window on a settings file in a temporary directory, with or without a simulated
 * programmer behind it. A typical case writes that file, opens a shell on a store over the same
 * path, and compares the widgets, menus and document with what was stored. Opening stops once the
 * shell is created; only the simulated start goes on to bind a port and start the session, and
 * that is where a current device comes from. Where a layout has to survive, the window stores it
 * first, the frame then saves its settings, and another store reads the file.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "UiTestSupport.h"
#include "app/Application.h"
#include "app/InstallLayout.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "link/ProgrammerLink.h"
#include "platform/QtSettingsStore.h"
#include "resources/CommandIds.h"
#include "resources/MenuTable.h"
#include "ui/DesktopShell.h"
#include "ui/MainWindow.h"
#include "ui/MemoryEditorView.h"
#include "ui/ProtocolTracePane.h"
#include "ui/ResponseView.h"
#include "ui/StatusView.h"

namespace {

// A settings file of its own in the test's configuration directory.
class MainWindowTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works in a directory that
    // could not be made. Only the path is fixed; the file is not created here.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("vantor.ini")).toStdString();
    }

    // Each call makes another store object on the same path and hands it to the caller. That is
    // how a test goes from writing settings to running on them to reading them back.
    std::unique_ptr<CQtSettingsStore> Store() { return CQtSettingsStore::OpenFile(m_file); }

    // A small data file of the simulated model and settings that find it; more
    // values from the test.
    void Prepare(const std::function<void(CSettingsStore&)>& more = {}) {
        // WriteOnly alone truncates, so a test may call Prepare again, as the placement cases do
        // in a loop, and gets the same file rather than a longer one. A failed ASSERT leaves only
        // this function; the calling test would go on.
        QFile data(m_dir.filePath(QStringLiteral("NIMBO1.DAT")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(
            "#INTEL\n27512-XX& 06E0E5;\n27C010-XX& 0710E6;\n.\n"
            "#AMD\nAM27C010& 0710E6;\n.\n");
        // Closing writes out what QFile still buffers, before a shell reads the file.
        data.close();
        auto store = Store();
        store->WriteString("Files", "DataPath", (m_dir.path() + QLatin1Char('/')).toStdString());
        // The test's own values come after the data path, so they could replace it, and before the
        // flush, so they are covered by its check.
        if (more)
            more(*store);
        // The flush is checked here so that a failed write is reported with its reason, not later
        // as a window in the wrong place.
        std::string error;
        ASSERT_TRUE(store->Flush(error)) << error;
    }

    QTemporaryDir m_dir;
    std::string m_file;
};

// The shell is built on a reference to the store, so the order of the members matters: they are
// destroyed in reverse, the shell first. Returning a Running by value is fine because both objects
// live on the heap and keep their addresses.
struct Running {
    std::unique_ptr<CQtSettingsStore> store;
    std::unique_ptr<CDesktopShell> shell;
    CMainFrame& Frame() { return shell->App().MainFrame(); }
    CSessionDocument& Document() { return shell->App().Document(); }
    CMainWindow& Window() { return shell->Window(); }
};

// Up to the window, without a programmer.
Running Open(std::unique_ptr<CQtSettingsStore> store) {
    // The store has to be in its final place before the shell is built on it, so the shell starts
    // out null.
    Running running{std::move(store), nullptr};
    running.shell = std::make_unique<CDesktopShell>(*running.store);
    // ASSERT needs a function returning void, so a failure here is reported but the caller still
    // gets its Running and goes on.
    EXPECT_TRUE(running.shell->Create());
    return running;
}

// The whole start-up against a simulated programmer.
Running StartSimulated(std::unique_ptr<CQtSettingsStore> store, const char* model) {
    Running running = Open(std::move(store));
    std::string error;
    bool usage = false;
    // The port is bound before the start. If binding fails, the error text goes into the test's
    // output.
    EXPECT_TRUE(running.shell->BindPort({0, "", model}, error, usage)) << error;
    EXPECT_TRUE(running.shell->Start());
    return running;
}

}  // namespace

TEST_F(MainWindowTest, StartUpShowsTheSelectedDeviceAndTheStartUpLines) {
    Prepare();
    Running run = StartSimulated(Store(), "NIMBO");
    ASSERT_EQ(run.shell->App().outcome, StartupOutcome::Ready);
    const CDeviceContext& context = run.Document().context;
    ASSERT_NE(context.currentDevice, nullptr);
    // A copy as std::string, so that it can be compared with the summary's text and joined to the
    // message below.
    const std::string device(context.currentDevice->Name());

    const CSettingsSummary& summary = run.Window().Summary()->Summary();
    ASSERT_TRUE(summary.IsBuilt());
    EXPECT_EQ(*summary.Value(9110), device);
    EXPECT_NE(*summary.Value(9108), "None");

    const auto& lines = run.Document().Messages();
    ASSERT_FALSE(lines.empty());
    // The selection must be the last thing the start-up reports; a message added after it would
    // fail here.
    EXPECT_EQ(lines.back(), device + " Selected");
    // The newest line is the last one drawn and ends inside the pane.
    const auto placed = run.Window().ResponseWindow()->PlaceLines();
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // placed.
    ASSERT_FALSE(placed.empty());
    // A placed line carries its index in the message list, so with five messages the last one
    // drawn must have index 4.
    EXPECT_EQ(placed.back().index, int(lines.size()) - 1);
    EXPECT_LE(placed.back().top + run.Window().ResponseWindow()->LineHeight(),
              run.Window().ResponseWindow()->viewport()->height());
}

TEST_F(MainWindowTest, AFirstSimulatedRunStartsReadyOnTheShippedDemoFiles) {
    // Nothing stored: the data directory would be wherever the program was started.
    Running run = StartSimulated(Store(), "NIMBO");
    ASSERT_EQ(run.shell->App().outcome, StartupOutcome::Ready);
    // This is the setting in memory. The file is looked at separately below and must not have
    // received the same value.
    EXPECT_EQ(run.shell->App().settings.dataPath, DemoDataDirectory());
    ASSERT_NE(run.Document().context.currentDevice, nullptr);
    EXPECT_EQ(run.Document().context.currentDevice->Name(),
              "27512-XX ");  // the demo files keep the blank before "&"
    // The choice was for this run only.
    EXPECT_EQ(Store()->GetString("Files", "DataPath", ""), "");
}

TEST_F(MainWindowTest, MenusOfferOnlyHandledCommandsAndFollowTheAvailability) {
    Prepare();
    Running run = StartSimulated(Store(), "NIMBO");
    CMainWindow& window = run.Window();
    for (const CMenuPopup& popup : MenuPopups(kMainMenu)) {
        for (const CMenuItem& item : popup.items) {
            // Separators have no command that could be looked up.
            if (item.IsSeparator())
                continue;
            // These two are expected in the menu whether or not the frame knows them; every other
            // command needs the frame.
            const bool shell = item.command == kCmdViewToolbar || item.command == kCmdViewStatusBar;
            // Both answers must be yes. A command the frame can run but has no menu item for must
            // stay out of the menu, just like an unknown one.
            const bool handled =
                run.Frame().HasCommand(item.command) && run.Frame().HasMenuItem(item.command);
            QAction* action = window.Action(item.command);
            // A missing action and a hidden one count the same: the command is not offered.
            EXPECT_EQ(action != nullptr && action->isVisible(), shell || handled) << item.text;
        }
    }
    QAction* select = window.Action(kCmdSelectDevice);
    ASSERT_NE(select, nullptr);
    EXPECT_TRUE(select->isEnabled());
    EXPECT_EQ(select->statusTip(), QStringLiteral("Select a device."));
    EXPECT_EQ(select->toolTip(), QStringLiteral("Select device"));
    EXPECT_TRUE(window.ToolBar()->actions().contains(select));

    // While the link waits for a reply, the device commands are unavailable.
    const uint8_t load[] = {'L', '\r'};
    // Two bytes without a terminating zero. Nobody reads the reply yet, so the link stays busy
    // until WaitResponse below takes it.
    ASSERT_EQ(run.Frame().Link().Write(load, sizeof load), 0);
    // The test runs no event loop here, so the enabled states are brought up to date by hand after
    // each change of the link.
    window.RefreshViews();
    EXPECT_FALSE(select->isEnabled());
    run.Frame().Link().WaitResponse(nullptr, 0);
    window.RefreshViews();
    EXPECT_TRUE(select->isEnabled());
}

TEST_F(MainWindowTest, CommandsWaitForADeviceBeforeTheyEnable) {
    Prepare();
    Running run = Open(Store());  // no programmer, no device
    QAction* select = run.Window().Action(kCmdSelectDevice);
    ASSERT_NE(select, nullptr);
    run.Window().UpdateCommandStates();
    EXPECT_FALSE(select->isEnabled());
    for (CommandId deviceCommand : {kCmdBitMode, kCmdStatistics}) {
        QAction* action = run.Window().Action(deviceCommand);
        // Checked first, so that a command missing from the window is not taken for a disabled
        // one.
        ASSERT_NE(action, nullptr) << deviceCommand;
        EXPECT_FALSE(action->isEnabled()) << deviceCommand;
    }
    // These two need neither a programmer nor a device, so they must be enabled from the
    // beginning.
    EXPECT_TRUE(run.Window().Action(kCmdResponseOptions)->isEnabled());
    EXPECT_TRUE(run.Window().Action(kCmdAppAbout)->isEnabled());
}

TEST_F(MainWindowTest, PlacementAndSplittersSurviveARestart) {
    // R and B are edges, not sizes: 640 - 40 gives the width of 600 and 480 - 30 the height of 450
    // expected below.
    Prepare([](CSettingsStore& store) {
        store.WriteInt("AppFrame", "L", 40);
        store.WriteInt("AppFrame", "T", 30);
        store.WriteInt("AppFrame", "R", 640);
        store.WriteInt("AppFrame", "B", 480);
        store.WriteInt("Splitter", "X", 250);
        store.WriteInt("Splitter", "Y", 150);
    });
    {
        // The block ends this run, shell and store included, before the file is opened again.
        Running run = Open(Store());
        CMainWindow& window = run.Window();
        // The stored corner is the frame's, the size the client's.
        EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(40, 30));
        EXPECT_EQ(window.size(), QSize(600, 450));
        EXPECT_EQ(window.OuterSplitter()->sizes().value(0), 250);
        EXPECT_EQ(window.InnerSplitter()->sizes().value(0), 150);
        // In Qt, resize() sets the size without the frame while move() places the frame's corner,
        // the same mix as in the stored values.
        window.resize(700, 500);
        window.move(60, 50);
        // The platform may carry out the move only once events are processed. If it does not obey,
        // the ASSERT stops the test, as the stored numbers would mean nothing.
        QApplication::processEvents();
        ASSERT_EQ(window.frameGeometry().topLeft(), QPoint(60, 50));
        QSplitter* outer = window.OuterSplitter();
        // The two sizes and the handle add up to the whole width. QSplitter would otherwise share
        // out the difference and the first pane would not be exactly 300.
        outer->setSizes({300, outer->width() - outer->handleWidth() - 300});
        QSplitter* inner = window.InnerSplitter();
        inner->setSizes({100, inner->height() - inner->handleWidth() - 100});
        // The window's layout has to be handed over before the frame saves; in the other order the
        // file would miss the new position.
        window.StoreLayout();
        run.Frame().SaveSettings();
    }
    auto store = Store();
    EXPECT_EQ(store->GetInt("AppFrame", "L", 0), 60);
    // The frame's left edge plus the client's width: 60 + 700.
    EXPECT_EQ(store->GetInt("AppFrame", "R", 0), 760);
    EXPECT_EQ(store->GetInt("Splitter", "X", 0), 300);
    EXPECT_EQ(store->GetInt("Splitter", "Y", 0), 100);
    EXPECT_FALSE(store->GetString("DockState", "Layout", "").empty());
    // The store just read is passed on, so the second run starts from exactly the values checked
    // above.
    Running again = Open(std::move(store));
    EXPECT_EQ(again.Window().frameGeometry().topLeft(), QPoint(60, 50));
    EXPECT_EQ(again.Window().size(), QSize(700, 500));
    EXPECT_EQ(again.Window().OuterSplitter()->sizes().value(0), 300);
    EXPECT_EQ(again.Window().InnerSplitter()->sizes().value(0), 100);
}

// Without a stored position the window is sized for the editor's whole grid and
// left where the window manager puts it; the position kept afterwards is real.
TEST_F(MainWindowTest, AFirstStartSizesForTheEditorAndLeavesThePlaceToTheWindowManager) {
    Prepare();
    Running run = Open(Store());
    CMainWindow& window = run.Window();
    // The available geometry leaves out areas such as task bars, so the window must not lie under
    // them either.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.size(), window.FirstStartSize());
    EXPECT_TRUE(screen.contains(window.frameGeometry()));
    const QSize editor = window.Editor()->sizeHint();
    // On a screen narrower than the editor's grid the screen's width is enough.
    EXPECT_GE(window.width(), qMin(editor.width(), screen.width()));
    window.StoreLayout();
    run.Frame().SaveSettings();
    auto store = Store();
    // The fallback of -1 makes a missing key fail for a frame whose left edge is at 0 or further
    // right.
    EXPECT_EQ(store->GetInt("AppFrame", "L", -1), window.frameGeometry().left());
    EXPECT_EQ(store->GetInt("AppFrame", "T", -1), window.frameGeometry().top());
}

TEST_F(MainWindowTest, SplittersDefaultAndNegativePositions) {
    Prepare();
    {
        Running run = Open(Store());
        EXPECT_EQ(run.Window().OuterSplitter()->sizes().value(0), 320);
        EXPECT_EQ(run.Window().InnerSplitter()->sizes().value(0), 240);
    }
    // The first run has ended with its block, so the file is rewritten with no window open on it.
    Prepare([](CSettingsStore& store) {
        store.WriteInt("Splitter", "X", -5);
        store.WriteInt("Splitter", "Y", -1);
    });
    Running run = Open(Store());
    QSplitter* outer = run.Window().OuterSplitter();
    // A negative X gives half the width, rounded down, so 701 would give 350. A negative Y gives
    // the default of 240 instead, so the two splitters differ.
    EXPECT_EQ(outer->sizes().value(0), outer->width() / 2);
    EXPECT_EQ(run.Window().InnerSplitter()->sizes().value(0), 240);
}

TEST_F(MainWindowTest, AbsurdStoredPlacementStillOpensOnScreen) {
    // The fifth row spans 4294967294 in each direction, more than an int holds, so a plain
    // subtraction of its edges would overflow. The third row gives negative sizes.
    struct Case {
        int l, t, r, b;
    } const cases[] = {
        {-5000, -5000, -4000, -4200},  // far off to the top left
        {90000, 90000, 90800, 90600},  // far off to the bottom right
        {100, 100, 50, 40},            // right and bottom before left and top
        {0, 0, 2147483647, 2147483647},
        {-2147483647, -2147483647, 2147483647, 2147483647},
        {300, 200, 301, 201},  // one pixel
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        // Capturing the case by reference is fine because Prepare calls the function before it
        // returns. All four edges are written each time, so no case inherits one from the case
        // before.
        Prepare([&c](CSettingsStore& store) {
            store.WriteInt("AppFrame", "L", c.l);
            store.WriteInt("AppFrame", "T", c.t);
            store.WriteInt("AppFrame", "R", c.r);
            store.WriteInt("AppFrame", "B", c.b);
        });
        Running run = Open(Store());
        const QRect placed = run.Window().geometry();
        EXPECT_TRUE(screen.contains(placed))
            << screen.width() << "x" << screen.height() << " " << c.l << "," << c.t << " "
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        // The one-pixel case, whose stored size is 1 by 1, must still open at a usable size, and
        // so must the rows with negative sizes.
        EXPECT_GE(placed.width(), 200) << c.l;
        EXPECT_GE(placed.height(), 200) << c.l;
    }
}

TEST_F(MainWindowTest, ScreenshotOfTheRunningWindow) {
    Prepare([](CSettingsStore& store) {
        store.WriteInt("AppFrame", "R", 780);
        store.WriteInt("AppFrame", "B", 540);
        store.WriteInt("Splitter", "X", 430);
        store.WriteInt("Splitter", "Y", 150);
    });
    Running run = StartSimulated(Store(), "NIMBO");
    // The document is changed directly, so the views are refreshed by hand before the picture is
    // taken.
    run.Document().SetHighlightLast(true);
    run.Window().RefreshViews();
    const QString path = QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures/main-window.png");
    // Saving a pixmap does not create missing directories. The picture is written for people to
    // look at; it is not compared with a stored one.
    QDir().mkpath(QFileInfo(path).path());
    const QPixmap shot = run.Window().grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(path));
}

TEST_F(MainWindowTest, F6ReachesTheResponseWindowFirstAndShowsWhereTheFocusIs) {
    Prepare();
    Running run = Open(Store());
    CMainWindow& window = run.Window();
    window.activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the key presses below
    // would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* response = window.ResponseWindow();
    QWidget* summary = window.Summary();
    EXPECT_EQ(QApplication::focusWidget(), summary);
    const auto press = [](Qt::KeyboardModifiers modifiers) {
        // The key goes to whichever widget has the focus at that moment, so successive calls walk
        // on from stop to stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, modifiers);
        return QApplication::focusWidget();
    };
    // Outside edit mode the editor is an empty area and no stop.
    EXPECT_EQ(press(Qt::NoModifier), response);
    const QImage focused = response->grab().toImage();
    EXPECT_EQ(press(Qt::NoModifier), summary);
    EXPECT_NE(response->grab().toImage(), focused) << "the focus is seen on the pane";
    EXPECT_EQ(press(Qt::ShiftModifier), response);
    EXPECT_EQ(press(Qt::ShiftModifier), summary);

    // The response pane dragged shut is not a stop either.
    QSplitter* inner = window.InnerSplitter();
    // A size of 0 collapses the response pane. The summary is then the only stop left, so F6 from
    // the summary ends on the summary.
    inner->setSizes({inner->height(), 0});
    QApplication::processEvents();
    EXPECT_EQ(press(Qt::NoModifier), summary);
}

namespace {

// Window > Protocol Trace shows the start-up's bytes as they passed, in the same
// lines as the trace file.
TEST_F(MainWindowTest, TheProtocolTracePaneShowsTheStartUpsBytesLive) {
    Prepare();
    Running run = StartSimulated(Store(), "NIMBO");
    ASSERT_EQ(run.shell->App().outcome, StartupOutcome::Ready);
    CProtocolTracePane* pane = run.Window().TracePane();
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->isVisible()) << "hidden until asked for";
    QAction* item = nullptr;
    // The menu entry is found by its text, ampersand included, so renaming it or moving its
    // mnemonic fails the test.
    for (QAction* menu : run.Window().menuBar()->actions()) {
        if (menu->text() == QStringLiteral("&Window")) {
            for (QAction* action : menu->menu()->actions())
                if (action->text() == QStringLiteral("&Protocol Trace"))
                    item = action;
        }
    }
    ASSERT_NE(item, nullptr) << "Window > Protocol Trace";
    item->trigger();
    EXPECT_TRUE(pane->isVisible());
    // Read right after the pane is first shown: the start-up's bytes passed while it was hidden
    // and must have been kept all the same.
    const QString text = pane->Lines()->toPlainText();
    // The multiline option lets ^ and $ match at each line. The pattern asks for a backslash
    // followed by the letter r, so the carriage return must be shown escaped.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^ *\\d+ -> R@\\\\r$"),
                                                 QRegularExpression::MultilineOption)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("^ *\\d+ <- .*>$"), QRegularExpression::MultilineOption)))
        << text.toStdString();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures"));
    EXPECT_TRUE(run.Window().grab().save(
        QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures/main-window-protocol-trace.png")));
    item->trigger();
    EXPECT_FALSE(pane->isVisible());
}

}  // namespace

// The operator's commands have keys, shown in the menus, none of them one of
// the toolkit's standard keys (Goto's Ctrl+G is the editor's, where nothing is
// searched) and no two alike.
TEST_F(MainWindowTest, OperatorCommandsHaveTheirOwnKeys) {
    Prepare();
    Running run = Open(Store());
    const struct {
        CommandId command;
        QKeySequence key;
    } expected[] = {
        {kCmdSelectDevice, QKeySequence(Qt::Key_F2)},
        {kCmdProgram, QKeySequence(Qt::Key_F9)},
        {kCmdVerify, QKeySequence(Qt::Key_F7)},
        {kCmdEmptyCheck, QKeySequence(Qt::Key_F8)},
        {kCmdSendFile, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
        {kCmdReceiveFile, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U)},
    };
    // The bindings come from the platform the test runs on, so a key may be free on one desktop
    // and taken on another.
    QList<QKeySequence> standard;
    for (int key = QKeySequence::HelpContents; key <= QKeySequence::Cancel; ++key)
        standard += QKeySequence::keyBindings(QKeySequence::StandardKey(key));
    // F6 and Shift+F6 move the focus between the panes, so they are taken as well.
    standard << QKeySequence(Qt::Key_F6) << QKeySequence(Qt::SHIFT | Qt::Key_F6);
    QList<QKeySequence> seen;
    for (const auto& [command, key] : expected) {
        QAction* action = run.Window().Action(command);
        ASSERT_NE(action, nullptr) << command;
        EXPECT_EQ(action->shortcut(), key) << command;
        EXPECT_FALSE(standard.contains(key)) << key.toString().toStdString();
        EXPECT_FALSE(seen.contains(key)) << key.toString().toStdString();
        seen << key;
        // In a menu of the menu bar, where the key is shown beside the item.
        bool inMenu = false;
        // An action in the bar need not have a menu, hence the check. Only direct entries count;
        // an action inside a submenu would not be found.
        for (QAction* menu : run.Window().menuBar()->actions())
            if (menu->menu() && menu->menu()->actions().contains(action))
                inMenu = true;
        EXPECT_TRUE(inMenu) << command;
    }
}
