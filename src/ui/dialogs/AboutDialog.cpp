/*
 * Shows the program title and a grid of facts about the programmer, with the values copied from
 * the model. Labels that change carry their control number as object name; Control() finds them by
 * it, and Load() fills them. The labels must therefore be in the window's layout before Load()
 * runs, which the constructor ends with.
 */
#include "ui/dialogs/AboutDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AboutBox.h"
#include "resources/DialogIds.h"
#include "ui/ProgramTitle.h"

namespace {

QLabel* NamedLabel(int number, const QString& text = QString()) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::number(number));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

CAboutDialog::CAboutDialog(CAboutBox& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QString::fromLatin1(CAboutBox::kCaption));
    auto* layout = new QVBoxLayout(this);

    // The grid has no label for kVersion, yet Load() writes to one, so the title has to bring it
    // along.
    AddProgramTitle(*layout, QStringLiteral("Vantor 95 Windows Application. Version"));

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(16);
    grid->addWidget(new QLabel(QStringLiteral("Programmer Model:")), 0, 0);
    grid->addWidget(NamedLabel(AboutBox::kModel), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Software Revision No:")), 1, 0);
    grid->addWidget(NamedLabel(AboutBox::kRevision), 1, 1);
    // This caption has a number, unlike the others, because Load() hides it together with its
    // value.
    grid->addWidget(NamedLabel(AboutBox::kSerialNumberLabel, QStringLiteral("Serial Number:")), 2,
                    0);
    grid->addWidget(NamedLabel(AboutBox::kSerialNumber), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Free Disk Space:")), 3, 0);
    grid->addWidget(NamedLabel(AboutBox::kFreeDisk), 3, 1);
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // In a constructor this call runs this class's Load(), not an override in a derived class.
    Load();
}

// Null for a number without a label, so a number added to Load() needs its label made first.
QLabel* CAboutDialog::Control(int number) const {
    return findChild<QLabel*>(QString::number(number));
}

void CAboutDialog::Load() {
    Control(AboutBox::kVersion)->setText(QString::fromStdString(m_model.version));
    Control(AboutBox::kModel)->setText(QString::fromStdString(m_model.modelName));
    Control(AboutBox::kRevision)->setText(QString::fromStdString(m_model.revision));
    Control(AboutBox::kSerialNumber)->setText(QString::fromStdString(m_model.serialNumber));
    Control(AboutBox::kSerialNumber)->setVisible(m_model.showSerialNumber);
    Control(AboutBox::kSerialNumberLabel)->setVisible(m_model.showSerialNumber);
    Control(AboutBox::kFreeDisk)->setText(QString::fromStdString(m_model.freeDiskSpace));
}
