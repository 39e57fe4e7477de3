/*
 * Drives the user interface object through real Qt widgets and checks what a person would see and
 * what the caller gets back. A modal box holds up the call that opens it, so each test with one
 * first hands its reaction to WhenModalOpens, makes the call, and checks the recorded state
 * afterwards. Wait and progress boxes return at once, so the tests read them through the Current
 * accessors between calls. Input that has to arrive during a wait is queued on a zero timer and
 * delivered when Idle runs. Each test builds its own interface object, but the override cursor
 * belongs to the whole application, so busy calls have to be balanced before a test ends.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "UiTestSupport.h"
#include "resources/MessageIds.h"
#include "resources/StringTable.h"
#include "ui/DesktopShell.h"
#include "ui/QtUserInterface.h"
#include "ui/SplashWindow.h"
#include "ui/WaitWindows.h"

namespace {

// What the callback copies out of the box while it is open, so that the checks can run after
// MessageBox has returned.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    // Stays empty when the box has no default button.
    QString defaultButton;
};

// Shows a box and answers it by pressing the key, or by clicking the button
// with the given text when one is named.
int ShowAndAnswer(CQtUserInterface& ui, MsgButtons buttons, MsgIcon icon, int defaultButton,
                  const QString& click, BoxSeen& seen, const std::string& caption = "Caption") {
    // Has to be set up before MessageBox, which returns only once the box is answered. The
    // callback runs inside that call, so the reference to seen is still valid then.
    WhenModalOpens([&seen, click](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed ASSERT leaves only this callback, not the function around it.
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        // Sorted so that comparing the list does not depend on the order in which Qt returns the
        // buttons.
        seen.buttons.sort();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        // Return presses the default button, so this path shows that the default really answers
        // the box and is not merely marked.
        if (click.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        // The text has to match exactly, mnemonic ampersand included: "&No" finds the button, "No"
        // does not.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == click)
                b->click();
    });
    return ui.MessageBox("The text", caption, buttons, icon, defaultButton);
}

}  // namespace

// Checks the marked default and the returned answer separately. With OkCancel, default 0 and a
// click on Cancel, the default has to read OK while the result is IDCANCEL; with default 1 and
// Return, both are Cancel.
TEST(QtUserInterface, MessageBoxButtonsDefaultsAndAnswers) {
    struct Case {
        MsgButtons buttons;
        // Zero-based position in the order the set is named: for YesNoCancel, 2 is Cancel.
        int defaultButton;
        const char* click;  // empty: press Return
        const char* expectedDefault;
        int expected;
    } const cases[] = {
        {MsgButtons::Ok, 0, "", "OK", IDOK},
        {MsgButtons::OkCancel, 0, "", "OK", IDOK},
        {MsgButtons::OkCancel, 1, "", "Cancel", IDCANCEL},
        {MsgButtons::OkCancel, 0, "Cancel", "OK", IDCANCEL},
        {MsgButtons::AbortRetryIgnore, 1, "", "&Retry", IDRETRY},
        {MsgButtons::AbortRetryIgnore, 0, "&Ignore", "&Abort", IDIGNORE},
        {MsgButtons::YesNoCancel, 2, "", "Cancel", IDCANCEL},
        {MsgButtons::YesNoCancel, 0, "&No", "&Yes", IDNO},
        {MsgButtons::YesNo, 1, "", "&No", IDNO},
        {MsgButtons::RetryCancel, 0, "", "&Retry", IDRETRY},
        {MsgButtons::RetryCancel, 7, "", "&Retry", IDRETRY},  // out of range: the first
    };
    CQtUserInterface ui;
    for (const Case& c : cases) {
        // Fresh for each row, so a value left from the row before cannot satisfy a check.
        BoxSeen seen;
        const int result = ShowAndAnswer(ui, c.buttons, MsgIcon::Warning, c.defaultButton,
                                         QString::fromLatin1(c.click), seen);
        EXPECT_EQ(result, c.expected) << int(c.buttons) << " " << c.click;
        EXPECT_EQ(seen.defaultButton, QString::fromLatin1(c.expectedDefault)) << int(c.buttons);
        EXPECT_EQ(seen.text, QStringLiteral("The text"));
        EXPECT_EQ(seen.title, QStringLiteral("Caption"));
    }
}

// Passes an empty caption for every icon, so each row also checks that the title falls back to the
// string table's application title.
TEST(QtUserInterface, MessageBoxIconsAndTheApplicationTitleForAnEmptyCaption) {
    struct Case {
        MsgIcon icon;
        QMessageBox::Icon expected;
    } const cases[] = {
        {MsgIcon::None, QMessageBox::Information},  // a box always shows its kind
        {MsgIcon::Error, QMessageBox::Critical},   {MsgIcon::Question, QMessageBox::Question},
        {MsgIcon::Warning, QMessageBox::Warning},  {MsgIcon::Information, QMessageBox::Information},
    };
    CQtUserInterface ui;
    for (const Case& c : cases) {
        BoxSeen seen;
        ShowAndAnswer(ui, MsgButtons::Ok, c.icon, 0, QString(), seen, "");
        EXPECT_EQ(seen.icon, c.expected);
        EXPECT_EQ(seen.title, QString::fromStdString(LoadString(kAppTitle)));
        EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
    }
}

// The core's boxes without an icon get the one of their kind.
TEST(QtUserInterface, ABoxWithoutAnIconShowsTheIconOfItsKind) {
    // The kind comes from the caption as well as the buttons: the same Ok set gives Information
    // under "Programmer Fill" but Critical under "Error".
    struct Case {
        MsgButtons buttons;
        const char* caption;
        QMessageBox::Icon expected;
    } const cases[] = {
        {MsgButtons::Ok, "Programmer Fill", QMessageBox::Information},
        {MsgButtons::Ok, "Error", QMessageBox::Critical},
        {MsgButtons::YesNo, "Block Move", QMessageBox::Question},
        {MsgButtons::OkCancel, "Program Device", QMessageBox::Warning},
    };
    CQtUserInterface ui;
    for (const Case& c : cases) {
        BoxSeen seen;
        ShowAndAnswer(ui, c.buttons, MsgIcon::None, 0, QString(), seen, c.caption);
        EXPECT_EQ(seen.icon, c.expected) << c.caption;
    }
}

// Two BeginBusy calls need two EndBusy calls, and a box opened in between hides the cursor without
// using up either of them.
TEST(QtUserInterface, BusyCursorIsNestedAndGivesWayToAModalBox) {
    CQtUserInterface ui;
    ui.BeginBusy();
    ui.BeginBusy();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    BoxSeen seen;
    // Starts as true so that the check below fails if the callback never runs.
    bool cursorDuringBox = true;
    WhenModalOpens([&cursorDuringBox](QWidget* modal) {
        cursorDuringBox = QApplication::overrideCursor() != nullptr;
        static_cast<QMessageBox*>(modal)->accept();
    });
    ui.MessageBox("x", "", MsgButtons::Ok, MsgIcon::None);
    EXPECT_FALSE(cursorDuringBox);
    // The count is back at two after the box, so this leaves one and the wait cursor has to stay.
    ui.EndBusy();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    ui.EndBusy();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ui.EndBusy();  // one too many changes nothing
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtUserInterface, WaitBoxesStackAndShowTheirStatusAndPleaseWait) {
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    CQtUserInterface ui;
    ui.SetParentWindow(&parent);
    // The second value becomes the window title and the third the status text, as the checks below
    // show.
    ui.ShowWaitBox({6014, "Programming", "Programming Device"});
    ui.ShowWaitBox({6017, "Load Device", "Filling Memory"});
    auto* top = static_cast<CWaitWindow*>(ui.CurrentWaitBox());
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isVisible());
    EXPECT_FALSE(top->isModal());
    EXPECT_EQ(top->windowTitle(), QStringLiteral("Load Device"));
    EXPECT_EQ(top->StatusText(), QStringLiteral("Filling Memory"));
    // The fixed wording has no accessor here, so it is looked for among the texts of all labels in
    // the box.
    QStringList texts;
    for (QLabel* l : top->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Please Wait")));
    // The box is centred on its parent. Two pixels of slack allow for the rounding of centres when
    // a width or height is even.
    EXPECT_LE((top->frameGeometry().center() - parent.frameGeometry().center()).manhattanLength(),
              2);
    top->close();  // the person cannot close it
    EXPECT_TRUE(top->isVisible());
    // Takes away only the newest box; the one beneath has to come back with its own status
    // unchanged.
    ui.HideWaitBox();
    auto* under = static_cast<CWaitWindow*>(ui.CurrentWaitBox());
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->StatusText(), QStringLiteral("Programming Device"));
    ui.HideWaitBox();
    EXPECT_EQ(ui.CurrentWaitBox(), nullptr);
    ui.HideWaitBox();  // an unmatched hide is harmless
}

// In Send mode the value given to SetProgress is a percentage: 42 sets the bar to 42 and the text
// to "42%".
TEST(QtUserInterface, ProgressBoxSendModeShowsBarPercentAndCancel) {
    CQtUserInterface ui;
    ui.ShowProgress(ProgressMode::Send);
    CTransferProgressWindow* box = ui.CurrentProgressBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("File Transfer"));
    EXPECT_EQ(box->StatusText(), QStringLiteral("Sending Data To Programmer"));
    EXPECT_EQ(box->PercentText(), QStringLiteral("0%"));
    EXPECT_TRUE(box->Bar()->isVisible());
    EXPECT_TRUE(box->CancelButton()->isVisible());
    ui.SetProgress(42);
    EXPECT_EQ(box->BarValue(), 42);
    EXPECT_EQ(box->PercentText(), QStringLiteral("42%"));
    EXPECT_FALSE(ui.ProgressCancelRequested());
    ui.HideProgress();
    EXPECT_EQ(ui.CurrentProgressBox(), nullptr);
    // With the box gone there is no cancel to report, and asking is still allowed.
    EXPECT_FALSE(ui.ProgressCancelRequested());
}

// Receive shows the kilobytes and, like Send, offers Cancel: it stops the
// receive's wait as Escape does.
TEST(QtUserInterface, ProgressBoxReceiveModeShowsKilobytesAndCancels) {
    QWidget window;
    window.show();
    CQtUserInterface ui;
    ui.SetParentWindow(&window);
    ui.ShowProgress(ProgressMode::Receive);
    CTransferProgressWindow* box = ui.CurrentProgressBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->StatusText(), QStringLiteral("Receiving Data From Programmer"));
    EXPECT_FALSE(box->Bar()->isVisible());
    EXPECT_TRUE(box->CancelButton()->isVisible());
    // In Receive mode the value counts kilobytes, not percent: 17 * 1,024 gives the 17,408 bytes
    // expected below.
    ui.SetProgress(17);
    EXPECT_EQ(box->KilobyteText(), QStringLiteral("17KB Received"));
    EXPECT_TRUE(box->DetailText().startsWith(QStringLiteral("17,408 bytes")))
        << box->DetailText().toStdString();
    EXPECT_FALSE(ui.InterruptRequested());
    // Queued rather than clicked directly, so that the click arrives while Idle handles events, as
    // it would in a real wait.
    QTimer::singleShot(0, [box] { QTest::mouseClick(box->CancelButton(), Qt::LeftButton); });
    ui.Idle();
    // A Cancel during Receive is reported through the same query as Escape.
    EXPECT_TRUE(ui.InterruptRequested());
    ui.HideProgress();
    EXPECT_FALSE(ui.InterruptRequested()) << "the next wait starts afresh";
}

// The bytes of the total, the rate and the time left, as the terminal shows them.
TEST(QtUserInterface, ProgressBoxSendModeShowsBytesOfTheTotalRateAndTimeLeft) {
    CQtUserInterface ui;
    ui.ShowProgress(ProgressMode::Send);
    CTransferProgressWindow* box = ui.CurrentProgressBox();
    ASSERT_NE(box, nullptr);
    // The total lets a percentage be shown as bytes: 25% of 1,000,000 is 250,000.
    box->SetExpectedBytes(1'000'000);
    // A rate needs some elapsed time. Its value varies from run to run, so only the unit and the
    // ending are matched below.
    QTest::qWait(300);
    ui.SetProgress(25);
    const QString detail = box->DetailText();
    EXPECT_TRUE(detail.startsWith(QStringLiteral("250,000 of 1,000,000 bytes (25%), ")))
        << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("/s, "))) << detail.toStdString();
    EXPECT_TRUE(detail.endsWith(QStringLiteral(" left"))) << detail.toStdString();
    box->show();
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    box->grab().save(
        QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures/transfer-progress-detail-send.png"));
    ui.HideProgress();
    ui.ShowProgress(ProgressMode::Receive);
    ui.SetProgress(3);
    ui.CurrentProgressBox()->show();
    QApplication::processEvents();
    ui.CurrentProgressBox()->grab().save(QStringLiteral(
        VANTOR_BINARY_DIR "/tests/ui/pictures/transfer-progress-detail-receive.png"));
    ui.HideProgress();
}

// While the core waits, the person's clicks elsewhere are dropped, the transfer's
// Cancel still works and Escape is noticed.
TEST(QtUserInterface, WaitingDropsInputButLetsCancelAndEscapeThrough) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Start"), &window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    window.show();
    CQtUserInterface ui;
    ui.SetParentWindow(&window);
    ui.ShowProgress(ProgressMode::Send);

    // Both events reach the main window inside Idle: the click must be lost, while Escape must be
    // remembered.
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    ui.Idle();
    EXPECT_EQ(clicks, 0);
    // Escape counts as an interrupt, not as a press of the transfer's Cancel.
    EXPECT_FALSE(ui.ProgressCancelRequested());
    // Reading the interrupt clears it, so the second query has to answer false.
    EXPECT_TRUE(ui.InterruptRequested());
    EXPECT_FALSE(ui.InterruptRequested());  // told once

    // The same wait again, but the click now goes to the progress box, whose input is let through.
    QTimer::singleShot(
        0, [&] { QTest::mouseClick(ui.CurrentProgressBox()->CancelButton(), Qt::LeftButton); });
    ui.Idle();
    EXPECT_TRUE(ui.ProgressCancelRequested());
    ui.HideProgress();

    QTest::mouseClick(button, Qt::LeftButton);  // outside a wait, input works
    // Exactly one: the click made during the wait was discarded, not kept for later.
    EXPECT_EQ(clicks, 1);
}

namespace {

TEST(ShellUserInterface, TheSplashShowsTheStartUpStepAndClearsIt) {
    CShellUserInterface ui;
    ui.ShowStep("Connecting to COM1 (/dev/ttyS0)");  // no splash yet: nothing to show it on
    ui.ShowSplash();
    ASSERT_NE(ui.Splash(), nullptr);
    ui.ShowStep("Loading the device list");
    EXPECT_EQ(ui.Splash()->StepText(), QStringLiteral("Loading the device list"));
    // The core's texts are single bytes, as the data files are.
    ui.ShowStep("Selecting M\xB5P-12");
    // Read as a single-byte character, 0xB5 is U+00B5; as UTF-8 the lone byte would be invalid.
    // The escape ends before P, which is no hex digit.
    EXPECT_EQ(ui.Splash()->StepText(), QString::fromUtf8("Selecting M\u00B5P-12"));
    ui.ShowStep("");
    EXPECT_TRUE(ui.Splash()->StepText().isEmpty());
    ui.HideSplash();
}

}  // namespace
