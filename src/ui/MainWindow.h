#pragma once

#include <functional>

#include <QMainWindow>
#include <map>

#include "editor/MemoryEditor.h"
#include "resources/CommandIds.h"

class CMainFrame;
class CMemoryEditorView;
class CProtocolTracePane;
class CQtUserInterface;
class CResponseView;
class CSocketPanel;
class CSessionDocument;
class CStatusView;
class QAction;
class QLabel;
class QSplitter;
class QToolBar;

// The main window: menus and toolbar built from the command tables, the status
// bar, and the three panes in their two splitters. It forwards every command
// number to the frame and asks the frame what is enabled and checked.
class CMainWindow : public QMainWindow, public CEditFrameWindow {
    Q_OBJECT
public:
    CMainWindow(CMainFrame& frame, CSessionDocument& document, CQtUserInterface& ui);
    ~CMainWindow() override;

    // Placement, show state and docking from the frame's layout; a rectangle
    // that would leave the window off every screen is brought onto one. Without
    // a stored position the window manager places the window.
    void ApplyPlacement();
    // The size of a first start: the editor's grid fits it whole.
    QSize FirstStartSize() const;
    // Once shown: the frame, not only the client area, on a screen.
    void KeepOnScreen();
    // The saved splitter positions, once after they were read.
    void AdjustPanes();
    // Start-up is past the emulation query: the summary may build its rows.
    void SetSummaryReady();
    // Edit mode: the toolbar hidden with its docking layout kept, menu 1001, the
    // editor alone in the window; then all as it was, with the saved pane sizes.
    void BeginEditLayout() override;
    void ShowEditLayout() override;
    void EndEditLayout() override;

    // Builds menu 1000 (1001 in edit mode) again from what the frame offers.
    void RebuildMenu();
    // Updates every view and paints at once (the core may be mid-command).
    void RefreshViews();
    // The enabled and checked state of every action, from the frame.
    void UpdateCommandStates();
    // Current placement, splitters and docking into the frame's layout.
    void StoreLayout();

    // The next (step 1) or previous (step -1) pane of the splitters takes the
    // focus; a collapsed pane is passed over.
    void ActivateNextPane(int step);

    QAction* Action(CommandId command) const;
    QToolBar* ToolBar() const { return m_toolBar; }
    QSplitter* OuterSplitter() const { return m_outer; }
    QSplitter* InnerSplitter() const { return m_inner; }
    CStatusView* ResponseWindow() const { return m_statusView; }
    CResponseView* Summary() const { return m_rellView; }
    CMemoryEditorView* Editor() const { return m_progView; }
    CSocketPanel* SocketPanel() const { return m_socketPanel; }
    // "Vantor 95 — NIMBO — AMD A29F040B": the program, the model, the device.
    QString TitleText() const;
    // The session's names, shown in the summary while they are set.
    void SetSessionNames(const QString& operatorName, const QString& workOrder);
    // Window > Protocol Trace.
    CProtocolTracePane* TracePane() const { return m_tracePane; }
    // File > Operator and Work Order..., shown once the shell gives it a handler.
    void SetSessionHandler(const std::function<void()>& handler);
    QAction* SessionAction() const { return m_sessionAction; }
    // CAP, NUM and SCRL: enabled while the lock is on.
    QLabel* LockIndicator(int index) const { return m_locks[index]; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolBar();
    void BuildStatusBar();
    void BuildPaneKeys();
    QAction* MakeAction(CommandId command, const QString& text);
    bool Offered(CommandId command) const;
    void Run(CommandId command);
    void ShowLockStates(quint32 nativeModifiers);
    // The title, the socket panel and the summary's traceability rows from the
    // frame and the session as they stand.
    void ShowTraceability();

    CMainFrame& m_frame;
    CSessionDocument& m_document;
    CQtUserInterface& m_ui;
    std::map<CommandId, QAction*> m_actions;
    QToolBar* m_toolBar = nullptr;
    CProtocolTracePane* m_tracePane = nullptr;
    QAction* m_sessionAction = nullptr;
    QSplitter* m_outer = nullptr;
    QSplitter* m_inner = nullptr;
    CMemoryEditorView* m_progView = nullptr;
    CStatusView* m_statusView = nullptr;
    CResponseView* m_rellView = nullptr;
    // The right pane: the summary above the socket panel.
    QWidget* m_summaryPane = nullptr;
    CSocketPanel* m_socketPanel = nullptr;
    QString m_operatorName;
    QString m_workOrder;
    QLabel* m_locks[3] = {};
    bool m_placed = false;
    bool m_panesApplied = false;
    // In edit mode the layout to come back to is frozen.
    bool m_editLayout = false;
    QByteArray m_editDockState;
};
