#pragma once

#include "ui/dialogs/ModelDialog.h"

class CBitModeDlg;
class QLabel;
class QListWidget;

// "Programmer Bit Modes": the list of modes and the lane of each byte.
class CBitModeDialog : public CModelDialog {
    Q_OBJECT
public:
    CBitModeDialog(CBitModeDlg& model, CUserInterface& ui, QWidget* parent);

    QListWidget* Modes() const { return m_modes; }
    QLabel* Control(int number) const;

protected:
    void Load() override;

private:
    CBitModeDlg& m_model;
    QListWidget* m_modes;
};
