#include "ui/dialogs/UpdateDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "resources/DialogIds.h"
#include "update/UpdateDlg.h"

namespace {

QString BrowseForFolder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start);
}

// The status texts break their lines with a carriage return.
QString StatusText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace

// Browse calls through this pointer, so the folder chooser can be replaced without touching the
// window.
QString (*CUpdateDialog::browseForFolder)(QWidget*, const QString&,
                                          const QString&) = BrowseForFolder;

CUpdateDialog::CUpdateDialog(CUpdateDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Update Programmer"));
    auto* layout = new QVBoxLayout(this);

    auto* group = new QGroupBox(QStringLiteral("Path"));
    auto* row = new QHBoxLayout(group);
    m_directory = new QLineEdit;
    m_directory->setObjectName(QString::number(UpdateDlg::kDirectory));
    m_directory->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    m_browse = new QPushButton(QStringLiteral("&Browse"));
    m_browse->setObjectName(QString::number(UpdateDlg::kBrowse));
    m_browse->setAutoDefault(false);
    row->addWidget(m_directory, 1);
    row->addWidget(m_browse);
    layout->addWidget(group);

    m_status = new QLabel;
    m_status->setObjectName(QString::number(UpdateDlg::kStatus));
    m_status->setWordWrap(true);
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setMinimumHeight(fontMetrics().lineSpacing() * 3);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);

    auto* buttons = new QDialogButtonBox;
    m_begin = buttons->addButton(QStringLiteral("Begin"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_begin->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CUpdateDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CUpdateDialog::reject);
    layout->addWidget(buttons);

    connect(m_browse, &QPushButton::clicked, this, &CUpdateDialog::Browse);
    // Nothing to update from an empty path: Begin waits for one.
    connect(m_directory, &QLineEdit::textChanged, this, [this] { SetRunning(false); });
    m_model.statusChanged = [this](const std::string& text) { ShowStatus(text); };
    Load();
    SetRunning(false);
    m_directory->setFocus();
}

// The model is held by reference and may outlive the window; the callback captures this, so it
// must not stay behind.
CUpdateDialog::~CUpdateDialog() {
    m_model.statusChanged = nullptr;
}

void CUpdateDialog::Load() {
    m_directory->setText(QString::fromStdString(m_model.directory));
    m_status->setText(StatusText(m_model.Status()));
}

void CUpdateDialog::Store() {
    m_model.directory = m_directory->text().toStdString();
}

// A second Begin is ignored while the model is running. The controls are unlocked after either
// answer, so a refused or failed start can be tried again.
void CUpdateDialog::accept() {
    if (m_model.Running())
        return;
    SetRunning(true);
    CModelDialog::accept();
    SetRunning(false);
}

// Escape and the window's close button reach reject without the Cancel button, so disabling that
// button is not enough to keep the window open during a run.
void CUpdateDialog::reject() {
    if (m_model.Running())
        return;
    CModelDialog::reject();
}

void CUpdateDialog::SetRunning(bool running) {
    m_directory->setEnabled(!running);
    m_browse->setEnabled(!running);
    m_begin->setEnabled(!running && !m_directory->text().trimmed().isEmpty());
    m_cancel->setEnabled(!running);
}

void CUpdateDialog::ShowStatus(const std::string& text) {
    m_status->setText(StatusText(text));
    // Draws the text at once, without waiting for control to return to the event loop.
    m_status->repaint();
}

// Store first, so a typed path is not lost when Load refills the box. A cancelled chooser returns
// an empty string, which is handed to the model too; Load then shows the directory the model
// holds.
void CUpdateDialog::Browse() {
    Store();
    const QString chosen = browseForFolder(
        this, QStringLiteral("Select Directory for update files"), m_directory->text());
    m_model.TakeBrowsedPath(chosen.toStdString());
    Load();
}
