/*
 * Carries the core's requests for boxes, cursor and progress to Qt widgets, and lets the core look
 * for Cancel and Escape while it waits. Most waiting calls end in or begin with Idle, which pumps
 * events while eventFilter, installed on the whole application, drops the person's input outside
 * the progress and please-wait boxes. The filter and the boxes only set flags; Idle puts the
 * abandon question after the pumping ends, and InterruptRequested or TakeHeldEscape consumes the
 * answer. RunModal also leaves behind the size of a file chosen for sending, which the next
 * ShowProgress uses up.
 */
#include "ui/QtUserInterface.h"

#include <QFileDialog>
#include <QFileInfo>

#include "batch/BatchFileDlg.h"
#include "transfer/FileOptionsDlg.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdio>

#include "common/Dialog.h"
#include "resources/MessageIds.h"
#include "resources/StringTable.h"
#include "ui/ShellTexts.h"
#include "ui/SplashWindow.h"
#include "ui/WaitWindows.h"
#include "ui/dialogs/DialogWindows.h"

namespace {

// The toolkit's button for each answer, with the name the program gives it.
struct ButtonOfAnswer {
    int result;
    QMessageBox::StandardButton button;
    // An ampersand marks the letter that works with Alt.
    const char* name;
};
constexpr ButtonOfAnswer kButtonsOfAnswers[] = {
    {IDOK, QMessageBox::Ok, "OK"},
    {IDCANCEL, QMessageBox::Cancel, "Cancel"},
    {IDABORT, QMessageBox::Abort, "&Abort"},
    {IDRETRY, QMessageBox::Retry, "&Retry"},
    {IDIGNORE, QMessageBox::Ignore, "&Ignore"},
    {IDYES, QMessageBox::Yes, "&Yes"},
    {IDNO, QMessageBox::No, "&No"},
};

const ButtonOfAnswer& ButtonOf(int result) {
    for (const ButtonOfAnswer& b : kButtonsOfAnswers)
        if (b.result == result)
            return b;
    // An answer missing from the table is shown as OK.
    return kButtonsOfAnswers[0];
}

// A box the core gives no icon still has a kind: a question when it asks, an
// error when its caption or text says so, otherwise information.
QMessageBox::Icon IconOf(MsgIcon icon, const QString& caption, const QString& text,
                         MsgButtons buttons) {
    // An icon the core names is used as it is; only None leads to guessing, and there a yes/no
    // question wins over the word "Error" in its text.
    switch (icon) {
        case MsgIcon::None:
            if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel)
                return QMessageBox::Question;
            if (caption.contains(QLatin1String("Error")) || text.contains(QLatin1String("Error")) ||
                text.contains(QLatin1String("Fail")) || text.contains(QLatin1String("abort")))
                return QMessageBox::Critical;
            if (buttons != MsgButtons::Ok)
                return QMessageBox::Warning;
            return QMessageBox::Information;
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Information:
            return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

bool IsPersonsInput(const QEvent* event) {
    // Spontaneous events come from the window system; those the program sends itself must pass
    // even during a wait.
    if (!event->spontaneous())
        return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

bool IsInside(QObject* object, const QWidget* box) {
    // An application filter sees input at the native window first and then at the widget, so both
    // must be recognised. Dropping it at the window would keep it from ever reaching the box's
    // buttons.
    if (auto* window = qobject_cast<QWindow*>(object))
        return window == box->windowHandle();
    if (!object->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(object);
    return widget == box || box->isAncestorOf(widget);
}

}  // namespace

CQtUserInterface::CQtUserInterface() {
    // The application object must exist before this one is made.
    qApp->installEventFilter(this);
}

CQtUserInterface::~CQtUserInterface() {
    if (qApp)
        qApp->removeEventFilter(this);
    // Unwinds calls to BeginBusy that were never matched, so the wait cursor does not outlive this
    // object.
    while (m_busyDepth > 0)
        EndBusy();
}

int CQtUserInterface::MessageBox(const std::string& text, const std::string& caption,
                                 MsgButtons buttons, MsgIcon icon, int defaultButton) {
    QMessageBox box(m_parent);
    box.setWindowTitle(QString::fromStdString(caption.empty() ? LoadString(kAppTitle) : caption));
    box.setText(QString::fromStdString(text));
    // The caption and text are read back from the box, so an empty caption is judged by the
    // application title that replaced it.
    box.setIcon(IconOf(icon, box.windowTitle(), box.text(), buttons));
    const CButtonSet& set = BoxButtons(buttons);
    QMessageBox::StandardButtons standard;
    for (int i = 0; i < set.count; ++i)
        standard |= ButtonOf(set.results[i]).button;
    box.setStandardButtons(standard);
    box.setDefaultButton(ButtonOf(DefaultAnswer(buttons, defaultButton)).button);
    // The buttons say what they do; keep their names the program's own.
    for (int i = 0; i < set.count; ++i) {
        const ButtonOfAnswer& b = ButtonOf(set.results[i]);
        box.button(b.button)->setText(QString::fromLatin1(b.name));
    }
    ExecModal(box);
    const auto* pressed = box.clickedButton();
    // Comparing the pressed button with each one in the set turns it back into the core's answer
    // code; with no button pressed nothing matches.
    for (int i = 0; i < set.count; ++i)
        if (box.button(ButtonOf(set.results[i]).button) == pressed)
            return set.results[i];
    // Closed without a button: what Escape would have given.
    for (int i = 0; i < set.count; ++i)
        if (set.results[i] == IDCANCEL || set.results[i] == IDNO)
            return set.results[i];
    // A set with neither Cancel nor No gives its first answer.
    return set.results[0];
}

void CQtUserInterface::Beep(BeepKind) {
    QApplication::beep();
}

void CQtUserInterface::BeginBusy() {
    // Only the outermost call sets the cursor: three nested calls leave one override, which the
    // third EndBusy removes.
    if (m_busyDepth++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CQtUserInterface::EndBusy() {
    if (m_busyDepth == 0)
        return;
    if (--m_busyDepth == 0)
        QApplication::restoreOverrideCursor();
}

void CQtUserInterface::Centre(QWidget& box) const {
    // The size must be settled first, because the position is worked out from half of it: a box
    // 300 wide starts 150 left of the centre.
    box.adjustSize();
    QRect over;
    if (m_parent && m_parent->isVisible())
        over = m_parent->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    if (over.isValid())
        box.move(over.center() - QPoint(box.width() / 2, box.height() / 2));
}

void CQtUserInterface::ShowWaitBox(const CWaitBox& box) {
    auto window = std::make_unique<CWaitWindow>(box, m_parent);
    // The request only raises a flag, since it arrives while Idle is still pumping events and
    // dropping input; a question opened here could not be answered.
    connect(window.get(), &CWaitWindow::AbandonRequested, this, [this] { m_abandonAsked = true; });
    Centre(*window);
    window->show();
    // The box must be on the stack before Idle runs, because the filter lets input through only to
    // the topmost one.
    m_waitBoxes.push_back(std::move(window));
    Idle();
}

void CQtUserInterface::HideWaitBox() {
    if (m_waitBoxes.empty())
        return;
    m_waitBoxes.pop_back();
    // The step asked about has ended; whatever comes next is asked afresh.
    m_abandonAsked = false;
    Idle();
}

QWidget* CQtUserInterface::CurrentWaitBox() const {
    return m_waitBoxes.empty() ? nullptr : m_waitBoxes.back().get();
}

void CQtUserInterface::ShowProgress(ProgressMode mode) {
    m_progress = std::make_unique<CTransferProgressWindow>(mode, m_parent);
    // The size came from the last accepted send dialog. It is cleared below whatever the mode, so
    // a later box cannot inherit it; zero means no size was recorded.
    if (mode == ProgressMode::Send)
        m_progress->SetExpectedBytes(m_chosenFileBytes);
    m_chosenFileBytes = 0;
    Centre(*m_progress);
    m_progress->show();
    Idle();
}

void CQtUserInterface::SetProgress(int value) {
    if (m_progress)
        m_progress->SetProgress(value);
    Idle();
}

void CQtUserInterface::SetProgressStatus(const std::string& status) {
    if (m_progress)
        m_progress->SetStatus(QString::fromStdString(status));
    Idle();
}

bool CQtUserInterface::ProgressCancelRequested() {
    // Events are pumped first so that a click still waiting in the queue counts in this answer.
    Idle();
    return m_progress && m_progress->CancelRequested();
}

void CQtUserInterface::HideProgress() {
    m_progress.reset();
    Idle();
}

void CQtUserInterface::RefreshViews() {
    if (m_refresh)
        m_refresh();
}

int CQtUserInterface::RunModal(CDialog& dialog) {
    // The model is initialised before its window is built or its chooser opened.
    dialog.OnInitDialog(*this);
    if (auto* batch = dynamic_cast<CBatchFileDlg*>(&dialog)) {
        // The toolkit's own chooser, as the program always used the system's.
        QFileDialog chooser(m_parent, "Open");
        chooser.setFileMode(QFileDialog::ExistingFile);
        chooser.setNameFilters({"Batch Files (*.bch)", "All Files (*)"});
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        chooser.setObjectName("batchFileDialog");
        // On any way out without a file the model is told of the cancel, and its path is left
        // alone.
        if (ExecModal(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
            dialog.OnCancel();
            return IDCANCEL;
        }
        batch->path = chooser.selectedFiles().front().toStdString();
        return IDOK;
    }
    std::unique_ptr<QDialog> window = CreateDialogWindow(dialog, *this, m_parent);
    // A dialog for which no window can be made counts as cancelled, so the core carries on as if
    // the person had declined.
    if (!window) {
        std::fprintf(stderr, "vantor: no window for dialog %d\n", dialog.TemplateId());
        dialog.OnCancel();
        return IDCANCEL;
    }
    const int result = ExecModal(*window) == QDialog::Accepted ? IDOK : IDCANCEL;
    // The file a send was given: its size is the total its progress box shows.
    const auto* file = dynamic_cast<const CFileOptionsDlg*>(&dialog);
    // Only an accepted dialog in Download mode sets the total; a missing file has size 0.
    if (file && result == IDOK && file->mode == CFileOptionsDlg::Mode::Download)
        m_chosenFileBytes =
            quint64(qMax<qint64>(0, QFileInfo(QString::fromStdString(file->path)).size()));
    return result;
}

int CQtUserInterface::ExecModal(QDialog& dialog) {
    // At most one override cursor is set however deep the nesting, so one restore uncovers the
    // normal cursor and one set brings the wait cursor back. The depth itself is not touched.
    const bool busy = m_busyDepth > 0;
    if (busy)
        QApplication::restoreOverrideCursor();
    const int result = dialog.exec();
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    return result;
}

void CQtUserInterface::Idle() {
    // A call made from a handler during the pumping returns at once, which keeps the inner call
    // from switching the filter off too early.
    if (m_filtering)
        return;
    m_filtering = true;
    QApplication::processEvents(QEventLoop::AllEvents);
    m_filtering = false;
    // The filter is off by now, so the question's own buttons receive their clicks.
    if (m_abandonAsked)
        AskAbandon();
}

void CQtUserInterface::AskAbandon() {
    // Cleared before the question opens, or an Idle running beneath it would ask a second time.
    m_abandonAsked = false;
    const QWidget* box = CurrentWaitBox();
    if (!box)
        return;
    const std::string caption = box->windowTitle().toStdString();
    // The 1 makes No the default, so a stray Enter does not abandon the step.
    if (MessageBox(kAbandonQuestion, caption, MsgButtons::YesNo, MsgIcon::Question, 1) == IDYES)
        m_interrupt = true;
    // Asked again while the question was up: the answer given stands.
    m_abandonAsked = false;
}

bool CQtUserInterface::InterruptRequested() {
    Idle();
    // A receive has no cancel query of its own: its Cancel stops the wait, as
    // Escape does; a batch run's held Escape does not.
    const bool cancelled =
        m_progress && m_progress->Mode() == ProgressMode::Receive && m_progress->CancelRequested();
    // While Escape is held, m_interrupt stays set for TakeHeldEscape to collect.
    if (m_holdEscape)
        return cancelled;
    const bool interrupt = m_interrupt || cancelled;
    // Reading clears the flag, so one Escape stops one wait.
    m_interrupt = false;
    return interrupt;
}

bool CQtUserInterface::TakeHeldEscape() {
    Idle();
    const bool interrupt = m_interrupt;
    m_interrupt = false;
    return interrupt;
}

void CQtUserInterface::ShowSplash() {
    // A splash already made is shown again and raised, not built twice.
    if (!m_splash)
        m_splash = std::make_unique<CSplashWindow>(m_parent);
    Centre(*m_splash);
    m_splash->show();
    m_splash->raise();
    Idle();
}

void CQtUserInterface::HideSplash() {
    m_splash.reset();
    Idle();
}

void CQtUserInterface::MenuChanged() {
    if (m_menuChanged)
        m_menuChanged();
}

void CQtUserInterface::CloseMainWindow() {
    if (m_close)
        m_close();
}

bool CQtUserInterface::eventFilter(QObject* watched, QEvent* event) {
    // Outside Idle all events pass, and so do painting and timers during it.
    if (!m_filtering || !IsPersonsInput(event))
        return false;
    // Input for the progress box passes before Escape is looked at, so the box handles its own
    // keys.
    if (m_progress && IsInside(watched, m_progress.get()))
        return false;
    // The please-wait box's own button, key and close ask their question.
    if (const QWidget* box = CurrentWaitBox(); box && IsInside(watched, box))
        return false;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Without a box the wait is the start-up's or a transfer's: Escape stops it.
        if (CurrentWaitBox())
            m_abandonAsked = true;
        else
            m_interrupt = true;
    }
    // Returning true stops delivery; ignoring the event as well makes a dropped Close leave its
    // window open.
    event->ignore();
    return true;
}
