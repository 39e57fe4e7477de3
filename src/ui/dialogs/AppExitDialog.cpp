/*
 * Asks whether to leave the program and carries one tick box between screen and model. The
 * constructor ends with Load(), which copies the model to the box; Store() copies the tick back,
 * and nothing in this class calls it.
 */
#include "ui/dialogs/AppExitDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppExitDlg.h"

CAppExitDialog::CAppExitDialog(CAppExitDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QString::fromLatin1(CAppExitDlg::kCaption));
    auto* layout = new QVBoxLayout(this);
    m_returnToLocal = new QCheckBox(QStringLiteral("Return Programmer To Local Mode"));
    m_returnToLocal->setObjectName(QString::number(ExitDlg::kReturnToLocal));
    layout->addWidget(m_returnToLocal);
    auto* question = new QLabel(QString::fromLatin1(CAppExitDlg::kQuestion));
    question->setAlignment(Qt::AlignCenter);
    layout->addSpacing(8);
    layout->addWidget(question);
    layout->addSpacing(8);
    QDialogButtonBox* buttons = AddOkCancel(layout);
    // The keys go through the box first, as it stands first; Return still exits.
    setTabOrder(m_returnToLocal, buttons->button(QDialogButtonBox::Ok));
    setTabOrder(buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel));
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Load();
}

// A disabled box still shows the model's tick, and as the person cannot change it, Store() writes
// the same value back.
void CAppExitDialog::Load() {
    m_returnToLocal->setEnabled(m_model.returnToLocalEnabled);
    m_returnToLocal->setChecked(m_model.returnToLocal);
}

void CAppExitDialog::Store() {
    m_model.returnToLocal = m_returnToLocal->isChecked();
}
