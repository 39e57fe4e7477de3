#include "ui/dialogs/DialogWindows.h"

#include <QDialog>

#include "common/Dialog.h"

std::unique_ptr<QDialog> CreateDialogWindow(CDialog& model, CUserInterface& ui, QWidget* parent) {
    (void)ui;
    (void)parent;
    switch (model.TemplateId()) {
        default:
            return nullptr;
    }
}
