#pragma once

#include <QFileDialog>

class CFileOptionsDlg;
class CUserInterface;
class QComboBox;
class QLineEdit;

// The desktop's own file dialog (recent places, type-ahead, the overwrite
// question when saving) with the "File Options" panel below its file controls.
class CFileOptionsDialog : public QFileDialog {
    Q_OBJECT
public:
    CFileOptionsDialog(CFileOptionsDlg& model, CUserInterface& ui, QWidget* parent);

    QComboBox* Formats() const { return m_formats; }
    QLineEdit* Field(int control) const;

    void accept() override;
    void reject() override;

private:
    void Load();
    void Store();

    CFileOptionsDlg& m_model;
    CUserInterface& m_ui;
    QComboBox* m_formats;
    QLineEdit* m_ramStart;
    QLineEdit* m_ramStop;
    QLineEdit* m_offset;
};
