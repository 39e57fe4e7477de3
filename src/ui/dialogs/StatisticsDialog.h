#pragma once

#include "ui/dialogs/ModelDialog.h"

class CStatisticsDlg;
class QLineEdit;
class QPushButton;

// "Statistics": the device counts of Program and Verify, and their reset.
class CStatisticsDialog : public CModelDialog {
    Q_OBJECT
public:
    CStatisticsDialog(CStatisticsDlg& model, CUserInterface& ui, QWidget* parent);

    // The box of a control number 8092-8099.
    QLineEdit* Box(int control) const;
    QPushButton* ResetButton() const { return m_reset; }

protected:
    void Load() override;
    void Store() override;

private:
    CStatisticsDlg& m_model;
    QLineEdit* m_boxes[8];
    QPushButton* m_reset;
};
