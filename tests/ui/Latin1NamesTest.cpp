#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include "UiTestSupport.h"
#include "app/AppSettings.h"
#include "app/SessionDocument.h"
#include "catalogue/DeviceSelectDlg.h"
#include "catalogue/ManufacturerList.h"
#include "ui/StatusView.h"
#include "ui/dialogs/DataPathDialog.h"
#include "ui/dialogs/DeviceSelectDialog.h"

// Names in the data files are single-byte text: the lists show each byte as
// its Latin-1 letter, and what the person types finds them by those bytes.
TEST(Latin1Names, TheSelectDeviceListsShowAndFindNamesByTheirBytes) {
    CManufacturerList list;
    CManufacturer* maker = list.Add("M\xFCller");
    maker->AddDevice("27C512", "0A1B2C");
    maker->AddDevice("M\xB5P-12", "0A1B3C");
    CDeviceSelectDlg model(list, maker, maker->Devices()[0]);
    const int result = RunDialog<CDeviceSelectDialog>(model, [](CDeviceSelectDialog& window) {
        EXPECT_EQ(window.Manufacturers()->item(0)->text(), QString::fromUtf16(u"M\u00FCller"));
        EXPECT_EQ(window.ManufacturerSearch()->text(), QString::fromUtf16(u"M\u00FCller"));
        EXPECT_EQ(window.Devices()->topLevelItem(1)->text(0), QString::fromUtf16(u"M\u00B5P-12"));
        window.DeviceSearch()->setFocus();
        window.DeviceSearch()->clear();
        QTest::keyClicks(window.DeviceSearch(), QString::fromUtf16(u"m\u00B5"));
        ASSERT_NE(window.Devices()->currentItem(), nullptr);
        EXPECT_EQ(window.Devices()->currentItem()->text(0), QString::fromUtf16(u"M\u00B5P-12"));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(model.chosenDevice, maker->Devices()[1]);
    EXPECT_EQ(model.chosenDevice->Name(), "M\xB5P-12");
}

namespace {

QImage ResponseWindowShowing(const std::string& line) {
    CSessionDocument document;
    CStatusView view(document);
    view.resize(320, 120);
    view.show();
    document.AddText(line);
    document.UpdateAllViews();
    return view.grab().toImage();
}

}  // namespace

// A byte the UTF-8 decoder cannot take would be drawn as the replacement
// character, the same picture as a name whose letter was lost on the way.
TEST(Latin1Names, TheResponseWindowShowsTheNameNotAReplacementCharacter) {
    const QImage name = ResponseWindowShowing("M\xB5P-12 Selected");
    name.save(QStringLiteral(VANTOR_BINARY_DIR "/latin1-response-window.png"));
    EXPECT_NE(name, ResponseWindowShowing("M\xEF\xBF\xBDP-12 Selected"));
    EXPECT_EQ(name, ResponseWindowShowing("M\xB5P-12 Selected"));
}

// A data directory whose bytes are not UTF-8 (a Latin-1 "\xE4") survives the
// dialog when the person presses OK without editing it.
TEST(Latin1Names, AnUneditedDataDirectoryKeepsItsBytes) {
    CDataPathDlg model("/srv/d\xE4ten/");
    EXPECT_EQ(RunDialog<CDataPathDialog>(model, [](CDataPathDialog&) {}), IDOK);
    EXPECT_EQ(model.directory, "/srv/d\xE4ten/");

    CDataPathDlg edited("/srv/d\xE4ten/");
    EXPECT_EQ(RunDialog<CDataPathDialog>(edited,
                                         [](CDataPathDialog& window) {
                                             window.Directory()->setText(
                                                 QString::fromUtf16(u"/srv/d\u00E4ten"));
                                         }),
              IDOK);
    EXPECT_EQ(edited.directory, "/srv/d\xC3\xA4ten/");  // typed: the locale's UTF-8
}
