#pragma once

#include "ui/dialogs/ModelDialog.h"

class CCommsSetupDlg;
class QComboBox;
class QFormLayout;
class QLineEdit;

// "Communication Setup": port, its device path, and the serial line settings.
class CCommsSetupDialog : public CModelDialog {
    Q_OBJECT
public:
    CCommsSetupDialog(CCommsSetupDlg& model, CUserInterface& ui, QWidget* parent);
    // "None", "Odd", "Even" for the stored letters N, O and E.
    static QString ParityName(const QString& letter);

    QComboBox* PortList() const { return m_port; }
    QComboBox* DevicePath() const { return m_path; }
    // An LPT port's parport device (shown only for LPT1-LPT3).
    QLineEdit* ParportPath() const { return m_parport; }
    QComboBox* BaudList() const { return m_baud; }
    QComboBox* ParityList() const { return m_parity; }
    QComboBox* StopBitsList() const { return m_stopBits; }

protected:
    void Load() override;
    void Store() override;

private:
    CCommsSetupDlg& m_model;
    QComboBox* m_port;
    QComboBox* m_path;
    QLineEdit* m_parport;
    QFormLayout* m_form;
    QComboBox* m_baud;
    QComboBox* m_parity;
    QComboBox* m_stopBits;
};
