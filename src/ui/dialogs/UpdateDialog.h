#pragma once

#include "ui/dialogs/ModelDialog.h"

class CUpdateDlg;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Update Programmer": the update directory, the status line that follows the
// run, Begin and Cancel. While a run is under way nothing in it can be pressed,
// and closing it is refused: the programmer is being flashed.
class CUpdateDialog : public CModelDialog {
    Q_OBJECT
public:
    CUpdateDialog(CUpdateDlg& model, CUserInterface& ui, QWidget* parent);
    ~CUpdateDialog() override;

    QLineEdit* Directory() const { return m_directory; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* BeginButton() const { return m_begin; }
    QLabel* StatusLine() const { return m_status; }

    void accept() override;
    void reject() override;

    // The folder browser; replaced by tests, which cannot answer a native one.
    static QString (*browseForFolder)(QWidget* parent, const QString& title, const QString& start);

protected:
    void Load() override;
    void Store() override;

private:
    void Browse();
    void ShowStatus(const std::string& text);
    void SetRunning(bool running);

    CUpdateDlg& m_model;
    QLineEdit* m_directory;
    QPushButton* m_browse;
    QPushButton* m_begin;
    QPushButton* m_cancel;
    QLabel* m_status;
};
