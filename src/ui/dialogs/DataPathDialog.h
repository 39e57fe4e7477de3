#pragma once

#include "ui/dialogs/ModelDialog.h"

class CDataPathDlg;
class QLineEdit;
class QPushButton;

// "Programmer Data File Options": the directory of the device data files.
class CDataPathDialog : public CModelDialog {
    Q_OBJECT
public:
    CDataPathDialog(CDataPathDlg& model, CUserInterface& ui, QWidget* parent);

    QLineEdit* Directory() const { return m_directory; }
    QPushButton* BrowseButton() const { return m_browse; }

    // The folder browser; replaced by tests, which cannot answer a native one.
    static QString (*browseForFolder)(QWidget* parent, const QString& title, const QString& start);

protected:
    void Load() override;
    void Store() override;

private:
    void Browse();

    CDataPathDlg& m_model;
    QLineEdit* m_directory;
    QPushButton* m_browse;
};
