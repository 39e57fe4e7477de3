/*
 * Works the serialisation dialog and its address dialog through their controls and checks what
 * reaches the settings. Controls are found by the ids in the SerialisationDlg namespace, and
 * RunDialog ends the window with Return in the first test and Escape in the second. The values
 * pass through two stages: a dialog first changes the model, and only OK in the main dialog
 * carries them on to the CSerialSettings. The tests therefore look at both after the window has
 * closed.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "UiTestSupport.h"
#include "catalogue/Device.h"
#include "resources/DialogIds.h"
#include "serialisation/SerialisationDlg.h"
#include "ui/dialogs/SerialisationDialog.h"

namespace {

// Pending events are processed before the grab, so that layout and state changes made just before
// are in the picture.
void Picture(QWidget& window, const char* name) {
    const QString dir = QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures");
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(
        window.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
}

// A top address of 0xFF gives the device 256 addresses, few enough for the address test to meet
// the top one.
CDevice SmallDevice() {
    CDevice device("27C020", "0710E6");
    device.topAddress = 0xFF;
    device.dataWidth = 8;
    return device;
}

TEST(SerialisationDialog, BindsTheModelAndTakesItsValuesOnOk) {
    CDevice device = SmallDevice();
    CSerialSettings settings;
    settings.bytesUsed = 2;
    // The device address field shows the first of these two, padded to eight hex digits: 0x10
    // becomes 00000010.
    settings.digitAddress[0] = 0x10;
    settings.digitAddress[1] = 0x11;
    CSerialisationDlg model(settings, &device, 0, 4, nullptr);
    const int result = RunDialog<CSerialisationDialog>(model, [](CSerialisationDialog& window) {
        using namespace SerialisationDlg;
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Serialisation"));
        EXPECT_TRUE(window.Control<QGroupBox>(kPlacementGroup)->isVisible());
        EXPECT_FALSE(window.Control<QLineEdit>(kNextValue)->isEnabled());
        EXPECT_EQ(window.Control<QLineEdit>(kDeviceAddress)->text(), QStringLiteral("00000010"));
        // Serialisation starts switched off, so the next value can't be edited until this click.
        window.Control<QCheckBox>(kEnable)->click();
        EXPECT_TRUE(window.Control<QLineEdit>(kNextValue)->isEnabled());
        // The socket number needs more than the enable box: it stays disabled until the placement
        // is set to index 2, which the settings return as OneSocket.
        EXPECT_FALSE(window.Control<QLineEdit>(kSocket)->isEnabled());
        window.Control<QComboBox>(kPlacement)->setCurrentIndex(2);
        EXPECT_TRUE(window.Control<QLineEdit>(kSocket)->isEnabled());
        window.Control<QPushButton>(kSocketUp)->click();
        EXPECT_EQ(window.Control<QLineEdit>(kSocket)->text(), QStringLiteral("2"));
        // Hex is chosen before the value is typed, as "1a" holds a letter digit. The field turns
        // it into upper case while it is typed, not only on OK.
        window.Control<QRadioButton>(kHex)->click();
        EXPECT_EQ(window.Control<QLabel>(kNextValueBase)->text(), QStringLiteral("Hex"));
        QLineEdit* next = window.Control<QLineEdit>(kNextValue);
        next->selectAll();
        QTest::keyClicks(next, QStringLiteral("1a"));
        EXPECT_EQ(next->text(), QStringLiteral("1A"));
        Picture(window, "SerialisationDialog");
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(model.enabledResult, 1);
    EXPECT_EQ(settings.storage, SerialStorage::Hex);
    EXPECT_EQ(settings.nextValue, "1A");
    EXPECT_EQ(settings.placement, SerialPlacement::OneSocket);
    EXPECT_EQ(settings.socketNumber, 2);
}

TEST(SerialisationDialog, OneSocketHidesThePlacementAndConfigureOpensTheAddresses) {
    CDevice device = SmallDevice();
    CSerialSettings settings;
    // Digits are counted from 0, so with three bytes used Digit(2) is the last one enabled and
    // Digit(3) the first one disabled.
    settings.bytesUsed = 3;
    CSerialisationDlg model(settings, &device, 1, 1, nullptr);
    CQtUserInterface ui;
    RunDialog<CSerialisationDialog>(
        model,
        [](CSerialisationDialog& window) {
            EXPECT_FALSE(window.Control<QGroupBox>(SerialisationDlg::kPlacementGroup)->isVisible());
            // Armed before Configure is clicked, because the click returns only once the address
            // dialog has closed.
            WhenModalOpens([](QWidget* modal) {
                auto* addresses = qobject_cast<CSerialAddressDialog*>(modal);
                ASSERT_NE(addresses, nullptr);
                EXPECT_EQ(addresses->windowTitle(), QStringLiteral("Customize Serial Address"));
                EXPECT_TRUE(addresses->Digit(2)->isEnabled());
                EXPECT_FALSE(addresses->Digit(3)->isEnabled());
                // The button is found by its object name, which is its id written as a decimal
                // number.
                addresses
                    ->findChild<QPushButton*>(QString::number(SerialAddressDlg::kResetBigEndian))
                    ->click();
                // The reset puts digit 1 at the device's top address, 0xFF, and digit 2 one below
                // it.
                EXPECT_EQ(addresses->Digit(1)->text(), QStringLiteral("FF"));
                EXPECT_EQ(addresses->Digit(2)->text(), QStringLiteral("FE"));
                Picture(*addresses, "SerialAddressDialog");
                // This Return accepts the address dialog alone. The main dialog stays open and
                // gets Escape from RunDialog later.
                QTest::keyClick(addresses, Qt::Key_Return);
            });
            window.Control<QPushButton>(SerialisationDlg::kConfigure)->click();
            EXPECT_EQ(window.Control<QLineEdit>(SerialisationDlg::kDeviceAddress)->text(),
                      QStringLiteral("00000000"));
        },
        Qt::Key_Escape, &ui);
    // Cancel: the addresses taken in the address dialog are not the settings'.
    EXPECT_EQ(settings.digitAddress[1], 0u);
    // The accepted addresses did reach the model, which shows that the zero in the settings comes
    // from the Cancel and not from a reset that did nothing.
    EXPECT_EQ(model.addresses[1], 0xFFu);
}

}  // namespace
