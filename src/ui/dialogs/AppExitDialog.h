/*
 * Declares a thin view of the exit question, whose answer lives in the model.
 */
#pragma once

#include "ui/dialogs/ModelDialog.h"

class CAppExitDlg;
class QCheckBox;

// "Application Exit": the question and the return-to-local-mode box.
class CAppExitDialog : public CModelDialog {
    Q_OBJECT
public:
    CAppExitDialog(CAppExitDlg& model, CUserInterface& ui, QWidget* parent);

    QCheckBox* ReturnToLocal() const { return m_returnToLocal; }

protected:
    void Load() override;
    void Store() override;

private:
    // Held by reference, so the model has to outlive the dialog.
    CAppExitDlg& m_model;
    QCheckBox* m_returnToLocal;
};
