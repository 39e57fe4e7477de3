// Every dialog works from the keyboard alone: Tab reaches each control in the
// order they stand, Return is OK and Escape is Cancel from wherever the focus is
// (a focused push button answers Return itself, as buttons do).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "UiTestSupport.h"
#include "app/AboutBox.h"
#include "app/AppExitDlg.h"
#include "app/AppSettings.h"
#include "app/CommsSetupDlg.h"
#include "app/ProgrammerInfo.h"
#include "app/SessionDocument.h"
#include "catalogue/BitModeDlg.h"
#include "catalogue/Device.h"
#include "catalogue/DeviceSelectDlg.h"
#include "catalogue/ManufacturerList.h"
#include "catalogue/ResultDlg.h"
#include "operations/DeviceNumberDlg.h"
#include "operations/LimitsDlg.h"
#include "operations/ProgramChecksDlg.h"
#include "operations/SecurityFuseDlg.h"
#include "operations/StatisticsDlg.h"
#include "testing/FakeSystem.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/AppExitDialog.h"
#include "ui/dialogs/BitModeDialog.h"
#include "ui/dialogs/CommsSetupDialog.h"
#include "ui/dialogs/DataPathDialog.h"
#include "ui/dialogs/DeviceSelectDialog.h"
#include "ui/dialogs/OperationDialogs.h"
#include "ui/dialogs/ResponseOptionsDialog.h"
#include "ui/dialogs/ResultDialog.h"
#include "ui/dialogs/StatisticsDialog.h"

namespace {

// A control by its number, a button by its text in brackets.
QString Stop(QWidget* widget) {
    // With no focus the text "(none)" lands in the compared list, so the failure shows where the
    // focus was lost.
    if (!widget)
        return QStringLiteral("(none)");
    // Check boxes and radio buttons are abstract buttons too, so they also appear in brackets. The
    // text keeps its & mark, as in "[&Browse]".
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return QLatin1Char('[') + button->text() + QLatin1Char(']');
    return widget->objectName();
}

using Check = std::function<void(QWidget&)>;
// Opens the dialog on a fresh model, runs check in it and closes it with key.
using Runner = std::function<int(const Check&, Qt::Key)>;

// Window is named by the caller and Model is deduced. The wrapper hands the concrete window on as
// a plain QWidget, which lets dialogs of different types share one Runner type. The model is taken
// by reference, so a test can inspect it after the dialog has closed.
template <class Window, class Model>
int Open(Model& model, const Check& check, Qt::Key key) {
    return RunDialog<Window>(
        model, [&check](Window& window) { check(window); }, key);
}

// One dialog with its expected Tab order: stops[0] has the focus on opening and stops[i] is
// reached after i Tabs. Both table-driven tests rely on this, so a control added to a dialog needs
// its entry at the right position.
struct DialogCase {
    const char* name;
    Runner run;
    // The focus on opening, then each Tab until it comes round again.
    QStringList stops;
};

// Each runner builds its model as a local, so every call starts from the same state, whatever an
// earlier run changed. The model outlives its window because Open returns only after the dialog
// has closed.
std::vector<DialogCase> Cases() {
    return {
        {"About",
         [](const Check& check, Qt::Key key) {
             CProgrammerInfo info;
             info.modelName = "NIMBO";
             CFakeSystem system;
             CAboutBox model(info, system);
             return Open<CAboutDialog>(model, check, key);
         },
         {"[OK]"}},
        {"Select Device",
         [](const Check& check, Qt::Key key) {
             CManufacturerList catalogue;
             CManufacturer* amd = catalogue.Add("AMD");
             // One maker with one device, both preselected, so the dialog opens with a complete
             // selection.
             amd->AddDevice("AM27C256", "0A1B2C");
             CDeviceSelectDlg model(catalogue, amd, amd->Devices()[0]);
             return Open<CDeviceSelectDialog>(model, check, key);
         },
         {"8156", "8045", "8157", "8010", "[OK]", "[Cancel]"}},
        {"Communication Setup",
         [](const Check& check, Qt::Key key) {
             CAppSettings choice;
             choice.portIndex = 0;
             choice.baudRate = 9600;
             choice.parity = 'N';
             CCommsSetupDlg model(choice,
                                  {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3",
                                   "/dev/parport0", "/dev/parport1", "/dev/parport2"},
                                  {});
             // Makes the dialog show its failure label as well, which must not become a Tab stop:
             // it is missing from the list below.
             model.lastFailure = "COM1 (/dev/ttyS0): no programmer answers";
             return Open<CCommsSetupDialog>(model, check, key);
         },
         {"8015", "DevicePath", "8016", "8017", "8018", "[OK]", "[Cancel]"}},
        {"Programmer Data File Options",
         [](const Check& check, Qt::Key key) {
             CDataPathDlg model("/opt/data/");
             return Open<CDataPathDialog>(model, check, key);
         },
         {"8090", "[&Browse]", "[OK]", "[Cancel]"}},
        {"Application Exit",
         [](const Check& check, Qt::Key key) {
             CAppExitDlg model(true);
             return Open<CAppExitDialog>(model, check, key);
         },
         {"[OK]", "[Cancel]", "[Return Programmer To Local Mode]"}},
        {"Response Window Options",
         [](const Check& check, Qt::Key key) {
             CSessionDocument document;
             CResponseOptionsDlg model(document);
             return Open<CResponseOptionsDialog>(model, check, key);
         },
         {"8050", "[&Highlight Last Message]", "[OK]", "[Cancel]"}},
        {"Result",
         [](const Check& check, Qt::Key key) {
             CResultDlg model("Device Selection Error", "Device Not Supported By Programmer");
             return Open<CResultDialog>(model, check, key);
         },
         {"[OK]"}},
        {"Statistics",
         [](const Check& check, Qt::Key key) {
             // Here the buttons come first: the focus opens on OK, passes Reset and then visits
             // the eight numbered fields.
             CStatistics counts;
             CStatisticsDlg model(counts);
             return Open<CStatisticsDialog>(model, check, key);
         },
         {"[OK]", "[&Reset Stats]", "8092", "8094", "8096", "8095", "8097", "8093", "8099",
          "8098"}},
        {"Programmer Bit Modes",
         [](const Check& check, Qt::Key key) {
             CDevice wide("27C1024", "0A1B2C");
             wide.dataWidth = 16;
             wide.bitMode = 9177;
             CBitModeDlg model(wide, 1, 0);
             return Open<CBitModeDialog>(model, check, key);
         },
         {"8029", "[OK]", "[Cancel]"}},
        {"RAM And Device Limits",
         [](const Check& check, Qt::Key key) {
             CDevice eprom("27C010-XX", "0710E6");
             // The device stop below is set to the same address, so the limits span the whole
             // part: 0 to 0x1FFFF is 131072 locations.
             eprom.topAddress = 0x1FFFF;
             CMemoryLimits limits;
             limits.SetDeviceStop(0x1FFFF);
             CLimitsDlg model(eprom, limits, 0xFFFFF);
             return Open<CLimitsDialog>(model, check, key);
         },
         {"8030", "8031", "8034", "[OK]", "[Cancel]"}},
        {"Security Fuse Selection",
         [](const Check& check, Qt::Key key) {
             CDevice micro("87C52", "1");
             // Marks two fuses as valid, so the dialog has fuses to offer.
             micro.fuseValid[0] = micro.fuseValid[1] = 1;
             CSecurityFuseDlg model(micro, true, 1);
             return Open<CSecurityFuseDialog>(model, check, key);
         },
         {"[&Enable Security Fuses]", "8162", "[OK]", "[Cancel]"}},
        {"Program Checks",
         [](const Check& check, Qt::Key key) {
             CProgramChecksDlg model(7, kPreCheckNone, kPostCheckNone);
             return Open<CProgramChecksDialog>(model, check, key);
         },
         {"8165", "8166", "[OK]", "[Cancel]"}},
        {"Select Device Number",
         [](const Check& check, Qt::Key key) {
             CDeviceNumberDlg model(true);
             return Open<CDeviceNumberDialog>(model, check, key);
         },
         {"[Device &0]", "[OK]", "[Cancel]"}},
    };
}

// The focus widget is looked up again for each key because the previous Tab has moved it. Some
// widget must hold the focus when this is called with a count above zero.
void Tab(int times) {
    for (int i = 0; i < times; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}

}  // namespace

// Records the focus on opening and after each Tab, one Tab for each stop, so the last one has to
// land on the first control again. Four stops give five entries; a dialog with only OK gives
// "[OK]" twice. A control that is skipped, added or moved changes the list.
TEST(DialogKeyboard, TabVisitsEveryControlInTheOrderTheyStand) {
    for (const DialogCase& c : Cases()) {
        QStringList seen;
        c.run(
            [&seen, &c](QWidget&) {
                // Taken before the first Tab, since the initial focus is part of the expected
                // order.
                seen << Stop(QApplication::focusWidget());
                for (qsizetype i = 1; i <= c.stops.size(); ++i) {
                    Tab(1);
                    seen << Stop(QApplication::focusWidget());
                }
            },
            Qt::Key_Escape);
        QStringList expected = c.stops;
        expected << c.stops.front();  // and round to the start
        // Not fatal, so one wrong dialog does not hide the results of the others; the name tells
        // which one it was.
        EXPECT_EQ(seen, expected) << c.name;
    }
}

// Opens a new dialog for each pair of stop and key, because the key closes it. The data path
// dialog has four stops: Escape is tried at all of them and Return at "8090" and "[OK]", which
// makes six runs.
TEST(DialogKeyboard, ReturnIsOkAndEscapeIsCancelFromEveryControl) {
    for (const DialogCase& c : Cases()) {
        for (qsizetype stop = 0; stop < c.stops.size(); ++stop) {
            // Anything in brackets counts as a button here, including check boxes such as
            // "[&Highlight Last Message]", so Return is not tried on those either.
            const QString at = c.stops[stop];
            // A focused button other than OK answers Return with its own action.
            const bool ownButton = at.startsWith(QLatin1Char('[')) && at != QStringLiteral("[OK]");
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
                if (key == Qt::Key_Return && ownButton)
                    continue;
                // As many Tabs as the stop's index lead from the opening focus to that stop; index
                // 0 presses none.
                const int result = c.run([stop](QWidget&) { Tab(int(stop)); }, key);
                EXPECT_EQ(result, key == Qt::Key_Return ? IDOK : IDCANCEL)
                    << c.name << " at " << at.toStdString() << " key " << key;
            }
        }
    }
}

TEST(DialogKeyboard, MnemonicsReachTheirControls) {
    // Static, so the lambdas below can use it without capturing it.
    static int browsed = 0;
    // Stands in for the folder chooser, so Browse opens no further modal window; it counts the
    // call and returns an empty choice.
    CDataPathDialog::browseForFolder = [](QWidget*, const QString&, const QString&) {
        ++browsed;
        return QString();
    };
    CDataPathDlg path("/opt/data/");
    Open<CDataPathDialog>(
        path,
        [](QWidget& window) {
            QTest::keyClick(&window, Qt::Key_B, Qt::AltModifier);
            // A mnemonic presses its button visibly, and clicks when it comes up.
            EXPECT_TRUE(QTest::qWaitFor([] { return browsed == 1; }, 2000));
        },
        Qt::Key_Escape);
    EXPECT_EQ(browsed, 1);
    // The hook is a static member shared by all uses of the dialog, so it is cleared before
    // anything else opens one.
    CDataPathDialog::browseForFolder = nullptr;

    CStatistics statistics;
    // Records results first, so that the reset has something to clear.
    statistics.AddProgramPassed(4);
    CStatisticsDlg statisticsDialog(statistics);
    Open<CStatisticsDialog>(
        statisticsDialog,
        [&statistics](QWidget& window) {
            QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
            EXPECT_TRUE(
                QTest::qWaitFor([&statistics] { return statistics.programmedHandled == 0; }, 2000));
        },
        Qt::Key_Escape);
    // Still zero after Escape: Reset acts on the counts when pressed, and cancelling the dialog
    // does not bring them back.
    EXPECT_EQ(statistics.programmedHandled, 0u);

    CSessionDocument document;
    CResponseOptionsDlg options(document);
    Open<CResponseOptionsDialog>(
        options,
        [](QWidget& window) {
            QTest::keyClick(&window, Qt::Key_H, Qt::AltModifier);
            auto* box = window.findChild<QCheckBox*>(QStringLiteral("8051"));
            ASSERT_NE(box, nullptr);
            // Polls for up to two seconds, because the box changes only when the animated press is
            // released.
            EXPECT_TRUE(QTest::qWaitFor([box] { return box->isChecked(); }, 2000));
            // A field's mnemonic moves the focus at once, so no wait is needed. It also takes the
            // focus to a field, from which the closing Return means OK.
            QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("8050"));
        },
        Qt::Key_Return);
    // The ticked box has reached the document by the time the dialog has been closed with OK.
    EXPECT_TRUE(document.HighlightLast());

    CManufacturerList catalogue;
    catalogue.Add("AMD")->AddDevice("AM27C256", "0A1B2C");
    // The null pointers open the dialog with no maker or device chosen, so the mnemonics are tried
    // without a selection.
    CDeviceSelectDlg select(catalogue, nullptr, nullptr);
    Open<CDeviceSelectDialog>(
        select,
        [](QWidget& window) {
            // Goes to the device field first. The Tab order above starts at 8156, so testing Alt+M
            // alone could pass without the focus having moved.
            QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("8157"));
            QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("8156"));
        },
        Qt::Key_Escape);
}
