/*
 * Joins a window's buttons to its model: OK stores the fields and closes only if the model's OnOK
 * agrees, while Cancel tells the model and closes regardless.
 */
#include "ui/dialogs/ModelDialog.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QPushButton>

#include "ui/dialogs/DialogFinish.h"

CModelDialog::CModelDialog(CDialog& model, CUserInterface& ui, QWidget* parent)
    : QDialog(parent), m_ui(ui), m_model(model) {
    setObjectName(QStringLiteral("Dialog%1").arg(model.TemplateId()));
}

void CModelDialog::showEvent(QShowEvent* event) {
    // Waits until the first show because the subclass constructor, which runs after this class's
    // own, creates the widgets and layout.
    FinishDialog(*this);
    QDialog::showEvent(event);
}

void CModelDialog::accept() {
    Store();
    if (m_model.OnOK(m_ui))
        QDialog::accept();
}

void CModelDialog::reject() {
    m_model.OnCancel();
    QDialog::reject();
}

QDialogButtonBox* CModelDialog::AddOkCancel(QBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    // accept is virtual, so the button reaches a subclass's override.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}
