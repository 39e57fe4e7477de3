/*
 * Runs a whole desktop shell on a settings store in a temporary directory to check batch files,
 * started from the command line or the menu, and the question about serial numbers that a killed
 * process left reserved. A modal dialog blocks the call that opens it, so each test registers its
 * answer first and then makes the call that leads to the dialog. What happened is read afterwards
 * from the document's message list, the closed state of the main frame and the settings store.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "UiTestSupport.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "common/ExitStatus.h"
#include "platform/QtSettingsStore.h"
#include "platform/SqliteStationDatabase.h"
#include "resources/CommandIds.h"
#include "serialisation/SerialisationCommands.h"
#include "ui/DesktopShell.h"
#include "ui/MainWindow.h"

namespace {

class BatchWindow : public testing::Test {
protected:
    void SetUp() override {
        // A fatal check, because the store and the batch files all live in this directory.
        ASSERT_TRUE(m_dir.isValid());
        store = CQtSettingsStore::OpenFile(m_dir.filePath("vantor.ini").toStdString());
        // The macro has to expand to a string literal, since it is joined to "/data/" by the
        // compiler and not at run time.
        store->WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data/");
    }
    // The stream is a temporary that dies at the end of its statement, so the text is flushed and
    // the file closed before the path reaches the caller.
    std::string Write(const char* name, const std::string& text) {
        const std::string path = m_dir.filePath(QLatin1String(name)).toStdString();
        std::ofstream(path) << text;
        return path;
    }
    // Uses EXPECT and not ASSERT because a fatal check cannot stand in a function that returns a
    // value. A failed step is therefore reported and the shell is still handed back. The tests
    // hold it in a local variable, so it is destroyed before the fixture's store.
    std::unique_ptr<CDesktopShell> Start(const std::string& batchFile) {
        auto shell = std::make_unique<CDesktopShell>(*store);
        EXPECT_TRUE(shell->Create(batchFile));
        std::string error;
        bool usage = false;
        EXPECT_TRUE(shell->BindPort({0, "", "M500"}, error, usage)) << error;
        EXPECT_TRUE(shell->Start());
        return shell;
    }
    // Answers the next message box with OK after saving its picture; its text.
    static void AnswerPrompt(QString& text, const char* picture) {
        // The callback keeps a reference to text and the bare picture pointer, so both must stay
        // alive until the box has opened. The callers pass a local that outlives the run and a
        // string literal.
        WhenModalOpens([&text, picture](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                // An unexpected dialog is closed as well as reported; left open, it would block
                // the call that opened it and the test would hang.
                ADD_FAILURE() << "not a message box: " << modal->metaObject()->className();
                modal->close();
                return;
            }
            text = box->text();
            const QString dir = QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures");
            QDir().mkpath(dir);
            // Lets pending layout and paint events run first, so that the picture shows the
            // finished box.
            QApplication::processEvents();
            EXPECT_TRUE(box->grab().save(dir + "/" + picture + ".png"));
            // Comes last because the click ends the box; its text and picture have to be taken
            // before.
            box->button(QMessageBox::Ok)->click();
        });
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CQtSettingsStore> store;
};

// The run's second line holds %1, and the operator sees "Insert the part 1", so the prompt is
// checked after substitution. A finished command line run also closes the main frame, unlike a run
// from the menu.
TEST_F(BatchWindow, ACommandLineFileRunsAfterStartUpWithItsPromptAndThenTheWindowCloses) {
    const std::string path = Write("run.bch", "DS 2210C1\n!\"Insert the part %1\"\n! DE\n");
    auto shell = Start(path);
    QString prompt;
    // Registered before the run, which does not return until the box has been answered.
    AnswerPrompt(prompt, "batch-operator-prompt");
    EXPECT_EQ(shell->RunCommandLineBatch(), kExitSuccess);
    EXPECT_EQ(prompt, "Insert the part 1");
    EXPECT_TRUE(shell->App().MainFrame().IsClosed());
    const auto& lines = shell->App().Document().Messages();
    EXPECT_EQ(lines.back(), "... Finished batch process file '" + path + "'");
}

// The link's waits look for Escape too: during a batch command the request is
// kept for the run, so the command finishes and the next line does not run.
TEST_F(BatchWindow, EscapeDuringACommandEndsTheRunAfterItBeforeTheNextLine) {
    // Three lines, with the key pressed during the second: ME must still complete and OP BIT must
    // leave no trace.
    const std::string path = Write("escape.bch", "DS 2210C1\nME 0100 A5\nOP BIT\n");
    auto shell = Start(path);
    shell->App().Document().AddLineListener([&shell](const std::string& line) {
        // Pressed while the edit's download waits for the programmer.
        if (line == "Sending edit data to programmer...")
            QTimer::singleShot(0, [&shell] { QTest::keyClick(&shell->Window(), Qt::Key_Escape); });
    });
    EXPECT_EQ(shell->RunCommandLineBatch(), kExitAborted);
    const auto& lines = shell->App().Document().Messages();
    EXPECT_EQ(lines.back(), "... User aborted batch process file '" + path + "'");
    // The two searches fix where the run stopped: the edit's closing message is present, and the
    // message OP BIT would give is absent.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Ram edit complete"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Set Illegal Bit Pattern pre-program check"),
              lines.end());
}

TEST_F(BatchWindow, FileBatchProcessingAsksForTheFileAndRunsIt) {
    const std::string path = Write("menu.bch", "OP BIT\n\"Hello from the batch file\"\n");
    // An empty name starts the shell without a command line batch, so the run below can come only
    // from the menu action.
    auto shell = Start("");
    QAction* action = shell->Window().Action(kCmdBatch);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    QString message;
    WhenModalOpens([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (!chooser) {
            ADD_FAILURE() << "not the file chooser: " << modal->metaObject()->className();
            modal->close();
            return;
        }
        chooser->selectFile(QString::fromStdString(path));
        // The message box opens inside the run the chooser's OK starts.
        AnswerPrompt(message, "batch-display-message");
        // QFileDialog::accept is protected, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    // Returns only after the chooser, the run and its message box are done, so message and the
    // document's lines can be checked straight away.
    action->trigger();
    EXPECT_EQ(message, "Hello from the batch file");
    const auto& lines = shell->App().Document().Messages();
    EXPECT_EQ(lines.back(), "... Finished batch process file '" + path + "'");
    EXPECT_FALSE(shell->App().MainFrame().IsClosed());
}

// "Yes: treat them as used" for numbers a killed run left reserved: the stored
// next value moves past them at once, as vantor-batch's does, so that the
// window never offers a used number and the journal never refuses the station.
TEST_F(BatchWindow, NumbersDecidedUsedAtStartAreNeverTheNextValueAgain) {
    // An unset variable gives a null array, which lets the end of the test tell "remove it again"
    // from "put the old value back".
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    // Set before the fork and before the shell is created, so the child inherits it and both sides
    // open the same journal under the test's directory.
    qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
    CSerialisationState serialisation;
    serialisation.settings.bytesUsed = 2;
    serialisation.settings.digitAddress[0] = 0x10;
    serialisation.settings.digitAddress[1] = 0x11;
    serialisation.settings.nextValue = "5";
    std::string error;
    // Written to the store before the shell exists, so that the shell starts with 5 as its next
    // value.
    ASSERT_TRUE(serialisation.Persist(*store, 1, error)) << error;
    const std::string range = serialisation.settings.RangeName();
    // A run that reserved 5 and 6 and was killed before its Program ended.
    const pid_t child = ::fork();
    // SIGKILL cannot be caught, so no destructor or exit handler runs and the reservation stays
    // open. If the journal cannot be opened or the reservation fails, _exit ends the child
    // normally, without running the exit handlers copied from the parent, and the WIFSIGNALED
    // check fails.
    if (child == 0) {
        auto db = CSqliteStationDatabase::Open(CSqliteStationDatabase::DefaultPath(), error);
        if (db && db->Reserve({range, 5, 99, {1, 2}, "27C010-XX", "1"}))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    ASSERT_TRUE(WIFSIGNALED(wstatus));

    QString question;
    WhenMessageBoxOpens([&question](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    // The question comes up inside Create, so this test needs neither a port nor Start.
    auto shell = std::make_unique<CDesktopShell>(*store);
    ASSERT_TRUE(shell->Create(""));
    EXPECT_TRUE(question.contains(QStringLiteral("Yes: treat them as used")))
        << question.toStdString();
    // The stored value was 5 and the killed run held 5 and 6, so the first free number is 7.
    EXPECT_EQ(shell->App().Document().serialisation.settings.nextValue, "7");
    const auto& lines = shell->App().Document().Messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "serial number 5 is already in the station journal; the next is 7"),
              lines.end());
    // Stored at once, not only at exit.
    CSerialisationState stored;
    int enabled = 0;
    // Reads into a fresh object while the shell is still open, so the 7 must come from the store
    // and not from the shell's memory or its shutdown.
    stored.Read(*store, enabled);
    EXPECT_EQ(stored.settings.nextValue, "7");
    // And the journal holds 5 and 6 as used: nothing is reserved any more.
    auto journal = CSqliteStationDatabase::Open(CSqliteStationDatabase::DefaultPath(), error);
    ASSERT_TRUE(journal) << error;
    const auto left = journal->Interrupted();
    // Tells a failed query from a successful one with no entries; only the second proves that
    // nothing is reserved.
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->empty());
    // The shell goes before the variable is restored, so its shutdown still runs with the test's
    // data directory.
    shell.reset();
    if (oldDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldDataHome);
}

}  // namespace
