/*
 * Runs the programmer update window against a scripted link, once with the update file missing and
 * once with it in place. The fixture supplies the environment: a temporary directory, a fake
 * system, the link, and callbacks that record log lines and reselections. Each test builds the
 * update and its model on that environment, scripts the replies, and then works the window from
 * the RunDialog callback. The script has to be complete before Begin is clicked, as the run takes
 * its replies from it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "UiTestSupport.h"
#include "testing/FakeSystem.h"
#include "testing/ScriptedLink.h"
#include "ui/dialogs/UpdateDialog.h"
#include "update/UpdateDlg.h"

namespace {

// Wraps the digits as a reply ending in the prompt: "00" becomes a line break, 00, another line
// break and ">".
std::string Status(const char* digits) {
    return std::string("\r\n") + digits + "\r\n>";
}

// The member order matters: system is declared before link, so it exists when link is constructed
// from it.
struct UpdateWindowFixture {
    UpdateWindowFixture() : link(system) {}
    // The callbacks capture this, so the fixture must outlive the update built from the returned
    // environment. Those a test does not look at do nothing or report success.
    CUpdateEnvironment Environment(CUserInterface& ui) {
        CUpdateEnvironment env(ui, link, busy);
        // The code becomes part of the file name looked for: 101 leads to FLASH101.TBN in the
        // chosen directory.
        env.modelCode = "101";
        env.modelName = "VESPERA";
        env.dataFileName = "VESPERA.DAT";
        env.dataDirectory = dir.path().toStdString() + "/data/";
        env.updateSupported = true;
        env.addText = [this](const std::string& text) { lines.push_back(text); };
        env.saveSelection = [] {};
        env.reloadCatalogue = [] { return true; };
        env.reselectCurrentDevice = [this] { ++reselections; };
        env.quitApplication = [] {};
        return env;
    }
    QTemporaryDir dir;
    CFakeSystem system;
    CScriptedLink link;
    int busy = 0;
    std::vector<std::string> lines;
    int reselections = 0;
};

// Browse fills the field (a cancelled browser empties it); Begin on a failing
// run keeps the window open with the failure on the status line, in the
// window's own texts; a picture of it is kept for a person to look at.
TEST(UpdateDialog, BrowseFillsThePathAndAFailedRunKeepsTheWindowOpenWithItsStatus) {
    // A static can be used in the lambda below without a capture. That matters because the lambda
    // is stored in a static member and stays installed after this test, when ordinary locals would
    // be gone.
    static QString browsed;
    CUpdateDialog::browseForFolder = [](QWidget*, const QString& title, const QString&) {
        EXPECT_EQ(title, QStringLiteral("Select Directory for update files"));
        return browsed;
    };
    UpdateWindowFixture f;
    CQtUserInterface ui;
    CProgrammerUpdate update(f.Environment(ui));
    CUpdateDlg model(update);
    // These five exchanges take place before the update file is looked for, so they are needed
    // even in the run that fails. The successful run has the same five and then two more.
    f.link.Expect("S0 06E0E5\r", Status("00"));
    f.link.Expect("S1 A\r", Status("00"));
    f.link.Expect("R5\r", "0000100000\r\n>");
    f.link.Expect("SR 000000\r", Status("00"));
    f.link.Expect("SE 100000\r", Status("00"));
    const int answer = RunDialog<CUpdateDialog>(
        model,
        [&](CUpdateDialog& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Update Programmer"));
            EXPECT_EQ(window.StatusLine()->text(), QStringLiteral("Select Path, then Begin."));
            EXPECT_EQ(window.BeginButton()->text(), QStringLiteral("Begin"));
            browsed = QStringLiteral("/media/lab/DISK1");
            window.BrowseButton()->click();
            EXPECT_EQ(window.Directory()->text(), QStringLiteral("/media/lab/DISK1"));
            // An empty result stands for a browser that was cancelled.
            browsed.clear();
            window.BrowseButton()->click();
            EXPECT_EQ(window.Directory()->text(), QString());
            // Nothing to update from: Begin waits for a path, Return does nothing.
            EXPECT_FALSE(window.BeginButton()->isEnabled());
            // Return in the path field must neither close the window nor start a run; the empty
            // result text shows that no run took place.
            QTest::keyClick(window.Directory(), Qt::Key_Return);
            EXPECT_TRUE(window.isVisible());
            EXPECT_TRUE(update.ResultText().empty());
            // A path of spaces only counts as no path.
            window.Directory()->setText(QStringLiteral("   "));
            EXPECT_FALSE(window.BeginButton()->isEnabled());

            window.Directory()->setText(QStringLiteral("/nonexistent/update"));
            window.BeginButton()->click();
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(
                window.StatusLine()->text(),
                QStringLiteral("Could not open update file:\n/nonexistent/update/FLASH101.TBN"));
            // Begin is available again after the failure, so the person can correct the path and
            // retry.
            EXPECT_TRUE(window.BeginButton()->isEnabled());
            window.grab().save(QStringLiteral(VANTOR_BINARY_DIR "/update-dialog.png"));
        },
        Qt::Key_Escape, &ui);
    // The window is still open when the callback ends, so RunDialog sends Escape, and that gives
    // the cancel result.
    EXPECT_EQ(answer, IDCANCEL);
    // The result text and the log carry this short message, while the status line in the window
    // names the full path that could not be opened.
    EXPECT_EQ(update.ResultText(), "Update fail - Update file does not exist.");
    EXPECT_EQ(f.lines, std::vector<std::string>{"Update fail - Update file does not exist."});
    // The current device is selected again exactly once, although the run failed.
    EXPECT_EQ(f.reselections, 1);
    EXPECT_TRUE(f.link.protocolErrors.empty());
}

// A successful run closes the window by itself, as OK.
TEST(UpdateDialog, ASuccessfulRunClosesTheWindow) {
    UpdateWindowFixture f;
    // The path ends in a slash here, unlike the one in the test above, so both spellings have to
    // lead to the file.
    const std::string distribution = f.dir.path().toStdString() + "/";
    // The unnamed stream is destroyed at the end of this statement, which closes the file and
    // writes its content before the update looks for it.
    std::ofstream(distribution + "FLASH101.TBN") << "image";
    CQtUserInterface ui;
    CProgrammerUpdate update(f.Environment(ui));
    CUpdateDlg model(update);
    f.link.Expect("S0 06E0E5\r", Status("00"));
    f.link.Expect("S1 A\r", Status("00"));
    f.link.Expect("R5\r", "0000100000\r\n>");
    f.link.Expect("SR 000000\r", Status("00"));
    f.link.Expect("SE 100000\r", Status("00"));
    f.link.Expect("I\r", Status("00"));
    f.link.Expect("U\r", Status("00"));
    const int answer = RunDialog<CUpdateDialog>(
        model,
        [&](CUpdateDialog& window) {
            window.Directory()->setText(QString::fromStdString(distribution));
            window.BeginButton()->click();
            // The window is already gone when the click returns, so RunDialog does not send
            // Escape, and the OK below can only come from the run itself.
            EXPECT_FALSE(window.isVisible());
        },
        Qt::Key_Escape, &ui);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(update.ResultText(), "Update Complete.");
    EXPECT_TRUE(f.link.protocolErrors.empty());
}

}  // namespace
