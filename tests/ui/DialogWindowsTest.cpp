/*
 * Opens the dialog windows, works them with key presses and clicks, and checks both what they show
 * and what reaches the model behind them. A test builds a model, hands it to RunDialog with a
 * callback that gets the open window, and afterwards checks the model or the returned code.
 * RunDialog then closes the dialog itself: with no key given the result is IDOK, with
 * Qt::Key_Escape it is IDCANCEL. Where an action opens a message box on top, WhenModalOpens has to
 * be called before that action, because the action returns after the box has been answered.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTest>

#include "UiTestSupport.h"
#include "app/AboutBox.h"
#include "app/AppExitDlg.h"
#include "app/AppSettings.h"
#include "app/ProgrammerInfo.h"
#include "app/SessionDocument.h"
#include "catalogue/BitModeDlg.h"
#include "catalogue/Device.h"
#include "catalogue/ResultDlg.h"
#include "editor/EditorDialogs.h"
#include "operations/DeviceNumberDlg.h"
#include "operations/StatisticsDlg.h"
#include "testing/FakeSystem.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/AppExitDialog.h"
#include "ui/dialogs/BitModeDialog.h"
#include "ui/dialogs/DataPathDialog.h"
#include "ui/dialogs/EditorDialogs.h"
#include "ui/dialogs/OperationDialogs.h"
#include "ui/dialogs/ResponseOptionsDialog.h"
#include "ui/dialogs/ResultDialog.h"
#include "ui/dialogs/StatisticsDialog.h"

TEST(AboutDialog, ShowsTheModelsTextsAndHidesTheSerialRowWhenNoneWasReported) {
    // The first identity is shown as a serial number; "00000001" is the value that hides controls
    // 3004 and 3007.
    for (const char* identity : {"12345678", "00000001"}) {
        CProgrammerInfo info;
        info.modelName = "NIMBO";
        info.version = "V2.01";
        info.identity = identity;
        CFakeSystem system;
        // 20 * 1024 * 1024 is 20971520 bytes, which the box has to show as "20MB Free".
        system.freeSpace = 20ull * 1024 * 1024;
        CAboutBox model(info, system);
        // The std::string makes this a comparison of characters; two const char pointers would be
        // compared by address.
        const bool shown = std::string(identity) != "00000001";
        RunDialog<CAboutDialog>(model, [shown, identity](CAboutDialog& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("About Vantor 95 Windows Application"));
            EXPECT_EQ(window.Control(3006)->text(), QStringLiteral("5.90.95"));
            EXPECT_EQ(window.Control(3003)->text(), QStringLiteral("NIMBO"));
            EXPECT_EQ(window.Control(3005)->text(), QStringLiteral("V2.01"));
            EXPECT_EQ(window.Control(8012)->text(), QStringLiteral("20MB Free"));
            // isVisible() is true only while the dialog itself is on screen, so this check has to
            // run inside the callback.
            EXPECT_EQ(window.Control(3004)->isVisible(), shown);
            EXPECT_EQ(window.Control(3007)->isVisible(), shown);
            if (shown) {
                EXPECT_EQ(window.Control(3004)->text(), QString::fromLatin1(identity));
            }
        });
    }
}

TEST(AppExitDialog, TheBoxIsTickedByThePersonAndDisabledWhereLocalModeCannotBeReached) {
    // The constructor argument decides whether the check box can be used. It does not tick the
    // box, which starts clear in this case too.
    CAppExitDlg allowed(true);
    EXPECT_EQ(RunDialog<CAppExitDialog>(allowed,
                                        [](CAppExitDialog& window) {
                                            EXPECT_EQ(window.windowTitle(),
                                                      QStringLiteral("Application Exit"));
                                            EXPECT_FALSE(window.ReturnToLocal()->isChecked());
                                            // Space toggles the box as a person would. The tick
                                            // reaches returnToLocal when the dialog closes with
                                            // OK.
                                            QTest::keyClick(window.ReturnToLocal(), Qt::Key_Space);
                                        }),
              IDOK);
    EXPECT_TRUE(allowed.returnToLocal);

    // OK still works with the box disabled, and the model's flag stays false.
    CAppExitDlg refused(false);
    EXPECT_EQ(RunDialog<CAppExitDialog>(refused,
                                        [](CAppExitDialog& window) {
                                            EXPECT_FALSE(window.ReturnToLocal()->isEnabled());
                                        }),
              IDOK);
    EXPECT_FALSE(refused.returnToLocal);

    CAppExitDlg cancelled(true);
    EXPECT_EQ(RunDialog<CAppExitDialog>(
                  cancelled, [](CAppExitDialog&) {}, Qt::Key_Escape),
              IDCANCEL);
}

TEST(DataPathDialog, BrowseFillsTheFieldTypingStopsAtEightyAndOkEndsInASlash) {
    // Static, so that the lambda below can read it without a capture while the test changes the
    // answer between two clicks on Browse.
    static QString browsed;
    // Replaces the folder chooser with a stub that returns at once. The hook is a static member
    // and outlives this test, so the last line of the test clears it again.
    CDataPathDialog::browseForFolder = [](QWidget*, const QString& title, const QString&) {
        EXPECT_EQ(title, QStringLiteral("Select Directory for DAT files"));
        return browsed;
    };
    CDataPathDlg model("/opt/vantor/data/");
    RunDialog<CDataPathDialog>(model, [](CDataPathDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Programmer Data File Options"));
        EXPECT_EQ(window.Directory()->text(), QStringLiteral("/opt/vantor/data/"));
        // An empty answer from the chooser must leave the field as it was, not blank it.
        browsed.clear();  // the browser was cancelled
        window.BrowseButton()->click();
        EXPECT_EQ(window.Directory()->text(), QStringLiteral("/opt/vantor/data/"));
        browsed = QStringLiteral("/home/lab/DevFiles");
        window.BrowseButton()->click();
        EXPECT_EQ(window.Directory()->text(), QStringLiteral("/home/lab/DevFiles"));
    });
    // The field held "/home/lab/DevFiles" without a final slash; the slash is added on the way
    // from the field to the model.
    EXPECT_EQ(model.directory, "/home/lab/DevFiles/");

    CDataPathDlg typed("");
    RunDialog<CDataPathDialog>(typed, [](CDataPathDialog& window) {
        // A hundred characters are typed and the last twenty are dropped by the field.
        QTest::keyClicks(window.Directory(), QString(100, QLatin1Char('d')));
        EXPECT_EQ(window.Directory()->text().size(), 80);
    });
    // The limit of 80 applies to the field, not to the result: with the added slash the directory
    // is 81 characters long.
    EXPECT_EQ(typed.directory, std::string(80, 'd') + "/");
    CDataPathDialog::browseForFolder = nullptr;
}

TEST(StatisticsDialog, ShowsTheCountersAndResetZeroesThem) {
    // The counters are raised after the model is built and are cleared later through the window,
    // so the model has to work on this very object and not on a copy.
    CStatistics counts;
    CStatisticsDlg model(counts);
    counts.AddProgramPassed(5);
    counts.AddProgramFailed(2);
    counts.AddVerifyPassed(3);
    RunDialog<CStatisticsDialog>(model, [&counts](CStatisticsDialog& window) {
        // 5 passed and 2 failed make 7 handled. No failed verify is added, so boxes 8093 and 8099
        // both read 3.
        EXPECT_EQ(window.Box(8092)->text(), QStringLiteral("7"));
        EXPECT_EQ(window.Box(8094)->text(), QStringLiteral("5"));
        EXPECT_EQ(window.Box(8096)->text(), QStringLiteral("2"));
        EXPECT_EQ(window.Box(8093)->text(), QStringLiteral("3"));
        EXPECT_EQ(window.Box(8099)->text(), QStringLiteral("3"));
        EXPECT_TRUE(window.Box(8092)->isReadOnly());
        EXPECT_EQ(window.ResetButton()->text(), QStringLiteral("&Reset Stats"));
        // Reset asks first, No by default: Return keeps the counts.
        QString asked;
        WhenModalOpens([&asked](QWidget* box) {
            asked = static_cast<QMessageBox*>(box)->text();
            EXPECT_EQ(static_cast<QMessageBox*>(box)->defaultButton()->text(), "&No");
            QTest::keyClick(box, Qt::Key_Return);
        });
        window.ResetButton()->click();
        EXPECT_EQ(asked, QStringLiteral("Reset all the statistics to zero?"));
        EXPECT_EQ(counts.programmedHandled, 7u);
        EXPECT_EQ(window.Box(8092)->text(), QStringLiteral("7"));
        // The second time Yes is clicked explicitly, since Return would pick the default button
        // and keep the counts.
        WhenModalOpens([](QWidget* box) {
            static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
        });
        window.ResetButton()->click();
        EXPECT_EQ(counts.programmedHandled, 0u);
        // The streamed control number tells which box failed, as the text alone would be the same
        // for each of them.
        for (int control : CStatisticsDlg::kControls)
            EXPECT_EQ(window.Box(control)->text(), QStringLiteral("0")) << control;
    });
    // Reset has to clear the verify counters too, not just the programming ones checked inside the
    // callback.
    EXPECT_EQ(counts.verifyPassed, 0u);
}

TEST(BitModeDialog, ListsTheModesAndShowsTheLanesOfAWideDevice) {
    CDevice wide("27C1024", "0A1B2C");
    wide.dataWidth = 16;
    // The dialog opens with the row of this mode selected, so the id has to be one that the list
    // for a 16-bit device contains.
    wide.bitMode = 9177;  // "16 Bit Even"
    CBitModeDlg model(wide, BitModeFamily::SingleSocket);
    RunDialog<CBitModeDialog>(model, [](CBitModeDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Programmer Bit Modes"));
        // Fatal, because currentItem() is dereferenced next. An ASSERT inside a callback leaves
        // just the callback; the test itself goes on after RunDialog.
        ASSERT_EQ(window.Modes()->count(), 4);
        EXPECT_EQ(window.Modes()->currentItem()->text(), QStringLiteral("16 Bit Even"));
        EXPECT_TRUE(window.Control(8052)->isVisible());
        EXPECT_EQ(window.Control(8054)->text(), QStringLiteral("Odd Addresses"));
        window.Modes()->setFocus();
        // Home selects the first row, and the lane texts follow the selection at once: 8054
        // changes from "Odd Addresses" to "Even Addresses" before OK is pressed.
        QTest::keyClick(window.Modes(), Qt::Key_Home);  // "16 Bit Odd"
        EXPECT_EQ(window.Control(8054)->text(), QStringLiteral("Even Addresses"));
        EXPECT_EQ(window.Control(8055)->text(), QStringLiteral("Odd Addresses"));
    });
    EXPECT_EQ(model.chosenId, 9176);

    // An 8-bit device gets three modes instead of four and has no lanes to show, so both 8052 and
    // 8053 are hidden.
    CDevice narrow("27C256", "0A1B2C");
    narrow.dataWidth = 8;
    CBitModeDlg narrowModel(narrow, BitModeFamily::SingleSocket);
    RunDialog<CBitModeDialog>(
        narrowModel,
        [](CBitModeDialog& window) {
            EXPECT_EQ(window.Modes()->count(), 3);
            EXPECT_FALSE(window.Control(8052)->isVisible());
            EXPECT_FALSE(window.Control(8053)->isVisible());
        },
        Qt::Key_Escape);
}

TEST(ResultDialog, CarriesTheCaptionAndTheText) {
    CResultDlg model("Device Selection Error", "Device Not Supported By Programmer");
    RunDialog<CResultDialog>(model, [](CResultDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Device Selection Error"));
        EXPECT_EQ(window.Message()->text(), QStringLiteral("Device Not Supported By Programmer"));
    });
}

TEST(ResponseOptionsDialog, ShowsTheOptionsAndRefusesALimitOutOfRange) {
    CSessionDocument document;
    CResponseOptionsDlg model(document);
    QString refusal;
    const int result =
        RunDialog<CResponseOptionsDialog>(model, [&](CResponseOptionsDialog& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Response Window Options"));
            EXPECT_EQ(window.Messages()->text(), QStringLiteral("25"));
            EXPECT_FALSE(window.Highlight()->isChecked());
            // Selecting first makes the digit replace the old text. Typed beside the 25 it could
            // give 253, which lies within 4 to 1024 and would be accepted.
            window.Messages()->selectAll();
            QTest::keyClicks(window.Messages(), "3");
            WhenModalOpens([&refusal](QWidget* box) {
                refusal = static_cast<QMessageBox*>(box)->text();
                static_cast<QMessageBox*>(box)->accept();
            });
            // Called directly, so that the refusal happens while the callback can still look: 3 is
            // below 4, the dialog stays open and the document keeps 25.
            window.accept();
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(document.MessageLimit(), 25u);
            // The corrected value is left in the field for the OK that RunDialog gives after the
            // callback; the document takes 10 and the highlight flag then.
            window.Messages()->selectAll();
            QTest::keyClicks(window.Messages(), "10");
            window.Highlight()->click();
        });
    EXPECT_EQ(refusal, QStringLiteral("Please enter an integer between 4 and 1024."));
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(document.MessageLimit(), 10u);
    EXPECT_TRUE(document.HighlightLast());
}

// The small dialogs hold their whole title, every label of a control has its
// accelerator, read-only boxes look read-only, and the device-number prompt
// says what the devices are.
TEST(DialogFinish, TitlesFitLabelsHaveAcceleratorsAndReadOnlyBoxesLookSo) {
    // The width has to hold the title in bold plus three title bar heights. With a height of 24
    // and a title 150 pixels wide, the dialog must be at least 222 wide.
    const auto titleFits = [](QDialog& window) {
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        EXPECT_GE(window.width(), QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()) +
                                      3 * window.style()->pixelMetric(QStyle::PM_TitleBarHeight))
            << window.windowTitle().toStdString();
    };
    CGotoDlg gotoModel;
    RunDialog<CGotoDialog>(
        gotoModel, [&](CGotoDialog& window) { titleFits(window); }, Qt::Key_Escape);
    CDeviceNumberDlg number(false);
    RunDialog<CDeviceNumberDialog>(
        number,
        [&](CDeviceNumberDialog& window) {
            titleFits(window);
            EXPECT_TRUE(window.Explanation()->isVisible());
            EXPECT_TRUE(window.Explanation()->text().contains(QStringLiteral("low byte")));
            EXPECT_TRUE(window.Explanation()->text().contains(QStringLiteral("Device 1")));
        },
        Qt::Key_Escape);
    // The constructor argument changes the explanation: with true it has to mention "Device 3" as
    // well.
    CDeviceNumberDlg four(true);
    RunDialog<CDeviceNumberDialog>(
        four,
        [](CDeviceNumberDialog& window) {
            EXPECT_TRUE(window.Explanation()->text().contains(QStringLiteral("Device 3")));
        },
        Qt::Key_Escape);
    CSessionDocument document;
    CResponseOptionsDlg options(document);
    RunDialog<CResponseOptionsDialog>(
        options,
        [&](CResponseOptionsDialog& window) {
            titleFits(window);
            for (QLabel* label : window.findChildren<QLabel*>()) {
                // A buddy marks the label as belonging to a control. Labels without one are plain
                // text and need no accelerator.
                if (label->buddy()) {
                    EXPECT_TRUE(label->text().contains(QLatin1Char('&')))
                        << label->text().toStdString();
                }
            }
        },
        Qt::Key_Escape);
    CStatistics counts;
    CStatisticsDlg statistics(counts);
    RunDialog<CStatisticsDialog>(
        statistics,
        [](CStatisticsDialog& window) {
            QLineEdit* box = window.Box(8092);
            EXPECT_TRUE(box->isReadOnly());
            // Base is the background of a text field and Window that of the dialog; equal colours
            // make the box look like part of the dialog.
            EXPECT_EQ(box->palette().color(QPalette::Base), box->palette().color(QPalette::Window));
            // Each label of a box has an accelerator, and no two share one.
            QSet<QChar> seen;
            for (QLabel* label : window.findChildren<QLabel*>()) {
                if (!label->buddy())
                    continue;
                // indexOf gives -1 when there is no ampersand; the fatal check below stops before
                // that would be used as a position.
                const qsizetype amp = label->text().indexOf(QLatin1Char('&'));
                ASSERT_GE(amp, 0) << label->text().toStdString();
                // The letter after the ampersand is the accelerator. Lower case makes "&P" and
                // "&p" count as the same key.
                const QChar key = label->text().at(amp + 1).toLower();
                EXPECT_FALSE(seen.contains(key)) << label->text().toStdString();
                seen.insert(key);
            }
        },
        Qt::Key_Escape);
}
