/*
 * Edits a model's port, device path, parport path and serial line settings. Each change goes to
 * the model as it is made; choosing another port also runs Load, since the paths shown depend on
 * the port. Load writes the model's state into the widgets with their signals blocked, so that
 * filling them is not taken for a person's edit. Lists are filled in the model's order and
 * connected afterwards, so their positions can be passed on as they are and filling them reaches
 * no handler.
 */
#include "ui/dialogs/CommsSetupDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "app/CommsSetupDlg.h"
#include "resources/DialogIds.h"

namespace {

QComboBox* MakeList(const std::vector<std::string>& entries, int control) {
    auto* list = new QComboBox;
    list->setObjectName(QString::number(control));
    for (const std::string& entry : entries)
        list->addItem(QString::fromStdString(entry));
    return list;
}

}  // namespace

// Compares the whole text with each letter, so "E" gives "Even", while a text outside the table
// comes back unchanged and still shows in the list.
QString CCommsSetupDialog::ParityName(const QString& letter) {
    static const struct {
        char letter;
        const char* name;
    } kNames[] = {{'N', "None"}, {'O', "Odd"}, {'E', "Even"}, {'M', "Mark"}, {'S', "Space"}};
    for (const auto& entry : kNames)
        if (letter == QLatin1Char(entry.letter))
            return QString::fromLatin1(entry.name);
    return letter;
}

CCommsSetupDialog::CCommsSetupDialog(CCommsSetupDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Communication Setup"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_form = form;
    layout->addLayout(form);

    m_port = MakeList(model.PortEntries(), CommsSetupDlg::kPort);
    m_path = new QComboBox;
    m_path->setObjectName(QStringLiteral("DevicePath"));
    m_path->setEditable(true);
    // Enter in the field does not add the typed path to the list of detected ports.
    m_path->setInsertPolicy(QComboBox::NoInsert);
    // Each entry shows the port's label and carries the bare path as its data; the text handler
    // and Load both rely on that pairing.
    for (const CDetectedPort& port : model.DetectedPorts())
        m_path->addItem(QString::fromStdString(CCommsSetupDlg::PortLabel(port)),
                        QString::fromStdString(port.path));
    m_path->setMinimumContentsLength(20);
    m_parport = new QLineEdit;
    m_parport->setObjectName(QStringLiteral("ParportPath"));
    // Wide enough for the text that tells what an empty entry does.
    m_parport->setMinimumWidth(m_parport->fontMetrics().horizontalAdvance(QStringLiteral(
                                   "the parport at 0x378, 0x278 or 0x3BC, else /dev/parport0")) +
                               16);
    m_baud = MakeList(model.BaudEntries(), CommsSetupDlg::kBaud);
    m_parity = MakeList(model.ParityEntries(), CommsSetupDlg::kParity);
    // The model keeps the letters the settings store; the person reads words.
    for (int i = 0; i < m_parity->count(); ++i)
        m_parity->setItemText(i, ParityName(m_parity->itemText(i)));
    m_stopBits = MakeList(model.StopBitsEntries(), CommsSetupDlg::kStopBits);

    form->addRow(QStringLiteral("Port"), m_port);
    form->addRow(QStringLiteral("Device"), m_path);
    // An LPT port's second way in: its registers, when the printer device above
    // gets no answer.
    form->addRow(QStringLiteral("Registers"), m_parport);
    form->addRow(QStringLiteral("Baud"), m_baud);
    form->addRow(QStringLiteral("Parity"), m_parity);
    form->addRow(QStringLiteral("Stop Bits"), m_stopBits);
    // The failure is read once, while the dialog is built; Load does not refresh it. With an empty
    // text neither the label nor the warning sign is made.
    if (!model.lastFailure.empty()) {
        auto* failure = new QLabel(QString::fromStdString(model.lastFailure));
        failure->setObjectName(QStringLiteral("LastFailure"));
        failure->setWordWrap(true);
        failure->setMinimumWidth(fontMetrics().averageCharWidth() * 56);
        failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* sign = new QLabel;
        const int side = fontMetrics().height() * 2;
        sign->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
        auto* row = new QHBoxLayout;
        row->addWidget(sign, 0, Qt::AlignTop);
        row->addWidget(failure, 1);
        layout->addSpacing(4);
        layout->addLayout(row);
    }
    AddOkCancel(layout);

    connect(m_port, &QComboBox::currentIndexChanged, this, [this](int position) {
        // The model has to take the new port first, as Load then asks it for that port's device
        // and parport paths.
        m_model.OnSelectPort(position);
        Load();
    });
    connect(m_path, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // A detected port is listed with its product name; the field takes the
        // path alone, which is what the port opens and the settings keep.
        const int offered = m_path->findText(text, Qt::MatchExactly);
        const QString path = offered >= 0 ? m_path->itemData(offered).toString() : text;
        if (path != text) {
            // Blocked because setEditText would otherwise emit the text change again and enter
            // this handler a second time.
            const QSignalBlocker block(m_path);
            m_path->setEditText(path);
        }
        m_model.OnDevicePathChanged(path.toStdString());
    });
    connect(m_parport, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.OnParportPathChanged(text.toStdString()); });
    connect(m_baud, &QComboBox::currentIndexChanged, this,
            [this](int position) { m_model.OnSelectBaud(position); });
    connect(m_parity, &QComboBox::currentIndexChanged, this,
            [this](int position) { m_model.OnSelectParity(position); });
    connect(m_stopBits, &QComboBox::currentIndexChanged, this,
            [this](int position) { m_model.OnSelectStopBits(position); });
    Load();
    m_port->setFocus();
}

void CCommsSetupDialog::Load() {
    // These blocks last until the function returns. Without the one on the port list, setting its
    // index would call OnSelectPort and then Load again.
    const QSignalBlocker blockPort(m_port), blockPath(m_path), blockBaud(m_baud),
        blockParity(m_parity), blockStop(m_stopBits);
    m_port->setCurrentIndex(m_model.portSelection);
    // A detected port's entry is current (so that the list opens on it), but the
    // field shows the path without the product.
    const QString path = QString::fromStdString(m_model.DevicePath());
    // Selecting the entry puts its label into the field, so the path must be written after it. A
    // path that was not detected leaves the current entry alone and changes the field's text.
    const int offered = m_path->findData(path);
    if (offered >= 0)
        m_path->setCurrentIndex(offered);
    m_path->setEditText(path);
    const std::string* parport = m_model.ParportPath();
    // A null pointer means that the port has no parport path, and the whole row goes, its caption
    // included. An empty string keeps the row and lets the placeholder show.
    m_form->setRowVisible(m_parport, parport != nullptr);
    {
        // Clearing the field for a port without a parport path must not reach OnParportPathChanged
        // as if the person had emptied it.
        const QSignalBlocker blockParport(m_parport);
        m_parport->setText(parport ? QString::fromStdString(*parport) : QString());
        // A portSelection of 4 gives lpt 1 and a placeholder ending in /dev/parport0; 5 gives
        // /dev/parport1. For a port without a parport path the number does not matter, as the row
        // is hidden.
        const int lpt = m_model.portSelection - 3;
        m_parport->setPlaceholderText(
            QStringLiteral("the parport at 0x378, 0x278 or 0x3BC, else /dev/parport%1")
                .arg(lpt - 1));
    }
    m_baud->setCurrentIndex(m_model.baudSelection);
    m_parity->setCurrentIndex(m_model.paritySelection);
    m_stopBits->setCurrentIndex(m_model.stopBitsSelection);
}

// Hands over the device field as it stands now. The other settings went to the model when their
// widgets changed.
void CCommsSetupDialog::Store() {
    m_model.OnDevicePathChanged(m_path->currentText().toStdString());
}
