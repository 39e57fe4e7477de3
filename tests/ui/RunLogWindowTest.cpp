// The window's run log: the File menu's Operator and Work Order... names the
// rows written after it, in a real station database.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "UiTestSupport.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "platform/QtSettingsStore.h"
#include "ui/DesktopShell.h"
#include "ui/MainWindow.h"

namespace {

// operator|work order|text of every line row, in order.
std::vector<std::string> LineRows(const std::string& path) {
    sqlite3* db = nullptr;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT operator, work_order, text, model FROM run_log"
                                 " WHERE kind = 'line' ORDER BY id",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    // If the query could not be prepared, the statement is null and the result stays empty, which
    // the caller's size check catches.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        // The model follows as a fourth part, so a row reads like "Bo|WO-2|after the
        // change|VESPERA".
        for (int c = 0; c < 4; ++c)
            row += std::string(c ? "|" : "") +
                   reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
        rows.push_back(row);
    }
    // The statement has to go before the connection, since sqlite3_close refuses while one is
    // open. Finalizing null does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

}  // namespace

TEST(RunLogWindow, TheFileMenuNamesTheOperatorAndWorkOrderOfTheRowsThatFollow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards saved only tells
    // whether the variable was set at all.
    const std::string before = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", dir.path().toStdString().c_str(), 1);
    auto store =
        CQtSettingsStore::OpenFile(dir.filePath(QStringLiteral("vantor.ini")).toStdString());
    store->WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data/");
    {
        // Lives in its own block so that the shell is destroyed before the database is read back.
        CDesktopShell shell(*store);
        ASSERT_TRUE(shell.Create());
        // Comes before BindPort and Start, so that the lines they log already carry Ann and WO-1.
        shell.StartRunLog({"", "Ann", "WO-1"}, 365);
        std::string error;
        bool usage = false;
        ASSERT_TRUE(shell.BindPort({0, "", "VESPERA"}, error, usage)) << error;
        ASSERT_TRUE(shell.Start());

        // In the File menu, before its last group (Exit).
        QMenu* file = nullptr;
        for (QAction* menu : shell.Window().menuBar()->actions())
            if (menu->text() == QStringLiteral("&File"))
                file = menu->menu();
        ASSERT_NE(file, nullptr);
        const QList<QAction*> items = file->actions();
        // Gives -1 when the action is not in this menu. Both bounds are checked before the entry
        // after it is read.
        const qsizetype at = items.indexOf(shell.Window().SessionAction());
        ASSERT_GE(at, 0);
        ASSERT_LT(at + 1, items.size());
        EXPECT_TRUE(items[at + 1]->isSeparator());
        EXPECT_EQ(items.back()->text(), QStringLiteral("E&xit..."));

        bool seen = false;
        // Set up before the trigger, which returns only when the dialog has closed.
        WhenModalOpens([&seen](QWidget* modal) {
            seen = true;
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("Operator"));
            auto* order = modal->findChild<QLineEdit*>(QStringLiteral("WorkOrder"));
            ASSERT_TRUE(name && order);
            EXPECT_EQ(name->text(), QStringLiteral("Ann"));
            EXPECT_EQ(order->text(), QStringLiteral("WO-1"));
            // Typing adds to what is there, so the old name is cleared first.
            name->clear();
            QTest::keyClicks(name, QStringLiteral("Bo"));
            order->clear();
            QTest::keyClicks(order, QStringLiteral("WO-2"));
            const QPixmap picture = modal->grab();
            QDir().mkpath(QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures"));
            picture.save(QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures/session-names.png"));
            // Return in the field accepts the dialog, so the new names take effect.
            QTest::keyClick(order, Qt::Key_Return);
        });
        shell.Window().SessionAction()->trigger();
        // Without this, a dialog that never opened would leave the checks in the callback unrun.
        EXPECT_TRUE(seen);
        EXPECT_EQ(shell.Session().operatorName, "Bo");
        shell.App().Document().AddText("after the change");
    }
    const std::vector<std::string> rows =
        LineRows(dir.filePath(QStringLiteral("vantor/station.db")).toStdString());
    // Also keeps the index of the next-to-last row valid.
    ASSERT_GE(rows.size(), 2u);
    // The start-up's lines under the first names, with the programmer's model.
    EXPECT_EQ(rows.front().rfind("Ann|WO-1|", 0), 0u) << rows.front();
    // The last row written before the added line, so the model was already recorded during
    // start-up.
    EXPECT_NE(rows[rows.size() - 2].find("|VESPERA"), std::string::npos) << rows[rows.size() - 2];
    EXPECT_EQ(rows.back(), "Bo|WO-2|after the change|VESPERA");
    // A variable that was not set is removed again rather than left empty, so later tests in this
    // process find the environment as it was.
    if (saved)
        ::setenv("XDG_DATA_HOME", before.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}
