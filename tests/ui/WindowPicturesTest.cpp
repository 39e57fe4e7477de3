// Every window of the shell, laid out as the person sees it: each is saved as a
// picture for review (build/tests/ui/pictures) and checked for text that does
// not fit where it is shown.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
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
#include "editor/EditorDialogs.h"
#include "editor/KeypadDlg.h"
#include "operations/DeviceNumberDlg.h"
#include "operations/LimitsDlg.h"
#include "operations/ProgramChecksDlg.h"
#include "operations/SecurityFuseDlg.h"
#include "operations/StatisticsDlg.h"
#include "testing/FakeSystem.h"
#include "ui/SplashWindow.h"
#include "ui/WaitWindows.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/AppExitDialog.h"
#include "ui/dialogs/BitModeDialog.h"
#include "ui/dialogs/CommsSetupDialog.h"
#include "ui/dialogs/DataPathDialog.h"
#include "ui/dialogs/DeviceSelectDialog.h"
#include "ui/dialogs/EditorDialogs.h"
#include "ui/dialogs/OperationDialogs.h"
#include "ui/dialogs/ResponseOptionsDialog.h"
#include "ui/dialogs/ResultDialog.h"
#include "ui/dialogs/StatisticsDialog.h"

namespace {

// Missing parents are created too, as saving a picture does not make directories. Calling it for
// each picture does no harm.
QString PictureDir() {
    const QString dir = QStringLiteral(VANTOR_BINARY_DIR "/tests/ui/pictures");
    QDir().mkpath(dir);
    return dir;
}

// Saves the window and fails for every visible text that is cut: a label,
// button or group title narrower or lower than the text needs.
void Inspect(QWidget& window, const char* name) {
    // Lets pending layout events finish, so that the sizes measured below are the ones shown in
    // the picture.
    QApplication::processEvents();
    const QPixmap picture = window.grab();
    ASSERT_FALSE(picture.isNull()) << name;
    EXPECT_TRUE(picture.save(PictureDir() + QLatin1Char('/') + QLatin1String(name) +
                             QStringLiteral(".png")))
        << name;
    // Captures only the name, which goes into each message so that a failure can be matched to its
    // picture.
    const auto check = [name](QWidget* widget, const QString& text) {
        // isVisibleTo ignores whether the window itself is on screen and skips only widgets hidden
        // within it. Empty texts cannot be cut and are passed over.
        if (!widget->isVisibleTo(widget->window()) || text.isEmpty())
            return;
        // Takes the larger value in each direction: hints of 60 by 24 and 80 by 20 give 80 by 24.
        // Only the width is used below.
        const QSize needed = widget->minimumSizeHint().expandedTo(widget->sizeHint());
        const bool wraps =
            qobject_cast<QLabel*>(widget) && static_cast<QLabel*>(widget)->wordWrap();
        // A wrapping label may be narrower than its hint, because its text continues on the next
        // line. For such labels only the height tells whether something is lost.
        if (!wraps) {
            EXPECT_GE(widget->width(), needed.width())
                << name << ": \"" << text.toStdString() << "\" is cut on the right";
        }
        // The height is measured against the minimum hint and not the preferred one, so a widget
        // may be lower than it would like as long as its minimum fits.
        EXPECT_GE(widget->height(), widget->minimumSizeHint().height())
            << name << ": \"" << text.toStdString() << "\" is cut at the foot";
    };
    // findChildren searches the whole tree below the window, so labels inside group boxes and
    // nested panels are checked too.
    for (QLabel* label : window.findChildren<QLabel*>())
        check(label, label->text());
    // Check boxes and radio buttons derive from QAbstractButton, so they are covered here along
    // with push buttons.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        check(button, button->text());
    for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
        // The title is measured in the group's own font, since a hint for the whole box would
        // mostly reflect its contents. The box must be wider than the title, not just equal to it.
        const int title = group->fontMetrics().horizontalAdvance(group->title());
        EXPECT_GT(group->width(), title) << name << ": group \"" << group->title().toStdString();
    }
    for (QAbstractScrollArea* area : window.findChildren<QAbstractScrollArea*>()) {
        // A visible horizontal bar means that the list or table is wider than its area, so part of
        // a row would be out of sight.
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
            << name << ": " << area->objectName().toStdString() << " scrolls sideways";
    }
    // The window itself fits its contents.
    EXPECT_GE(window.width(), window.minimumSizeHint().width()) << name;
    // Catches a window forced smaller than its layout allows, even where every single text above
    // still fits.
    EXPECT_GE(window.height(), window.minimumSizeHint().height()) << name;
}

// Only Window has to be named, as Model is deduced from the argument. The model is passed by
// reference and stays in use until the dialog has closed.
template <class Window, class Model>
void InspectDialog(Model& model, const char* name) {
    // Escape closes the dialog without accepting it, so a dialog that would refuse OK in its
    // present state can be pictured as well.
    RunDialog<Window>(
        model, [name](Window& window) { Inspect(window, name); }, Qt::Key_Escape);
}

// Returns a fresh copy on each call, so a test can change one field, as the parallel port case
// does, without affecting the other dialogs.
CAppSettings Serial9600() {
    CAppSettings settings;
    settings.portIndex = 0;
    settings.baudRate = 9600;
    settings.dataBits = 8;
    settings.stopBits = 1;
    settings.parity = 'N';
    return settings;
}

// The position in the array is the port index: 0 to 3 are the serial ports and 4 to 6 the parallel
// ones, so index 4 stands for /dev/parport0.
std::array<std::string, kPortCount> DefaultPaths() {
    return {"/dev/ttyS0",    "/dev/ttyS1",    "/dev/ttyS2",   "/dev/ttyS3",
            "/dev/parport0", "/dev/parport1", "/dev/parport2"};
}

}  // namespace

TEST(WindowPictures, InformationBoxes) {
    // The splash is a plain window and not a dialog run from a model, so it is shown and inspected
    // directly instead of through InspectDialog.
    CSplashWindow splash(nullptr);
    splash.show();
    Inspect(splash, "splash");

    CProgrammerInfo info;
    info.modelName = "NIMBO";
    info.version = "V2.01";
    info.identity = "12345678";
    CFakeSystem system;
    // Nine mebibytes, 9437184 bytes, from the fake system keep the figure independent of the
    // machine running the test.
    system.freeSpace = 9ull * 1024 * 1024;
    CAboutBox about(info, system);
    InspectDialog<CAboutDialog>(about, "about");
}

TEST(WindowPictures, StartUpAndSettingsDialogs) {
    CManufacturerList catalogue;
    // A long manufacturer name, and below it a long device name, put the widths of both lists to
    // the test.
    CManufacturer* amd = catalogue.Add("Advanced Micro Devices");
    amd->AddDevice("AM27C256", "0A1B2C");
    amd->AddDevice("AM29F040B-120PC", "0A1B3C");
    catalogue.Add("Atmel")->AddDevice("AT28C64", "111111");
    CDeviceSelectDlg select(catalogue, amd, amd->Devices()[1]);
    InspectDialog<CDeviceSelectDialog>(select, "select-device");

    CCommsSetupDlg comms(Serial9600(), DefaultPaths(), {"/dev/ttyUSB0"});
    InspectDialog<CCommsSetupDialog>(comms, "comms-setup");
    CCommsSetupDlg failed(Serial9600(), DefaultPaths(), {});
    // The text is set before the dialog is run, so the window is inspected with the failure
    // message taking up its room.
    failed.lastFailure = "COM1 (/dev/ttyS0): no programmer answers";
    InspectDialog<CCommsSetupDialog>(failed, "comms-setup-failure");
    CAppSettings lpt = Serial9600();
    lpt.portIndex = 4;
    CCommsSetupDlg parallel(lpt, DefaultPaths(), {});
    // Index 4 matches the port chosen above, so the picture shows the selected port with a path
    // other than its default one.
    parallel.devicePaths[4] = "/dev/lp0";
    InspectDialog<CCommsSetupDialog>(parallel, "comms-setup-lpt");

    CDataPathDlg dataPath("/home/lab/vantor/data/");
    InspectDialog<CDataPathDialog>(dataPath, "data-directory");

    CAppExitDlg exitBox(true);
    InspectDialog<CAppExitDialog>(exitBox, "application-exit");

    // The options model is built on this document, which therefore has to stay alive while the
    // dialog is open.
    CSessionDocument document;
    CResponseOptionsDlg options(document);
    InspectDialog<CResponseOptionsDialog>(options, "response-options");
}

TEST(WindowPictures, DeviceDialogs) {
    CResultDlg result("Device Selection Error", "Device Not Supported By Programmer");
    InspectDialog<CResultDialog>(result, "result");

    CStatistics statistics;
    // A count of seven digits shows whether large totals still fit beside their labels; the other
    // two are short.
    statistics.AddProgramPassed(1234567);
    statistics.AddProgramFailed(3);
    statistics.AddVerifyPassed(42);
    CStatisticsDlg statisticsDialog(statistics);
    InspectDialog<CStatisticsDialog>(statisticsDialog, "statistics");

    CDevice wide("27C1024", "0A1B2C");
    // Both fields are set before the model is built from the device, so the model sees the 16-bit
    // width from the start.
    wide.dataWidth = 16;
    wide.bitMode = 9177;
    CBitModeDlg bitModes(wide, 1, 0);
    InspectDialog<CBitModeDialog>(bitModes, "bit-modes");
}

TEST(WindowPictures, DeviceParameterDialogs) {
    CDevice eprom("27C010-XX", "0710E6");
    // The addresses count from zero, so 0x1FFFF is the last of 131072 locations. The device stop
    // below is set to the same value to keep limits and device in agreement.
    eprom.topAddress = 0x1FFFF;
    // Only fuses 0, 1 and 5 are marked valid, so the fuse dialog below is pictured with a mix and
    // not with all of them alike.
    eprom.fuseValid[0] = eprom.fuseValid[1] = eprom.fuseValid[5] = 1;
    CMemoryLimits limits;
    limits.SetDeviceStop(0x1FFFF);
    CLimitsDlg limitsDlg(eprom, limits, 0xFFFFF);
    InspectDialog<CLimitsDialog>(limitsDlg, "limits");

    // In binary 0x21 is 100001, with bits 0 and 5 set, the numbers of two of the three fuses
    // marked valid above.
    CSecurityFuseDlg fuses(eprom, true, 0x21);
    InspectDialog<CSecurityFuseDialog>(fuses, "security-fuses");

    CProgramChecksDlg checks(7, kPreCheckEmpty, kPostCheckChecksum);
    InspectDialog<CProgramChecksDialog>(checks, "program-checks");

    // The flag selects between two layouts, and each gets its own picture because a text may fit
    // in one and be cut in the other.
    CDeviceNumberDlg two(false);
    InspectDialog<CDeviceNumberDialog>(two, "device-number-two");
    CDeviceNumberDlg four(true);
    InspectDialog<CDeviceNumberDialog>(four, "device-number-four");
}

TEST(WindowPictures, WaitAndProgressBoxes) {
    // The waiting boxes are shown without an event loop of their own, so they need no key to close
    // them; each goes away at the end of its scope.
    CWaitWindow wait({6014, "Programming", "Programming Device"}, nullptr);
    wait.show();
    Inspect(wait, "please-wait");
    // One row for each box. The name is also the picture's file name, so it must be unique, or a
    // later picture would replace an earlier one. Two rows share template 6012 because their texts
    // differ in length.
    const struct {
        int templateId;
        const char* caption;
        const char* status;
        const char* name;
    } boxes[] = {
        {6012, "Memory CRC", "Calculating CRC", "please-wait-crc"},
        {6012, "Open Link Count", "Calculating Open Link Count", "please-wait-link-count"},
        {6013, "Memory Check Sum", "Calculating Check Sum", "please-wait-checksum"},
        {6015, "Device Verification", "Verifying Device", "please-wait-verify"},
        {6017, "Load Device", "Loading Device", "please-wait-load"},
    };
    for (const auto& box : boxes) {
        CWaitWindow other({box.templateId, box.caption, box.status}, nullptr);
        other.show();
        Inspect(other, box.name);
    }

    CTransferProgressWindow send(ProgressMode::Send, nullptr);
    // Progress is set before the window is shown, so the picture has a partly filled bar and a
    // percentage to fit. The receive box below gets another value for the same purpose.
    send.SetProgress(42);
    send.show();
    Inspect(send, "progress-send");

    CTransferProgressWindow receive(ProgressMode::Receive, nullptr);
    receive.SetProgress(17);
    receive.show();
    Inspect(receive, "progress-receive");
}

TEST(WindowPictures, MemoryEditorDialogs) {
    // 0x7FFFF is the last address of 524288 locations, and the block move dialog gets the same
    // value, so both are pictured with five-digit addresses.
    CFillDlg fill(0x7FFFF);
    InspectDialog<CFillDialog>(fill, "fill-memory");
    CBlockMoveDlg move(0x7FFFF);
    InspectDialog<CBlockMoveDialog>(move, "block-move");
    CGotoDlg go;
    InspectDialog<CGotoDialog>(go, "goto-address");
    // Three small callbacks take the place of the editor: commands go nowhere, and the second
    // answers false for kCmdVectorTest alone, so the keypad is built with one command treated
    // differently from the rest.
    CKeypadDlg keypad([](unsigned) {}, [](unsigned command) { return command != kCmdVectorTest; },
                      [] { return false; });
    InspectDialog<CKeypadDialog>(keypad, "keypad");
}
