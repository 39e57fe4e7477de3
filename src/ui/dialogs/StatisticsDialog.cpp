#include "ui/dialogs/StatisticsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "operations/StatisticsDlg.h"
#include "resources/DialogIds.h"

namespace {

// The labels of the boxes, in the model's counter order; the first five are
// the program group.
constexpr const char* kLabels[CStatisticsDlg::kCounterCount] = {
    "Devices Handled:",    "Devices Passed:",  "Devices Failed:", "Failed Pre-Prog:",
    "Failed Vector Test:", "Devices Handled:", "Devices Passed:", "Devices Failed:"};
// Counters 0 to 4 go in the program group and 5 to 7 in the verify group.
constexpr int kProgramCounters = 5;

}  // namespace

CStatisticsDialog::CStatisticsDialog(CStatisticsDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Statistics"));
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    layout->addLayout(groups);
    QFormLayout* form = nullptr;
    for (int i = 0; i < CStatisticsDlg::kCounterCount; ++i) {
        if (i == 0 || i == kProgramCounters) {
            auto* group = new QGroupBox(i == 0 ? QStringLiteral("Program Statistics")
                                               : QStringLiteral("Verify Statistics"));
            form = new QFormLayout(group);
            groups->addWidget(group, 0, Qt::AlignTop);
        }
        auto* box = new QLineEdit;
        box->setObjectName(QString::number(CStatisticsDlg::kControls[i]));
        box->setReadOnly(true);
        box->setAlignment(Qt::AlignRight);
        box->setMaximumWidth(fontMetrics().averageCharWidth() * 12);
        form->addRow(QString::fromLatin1(kLabels[i]), box);
        m_boxes[i] = box;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_reset = buttons->addButton(QStringLiteral("&Reset Stats"), QDialogButtonBox::ActionRole);
    m_reset->setObjectName(QString::number(StatisticsDlg::kReset));
    m_reset->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // The counts of a shift are not lost to a stray click.
        if (m_ui.MessageBox("Reset all the statistics to zero?", "Statistics", MsgButtons::YesNo,
                            MsgIcon::Question, 1) != IDYES)
            return;
        m_model.OnResetStats(m_ui);
        Load();
        repaint();
    });
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Load();
    // The boxes are only read; the keys belong to the buttons.
    buttons->button(QDialogButtonBox::Ok)->setFocus();
}

QLineEdit* CStatisticsDialog::Box(int control) const {
    return findChild<QLineEdit*>(QString::number(control));
}

void CStatisticsDialog::Load() {
    for (int i = 0; i < CStatisticsDlg::kCounterCount; ++i)
        m_boxes[i]->setText(QString::fromStdString(m_model.boxes[i]));
}

// The boxes are read-only, so this returns the texts Load put there.
void CStatisticsDialog::Store() {
    for (int i = 0; i < CStatisticsDlg::kCounterCount; ++i)
        m_model.boxes[i] = m_boxes[i]->text().toStdString();
}
