/*
 * Builds the serialisation window and the window for the address of each digit. Their buttons and
 * choices share one round trip: Store saves the typed text, the model handles the action, and Load
 * redraws the widgets from the model. Without the Store, Load would overwrite typing the model had
 * not yet seen. Load also changes widgets that have handlers, so it must not set off another round
 * trip; it blocks signals or relies on ones that code does not trigger.
 */
#include "ui/dialogs/SerialisationDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "resources/DialogIds.h"
#include "serialisation/SerialisationDlg.h"

namespace {

// Returns the widget it was given, so naming can be nested inside creation. Control finds widgets
// by this name, so a number must be used once per window.
template <class Widget>
Widget* Named(Widget* widget, int number) {
    widget->setObjectName(QString::number(number));
    return widget;
}

// An edit box of at most eight characters that shows what is typed in capitals.
QLineEdit* UpperEdit(int number, bool readOnly = false) {
    auto* edit = Named(new QLineEdit, number);
    edit->setMaxLength(8);
    edit->setReadOnly(readOnly);
    // setText does not emit textEdited, so the handler does not call itself. It does move the
    // cursor to the end, hence the saved position.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const int cursor = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(cursor);
    });
    return edit;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

CSerialisationDialog::CSerialisationDialog(CSerialisationDlg& model, CUserInterface& ui,
                                           QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    using namespace SerialisationDlg;
    setWindowTitle(QStringLiteral("Serialisation"));
    auto* layout = new QVBoxLayout(this);
    auto* enable = Named(new QCheckBox(QStringLiteral("Enable Serialisation")), kEnable);
    layout->addWidget(enable);

    auto* type = new QGroupBox(QStringLiteral("Type"));
    auto* types = new QHBoxLayout(type);
    // The order is fixed by the loop: BCD, at index 2, gets control number kAsciiDecimal + 2 and
    // passes 2 as the SerialStorage value.
    const char* names[] = {"ASCII Decimal", "ASCII Hex", "BCD", "Hex"};
    for (int i = 0; i < 4; ++i) {
        m_types[i] = Named(new QRadioButton(QString::fromLatin1(names[i])), kAsciiDecimal + i);
        types->addWidget(m_types[i]);
        // clicked comes from the person and not from setChecked, so Load can set these buttons
        // without blocking their signals.
        connect(m_types[i], &QRadioButton::clicked, this, [this, i] {
            Store();
            m_model.OnStorage(m_ui, static_cast<SerialStorage>(i));
            Load();
        });
    }
    layout->addWidget(type);

    auto* placement = Named(new QGroupBox(QStringLiteral("Placement")), kPlacementGroup);
    auto* placementRows = new QHBoxLayout(placement);
    auto* list = Named(new QComboBox, kPlacement);
    list->addItems({QStringLiteral("All sockets same number"),
                    QStringLiteral("All sockets unique number"),
                    QStringLiteral("One socket with number")});
    placementRows->addWidget(list);
    placementRows->addWidget(Named(new QLabel(QStringLiteral("Socket")), kSocketLabel));
    // Read-only: the socket changes through the + and - buttons, and the model supplies the new
    // text.
    auto* socket = UpperEdit(kSocket, true);
    socket->setMaximumWidth(fontMetrics().averageCharWidth() * 5);
    placementRows->addWidget(socket);
    auto* up = Named(new QPushButton(QStringLiteral("+")), kSocketUp);
    auto* down = Named(new QPushButton(QStringLiteral("-")), kSocketDown);
    for (QPushButton* button : {up, down}) {
        // Push buttons in a dialog are auto-default, so Enter could press a focused one instead of
        // OK; this turns that off.
        button->setAutoDefault(false);
        button->setMaximumWidth(fontMetrics().averageCharWidth() * 5);
        placementRows->addWidget(button);
    }
    layout->addWidget(placement);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Device Address")), 0, 0);
    grid->addWidget(UpperEdit(kDeviceAddress, true), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Hex Bytes")), 0, 2);
    auto* configure = Named(new QPushButton(QStringLiteral("&Configure")), kConfigure);
    configure->setAutoDefault(false);
    grid->addWidget(configure, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Bytes Used")), 1, 0);
    grid->addWidget(UpperEdit(kBytesUsed), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Decimal")), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Next Value")), 2, 0);
    grid->addWidget(UpperEdit(kNextValue), 2, 1);
    grid->addWidget(Named(new QLabel, kNextValueBase), 2, 2);
    layout->addLayout(grid);
    AddOkCancel(layout);

    connect(enable, &QCheckBox::toggled, this, [this](bool checked) {
        Store();
        m_model.OnEnable(checked);
        Load();
    });
    // Connected after addItems, because filling an empty combo box moves its index from -1 to 0
    // and would call OnPlacement during construction.
    connect(list, &QComboBox::currentIndexChanged, this, [this](int index) {
        Store();
        m_model.OnPlacement(index);
        Load();
    });
    connect(up, &QPushButton::clicked, this, [this] {
        Store();
        m_model.OnSocketUp();
        Load();
    });
    connect(down, &QPushButton::clicked, this, [this] {
        Store();
        m_model.OnSocketDown();
        Load();
    });
    connect(configure, &QPushButton::clicked, this, [this] {
        Store();
        m_model.OnConfigure(m_ui);
        Load();
    });
    Load();
}

void CSerialisationDialog::Load() {
    using namespace SerialisationDlg;
    {
        // Without the block, setChecked could emit toggled and run the handler in the middle of
        // Load. On the first Load its Store would copy the still empty boxes over the model's
        // texts.
        const QSignalBlocker block(Control<QCheckBox>(kEnable));
        Control<QCheckBox>(kEnable)->setChecked(m_model.enable);
    }
    for (int i = 0; i < 4; ++i) {
        // The checked button of an exclusive set ignores setChecked(false). When storage goes from
        // 0 to 2, button 0 stays checked at i = 0 and is cleared when button 2 is checked.
        m_types[i]->setChecked(static_cast<int>(m_model.storage) == i);
        m_types[i]->setEnabled(m_model.valuesEnabled);
    }
    auto* list = Control<QComboBox>(kPlacement);
    {
        // Blocked for the same reason: a new index would call OnPlacement as if the person had
        // chosen it.
        const QSignalBlocker block(list);
        list->setCurrentIndex(m_model.placementIndex);
    }
    Control<QGroupBox>(kPlacementGroup)->setVisible(m_model.placementVisible);
    list->setEnabled(m_model.valuesEnabled);
    // A label, two buttons and an edit box share this loop, so they are looked up as plain
    // QWidget.
    for (int number : {kSocketLabel, kSocketUp, kSocketDown, kSocket})
        findChild<QWidget*>(QString::number(number))->setEnabled(m_model.socketEnabled);
    Control<QLineEdit>(kSocket)->setText(Q(m_model.socketText));
    Control<QLineEdit>(kDeviceAddress)->setText(Q(m_model.deviceAddressText));
    Control<QLineEdit>(kBytesUsed)->setText(Q(m_model.bytesUsedText));
    Control<QLineEdit>(kNextValue)->setText(Q(m_model.nextValueText));
    Control<QLabel>(kNextValueBase)->setText(Q(m_model.nextValueBase));
    for (int number : {kDeviceAddress, kBytesUsed, kNextValue, kConfigure})
        findChild<QWidget*>(QString::number(number))->setEnabled(m_model.valuesEnabled);
}

// Takes back the text boxes alone. The enable, type and placement choices reach the model through
// their handlers, and the device address is display only.
void CSerialisationDialog::Store() {
    using namespace SerialisationDlg;
    m_model.bytesUsedText = Control<QLineEdit>(kBytesUsed)->text().toStdString();
    m_model.nextValueText = Control<QLineEdit>(kNextValue)->text().toStdString();
    m_model.socketText = Control<QLineEdit>(kSocket)->text().toStdString();
}

CSerialAddressDialog::CSerialAddressDialog(CSerialAddressDlg& model, CUserInterface& ui,
                                           QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    using namespace SerialAddressDlg;
    setWindowTitle(QStringLiteral("Customize Serial Address"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Two columns of four digits, with a label and a box for each. Digit 5 goes to row 5 % 4 = 1,
    // its label in column (5 / 4) * 2 = 2 and its box in column 3.
    for (int k = 0; k < 8; ++k) {
        const QString label =
            k == 0 ? QStringLiteral("LSD - Digit 0") : QStringLiteral("Digit %1").arg(k);
        m_labels[k] = Named(new QLabel(label), kDigitLabel0 + k);
        // Label numbers run on from kDigitLabel0, while the box numbers come from a table.
        m_digits[k] = UpperEdit(kDigitEdits[k]);
        grid->addWidget(m_labels[k], k % 4, (k / 4) * 2);
        grid->addWidget(m_digits[k], k % 4, (k / 4) * 2 + 1);
    }
    layout->addLayout(grid);
    auto* presets = new QHBoxLayout;
    auto* big = Named(new QPushButton(QStringLiteral("Reset &Big Endian")), kResetBigEndian);
    auto* little =
        Named(new QPushButton(QStringLiteral("Reset &Little Endian")), kResetLittleEndian);
    for (QPushButton* button : {big, little}) {
        button->setAutoDefault(false);
        presets->addWidget(button);
    }
    layout->addLayout(presets);
    AddOkCancel(layout);
    connect(big, &QPushButton::clicked, this, [this] {
        Store();
        m_model.OnResetBigEndian(m_ui);
        Load();
    });
    connect(little, &QPushButton::clicked, this, [this] {
        Store();
        m_model.OnResetLittleEndian(m_ui);
        Load();
    });
    Load();
}

void CSerialAddressDialog::Load() {
    for (int k = 0; k < 8; ++k) {
        m_digits[k]->setText(Q(m_model.digitText[k]));
        m_digits[k]->setEnabled(m_model.digitEnabled[k]);
        m_labels[k]->setEnabled(m_model.digitEnabled[k]);
    }
}

// Disabled digits are stored too, with the text Load last gave them.
void CSerialAddressDialog::Store() {
    for (int k = 0; k < 8; ++k)
        m_model.digitText[k] = m_digits[k]->text().toStdString();
}
