/*
 * Declares two windows that edit serialisation models; one looks most of its widgets up by control
 * number, the other keeps arrays indexed by digit.
 */
#pragma once

#include "ui/dialogs/ModelDialog.h"

class CSerialAddressDlg;
class CSerialisationDlg;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Serialisation": the number's type, width, next value and placement.
class CSerialisationDialog : public CModelDialog {
    Q_OBJECT
public:
    CSerialisationDialog(CSerialisationDlg& model, CUserInterface& ui, QWidget* parent);

    template <class Widget>
    Widget* Control(int number) const {
        // Null unless a child has both this number and the type Widget, so the type must match the
        // widget created.
        return findChild<Widget*>(QString::number(number));
    }

protected:
    void Load() override;
    void Store() override;

private:
    CSerialisationDlg& m_model;
    // The index is the model's storage value as an integer.
    QRadioButton* m_types[4];
};

// "Customize Serial Address": one hexadecimal address per digit.
class CSerialAddressDialog : public CModelDialog {
    Q_OBJECT
public:
    CSerialAddressDialog(CSerialAddressDlg& model, CUserInterface& ui, QWidget* parent);

    QLineEdit* Digit(int k) const { return m_digits[k]; }

protected:
    void Load() override;
    void Store() override;

private:
    CSerialAddressDlg& m_model;
    QLineEdit* m_digits[8];
    QLabel* m_labels[8];
};
