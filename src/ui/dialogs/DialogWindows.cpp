#include "ui/dialogs/DialogWindows.h"

#include <QDialog>

#include "app/CommsSetup.h"
#include "common/Dialog.h"
#include "resources/DialogIds.h"
#include "ui/dialogs/CommsSetupDialog.h"

std::unique_ptr<QDialog> CreateDialogWindow(CDialog& model, CUserInterface& ui, QWidget* parent) {
    switch (model.TemplateId()) {
        case CommsSetupDlg::kTemplate:
            return std::make_unique<CCommsSetupDialog>(static_cast<CCommsSetupDlg&>(model), ui,
                                                       parent);
        default:
            return nullptr;
    }
}
