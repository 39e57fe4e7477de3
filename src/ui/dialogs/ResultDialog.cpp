#include "ui/dialogs/ResultDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "catalogue/ResultDlg.h"
#include "resources/DialogIds.h"

CResultDialog::CResultDialog(CResultDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent) {
    setWindowTitle(QString::fromStdString(model.caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);
    m_message = new QLabel(QString::fromStdString(model.message));
    m_message->setObjectName(QString::number(ResultDlg::kText));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setMinimumWidth(fontMetrics().averageCharWidth() * 36);
    // A failure: the error icon, as every error box carries.
    auto* row = new QHBoxLayout;
    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("ErrorIcon"));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(side, side));
    m_icon->setAccessibleName(QStringLiteral("Error"));
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(m_message, 1);
    layout->addLayout(row);
    layout->addSpacing(8);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
