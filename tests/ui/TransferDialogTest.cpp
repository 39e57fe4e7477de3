// Send and Receive through the desktop's file dialog against the simulated
// programmer, with pictures of the dialog and of the progress box.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "UiTestSupport.h"
#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "platform/QtSettingsStore.h"
#include "resources/CommandIds.h"
#include "ui/DesktopShell.h"
#include "ui/dialogs/FileOptionsDialog.h"

namespace {

// Creates the directory with any missing parents, because QPixmap::save does not create
// directories. An existing one is no error.
QString PictureDir() {
    const QString dir = QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures");
    QDir().mkpath(dir);
    return dir;
}

// The null check is an ASSERT, which leaves only this function: the calling test goes on, though
// it is marked as failed.
void Save(QWidget& window, const char* name) {
    const QPixmap picture = window.grab();
    ASSERT_FALSE(picture.isNull()) << name;
    EXPECT_TRUE(picture.save(PictureDir() + QLatin1Char('/') + QLatin1String(name) +
                             QStringLiteral(".png")));
}

// Fills the dialog's file name, looks at the panel, and presses OK.
void WhenFileDialogOpens(const QString& path, const QString& format, bool& seen,
                         const char* picture) {
    // The action runs after this function has returned, so the strings are captured by value. The
    // caller's flag is held by reference and has to stay alive until the window has been handled.
    WhenModalOpens([path, format, &seen, picture](QWidget* modal) {
        auto* dialog = qobject_cast<CFileOptionsDialog*>(modal);
        // An unexpected window is closed as well as reported, since otherwise the command that
        // opened it would go on waiting. The flag stays false, so the caller's check fails too.
        if (!dialog) {
            ADD_FAILURE() << "another window opened: " << modal->metaObject()->className();
            modal->close();
            return;
        }
        seen = true;
        // The directory is set first, so that the bare file name typed below refers to a file in
        // it.
        dialog->setDirectory(QFileInfo(path).absolutePath());
        // This is the object name Qt gives the name field of its own, non-native file dialog.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        QTest::keyClicks(name, QFileInfo(path).fileName());
        QTest::qWait(200);  // the file list fills in
        // The format is never chosen by hand: it has to follow from the extension of the typed
        // name.
        EXPECT_EQ(dialog->Formats()->currentText(), format);
        Save(*dialog, picture);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

}  // namespace

TEST(TransferDialog, SendsAndReceivesAFileThroughTheDialog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("image.bin"));
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(6000, '\0');
        // The values run 7, 20, 33 and so on, wrapping at 256. As 13 is odd, they repeat only
        // after 256 bytes, so bytes that are lost or swapped nearby show up in the final
        // comparison.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 13 + 7);
        file.write(bytes);
    }
    const QString hex = dir.filePath(QStringLiteral("firmware.hex"));
    // The input is written by objcopy and not by the program's own code, so the two sides cannot
    // agree on a shared mistake. The test needs objcopy on the path, and srec_cat further down.
    ASSERT_EQ(std::system(("objcopy -I binary -O ihex '" + image.toStdString() + "' '" +
                           hex.toStdString() + "'")
                              .c_str()),
              0);

    // The settings file lies in the temporary directory and disappears with it.
    auto store =
        CQtSettingsStore::OpenFile(dir.filePath(QStringLiteral("vantor.ini")).toStdString());
    // The data path is stored before the shell is made from this store, so it is already there
    // when the shell starts up.
    store->WriteString("Files", "DataPath", VANTOR_SOURCE_DIR "/data/");
    CDesktopShell shell(*store);
    ASSERT_TRUE(shell.Create());
    std::string error;
    bool usage = false;
    ASSERT_TRUE(shell.BindPort({0, "", "VESPERA"}, error, usage)) << error;
    ASSERT_TRUE(shell.Start());
    CMainFrame& frame = shell.App().MainFrame();
    ASSERT_TRUE(frame.IsEnabled(kCmdSendFile));
    ASSERT_TRUE(frame.IsEnabled(kCmdReceiveFile));

    // The progress box, seen while the transfer runs.
    bool progressSeen = false;
    // Set up before the command, because OnCommand returns only after the transfer. It looks once,
    // a second later, so the box must be up at that moment for the flag to be set.
    QTimer::singleShot(1000, [&progressSeen] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("TransferProgress") && top->isVisible()) {
                progressSeen = true;
                Save(*top, "transfer-progress-send");
            }
        }
    });
    bool dialogSeen = false;
    // Must come before OnCommand, which runs the dialog in an event loop of its own; the action is
    // carried out from inside that loop.
    WhenFileDialogOpens(hex, QStringLiteral("Intel 16 Bit"), dialogSeen, "file-options-send");
    frame.OnCommand(kCmdSendFile);
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(progressSeen);
    // A reference to the document's live list, so the check after the receive sees the new last
    // message without asking again.
    const auto& lines = shell.App().Document().Messages();
    ASSERT_FALSE(lines.empty());
    // The number reported is the size of the hex file on disk, which is text and larger than the
    // 6000 bytes it carries.
    EXPECT_EQ(lines.back(),
              std::to_string(QFileInfo(hex).size()) + " Bytes From 'firmware.hex' Sent Correctly");

    // Back in the format the name shows, over the range the panel offers.
    const QString back = dir.filePath(QStringLiteral("back.s19"));
    // The flag is used again, so it must be cleared, or the second check would pass on the first
    // dialog.
    dialogSeen = false;
    WhenFileDialogOpens(back, QStringLiteral("Motorola S-Record"), dialogSeen,
                        "file-options-receive");
    frame.OnCommand(kCmdReceiveFile);
    EXPECT_TRUE(dialogSeen);
    ASSERT_TRUE(QFileInfo::exists(back)) << lines.back();
    EXPECT_EQ(lines.back(), "Saved " + std::to_string(QFileInfo(back).size()) +
                                " Bytes In File 'back.s19' as Motorola S-Record");
    const QString readBack = dir.filePath(QStringLiteral("readback.bin"));
    // The received range may be larger than what was sent, so only addresses 0 to 5999 are kept
    // for the comparison.
    ASSERT_EQ(std::system(("srec_cat '" + back.toStdString() + "' -motorola -crop 0 6000 -o '" +
                           readBack.toStdString() + "' -binary")
                              .c_str()),
              0);
    QFile a(image), b(readBack);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
    EXPECT_TRUE(a.readAll() == b.readAll());
}
