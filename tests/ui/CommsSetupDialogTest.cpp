/*
 * Checks that the communication setup dialog and its model stay in step while ports, parity and
 * device paths are changed. Each test builds a model from a stored choice and a path for each
 * port, and RunDialog opens a window on it, runs the callback inside and closes it, with OK where
 * no key is given. The callbacks act on the widgets; the model is compared during the dialog or
 * after it. Device paths belong to ports, so changing the port swaps the path shown, and text
 * typed for one port must survive a visit to another.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "CommsChoice.h"
#include "UiTestSupport.h"
#include "app/CommsSetupDlg.h"
#include "ui/QtUserInterface.h"
#include "ui/dialogs/CommsSetupDialog.h"

namespace {

// The position is the port index: 0 to 3 are the COM ports and 4 to 6 the LPT ports. Index 1 is a
// USB path, so that a test opened on COM2 can match a detected device.
std::array<std::string, kPortCount> Paths() {
    return {"/dev/ttyS0",    "/dev/ttyUSB0",  "/dev/ttyS2",   "/dev/ttyS3",
            "/dev/parport0", "/dev/parport1", "/dev/parport2"};
}

}  // namespace

TEST(CommsSetupDialog, OpensOnTheStoredChoiceAndTheDataBitsFollowTheParity) {
    // The arguments are port index, baud rate, data bits, stop bits and parity. The stored 8 data
    // bits do not go with even parity, so the model must already hold 7 when the dialog opens.
    CCommsSetupDlg model(CommsChoice(1, 57600, 8, 2, 'E'), Paths(),
                         {"/dev/ttyACM0", "/dev/ttyUSB0"});
    const int result = RunDialog<CCommsSetupDialog>(model, [&model](CCommsSetupDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Communication Setup"));
        EXPECT_EQ(window.PortList()->currentText(), QStringLiteral("COM2"));
        EXPECT_EQ(window.PortList()->count(), 7);
        EXPECT_EQ(window.BaudList()->currentText(),
                  QStringLiteral("1200"));  // 57600 is not offered
        EXPECT_EQ(window.StopBitsList()->currentText(), QStringLiteral("2"));
        EXPECT_EQ(window.ParityList()->currentText(), QStringLiteral("Even"));
        EXPECT_EQ(model.choice.dataBits, 7);
        EXPECT_EQ(window.DevicePath()->currentText(), QStringLiteral("/dev/ttyUSB0"));
        EXPECT_EQ(window.DevicePath()->count(), 2);  // the detected devices are offered

        window.ParityList()->setFocus();
        // Keys go through the list's own handling, as a user's would. Without parity there are 8
        // data bits, with it 7, so the two together always make 8.
        QTest::keyClick(window.ParityList(), Qt::Key_Home);  // "None"
        EXPECT_EQ(model.choice.parity, 'N');
        EXPECT_EQ(model.choice.dataBits, 8);
        QTest::keyClick(window.ParityList(), Qt::Key_Down);  // "Odd"
        EXPECT_EQ(model.choice.parity, 'O');
        EXPECT_EQ(model.choice.dataBits, 7);
    });
    EXPECT_EQ(result, IDOK);
    // The rate shown in place of 57600 is also what OK stores, though nobody touched the list.
    EXPECT_EQ(model.choice.baudRate, 1200u);
    EXPECT_EQ(model.choice.portIndex, 1);
}

TEST(CommsSetupDialog, DevicePathFollowsThePortAndTakesWhatIsTyped) {
    // No devices are detected here, so the text in the field can come only from the stored paths.
    CCommsSetupDlg model(CommsChoice(0, 9600, 8, 1, 'N'), Paths(), {});
    const int result = RunDialog<CCommsSetupDialog>(model, [](CCommsSetupDialog& window) {
        EXPECT_EQ(window.DevicePath()->currentText(), QStringLiteral("/dev/ttyS0"));
        window.PortList()->setCurrentIndex(4);
        EXPECT_EQ(window.DevicePath()->currentText(), QStringLiteral("/dev/parport0"));
        window.PortList()->setCurrentIndex(2);
        QLineEdit* edit = window.DevicePath()->lineEdit();
        // Selects the old path first, so that typing replaces /dev/ttyS2 and does not add to it.
        edit->selectAll();
        QTest::keyClicks(edit, "/tmp/vantor-pty");
        // Going to COM4 and back shows that the typed path was kept for COM3 and did not leak into
        // its neighbour.
        window.PortList()->setCurrentIndex(3);
        EXPECT_EQ(window.DevicePath()->currentText(), QStringLiteral("/dev/ttyS3"));
        window.PortList()->setCurrentIndex(2);
        EXPECT_EQ(window.DevicePath()->currentText(), QStringLiteral("/tmp/vantor-pty"));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(model.choice.portIndex, 2);
    EXPECT_EQ(model.devicePaths[2], "/tmp/vantor-pty");
    EXPECT_EQ(model.devicePaths[0], "/dev/ttyS0");
}

TEST(CommsSetupDialog, EscapeCancels) {
    CCommsSetupDlg model(CommsChoice(0, 9600, 8, 1, 'N'), Paths(), {});
    EXPECT_EQ(RunDialog<CCommsSetupDialog>(
                  model, [](CCommsSetupDialog&) {}, Qt::Key_Escape),
              IDCANCEL);
}

TEST(CommsSetupDialog, ShowsWhyTheLastAttemptFailedOnlyWhenOneDid) {
    CCommsSetupDlg model(CommsChoice(0, 9600, 8, 1, 'N'), Paths(), {});
    RunDialog<CCommsSetupDialog>(model, [](CCommsSetupDialog& window) {
        // Without a failure text the label does not exist at all, so the search by object name
        // finds nothing.
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("LastFailure")), nullptr);
    });
    // The same model is opened a second time, so the failure text is the only difference between
    // the two dialogs.
    model.lastFailure = "COM1 (/dev/ttyS0): permission denied";
    RunDialog<CCommsSetupDialog>(model, [](CCommsSetupDialog& window) {
        const QLabel* failure = window.findChild<QLabel*>(QStringLiteral("LastFailure"));
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->text(), QStringLiteral("COM1 (/dev/ttyS0): permission denied"));
    });
}

TEST(CommsSetupDialog, ADetectedAdapterIsListedWithItsProductAndTheFieldTakesItsPath) {
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K5Q2X-if00-port0";
    // The stored path of port 1 is the second entry of this list, so the dialog opens there and
    // one Up key reaches the by-id entry.
    CCommsSetupDlg model(CommsChoice(1, 9600, 8, 1, 'N'), Paths(),
                         {{byId, "FT232R USB UART"}, {"/dev/ttyUSB0", "FT232R USB UART"}});
    const int result = RunDialog<CCommsSetupDialog>(model, [&](CCommsSetupDialog& window) {
        QComboBox* path = window.DevicePath();
        // The list entry carries the product in brackets, but the field and the model must take
        // the bare path, since that is what gets opened.
        EXPECT_EQ(path->itemText(0), QString::fromStdString(byId + " (FT232R USB UART)"));
        // Opened on ttyUSB0, then the by-id entry picked from the list by keyboard.
        EXPECT_EQ(path->currentText(), QStringLiteral("/dev/ttyUSB0"));
        path->setFocus();
        QTest::keyClick(path, Qt::Key_Up);
        EXPECT_EQ(path->currentText(), QString::fromStdString(byId));
        // Checked while the dialog is still open: a pick from the list reaches the model at once,
        // before OK.
        EXPECT_EQ(model.DevicePath(), byId);
        QTest::keyClick(path, Qt::Key_Down);
        EXPECT_EQ(path->currentText(), QStringLiteral("/dev/ttyUSB0"));
        // Ends on the by-id entry, so that OK leaves that path in slot 1.
        QTest::keyClick(path, Qt::Key_Up);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(model.devicePaths[1], byId);
}

TEST(CommsSetupDialog, AnLptPortShowsItsRegistersEntryAndTakesWhatIsTyped) {
    CCommsSetupDlg model(CommsChoice(0, 9600, 8, 1, 'N'), Paths(), {});
    // Counted from LPT1, so the slot is the port index minus 4: list index 5 is LPT2 and shows
    // slot 1.
    model.parportPaths = {"", "/dev/parport3", ""};
    const int result = RunDialog<CCommsSetupDialog>(model, [](CCommsSetupDialog& window) {
        // isHidden reports the widget's own state, whether or not the windows around it are on
        // screen.
        EXPECT_TRUE(window.ParportPath()->isHidden());  // COM1
        window.PortList()->setCurrentIndex(5);          // LPT2
        EXPECT_FALSE(window.ParportPath()->isHidden());
        EXPECT_EQ(window.ParportPath()->text(), QStringLiteral("/dev/parport3"));
        window.PortList()->setCurrentIndex(4);  // LPT1: empty, the search
        EXPECT_EQ(window.ParportPath()->text(), QString());
        EXPECT_EQ(window.ParportPath()->placeholderText(),
                  QStringLiteral("the parport at 0x378, 0x278 or 0x3BC, else /dev/parport0"));
        QTest::keyClicks(window.ParportPath(), "/dev/parport1");
        // Passes through COM2, where the field is hidden, to show that the typed path comes back
        // with LPT1.
        window.PortList()->setCurrentIndex(1);
        EXPECT_TRUE(window.ParportPath()->isHidden());
        window.PortList()->setCurrentIndex(4);
        EXPECT_EQ(window.ParportPath()->text(), QStringLiteral("/dev/parport1"));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(model.parportPaths[0], "/dev/parport1");
    // LPT2 was only looked at, so its entry must be unchanged.
    EXPECT_EQ(model.parportPaths[1], "/dev/parport3");
}
