/*
 * Builds the fill, block move, goto and keypad windows over their models. The three entry forms
 * copy text from the model in Load and back to it in Store, leaving the meaning of that text to
 * the model. Fill and block move find their boxes by control number through the object name, which
 * works only once the form has been added to the dialog's layout. The keypad has no text to store:
 * its buttons send commands straight to the model, and the model calls back when the enabled keys
 * may have changed.
 */
#include "ui/dialogs/EditorDialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/EditorDialogs.h"
#include "editor/KeypadDlg.h"
#include "resources/DialogIds.h"

namespace {

// Both the naming of a control and the search for it go through here, so the two spellings cannot
// drift apart.
QString Name(int number) {
    return QString::number(number);
}

// An upper-case hex box of at most length characters.
QLineEdit* HexBox(int number, int length) {
    // The box has no parent yet; the dialog becomes its parent when the form joins the dialog's
    // layout.
    auto* edit = new QLineEdit;
    edit->setObjectName(Name(number));
    edit->setMaxLength(length);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        // setText moves the cursor to the end, so its place is saved and restored; otherwise a
        // letter typed in the middle would throw it to the end. setText does not emit textEdited,
        // so the handler does not call itself.
        const int cursor = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(cursor);
    });
    return edit;
}

void AddRow(QFormLayout* form, const char* label, QLineEdit* edit) {
    auto* text = new QLabel(QString::fromLatin1(label));
    // The buddy link lets the letter after & in the label move the focus to the box.
    text->setBuddy(edit);
    form->addRow(text, edit);
}

// Zero means that no control is asked for, and a number without a line edit is ignored. The text
// is selected so that typing replaces it.
void FocusOn(QWidget* dialog, int control) {
    if (control == 0)
        return;
    if (auto* box = dialog->findChild<QLineEdit*>(Name(control))) {
        box->setFocus();
        box->selectAll();
    }
}

}  // namespace

// --- fill -----------------------------------------------------------------------------

CFillDialog::CFillDialog(CFillDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Fill Memory"));
    auto* layout = new QVBoxLayout(this);
    m_entireRam = new QCheckBox(QStringLiteral("Fill entire RAM with &unprogrammed state"));
    m_entireRam->setObjectName(Name(FillDlg::kEntireRam));
    layout->addWidget(m_entireRam);
    auto* form = new QFormLayout;
    AddRow(form, "Fill &Pattern", HexBox(FillDlg::kPattern, int(CFillDlg::kPatternLength)));
    AddRow(form, "&Start Address", HexBox(FillDlg::kStart, int(CFillDlg::kAddressLength)));
    AddRow(form, "&End Address", HexBox(FillDlg::kEnd, int(CFillDlg::kAddressLength)));
    // From here on the boxes are children of the dialog and Box can find them, so Load has to come
    // later.
    layout->addLayout(form);
    AddOkCancel(layout);
    connect(m_entireRam, &QCheckBox::toggled, this, [this](bool ticked) {
        // The model goes first, because it updates editsEnabled, which the loop then reads.
        m_model.OnEntireRam(ticked);
        for (int number : {FillDlg::kPattern, FillDlg::kStart, FillDlg::kEnd})
            Box(number)->setEnabled(m_model.editsEnabled);
    });
    Load();
    // A disabled widget takes no focus, so this has no effect when the model starts with its edits
    // off.
    Box(FillDlg::kPattern)->setFocus();
}

// Gives null for a number that no line edit carries; the callers here pass only numbers the
// constructor used.
QLineEdit* CFillDialog::Box(int number) const {
    return findChild<QLineEdit*>(Name(number));
}

void CFillDialog::Load() {
    // A change of state emits toggled, so the handler and the model's OnEntireRam can run inside
    // this call.
    m_entireRam->setChecked(m_model.entireRam);
    Box(FillDlg::kPattern)->setText(QString::fromStdString(m_model.pattern));
    Box(FillDlg::kStart)->setText(QString::fromStdString(m_model.startText));
    Box(FillDlg::kEnd)->setText(QString::fromStdString(m_model.endText));
    // Repeated here because toggled stays silent when the check box already has the wanted state,
    // as an unticked one does at the start.
    for (int number : {FillDlg::kPattern, FillDlg::kStart, FillDlg::kEnd})
        Box(number)->setEnabled(m_model.editsEnabled);
}

// The range is stored even when its boxes are disabled, so the model receives whatever they still
// show.
void CFillDialog::Store() {
    m_model.entireRam = m_entireRam->isChecked();
    m_model.pattern = Box(FillDlg::kPattern)->text().toStdString();
    m_model.startText = Box(FillDlg::kStart)->text().toStdString();
    m_model.endText = Box(FillDlg::kEnd)->text().toStdString();
}

void CFillDialog::accept() {
    // The base class deals with OK first; focusControl is read afterwards, so that it reflects
    // this attempt and not the last one.
    CModelDialog::accept();
    FocusOn(this, m_model.focusControl);
}

// --- block move -----------------------------------------------------------------------

CBlockMoveDialog::CBlockMoveDialog(CBlockMoveDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Block Move"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The size box has the same length limit as the two addresses.
    const int length = int(CBlockMoveDlg::kAddressLength);
    AddRow(form, "&Start Address", HexBox(BlockMoveDlg::kStart, length));
    AddRow(form, "Si&ze (Hex)", HexBox(BlockMoveDlg::kSize, length));
    AddRow(form, "&Destination", HexBox(BlockMoveDlg::kDestination, length));
    layout->addLayout(form);
    AddOkCancel(layout);
    Load();
    Box(BlockMoveDlg::kStart)->setFocus();
}

QLineEdit* CBlockMoveDialog::Box(int number) const {
    return findChild<QLineEdit*>(Name(number));
}

void CBlockMoveDialog::Load() {
    Box(BlockMoveDlg::kStart)->setText(QString::fromStdString(m_model.startText));
    Box(BlockMoveDlg::kSize)->setText(QString::fromStdString(m_model.sizeText));
    Box(BlockMoveDlg::kDestination)->setText(QString::fromStdString(m_model.destinationText));
}

// The texts go over as typed, with no conversion to numbers on this side.
void CBlockMoveDialog::Store() {
    m_model.startText = Box(BlockMoveDlg::kStart)->text().toStdString();
    m_model.sizeText = Box(BlockMoveDlg::kSize)->text().toStdString();
    m_model.destinationText = Box(BlockMoveDlg::kDestination)->text().toStdString();
}

void CBlockMoveDialog::accept() {
    // Same order as in the fill dialog: OK is handled before the model is asked which box to
    // return to.
    CModelDialog::accept();
    FocusOn(this, m_model.focusControl);
}

// --- goto -----------------------------------------------------------------------------

CGotoDialog::CGotoDialog(CGotoDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Goto An Address"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // With a single box the pointer is kept, so Load and Store need no search by number.
    m_address = HexBox(GotoDlg::kAddress, int(CGotoDlg::kAddressLength));
    AddRow(form, "&Address", m_address);
    layout->addLayout(form);
    AddOkCancel(layout);
    Load();
    m_address->setFocus();
    // The old address is selected, so the first key typed replaces it.
    m_address->selectAll();
}

void CGotoDialog::Load() {
    m_address->setText(QString::fromStdString(m_model.addressText));
}

void CGotoDialog::Store() {
    m_model.addressText = m_address->text().toStdString();
}

// --- keypad ---------------------------------------------------------------------------

CKeypadDialog::CKeypadDialog(CKeypadDlg& model, CUserInterface& ui, QWidget* parent)
    : CModelDialog(model, ui, parent), m_model(model) {
    setWindowTitle(QStringLiteral("Programmer Commands"));
    auto* grid = new QGridLayout(this);
    // Two columns of keys; Program is the taller one.
    const struct {
        unsigned command;
        int row;
        int column;
        // The number of grid rows a key covers: Program starts at row 0 and covers 2, so Load
        // comes next in that column at row 2.
        int rows;
    } places[] = {
        {kCmdSelectDevice, 0, 0, 1}, {kCmdChecksum, 1, 0, 1},   {kCmdCrc, 2, 0, 1},
        {kCmdLinkCount, 3, 0, 1},    {kCmdSendFile, 4, 0, 1},   {kCmdReceiveFile, 5, 0, 1},
        {kCmdProgram, 0, 1, 2},      {kCmdLoad, 2, 1, 1},       {kCmdVerify, 3, 1, 1},
        {kCmdEmptyCheck, 4, 1, 1},   {kCmdVectorTest, 5, 1, 1},
    };
    // A key needs an entry in places, since adding the button to the grid is what gives it a
    // position and a parent.
    for (const CKeypadDlg::Key& key : CKeypadDlg::Keys()) {
        auto* button = new QPushButton(QString::fromLatin1(key.text));
        button->setObjectName(Name(int(key.command)));
        // In a dialog a focused button would otherwise become the default, and Enter would send
        // its command instead of pressing Done.
        button->setAutoDefault(false);
        const unsigned command = key.command;
        connect(button, &QPushButton::clicked, this, [this, command] { m_model.Press(command); });
        for (const auto& place : places) {
            if (place.command != key.command)
                continue;
            // A push button keeps a fixed height by default and would not fill its second row.
            if (place.rows > 1)
                button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            grid->addWidget(button, place.row, place.column, place.rows, 1);
        }
        m_keys[key.command] = button;
    }
    m_done = new QPushButton(QStringLiteral("D&one"));
    m_done->setObjectName(Name(kIdOk));
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    // The keys use rows 0 to 5, so Done goes below them across both columns.
    grid->addWidget(m_done, 6, 0, 1, 2);
    // The callback captures this window, so it must not outlast it; the destructor removes it.
    m_model.refreshed = [this] { ShowEnabledKeys(); };
    ShowEnabledKeys();
}

CKeypadDialog::~CKeypadDialog() {
    // The model is only referenced and can live on, and a later refresh would then call into a
    // destroyed window.
    m_model.refreshed = nullptr;
}

QPushButton* CKeypadDialog::Key(unsigned command) const {
    const auto found = m_keys.find(command);
    return found == m_keys.end() ? nullptr : found->second;
}

// Runs once while the window is built and again at each refresh from the model. It uses repaint,
// which draws before returning, whereas update would wait for the event loop.
void CKeypadDialog::ShowEnabledKeys() {
    for (const auto& [command, button] : m_keys)
        button->setEnabled(m_model.IsKeyEnabled(command));
    // Painted now: the core may be in the middle of a command.
    if (isVisible())
        repaint();
}

void CKeypadDialog::showEvent(QShowEvent* event) {
    CModelDialog::showEvent(event);
    // The size must be settled before placing, because Place works from the width and height
    // including the window frame. The position is worked out anew each time the window is shown.
    adjustSize();
    int x = 0, y = 0;
    CKeypadDlg::Place(m_model.anchorLeft, m_model.anchorTop, m_model.anchorRight,
                      m_model.anchorBottom, frameGeometry().width(), frameGeometry().height(), x,
                      y);
    move(x, y);
}
