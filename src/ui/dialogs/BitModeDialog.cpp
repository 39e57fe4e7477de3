/*
 * Shows a model's bit modes as a list, with the text of the high and the low byte lane below it.
 * Picking a row hands its position to the model, and Load then copies the model's selection, lane
 * texts and visibility back into the widgets, so the model decides what is seen. Labels are found
 * by the control number kept as their object name.
 */
#include "ui/dialogs/BitModeDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "catalogue/BitModeDlg.h"
#include "resources/DialogIds.h"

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
    m_modes->setObjectName(QString::number(BitModeDlg::kModes));
    // Rows are added in the model's order, so a row number is also the position that OnSelectMode
    // takes.
    for (const std::string& item : model.items)
        m_modes->addItem(QString::fromStdString(item));
    m_modes->setMinimumWidth(fontMetrics().averageCharWidth() * 32);
    layout->addWidget(m_modes);

    auto* lanes = new QGridLayout;
    lanes->setColumnStretch(1, 1);
    lanes->addWidget(NamedLabel(BitModeDlg::kHighByteCaption, QStringLiteral("D15 - D8: ")), 0, 0);
    lanes->addWidget(NamedLabel(BitModeDlg::kHighByteValue), 0, 1);
    lanes->addWidget(NamedLabel(BitModeDlg::kLowByteCaption, QStringLiteral("D7 - D0:")), 1, 0);
    lanes->addWidget(NamedLabel(BitModeDlg::kLowByteValue), 1, 1);
    layout->addLayout(lanes);
    AddOkCancel(layout);

    connect(m_modes, &QListWidget::currentRowChanged, this, [this](int row) {
        // A negative row means that no item is current, which is no choice to pass on.
        if (row < 0)
            return;
        m_model.OnSelectMode(row);
        Load();
    });
    Load();
    m_modes->setFocus();
}

// Gives null for a number that no label carries. Load uses the result unchecked, so the lane
// labels must be in the dialog's layout before it first runs.
QLabel* CBitModeDialog::Control(int number) const {
    return findChild<QLabel*>(QString::number(number));
}

void CBitModeDialog::Load() {
    {
        // Without the block, setting the row would run the handler above, which calls Load again.
        const QSignalBlocker block(m_modes);
        m_modes->setCurrentRow(m_model.selection);
        if (m_model.selection < 0)
            m_modes->clearSelection();
    }
    for (int caption : {BitModeDlg::kHighByteCaption, BitModeDlg::kLowByteCaption})
        Control(caption)->setVisible(m_model.laneCaptionsShown);
    Control(BitModeDlg::kHighByteValue)->setText(QString::fromStdString(m_model.highText));
    Control(BitModeDlg::kLowByteValue)->setText(QString::fromStdString(m_model.lowText));
    Control(BitModeDlg::kHighByteValue)->setVisible(m_model.laneCaptionsShown);
    Control(BitModeDlg::kLowByteValue)->setVisible(m_model.laneCaptionsShown);
}
