/*
 * Builds four small windows over their models: address limits, security fuses, program checks and
 * device number. Each constructor creates the widgets, adds OK and Cancel, calls Load to fill them
 * from the model and then sets the first focus. On OK, CModelDialog calls Store to copy the
 * widgets back and then asks the model. Widgets are named after their control numbers, and the
 * limits window uses those names to find its boxes.
 */
#include "ui/dialogs/OperationDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include "operations/DeviceNumberDlg.h"
#include "operations/LimitsDlg.h"
#include "operations/ProgramChecksDlg.h"
#include "operations/SecurityFuseDlg.h"
#include "resources/DialogIds.h"

namespace {

// Setting and looking up object names both go through here, so the two spellings cannot drift
// apart.
QString Name(int number) {
    return QString::number(number);
}

}  // namespace

// --- limits --------------------------------------------------------------------------

CLimitsDialog::CLimitsDialog(CLimitsDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("RAM And Device Limits"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const struct {
        int number;
        const char* label;
    } boxes[] = {
        {LimitsDlg::kRamStart, "&RAM Start"},
        {LimitsDlg::kDeviceStart, "Device &Start"},
        {LimitsDlg::kDeviceStop, "Device Sto&p"},
    };
    for (const auto& box : boxes) {
        auto* edit = new QLineEdit;
        edit->setObjectName(Name(box.number));
        edit->setMaxLength(static_cast<int>(CLimitsDlg::kMaxTextLength));
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWW")));
        // The model's EntryText decides what the typed text becomes. setText does not emit
        // textEdited, so this handler does not call itself, but it does move the cursor to the
        // end, which is why the position is saved and put back.
        connect(edit, &QLineEdit::textEdited, this, [edit](const QString& text) {
            const int cursor = edit->cursorPosition();
            edit->setText(QString::fromStdString(CLimitsDlg::EntryText(text.toStdString())));
            edit->setCursorPosition(cursor);
        });
        auto* label = new QLabel(QString::fromLatin1(box.label));
        label->setBuddy(edit);
        form->addRow(label, edit);
    }
    // The boxes become children of the window only when the form joins its layout. Box() searches
    // those children, so this has to come before Load.
    layout->addLayout(form);
    AddOkCancel(layout);
    Load();
    Box(LimitsDlg::kRamStart)->setFocus();
}

// Gives null for a number without a box. Load and Store use the result unchecked, so the numbers
// they pass must be in the table in the constructor.
QLineEdit* CLimitsDialog::Box(int number) const {
    return findChild<QLineEdit*>(Name(number));
}

void CLimitsDialog::Load() {
    Box(LimitsDlg::kRamStart)->setText(QString::fromStdString(m_model.ramStartText));
    Box(LimitsDlg::kDeviceStart)->setText(QString::fromStdString(m_model.deviceStartText));
    Box(LimitsDlg::kDeviceStop)->setText(QString::fromStdString(m_model.deviceStopText));
}

void CLimitsDialog::Store() {
    m_model.ramStartText = Box(LimitsDlg::kRamStart)->text().toStdString();
    m_model.deviceStartText = Box(LimitsDlg::kDeviceStart)->text().toStdString();
    m_model.deviceStopText = Box(LimitsDlg::kDeviceStop)->text().toStdString();
}

// The base class stores the boxes and asks the model, which may leave the number of a box to
// correct in focusControl. Zero means there is none.
void CLimitsDialog::accept() {
    CModelDialog::accept();
    if (m_model.focusControl == 0)
        return;
    if (QLineEdit* box = Box(m_model.focusControl)) {
        box->setFocus();
        box->selectAll();
    }
}

// --- security fuses ------------------------------------------------------------------

CSecurityFuseDialog::CSecurityFuseDialog(CSecurityFuseDlg& model, CUserInterface& ui,
                                         QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Security Fuse Selection"));
    auto* layout = new QVBoxLayout(this);
    m_enable = new QCheckBox(QStringLiteral("&Enable Security Fuses"));
    m_enable->setObjectName(Name(SecurityFuseDlg::kEnable));
    layout->addWidget(m_enable);
    m_fuses = new QListWidget;
    m_fuses->setObjectName(Name(SecurityFuseDlg::kFuses));
    // Each click toggles one row without clearing the others, so any combination of fuses can be
    // chosen.
    m_fuses->setSelectionMode(QAbstractItemView::MultiSelection);
    // Rows are added in the order of the model's items, so a row number is also the index into its
    // selected flags.
    for (const std::string& item : model.items)
        m_fuses->addItem(QString::fromStdString(item));
    m_fuses->setMinimumWidth(fontMetrics().averageCharWidth() * 24);
    layout->addWidget(m_fuses);
    auto* note =
        new QLabel(QStringLiteral("Selected fuses are enabled.\nUnselected fuses are disabled."));
    layout->addWidget(note);
    AddOkCancel(layout);
    // The model hears of the check box at once, not at OK, because it decides whether the list is
    // enabled. That is why Store does not copy the box.
    connect(m_enable, &QCheckBox::toggled, this, [this](bool checked) {
        m_model.OnEnable(checked);
        m_fuses->setEnabled(m_model.listEnabled);
    });
    Load();
    m_enable->setFocus();
}

// Checking a box that was clear fires the toggled handler, so OnEnable can run during loading. The
// model's selected flags must cover every row of the list.
void CSecurityFuseDialog::Load() {
    m_enable->setChecked(m_model.enabled);
    m_fuses->setEnabled(m_model.listEnabled);
    for (int i = 0; i < m_fuses->count(); ++i)
        m_fuses->item(i)->setSelected(m_model.selected[static_cast<size_t>(i)]);
}

// Every row is reported, including the unselected ones, so that a fuse cleared by the person is
// cleared in the model too.
void CSecurityFuseDialog::Store() {
    for (int i = 0; i < m_fuses->count(); ++i)
        m_model.OnSelect(i, m_fuses->item(i)->isSelected());
}

// --- program checks ------------------------------------------------------------------

CProgramChecksDialog::CProgramChecksDialog(CProgramChecksDlg& model, CUserInterface& ui,
                                           QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Program Checks"));
    auto* layout = new QVBoxLayout(this);
    // Returns the combo box so the caller can keep it for Load and Store; the group box around it
    // passes to the window through the layout.
    const auto addList = [layout](const char* title, int number,
                                  const std::vector<std::string>& items) {
        auto* group = new QGroupBox(QString::fromLatin1(title));
        auto* inside = new QVBoxLayout(group);
        auto* list = new QComboBox;
        list->setObjectName(Name(number));
        for (const std::string& item : items)
            list->addItem(QString::fromStdString(item));
        inside->addWidget(list);
        layout->addWidget(group);
        return list;
    };
    m_pre = addList("Pre-Program Checks", ProgramChecksDlg::kPreCheck, model.preItems);
    m_post = addList("Post-Program Checks", ProgramChecksDlg::kPostCheck, model.postItems);
    layout->addWidget(new QLabel(
        QStringLiteral("Please note that post-program verification is always executed.")));
    AddOkCancel(layout);
    Load();
    m_pre->setFocus();
}

void CProgramChecksDialog::Load() {
    m_pre->setCurrentIndex(m_model.preSelection);
    m_post->setCurrentIndex(m_model.postSelection);
}

// The model gets positions in its own item lists, or -1 from a list that is empty.
void CProgramChecksDialog::Store() {
    m_model.preSelection = m_pre->currentIndex();
    m_model.postSelection = m_post->currentIndex();
}

// --- device number -------------------------------------------------------------------

CDeviceNumberDialog::CDeviceNumberDialog(CDeviceNumberDlg& model, CUserInterface& ui,
                                         QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Select Device Number"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    // All four buttons are created whatever the device count, and those beyond it are only hidden:
    // with a count of 2, Device 0 and Device 1 show. The first button therefore exists to take the
    // focus below.
    for (int i = 0; i < 4; ++i) {
        m_devices[i] = new QRadioButton(QStringLiteral("Device &%1").arg(i));
        m_devices[i]->setObjectName(Name(DeviceNumberDlg::kDevice0 + i));
        group->addButton(m_devices[i], i);
        layout->addWidget(m_devices[i]);
        // Visibility is set after the button has joined the layout, since showing a widget that
        // has no parent would open it as a window of its own.
        m_devices[i]->setVisible(i < model.deviceCount);
    }
    // Which part of each word the device in the socket holds.
    m_explanation = new QLabel(model.deviceCount == 4
                                   ? QStringLiteral("Device 0 holds the lowest byte of each word,\n"
                                                    "Device 3 the highest.")
                                   : QStringLiteral("Device 0 holds the low byte (or half) of each "
                                                    "word,\nDevice 1 the high byte (or half)."));
    // Only a count of 4 gets the byte-by-byte text; every other count gets the one for two
    // devices. For the word 1234 hex split into bytes, the latter puts 34 in Device 0 and 12 in
    // Device 1.
    m_explanation->setObjectName(QStringLiteral("Explanation"));
    layout->addWidget(m_explanation);
    AddOkCancel(layout);
    Load();
    m_devices[0]->setFocus();
}

// The chosen number is used directly as an index, so it must lie between 0 and 3. Checking one
// button clears the others in the group.
void CDeviceNumberDialog::Load() {
    m_devices[m_model.chosen]->setChecked(true);
}

// Only the buttons on show are looked at. The group allows one checked button, so OnChoose runs at
// most once, and not at all if none is checked.
void CDeviceNumberDialog::Store() {
    for (int i = 0; i < m_model.deviceCount; ++i) {
        if (m_devices[i]->isChecked())
            m_model.OnChoose(i);
    }
}
