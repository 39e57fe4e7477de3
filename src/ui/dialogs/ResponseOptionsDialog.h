#pragma once

#include "ui/dialogs/ModelDialog.h"

class CResponseOptionsDlg;
class QCheckBox;
class QLineEdit;

// "Response Window Options": how many lines the window keeps, and whether the
// newest is highlighted.
class CResponseOptionsDialog : public CModelDialog {
    Q_OBJECT
public:
    CResponseOptionsDialog(CResponseOptionsDlg& model, CUserInterface& ui, QWidget* parent);

    QLineEdit* Messages() const { return m_messages; }
    QCheckBox* Highlight() const { return m_highlight; }

protected:
    void Load() override;
    void Store() override;

private:
    CResponseOptionsDlg& m_model;
    QLineEdit* m_messages;
    QCheckBox* m_highlight;
};
