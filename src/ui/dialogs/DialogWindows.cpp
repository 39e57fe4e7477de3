/*
 * Turns a dialog model into the window that displays it. CreateDialogWindow reads the model's
 * template number, and each case pairs one window class with one model class and hands both to
 * Bind. Bind confirms that the model really is of that class before building the window over it. A
 * null result means that no window was built, either because the number has no case or because the
 * model's type did not fit it.
 */
#include "ui/dialogs/DialogWindows.h"

#include <QDialog>

#include "app/AboutBox.h"
#include "app/AppExitDlg.h"
#include "app/AppSettings.h"
#include "app/CommsSetupDlg.h"
#include "app/SessionDocument.h"
#include "catalogue/BitModeDlg.h"
#include "catalogue/DeviceSelectDlg.h"
#include "catalogue/ResultDlg.h"
#include "common/Dialog.h"
#include "editor/EditorDialogs.h"
#include "editor/KeypadDlg.h"
#include "operations/DeviceNumberDlg.h"
#include "operations/LimitsDlg.h"
#include "operations/ProgramChecksDlg.h"
#include "operations/SecurityFuseDlg.h"
#include "operations/StatisticsDlg.h"
#include "resources/DialogIds.h"
#include "serialisation/SerialisationDlg.h"
#include "transfer/FileOptionsDlg.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/AppExitDialog.h"
#include "ui/dialogs/BitModeDialog.h"
#include "ui/dialogs/CommsSetupDialog.h"
#include "ui/dialogs/DataPathDialog.h"
#include "ui/dialogs/DeviceSelectDialog.h"
#include "ui/dialogs/EditorDialogs.h"
#include "ui/dialogs/FileOptionsDialog.h"
#include "ui/dialogs/OperationDialogs.h"
#include "ui/dialogs/ResponseOptionsDialog.h"
#include "ui/dialogs/ResultDialog.h"
#include "ui/dialogs/SerialisationDialog.h"
#include "ui/dialogs/StatisticsDialog.h"
#include "ui/dialogs/UpdateDialog.h"
#include "update/UpdateDlg.h"

namespace {

// The switch holds only a CDialog, while the windows want their own model class, so the type is
// recovered at run time. QDialog is the common return type because CFileOptionsDialog derives from
// QFileDialog and not from CModelDialog.
template <class Window, class Model>
std::unique_ptr<QDialog> Bind(CDialog& model, CUserInterface& ui, QWidget* parent) {
    auto* typed = dynamic_cast<Model*>(&model);
    // A template number that matches a model of another class ends here, and the caller sees the
    // same null as for an unknown number.
    if (!typed)
        return nullptr;
    // The caller owns the window through the returned pointer. A Qt parent also deletes its
    // children, so with a parent given the pointer must let go of the window before the parent is
    // destroyed.
    return std::make_unique<Window>(*typed, ui, parent);
}

}  // namespace

// A new dialog needs its own case here, with a template number no other case uses, since duplicate
// labels do not compile.
std::unique_ptr<QDialog> CreateDialogWindow(CDialog& model, CUserInterface& ui, QWidget* parent) {
    switch (model.TemplateId()) {
        case AboutBox::kTemplate:
            return Bind<CAboutDialog, CAboutBox>(model, ui, parent);
        case ExitDlg::kTemplate:
            return Bind<CAppExitDialog, CAppExitDlg>(model, ui, parent);
        case DataPathDlg::kTemplate:
            return Bind<CDataPathDialog, CDataPathDlg>(model, ui, parent);
        case CommsSetupDlg::kTemplate:
            return Bind<CCommsSetupDialog, CCommsSetupDlg>(model, ui, parent);
        case BitModeDlg::kTemplate:
            return Bind<CBitModeDialog, CBitModeDlg>(model, ui, parent);
        case ResultDlg::kTemplate:
            return Bind<CResultDialog, CResultDlg>(model, ui, parent);
        case StatisticsDlg::kTemplate:
            return Bind<CStatisticsDialog, CStatisticsDlg>(model, ui, parent);
        case DeviceSelectDlg::kTemplate:
            return Bind<CDeviceSelectDialog, CDeviceSelectDlg>(model, ui, parent);
        case UpdateDlg::kTemplate:
            return Bind<CUpdateDialog, CUpdateDlg>(model, ui, parent);
        case ResponseOptionsDlg::kTemplate:
            return Bind<CResponseOptionsDialog, CResponseOptionsDlg>(model, ui, parent);
        case LimitsDlg::kTemplate:
            return Bind<CLimitsDialog, CLimitsDlg>(model, ui, parent);
        case SecurityFuseDlg::kTemplate:
            return Bind<CSecurityFuseDialog, CSecurityFuseDlg>(model, ui, parent);
        case ProgramChecksDlg::kTemplate:
            return Bind<CProgramChecksDialog, CProgramChecksDlg>(model, ui, parent);
        case DeviceNumberDlg::kTemplate:
            return Bind<CDeviceNumberDialog, CDeviceNumberDlg>(model, ui, parent);
        case FillDlg::kTemplate:
            return Bind<CFillDialog, CFillDlg>(model, ui, parent);
        case BlockMoveDlg::kTemplate:
            return Bind<CBlockMoveDialog, CBlockMoveDlg>(model, ui, parent);
        case GotoDlg::kTemplate:
            return Bind<CGotoDialog, CGotoDlg>(model, ui, parent);
        case KeypadDlg::kTemplate:
            return Bind<CKeypadDialog, CKeypadDlg>(model, ui, parent);
        case SerialisationDlg::kTemplate:
            return Bind<CSerialisationDialog, CSerialisationDlg>(model, ui, parent);
        case SerialAddressDlg::kTemplate:
            return Bind<CSerialAddressDialog, CSerialAddressDlg>(model, ui, parent);
        // This window is a whole file dialog with the options panel added to it, so it does not
        // inherit the accept and reject of CModelDialog and has its own.
        case FileOptionsPanel::kTemplate:
            return Bind<CFileOptionsDialog, CFileOptionsDlg>(model, ui, parent);
        default:
            return nullptr;
    }
}
