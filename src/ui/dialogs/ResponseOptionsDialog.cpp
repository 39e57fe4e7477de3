#include "ui/dialogs/ResponseOptionsDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/SessionDocument.h"
#include "resources/DialogIds.h"

CResponseOptionsDialog::CResponseOptionsDialog(CResponseOptionsDlg& model, CUserInterface& ui,
                                               QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Response Window Options"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_messages = new QLineEdit;
    m_messages->setObjectName(QString::number(ResponseOptionsDlg::kMessages));
    m_messages->setMaximumWidth(fontMetrics().averageCharWidth() * 10);
    auto* label = new QLabel(QStringLiteral("No. &Messages"));
    label->setBuddy(m_messages);
    form->addRow(label, m_messages);
    layout->addLayout(form);
    m_highlight = new QCheckBox(QStringLiteral("&Highlight Last Message"));
    m_highlight->setObjectName(QString::number(ResponseOptionsDlg::kHighlight));
    layout->addWidget(m_highlight);
    AddOkCancel(layout);
    // The window takes the size its contents ask for and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Load must precede selectAll, so that the loaded count is what gets selected and typing
    // replaces it.
    Load();
    m_messages->setFocus();
    m_messages->selectAll();
}

void CResponseOptionsDialog::Load() {
    m_messages->setText(QString::fromStdString(m_model.messages));
    m_highlight->setChecked(m_model.highlight);
}

void CResponseOptionsDialog::Store() {
    // The count goes over as text, without a check here; OnOK is the place where the model can
    // refuse it.
    m_model.messages = m_messages->text().toStdString();
    m_model.highlight = m_highlight->isChecked();
}
