#include "ui/dialogs/DataPathDialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/AppSettings.h"
#include "resources/DialogIds.h"

namespace {

QString BrowseForFolder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start);
}

}  // namespace

QString (*CDataPathDialog::browseForFolder)(QWidget*, const QString&,
                                            const QString&) = BrowseForFolder;

CDataPathDialog::CDataPathDialog(CDataPathDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Programmer Data File Options"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation =
        new QLabel(QStringLiteral("The programmer's device data files (.DAT) are read from this "
                                  "directory. Choose the directory that holds the file of the "
                                  "connected programmer."));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto* row = new QHBoxLayout;
    m_directory = new QLineEdit;
    m_directory->setObjectName(QString::number(DataPathDlg::kDirectory));
    // Typing stops at the field's length; a longer browsed path is shown whole and
    // refused by OK rather than cut into another directory's name.
    m_directory->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(".{0,%1}").arg(CDataPathDlg::kMaxDirectoryLength)),
        m_directory));
    m_directory->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    auto* label = new QLabel(QStringLiteral("&Directory:"));
    label->setBuddy(m_directory);
    m_browse = new QPushButton(QStringLiteral("&Browse"));
    m_browse->setObjectName(QString::number(DataPathDlg::kBrowse));
    m_browse->setAutoDefault(false);
    row->addWidget(label);
    row->addWidget(m_directory, 1);
    row->addWidget(m_browse);
    layout->addLayout(row);
    AddOkCancel(layout);
    connect(m_browse, &QPushButton::clicked, this, &CDataPathDialog::Browse);
    Load();
    m_directory->setFocus();
    m_directory->selectAll();
}

void CDataPathDialog::Load() {
    m_directory->setText(QString::fromStdString(m_model.directory));
}

void CDataPathDialog::Store() {
    // A path is bytes, and not every byte string is UTF-8: a field the person
    // left as shown keeps the directory's own bytes rather than what the
    // replacement characters would make of them.
    const QString text = m_directory->text();
    if (text != QString::fromStdString(m_model.directory))
        m_model.directory = text.toStdString();
}

void CDataPathDialog::Browse() {
    Store();
    const QString chosen = browseForFolder(this, QStringLiteral("Select Directory for DAT files"),
                                           m_directory->text());
    m_model.TakeBrowsedPath(chosen.toStdString());
    Load();
}
