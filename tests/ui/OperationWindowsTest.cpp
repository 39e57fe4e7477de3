// The windows of the device operations: the please-wait box keeps counting while
// the core waits, and the parameter dialogs bind their models as the person uses
// them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

#include "UiTestSupport.h"
#include "catalogue/Device.h"
#include "operations/LimitsDlg.h"
#include "operations/SecurityFuseDlg.h"
#include "ui/QtUserInterface.h"
#include "ui/WaitWindows.h"
#include "ui/dialogs/OperationDialogs.h"

namespace {

TEST(OperationWindows, PleaseWaitBoxShowsTheTimeWhileTheCoreWaits) {
    CQtUserInterface ui;
    ui.ShowWaitBox({6014, "Programming", "Programming Device"});
    auto* box = static_cast<CWaitWindow*>(ui.CurrentWaitBox());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->ElapsedText(), QStringLiteral("Elapsed 0:00:00"));
    // What a wait for the programmer does: the idle hook every 30 ms, nothing else.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1300) {
        QTest::qSleep(30);
        ui.Idle();
    }
    EXPECT_EQ(box->ElapsedText(), QStringLiteral("Elapsed 0:00:01"));
    ui.HideWaitBox();
}

TEST(OperationWindows, LimitsTakeUpperCaseAndARefusalSelectsTheBoxAtFault) {
    CDevice eprom("27C010-XX", "0710E6");
    eprom.topAddress = 0xFFFF;
    CMemoryLimits limits;
    limits.SetDeviceStop(0xFFFF);
    CLimitsDlg model(eprom, limits, 0xFFFFF);
    const int result = RunDialog<CLimitsDialog>(
        model,
        [](CLimitsDialog& window) {
            QLineEdit* stop = window.Box(LimitsDlg::kDeviceStop);
            stop->setFocus();
            stop->selectAll();
            QTest::keyClicks(stop, "1ffffff");
            EXPECT_EQ(stop->text(), QStringLiteral("1FFFFF"));
            // OK: the model refuses with its box; the focus goes back to the stop.
            WhenModalOpens([](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->text(), QStringLiteral("Device Stop Must Be Less Than Device Size"));
                box->accept();
            });
            QTest::keyClick(window.Box(LimitsDlg::kRamStart), Qt::Key_Return);
            EXPECT_TRUE(window.isVisible());
            // The box's own focus, which the window gets back once it is active.
            EXPECT_EQ(window.focusWidget(), stop);
            EXPECT_EQ(stop->selectedText(), QStringLiteral("1FFFFF"));
        },
        Qt::Key_Escape);
    EXPECT_EQ(result, IDCANCEL);
}

TEST(OperationWindows, SecurityFuseListFollowsTheCheckBoxAndItsSelectionIsTheMask) {
    CDevice micro("87C52", "1");
    micro.fuseValid[0] = micro.fuseValid[2] = 1;
    CSecurityFuseDlg model(micro, false, 0);
    const int result = RunDialog<CSecurityFuseDialog>(
        model,
        [](CSecurityFuseDialog& window) {
            EXPECT_FALSE(window.Fuses()->isEnabled());
            window.Enable()->click();
            EXPECT_TRUE(window.Fuses()->isEnabled());
            window.Fuses()->item(1)->setSelected(true);
        },
        Qt::Key_Return);
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(model.enabled);
    EXPECT_EQ(model.mask, 0x4u);
}

}  // namespace
