#pragma once

#include "ui/dialogs/ModelDialog.h"

class CDeviceNumberDlg;
class CLimitsDlg;
class CProgramChecksDlg;
class CSecurityFuseDlg;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QLabel;
class QRadioButton;

// "RAM And Device Limits": three upper-case hex boxes of six characters. A
// refused OK leaves the focus where the model says, with the text selected.
class CLimitsDialog : public CModelDialog {
    Q_OBJECT
public:
    CLimitsDialog(CLimitsDlg& model, CUserInterface& ui, QWidget* parent);
    void accept() override;
    QLineEdit* Box(int number) const;

protected:
    void Load() override;
    void Store() override;

private:
    CLimitsDlg& m_model;
};

// "Security Fuse Selection": the check box enables the list of valid fuses.
class CSecurityFuseDialog : public CModelDialog {
    Q_OBJECT
public:
    CSecurityFuseDialog(CSecurityFuseDlg& model, CUserInterface& ui, QWidget* parent);
    QCheckBox* Enable() const { return m_enable; }
    QListWidget* Fuses() const { return m_fuses; }

protected:
    void Load() override;
    void Store() override;

private:
    CSecurityFuseDlg& m_model;
    QCheckBox* m_enable;
    QListWidget* m_fuses;
};

// "Program Checks": the pre- and post-program check lists.
class CProgramChecksDialog : public CModelDialog {
    Q_OBJECT
public:
    CProgramChecksDialog(CProgramChecksDlg& model, CUserInterface& ui, QWidget* parent);

protected:
    void Load() override;
    void Store() override;

private:
    CProgramChecksDlg& m_model;
    QComboBox* m_pre;
    QComboBox* m_post;
};

// "Select Device Number": which device of the word is in the socket.
class CDeviceNumberDialog : public CModelDialog {
    Q_OBJECT
public:
    CDeviceNumberDialog(CDeviceNumberDlg& model, CUserInterface& ui, QWidget* parent);

    QLabel* Explanation() const { return m_explanation; }

protected:
    void Load() override;
    void Store() override;

private:
    CDeviceNumberDlg& m_model;
    QRadioButton* m_devices[4];
    QLabel* m_explanation;
};
