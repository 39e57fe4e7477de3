#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "catalogue/Device.h"
#include "catalogue/Manufacturer.h"
#include "resources/MenuTable.h"
#include "resources/MessageIds.h"
#include "resources/StringTable.h"
#include "ui/Icons.h"
#include "ui/MemoryEditorView.h"
#include "ui/NameText.h"
#include "ui/ProtocolTracePane.h"
#include "ui/QtUserInterface.h"
#include "ui/ResponseView.h"
#include "ui/ShellTexts.h"
#include "ui/SocketPanel.h"
#include "ui/StatusView.h"

namespace {

// The show commands the settings keep for the window's state.
constexpr int kShowNormal = 1;
constexpr int kShowMinimised = 2;
constexpr int kShowMaximised = 3;

// Besides the 2 that StoreLayout writes, a stored 6, 7 or 11 also starts the window minimised.
bool IsMinimisedCommand(int command) {
    return command == kShowMinimised || command == 6 || command == 7 || command == 11;
}

// The two toolkit commands the shell handles itself.
bool IsShellCommand(CommandId command) {
    // Offered and UpdateCommandStates do not ask the frame about these two; their check marks
    // follow the visibility of the bars.
    return command == kCmdViewToolbar || command == kCmdViewStatusBar;
}

// The keys of the operator's commands. None is one of the toolkit's standard
// keys (open, save, print, find, refresh, full screen, help...) nor F6; Goto's
// Ctrl+G is the editor's own, where nothing is searched.
struct CommandKey {
    CommandId command;
    QKeyCombination key;
};
constexpr CommandKey kCommandKeys[] = {
    {kCmdSelectDevice, Qt::Key_F2},
    {kCmdVerify, Qt::Key_F7},
    {kCmdEmptyCheck, Qt::Key_F8},
    {kCmdProgram, Qt::Key_F9},
    {kCmdSendFile, Qt::CTRL | Qt::SHIFT | Qt::Key_D},
    {kCmdReceiveFile, Qt::CTRL | Qt::SHIFT | Qt::Key_U},
    {kCmdGoto, Qt::CTRL | Qt::Key_G},
};

// The prompt of a command: its string up to the line break; after it, the tip.
std::pair<QString, QString> PromptAndTip(CommandId command) {
    const QString text = QString::fromStdString(LoadString(command));
    const qsizetype split = text.indexOf(QLatin1Char('\n'));
    // Without a line break the whole string is the prompt and the tip stays empty; MakeAction then
    // sets no tip, and the toolkit falls back on the action's text.
    if (split < 0)
        return {text, QString()};
    return {text.left(split), text.mid(split + 1)};
}

// A rectangle on some screen: the stored one when enough of it is on one, else
// one of its size (at most the screen's) on the screen nearest to it.
QRect OnScreen(QRect wanted) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Without this exit the search below would end with a null primary screen and dereference it.
    if (screens.isEmpty())
        return wanted;
    constexpr int kMinimumSide = 200;
    constexpr int kVisibleMargin = 48;
    for (const QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        const QRect seen = area.intersected(wanted);
        // The rectangle is kept as it is only if it fits the screen's size, is at least 200 on
        // each side and shows at least 48 pixels both ways. On an area from 0 to 1919, a window
        // 800 wide at left 1880 shows 40 columns and has to move.
        if (wanted.width() <= area.width() && wanted.height() <= area.height() &&
            seen.width() >= kVisibleMargin && seen.height() >= kVisibleMargin &&
            wanted.width() >= kMinimumSide && wanted.height() >= kMinimumSide)
            return wanted;
    }
    // A centre in a gap between screens, or beyond them all, belongs to no screen; the primary one
    // then takes the window.
    const QScreen* nearest = QGuiApplication::screenAt(wanted.center());
    if (!nearest)
        nearest = QGuiApplication::primaryScreen();
    const QRect area = nearest->availableGeometry();
    // The minimum is itself cut to the screen's size, so that the lower limit given to qBound
    // cannot exceed the upper one on a very small screen.
    const int width = qBound(qMin(kMinimumSide, area.width()), wanted.width(), area.width());
    const int height = qBound(qMin(kMinimumSide, area.height()), wanted.height(), area.height());
    // QRect::right() is the last pixel inside, hence the + 1. The window from the example above
    // gets 1919 + 1 - 800 = 1120 as its largest left edge and moves there from 1880.
    const int x = qBound(area.left(), wanted.left(), area.right() + 1 - width);
    const int y = qBound(area.top(), wanted.top(), area.bottom() + 1 - height);
    return QRect(x, y, width, height);
}

}  // namespace

CMainWindow::CMainWindow(CMainFrame& frame, CSessionDocument& document, CQtUserInterface& ui)
    : m_frame(frame), m_document(document), m_ui(ui) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(TitleText());
    setWindowIcon(ProgramIcon());

    m_outer = new QSplitter(Qt::Horizontal);
    m_outer->setObjectName(QStringLiteral("OuterSplitter"));
    m_inner = new QSplitter(Qt::Vertical);
    m_inner->setObjectName(QStringLiteral("InnerSplitter"));
    m_progView = new CMemoryEditorView(frame.MemoryEditor(), document);
    m_statusView = new CStatusView(document);
    m_rellView = new CResponseView(document);
    m_socketPanel = new CSocketPanel(frame.events, frame.statistics);
    // The pane scrolls rather than hold the splitter open: dragged narrow, the
    // tiles stay whole and readable.
    auto* summaryContent = new QWidget;
    auto* summaryLayout = new QVBoxLayout(summaryContent);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(0);
    summaryLayout->addWidget(m_rellView, 1);
    summaryLayout->addWidget(m_socketPanel);
    auto* summaryScroll = new QScrollArea;
    summaryScroll->setObjectName(QStringLiteral("SummaryPane"));
    summaryScroll->setWidget(summaryContent);
    summaryScroll->setWidgetResizable(true);
    summaryScroll->setFrameShape(QFrame::NoFrame);
    summaryScroll->setFocusPolicy(Qt::NoFocus);
    // Nothing of the pane's own holds the splitter: only the saved width counts.
    summaryScroll->setMinimumSize(1, 1);
    m_summaryPane = summaryScroll;
    m_inner->addWidget(m_progView);
    m_inner->addWidget(m_statusView);
    m_outer->addWidget(m_inner);
    m_outer->addWidget(m_summaryPane);
    for (QSplitter* splitter : {m_outer, m_inner}) {
        splitter->setChildrenCollapsible(true);
        splitter->setOpaqueResize(true);
        connect(splitter, &QSplitter::splitterMoved, this, [this] { StoreLayout(); });
    }
    m_outer->setStretchFactor(0, 1);
    m_inner->setStretchFactor(1, 1);
    setCentralWidget(m_outer);

    // Hidden until asked for; the docking layout remembers it after that.
    m_tracePane = new CProtocolTracePane(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_tracePane);
    m_tracePane->hide();

    BuildToolBar();
    BuildStatusBar();
    BuildPaneKeys();
    RebuildMenu();
    m_rellView->setFocus();

    ui.SetParentWindow(this);
    ui.SetRefreshHandler([this] { RefreshViews(); });
    ui.SetMenuHandler([this] { RebuildMenu(); });
    // Closing from inside the close request itself would be refused by the
    // toolkit; the close is therefore queued and then finds the frame closed.
    ui.SetCloseHandler(
        [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
    qApp->installEventFilter(this);
    frame.MemoryEditor().SetFrameWindow(this);
    document.AddViewListener([this] { ShowTraceability(); });
}

// Takes back what the constructor registered elsewhere; the handlers capture this and would
// otherwise be called on a destroyed window. The frame and the interface must still be alive here,
// since the calls go through them.
CMainWindow::~CMainWindow() {
    m_frame.MemoryEditor().SetFrameWindow(nullptr);
    qApp->removeEventFilter(this);
    m_ui.SetRefreshHandler(nullptr);
    m_ui.SetMenuHandler(nullptr);
    m_ui.SetCloseHandler(nullptr);
    m_ui.SetParentWindow(nullptr);
}

QString CMainWindow::TitleText() const {
    QStringList parts{QString::fromLatin1(kWindowTitleName)};
    const std::string& model = m_frame.programmerInfo.modelName;
    if (!model.empty() && model != "None")
        parts << NameText(model);
    const CDeviceContext& context = m_document.context;
    if (context.currentDevice) {
        QString device = NameText(context.currentDevice->Name());
        if (context.currentManufacturer)
            device.prepend(NameText(context.currentManufacturer->Name()) + QLatin1Char(' '));
        parts << device;
    }
    return parts.join(QStringLiteral(" \u2014 "));
}

void CMainWindow::SetSessionNames(const QString& operatorName, const QString& workOrder) {
    m_operatorName = operatorName;
    m_workOrder = workOrder;
    ShowTraceability();
}

void CMainWindow::ShowTraceability() {
    setWindowTitle(TitleText());
    m_socketPanel->SetSocketCount(m_frame.programmerInfo.socketCount);
    m_socketPanel->Refresh();
    m_rellView->SetExtraRows({{QStringLiteral("Operator"), m_operatorName},
                              {QStringLiteral("Work Order"), m_workOrder},
                              {QStringLiteral("Last Serial No(s)"), m_socketPanel->LastSerials()}});
}

void CMainWindow::SetSessionHandler(const std::function<void()>& handler) {
    if (!m_sessionAction) {
        m_sessionAction = new QAction(QStringLiteral("Operator and &Work Order..."), this);
        m_sessionAction->setObjectName(QStringLiteral("SessionNames"));
        m_sessionAction->setStatusTip(
            QStringLiteral("Name the operator and the work order written into the run log."));
    }
    m_sessionAction->disconnect();
    connect(m_sessionAction, &QAction::triggered, this, [handler] {
        if (handler)
            handler();
    });
    RebuildMenu();
}

QAction* CMainWindow::MakeAction(CommandId command, const QString& text) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::number(command));
    const auto [prompt, tip] = PromptAndTip(command);
    action->setStatusTip(prompt);
    if (!tip.isEmpty())
        action->setToolTip(tip);
    for (const CommandKey& key : kCommandKeys)
        if (key.command == command)
            action->setShortcut(QKeySequence(key.key));
    // Through the menu bar they work from every pane, and only while the menu
    // that holds them is up: the device keys do nothing in edit mode.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, command] { Run(command); });
    return action;
}

// The frame has to say yes to both questions; a command that it knows but no longer lists as a
// menu item is not offered.
bool CMainWindow::Offered(CommandId command) const {
    if (IsShellCommand(command))
        return true;
    return m_frame.HasCommand(command) && m_frame.HasMenuItem(command);
}

// Fills the menu bar afresh from the table of the current mode. The actions in m_actions belong to
// this window and not to the menus, so they survive the clearing and the toolbar buttons keep
// working.
void CMainWindow::RebuildMenu() {
    menuBar()->clear();
    const unsigned menuNumber = m_document.context.editMode ? kEditMenu : kMainMenu;
    for (const CMenuPopup& popup : MenuPopups(menuNumber)) {
        std::vector<const CMenuItem*> items;
        // Separators are taken over only after a real item. From A, separator, B, separator, C
        // with B not offered, the list becomes A, separator, C.
        for (const CMenuItem& item : popup.items) {
            if (item.IsSeparator()) {
                // No separator at the top, at the bottom or twice in a row.
                if (!items.empty() && !items.back()->IsSeparator())
                    items.push_back(&item);
            } else if (Offered(item.command)) {
                items.push_back(&item);
            }
        }
        while (!items.empty() && items.back()->IsSeparator())
            items.pop_back();
        if (items.empty())
            continue;
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(popup.title));
        // This runs each time the menu is about to open, so its items show what the frame answers
        // at that moment.
        connect(menu, &QMenu::aboutToShow, this, [this] {
            StoreLayout();
            UpdateCommandStates();
        });
        for (const CMenuItem* item : items) {
            if (item->IsSeparator()) {
                menu->addSeparator();
                continue;
            }
            // Indexing adds a null entry for a command met for the first time, and the reference
            // lets the new action fill it. A command that already has an action, from the toolbar
            // or an earlier build, reuses it.
            QAction*& action = m_actions[item->command];
            if (!action)
                action = MakeAction(item->command, QString::fromLatin1(item->text));
            menu->addAction(action);
        }
    }
    // The two popups are recognised by their literal titles, mnemonic included; a title changed in
    // the menu table would lose its extra item.
    for (QAction* menu : menuBar()->actions()) {
        // The session's names come before the last group (Exit) of the File menu.
        if (menu->menu() && menu->text() == QStringLiteral("&File") && m_sessionAction) {
            const QList<QAction*> items = menu->menu()->actions();
            QAction* before = nullptr;
            // The search goes up from the bottom and stops at the last separator, so the names
            // land just above it. Without a separator, before stays null and insertAction appends.
            for (qsizetype i = items.size() - 1; i >= 0 && !before; --i)
                if (items[i]->isSeparator())
                    before = items[i];
            menu->menu()->insertAction(before, m_sessionAction);
        }
        if (menu->menu() && menu->text() == QStringLiteral("&Window")) {
            QAction* trace = m_tracePane->toggleViewAction();
            trace->setText(QStringLiteral("&Protocol Trace"));
            menu->menu()->addAction(trace);
        }
    }
    if (QAction* toolbar = Action(kCmdViewToolbar)) {
        toolbar->setCheckable(true);
        // A bar counts as invisible while its window is not shown, so until the placement is
        // applied the mark is set regardless.
        toolbar->setChecked(m_toolBar->isVisible() || !m_placed);
    }
    if (QAction* status = Action(kCmdViewStatusBar)) {
        status->setCheckable(true);
        status->setChecked(statusBar()->isVisible() || !m_placed);
    }
    // An item the frame no longer offers leaves the toolbar with the menu.
    for (const auto& [command, action] : m_actions)
        action->setVisible(Offered(command));
    UpdateCommandStates();
}

void CMainWindow::BuildToolBar() {
    m_toolBar = addToolBar(QStringLiteral("Toolbar"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(true);
    m_toolBar->setFloatable(true);
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A zero in the table only makes a separator due; it is added in front of the next offered
    // button. So none stands at either end, and the zeros around a dropped button give one
    // separator, not two.
    bool separatorDue = false;
    for (CommandId command : ToolbarButtons()) {
        if (command == 0) {
            separatorDue = true;
            continue;
        }
        if (!Offered(command))
            continue;
        if (separatorDue && !m_toolBar->actions().isEmpty())
            m_toolBar->addSeparator();
        separatorDue = false;
        QAction*& action = m_actions[command];
        if (!action) {
            // The menu text without its mnemonic names the button for the tip.
            QString text;
            // The main menu's table is searched even in edit mode. The last match wins, and a
            // command without a menu item gets an empty text.
            for (const CMenuPopup& popup : MenuPopups(kMainMenu))
                for (const CMenuItem& item : popup.items)
                    if (item.command == command)
                        text = QString::fromLatin1(item.text);
            action = MakeAction(command, text);
        }
        action->setIcon(CommandIcon(command));
        m_toolBar->addAction(action);
    }
    connect(m_toolBar, &QToolBar::topLevelChanged, this, [this] { StoreLayout(); });
    // The toolbar is also hidden and shown outside Run, as in BeginEditLayout and by restoreState,
    // so its mark follows the signal.
    connect(m_toolBar, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (QAction* action = Action(kCmdViewToolbar))
            action->setChecked(visible);
    });
}

void CMainWindow::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // The order fixes the indexes into m_locks: ShowLockStates sets 0 and 1, eventFilter sets 2.
    static const char* const kNames[] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        auto* pane = new QLabel(QString::fromLatin1(kNames[i]));
        pane->setObjectName(QString::fromLatin1(kNames[i]));
        pane->setAlignment(Qt::AlignCenter);
        pane->setFrameShape(QFrame::StyledPanel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
        pane->setEnabled(false);
        bar->addPermanentWidget(pane);
        m_locks[i] = pane;
    }
}

void CMainWindow::BuildPaneKeys() {
    const struct {
        QKeySequence key;
        int step;
    } keys[] = {{QKeySequence(Qt::Key_F6), 1}, {QKeySequence(Qt::SHIFT | Qt::Key_F6), -1}};
    for (const auto& [key, step] : keys) {
        auto* action = new QAction(this);
        action->setShortcut(key);
        // The capture is written as step = step because a structured binding cannot be captured by
        // its bare name before C++20.
        connect(action, &QAction::triggered, this, [this, step = step] { ActivateNextPane(step); });
        // Being a child of the window is not enough; only an action added to a widget has an
        // active shortcut.
        addAction(action);
    }
}

void CMainWindow::ActivateNextPane(int step) {
    QWidget* const panes[] = {m_progView, m_statusView, m_rellView};
    constexpr int kPanes = 3;
    int current = kPanes - 1;
    for (int i = 0; i < kPanes; ++i)
        if (panes[i]->isAncestorOf(focusWidget()) || panes[i] == focusWidget())
            current = i;
    for (int tried = 1; tried <= kPanes; ++tried) {
        QWidget* pane = panes[((current + step * tried) % kPanes + kPanes) % kPanes];
        // Outside edit mode the editor is an empty area: no stop, so that the
        // first F6 from the summary reaches the response window.
        if (pane == m_progView && !m_document.context.editMode)
            continue;
        if (pane->isVisible() && pane->width() > 0 && pane->height() > 0) {
            pane->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Uses find and not indexing, which would leave a null entry that the loops over m_actions
// dereference.
QAction* CMainWindow::Action(CommandId command) const {
    const auto found = m_actions.find(command);
    return found == m_actions.end() ? nullptr : found->second;
}

void CMainWindow::UpdateCommandStates() {
    for (const auto& [command, action] : m_actions) {
        if (IsShellCommand(command))
            continue;
        action->setEnabled(m_frame.IsEnabled(command));
        const bool checked = m_frame.IsChecked(command);
        // An action becomes checkable when the frame first reports it checked and stays so;
        // commands that are never checked keep their plain look.
        action->setCheckable(checked || action->isCheckable());
        // A click flips the mark of a checkable action by itself, and this puts it back to the
        // frame's answer. setChecked does not emit triggered, so no command runs from here.
        action->setChecked(checked);
    }
}

void CMainWindow::Run(CommandId command) {
    if (command == kCmdViewToolbar) {
        m_toolBar->setVisible(!m_toolBar->isVisible());
        StoreLayout();
        return;
    }
    if (command == kCmdViewStatusBar) {
        statusBar()->setVisible(!statusBar()->isVisible());
        Action(kCmdViewStatusBar)->setChecked(statusBar()->isVisible());
        return;
    }
    StoreLayout();
    m_frame.OnCommand(command);
    UpdateCommandStates();
    ShowTraceability();
}

void CMainWindow::RefreshViews() {
    m_document.UpdateAllViews();
    UpdateCommandStates();
    if (isVisible())
        repaint();
}

void CMainWindow::SetSummaryReady() {
    m_rellView->SetReady();
}

QSize CMainWindow::FirstStartSize() const {
    // Room for the editor's whole grid, as edit mode gives it the window, with
    // the menu bar and the status bar; never below the stored default.
    const CWindowLayout& layout = m_frame.layout;
    const int chrome = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    QSize size(qMax(layout.right - layout.left, m_progView->sizeHint().width()),
               qMax(layout.bottom - layout.top, m_progView->sizeHint().height() + chrome));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    return size;
}

void CMainWindow::ApplyPlacement() {
    const CWindowLayout& layout = m_frame.layout;
    if (!layout.placed) {
        // A first start: the size only; where it goes is the window manager's.
        resize(FirstStartSize());
    } else {
        // Stored numbers can be anything; keep the arithmetic far from overflow.
        const auto coordinate = [](long long value) {
            return int(qBound(-100000LL, value, 100000LL));
        };
        const int left = coordinate(layout.left);
        const int top = coordinate(layout.top);
        const QRect wanted =
            OnScreen(QRect(left, top, coordinate(layout.right - (long long)layout.left),
                           coordinate(layout.bottom - (long long)layout.top)));
        // The position is the frame's, as it was stored; the size the client's.
        resize(wanted.size());
        move(wanted.topLeft());
    }
    if (!layout.dockState.empty())
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(layout.dockState)));
    if (layout.showCmd == kShowMaximised)
        setWindowState(Qt::WindowMaximized);
    else if (IsMinimisedCommand(layout.showCmd))
        setWindowState(Qt::WindowMinimized);
    m_placed = true;
}

void CMainWindow::KeepOnScreen() {
    if (isMaximized() || isMinimized())
        return;
    // Now that the window has its frame, the whole frame must fit.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // OnScreen judges the rectangle with its frame, and setGeometry wants it without. A client
    // height of 1060 under a 30-pixel title bar makes 1090; on a screen 1080 high that is cut to
    // 1080, which leaves 1050 for the client area.
    const QRect outer = OnScreen(geometry().marginsAdded(frame)).marginsRemoved(frame);
    if (outer != geometry())
        setGeometry(outer);
}

void CMainWindow::AdjustPanes() {
    if (m_panesApplied)
        return;
    // The sizes below are shares of the splitters' real extents.
    if (QLayout* frameLayout = layout())
        frameLayout->activate();
    const CWindowLayout& layout = m_frame.layout;
    // For both splitters -1 leaves the sizes as they are, -2 asks for the built-in split, and
    // another value is the size of the first pane. With a width of 1000 and a handle of 5, -2
    // gives 500 and 495, while 1200 is cut to 995 and 0.
    if (layout.splitterX != -1) {
        const int total = m_outer->width() - m_outer->handleWidth();
        const int x = layout.splitterX == -2 ? m_outer->width() / 2 : layout.splitterX;
        m_outer->setSizes({qBound(0, x, total), qMax(0, total - qMax(0, x))});
    }
    if (layout.splitterY != -1) {
        const int total = m_inner->height() - m_inner->handleWidth();
        const int y = layout.splitterY == -2 ? 240 : qMax(0, layout.splitterY);
        m_inner->setSizes({qMin(y, total), qMax(0, total - y)});
    }
    // Must be set before StoreLayout, which leaves the splitter positions alone without it.
    m_panesApplied = true;
    StoreLayout();
}

void CMainWindow::StoreLayout() {
    if (!m_placed)
        return;
    CWindowLayout& layout = m_frame.layout;
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    if (normal.isValid()) {
        // The frame's position, so that the next start puts the title bar where
        // it was; the size is the client's.
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        const QPoint corner = normal.topLeft() - QPoint(frame.left(), frame.top());
        layout.left = corner.x();
        layout.top = corner.y();
        layout.right = corner.x() + normal.width();
        layout.bottom = corner.y() + normal.height();
        layout.placed = true;
    }
    layout.showCmd = isMinimized() ? kShowMinimised : isMaximized() ? kShowMaximised : kShowNormal;
    // Edit mode keeps the layout it will restore: no toolbar, no panes of its own.
    if (m_editLayout)
        return;
    layout.dockState = saveState().toBase64().toStdString();
    // Until the saved positions are applied they are kept as they were read.
    if (m_panesApplied) {
        layout.splitterX = m_outer->sizes().value(0);
        layout.splitterY = m_inner->sizes().value(0);
    }
}

// The order counts: the layout and the docking state are saved while the toolbar is still in
// place, then the flag stops further saving, and only then is the toolbar hidden.
void CMainWindow::BeginEditLayout() {
    StoreLayout();
    m_editDockState = saveState();
    m_editLayout = true;
    m_toolBar->hide();
}

void CMainWindow::ShowEditLayout() {
    RebuildMenu();
    // The other panes leave the splitters, which then give the editor all the
    // room and offer no bar to drag.
    m_statusView->hide();
    m_summaryPane->hide();
    m_progView->setFocus(Qt::OtherFocusReason);
}

void CMainWindow::EndEditLayout() {
    m_editLayout = false;
    m_statusView->show();
    m_summaryPane->show();
    // The splitters take the panes back now, not at their next event, so that
    // the saved sizes below are not redistributed afterwards.
    m_inner->refresh();
    m_outer->refresh();
    RebuildMenu();
    restoreState(m_editDockState);
    m_panesApplied = false;
    AdjustPanes();
    m_rellView->setFocus(Qt::OtherFocusReason);
}

// Only a frame that is already closed lets the event pass. Any other request is refused and
// becomes the exit command; the close handler set in the constructor then queues a second close,
// which is accepted here.
void CMainWindow::closeEvent(QCloseEvent* event) {
    if (m_frame.IsClosed()) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_frame.busy) {
        m_ui.Beep(BeepKind::Simple);
        return;
    }
    // A page changed in the editor goes to the programmer before the program
    // ends; a person who chooses to stay with it keeps the window open.
    if (m_document.context.editMode) {
        Run(kCmdExitEdit);
        if (m_document.context.editMode)
            return;
    }
    Run(kCmdAppExit);
}

void CMainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    StoreLayout();
}

void CMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    StoreLayout();
}

void CMainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimising need not move or resize the window, so the show command has to be stored from
    // this event as well.
    if (event->type() == QEvent::WindowStateChange)
        StoreLayout();
}

bool CMainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Releases count too: X11 reports the modifiers as they were just before the event, so the
    // effect of pressing a lock key shows only in a later one.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_ScrollLock &&
            !key->isAutoRepeat())
            m_locks[2]->setEnabled(!m_locks[2]->isEnabled());
        ShowLockStates(key->nativeModifiers());
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainWindow::ShowLockStates(quint32 nativeModifiers) {
    // Only the X11 key state carries the lock keys (Lock and Mod2).
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Bit 1 is the Lock modifier and bit 4 is Mod2, where Num Lock usually sits. A state of 0x12
    // lights both labels, 0x02 only CAP.
    m_locks[0]->setEnabled(nativeModifiers & (1u << 1));
    m_locks[1]->setEnabled(nativeModifiers & (1u << 4));
}
