/*
 * Drives the device selection dialog with key presses, clicks and row changes, then checks both
 * what the window shows and what the model holds once it has closed. Each test builds its own
 * catalogue, makes a model with a starting device, and hands the model to RunDialog, whose
 * callback runs inside the open window. If the callback leaves the window visible, RunDialog
 * presses Return, so the checks after it read the choice that OK left in the model. Choices are
 * compared as pointers into the catalogue, which therefore has to outlive the model.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>

#include "UiTestSupport.h"
#include "catalogue/DeviceSelectDlg.h"
#include "catalogue/ManufacturerList.h"
#include "ui/dialogs/DeviceSelectDialog.h"

namespace {

// The tests address entries by position, so the order of the Add calls matters: row 0 is AMD, row
// 1 Atmel and row 2 the manufacturer without devices. The device indices used in the expectations
// follow the AddDevice order in the same way.
struct Catalogue {
    CManufacturerList list;
    CManufacturer* amd;
    CManufacturer* atmel;
    CManufacturer* empty;
    Catalogue() {
        amd = list.Add("AMD");
        amd->AddDevice("AM27C256", "0A1B2C");
        amd->AddDevice("AM27C512", "0A1B3C");
        atmel = list.Add("Atmel");
        // This code ends in B2C like that of AM27C256, while the other two Atmel codes share
        // nothing of the kind. The first test relies on that when it moves from AMD to Atmel and
        // expects this device to be selected.
        atmel->AddDevice("AT27C256R", "0F7B2C");
        atmel->AddDevice("AT28C64", "111111");
        atmel->AddDevice("AT29C010", "222222");
        empty = list.Add("Blank Corp");
    }
};

// Joins both columns into one string, such as "AM28|0A1B", so that a single comparison covers name
// and code. With no current item it gives an empty string instead of dereferencing null.
QString CurrentDevice(CDeviceSelectDialog& window) {
    QTreeWidgetItem* item = window.Devices()->currentItem();
    return item ? item->text(0) + QLatin1Char('|') + item->text(1) : QString();
}

}  // namespace

TEST(SelectDeviceDialog, SearchSelectsByPrefixAndOkTakesTheSelection) {
    Catalogue catalogue;
    CDeviceSelectDlg model(catalogue.list, catalogue.amd, catalogue.amd->Devices()[0]);
    const int result = RunDialog<CDeviceSelectDialog>(model, [](CDeviceSelectDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Select Device"));
        EXPECT_EQ(window.Manufacturers()->count(), 3);
        EXPECT_EQ(window.Manufacturers()->currentItem()->text(), QStringLiteral("AMD"));
        EXPECT_EQ(CurrentDevice(window), QStringLiteral("AM27C256|0A1B2C"));
        EXPECT_EQ(window.ManufacturerSearch()->text(), QStringLiteral("AMD"));
        EXPECT_EQ(window.DeviceSearch()->text(), QStringLiteral("AM27C256"));
        EXPECT_TRUE(window.ManufacturerSearch()->hasFocus());

        // Typing replaces the selected text; "at" picks Atmel, ignoring case, and
        // the device of the same code pattern is selected there.
        window.ManufacturerSearch()->selectAll();
        // The keys go to the line edit one at a time, so the search runs on "a" and then on "at",
        // as it would under a person's hands.
        QTest::keyClicks(window.ManufacturerSearch(), "at");
        EXPECT_EQ(window.Manufacturers()->currentItem()->text(), QStringLiteral("Atmel"));
        EXPECT_EQ(window.Devices()->topLevelItemCount(), 3);
        EXPECT_EQ(CurrentDevice(window), QStringLiteral("AT27C256R|0F7B2C"));
        // These keys are added to the text already there, so the box now holds "atzz".
        QTest::keyClicks(window.ManufacturerSearch(), "zz");  // no match: nothing moves
        EXPECT_EQ(window.Manufacturers()->currentItem()->text(), QStringLiteral("Atmel"));

        window.DeviceSearch()->setFocus();
        // Clearing first matters here: the box still holds the name of the selected device, and
        // typed keys would be added to it.
        window.DeviceSearch()->clear();
        QTest::keyClicks(window.DeviceSearch(), "at29");
        EXPECT_EQ(CurrentDevice(window), QStringLiteral("AT29C010|222222"));
        // The key is sent to the search box, not to the list. The selection goes from the third
        // Atmel device to the second, which is why Devices()[1] is expected at the end.
        QTest::keyClick(window.DeviceSearch(), Qt::Key_Up);  // the arrows move the list
        EXPECT_EQ(CurrentDevice(window), QStringLiteral("AT28C64|111111"));
    });
    EXPECT_EQ(result, IDOK);
    // Pointer equality shows that the model refers to the catalogue's own entry and not merely to
    // one with the same name.
    EXPECT_EQ(model.chosenManufacturer, catalogue.atmel);
    EXPECT_EQ(model.chosenDevice, catalogue.atmel->Devices()[1]);
}

TEST(SelectDeviceDialog, AManufacturerWithoutDevicesKeepsTheDialogOpenOnOk) {
    Catalogue catalogue;
    CDeviceSelectDlg model(catalogue.list, catalogue.amd, catalogue.amd->Devices()[0]);
    QString refusal;
    const int result = RunDialog<CDeviceSelectDialog>(
        model,
        [&refusal](CDeviceSelectDialog& window) {
            // Row 2 is the manufacturer without devices, so after this there is nothing for OK to
            // take.
            window.Manufacturers()->setCurrentRow(2);
            EXPECT_EQ(window.Devices()->topLevelItemCount(), 0);
            // This must be registered before accept(). Its timer can fire only from an event loop,
            // so it does not run between here and accept(); fired any earlier, it would find this
            // dialog, which is modal too, and cast it to a message box.
            WhenModalOpens([&refusal](QWidget* box) {
                refusal = static_cast<QMessageBox*>(box)->text();
                static_cast<QMessageBox*>(box)->accept();
            });
            window.accept();
            EXPECT_TRUE(window.isVisible());
            // Going back to a manufacturer that has devices lets the Return sent by RunDialog
            // succeed. Without it the same refusal would appear again, with no action left to
            // answer it.
            window.Manufacturers()->setCurrentRow(0);
        },
        Qt::Key_Return);
    EXPECT_EQ(refusal, QStringLiteral("Please Select A Device"));
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(model.chosenDevice, catalogue.amd->Devices()[0]);
}

TEST(SelectDeviceDialog, DoubleClickOnADeviceActsAsOk) {
    Catalogue catalogue;
    // The dialog starts on the device at index 2 and the click lands on index 1, so the final
    // check can pass only if the click changed the selection.
    CDeviceSelectDlg model(catalogue.list, catalogue.atmel, catalogue.atmel->Devices()[2]);
    const int result = RunDialog<CDeviceSelectDialog>(model, [](CDeviceSelectDialog& window) {
        QTreeWidget* devices = window.Devices();
        QTreeWidgetItem* item = devices->topLevelItem(1);
        // visualItemRect gives coordinates of the viewport, so the click has to be sent to the
        // viewport and not to the tree widget itself.
        const QPoint centre = devices->visualItemRect(item).center();
        QTest::mouseDClick(devices->viewport(), Qt::LeftButton, {}, centre);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(model.chosenDevice, catalogue.atmel->Devices()[1]);
}

// Typed text that matches no device is shown so and moves nothing; a search by
// any part of a name finds devices of every manufacturer; the devices last
// chosen are listed, and picking one selects it.
TEST(SelectDeviceDialog, NoMatchIsShownContainsFindsAnywhereAndRecentDevicesComeBack) {
    Catalogue catalogue;
    CDeviceSelectDlg model(catalogue.list, catalogue.amd, catalogue.amd->Devices()[0]);
    const int result = RunDialog<CDeviceSelectDialog>(model, [](CDeviceSelectDialog& window) {
        EXPECT_EQ(window.Recent()->count(), 0);
        EXPECT_FALSE(window.NoMatch()->isVisible());
        window.DeviceSearch()->setFocus();
        // The box starts with the current device's name in it. Selecting it all makes the first
        // key replace that name, so the search text is exactly "29f".
        window.DeviceSearch()->selectAll();
        QTest::keyClicks(window.DeviceSearch(), "29f");
        EXPECT_TRUE(window.NoMatch()->isVisible());
        EXPECT_EQ(window.NoMatch()->text(), QStringLiteral("no device starts with '29f'"));
        EXPECT_EQ(CurrentDevice(window), QStringLiteral("AM27C256|0A1B2C")) << "nothing moved";
        // The manufacturer box serves as the untinted reference, so no particular colour is fixed
        // here.
        EXPECT_NE(window.DeviceSearch()->palette().color(QPalette::Base),
                  window.ManufacturerSearch()->palette().color(QPalette::Base))
            << "the box is tinted";
        // Lets pending layout and paint events run first, so that the picture shows the notice in
        // its place.
        QApplication::processEvents();
        window.grab().save(
            QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures/select-device-no-match.png"));
        QTest::keyClick(window.DeviceSearch(), Qt::Key_Backspace);
        QTest::keyClick(window.DeviceSearch(), Qt::Key_Backspace);
        EXPECT_FALSE(window.NoMatch()->isVisible()) << "'2' begins no name either";

        // "c256" is inside names of two manufacturers.
        window.ContainsSearch()->setFocus();
        // The capitals match the stored names, and the text sits in the middle of them: AM27C256
        // and AT27C256R contain it, AM27C512 does not.
        QTest::keyClicks(window.ContainsSearch(), "C256");
        QStringList found;
        for (int i = 0; i < window.Found()->count(); ++i)
            found << window.Found()->item(i)->text();
        // The order expected is that of the catalogue, AMD before Atmel, with two spaces between
        // manufacturer and device.
        EXPECT_EQ(found, (QStringList{"AMD  AM27C256", "Atmel  AT27C256R"}));
        window.Found()->setCurrentRow(1);
        EXPECT_EQ(window.Manufacturers()->currentItem()->text(), QStringLiteral("Atmel"));
        EXPECT_EQ(CurrentDevice(window), QStringLiteral("AT27C256R|0F7B2C"));
    });
    EXPECT_EQ(result, IDOK);
    // Stops the test here on a mismatch, because the second half expects the same device to come
    // back.
    ASSERT_EQ(model.chosenDevice, catalogue.atmel->Devices()[0]);

    // Starts on AM27C512, a device that neither recent entry names, so any unwanted move of the
    // selection would be noticed.
    CDeviceSelectDlg again(catalogue.list, catalogue.amd, catalogue.amd->Devices()[1]);
    // An entry the catalogue no longer holds is listed and selects nothing.
    again.recentDevices = {"Atmel\tAT27C256R", "Gone\tOLD1"};
    RunDialog<CDeviceSelectDialog>(again, [](CDeviceSelectDialog& window) {
        // A failed ASSERT returns from this callback only. RunDialog then still presses Return, so
        // the dialog does not stay open.
        ASSERT_EQ(window.Recent()->count(), 2);
        EXPECT_EQ(window.Recent()->item(0)->text(), QStringLiteral("Atmel  AT27C256R"));
        // The missing entry is picked first, while the starting device is still selected, to show
        // that it moves nothing. It also makes the later step to row 0 a real change of row, and
        // Qt signals a current row only when it changes.
        window.Recent()->setCurrentRow(1);
        EXPECT_EQ(CurrentDevice(window), QStringLiteral("AM27C512|0A1B3C")) << "nothing moved";
        window.Recent()->setCurrentRow(0);
        EXPECT_EQ(CurrentDevice(window), QStringLiteral("AT27C256R|0F7B2C"));
    });
    EXPECT_EQ(again.chosenDevice, catalogue.atmel->Devices()[0]);
}
