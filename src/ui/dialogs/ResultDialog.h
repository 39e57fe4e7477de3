#pragma once

#include "ui/dialogs/ModelDialog.h"

class CResultDlg;
class QLabel;

// The result of a failed device command: its caption and text, and "OK".
class CResultDialog : public CModelDialog {
    Q_OBJECT
public:
    CResultDialog(CResultDlg& model, CUserInterface& ui, QWidget* parent);

    QLabel* Message() const { return m_message; }
    QLabel* Icon() const { return m_icon; }

private:
    QLabel* m_message;
    QLabel* m_icon;
};
