#pragma once

#include "ui/dialogs/ModelDialog.h"

class CAboutBox;
class QLabel;

// The About box over its model.
class CAboutDialog : public CModelDialog {
    Q_OBJECT
public:
    CAboutDialog(CAboutBox& model, CUserInterface& ui, QWidget* parent);

    // The value label of a control number (3003-3006, 8012) and the serial label 3007.
    QLabel* Control(int number) const;

protected:
    void Load() override;

private:
    CAboutBox& m_model;
};
