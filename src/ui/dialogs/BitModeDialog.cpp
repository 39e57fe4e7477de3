#include "ui/dialogs/BitModeDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "operations/BitModeDlg.h"

namespace {

QLabel* NamedLabel(int number, const QString& text = QString()) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::number(number));
    return label;
}

}  // namespace

CBitModeDialog::CBitModeDialog(CBitModeDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Programmer Bit Modes"));
    auto* layout = new QVBoxLayout(this);
    m_modes = new QListWidget;
    m_modes->setObjectName(QString::number(CBitModeDlg::kModeList));
    for (const std::string& item : model.items) m_modes->addItem(QString::fromStdString(item));
    m_modes->setMinimumWidth(fontMetrics().averageCharWidth() * 32);
    layout->addWidget(m_modes);

    auto* lanes = new QGridLayout;
    lanes->setColumnStretch(1, 1);
    lanes->addWidget(NamedLabel(CBitModeDlg::kHighCaption, QStringLiteral("D15 - D8: ")), 0, 0);
    lanes->addWidget(NamedLabel(CBitModeDlg::kHighText), 0, 1);
    lanes->addWidget(NamedLabel(CBitModeDlg::kLowCaption, QStringLiteral("D7 - D0:")), 1, 0);
    lanes->addWidget(NamedLabel(CBitModeDlg::kLowText), 1, 1);
    layout->addLayout(lanes);
    AddOkCancel(layout);

    connect(m_modes, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0) return;
        m_model.OnSelectMode(row);
        Load();
    });
    Load();
    m_modes->setFocus();
}

QLabel* CBitModeDialog::Control(int number) const {
    return findChild<QLabel*>(QString::number(number));
}

void CBitModeDialog::Load() {
    {
        const QSignalBlocker block(m_modes);
        m_modes->setCurrentRow(m_model.selection);
        if (m_model.selection < 0) m_modes->clearSelection();
    }
    for (int caption : {CBitModeDlg::kHighCaption, CBitModeDlg::kLowCaption})
        Control(caption)->setVisible(m_model.laneCaptionsShown);
    Control(CBitModeDlg::kHighText)->setText(QString::fromStdString(m_model.highText));
    Control(CBitModeDlg::kLowText)->setText(QString::fromStdString(m_model.lowText));
    Control(CBitModeDlg::kHighText)->setVisible(m_model.laneCaptionsShown);
    Control(CBitModeDlg::kLowText)->setVisible(m_model.laneCaptionsShown);
}
