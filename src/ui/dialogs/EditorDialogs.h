#pragma once

#include <map>

#include "ui/dialogs/ModelDialog.h"

class CBlockMoveDlg;
class CFillDlg;
class CGotoDlg;
class CKeypadDlg;
class QCheckBox;
class QLineEdit;
class QPushButton;

// "Fill Memory": the check box disables the pattern and the range.
class CFillDialog : public CModelDialog {
    Q_OBJECT
public:
    CFillDialog(CFillDlg& model, CUserInterface& ui, QWidget* parent);
    void accept() override;
    QLineEdit* Box(int number) const;
    QCheckBox* EntireRam() const { return m_entireRam; }

protected:
    void Load() override;
    void Store() override;

private:
    CFillDlg& m_model;
    QCheckBox* m_entireRam;
};

// "Block Move": start, size and destination.
class CBlockMoveDialog : public CModelDialog {
    Q_OBJECT
public:
    CBlockMoveDialog(CBlockMoveDlg& model, CUserInterface& ui, QWidget* parent);
    void accept() override;
    QLineEdit* Box(int number) const;

protected:
    void Load() override;
    void Store() override;

private:
    CBlockMoveDlg& m_model;
};

// "Goto An Address".
class CGotoDialog : public CModelDialog {
    Q_OBJECT
public:
    CGotoDialog(CGotoDlg& model, CUserInterface& ui, QWidget* parent);
    QLineEdit* Box() const { return m_address; }

protected:
    void Load() override;
    void Store() override;

private:
    CGotoDlg& m_model;
    QLineEdit* m_address;
};

// "Programmer Commands": the keypad, placed over the editor's pane. Its keys
// follow the model's enabled state whenever the document is updated, without
// taking the focus from whatever has it.
class CKeypadDialog : public CModelDialog {
    Q_OBJECT
public:
    CKeypadDialog(CKeypadDlg& model, CUserInterface& ui, QWidget* parent);
    ~CKeypadDialog() override;
    QPushButton* Key(unsigned command) const;
    QPushButton* Done() const { return m_done; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowEnabledKeys();

    CKeypadDlg& m_model;
    std::map<unsigned, QPushButton*> m_keys;
    QPushButton* m_done;
};
