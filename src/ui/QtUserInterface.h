#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "common/UserInterface.h"

class QDialog;
class CTransferProgressWindow;
class CSplashWindow;
class CWaitWindow;

// The person at the desktop: message boxes, cursor, wait and progress boxes and
// dialog windows for the core's models.
//
// While the core waits for the programmer it calls Idle(); the window then keeps
// painting, but input the person gives meanwhile is dropped (except for the
// Cancel button of a transfer and the Escape key), so no second command can start
// and nothing fires by surprise once the wait ends.
class CQtUserInterface : public QObject, public CUserInterface {
    Q_OBJECT
public:
    CQtUserInterface();
    ~CQtUserInterface() override;

    // The window boxes are centred on; none centres them on the screen.
    void SetParentWindow(QWidget* window) { m_parent = window; }
    QWidget* ParentWindow() const { return m_parent; }
    // What RefreshViews repaints, what a changed main menu rebuilds, and what
    // closes the main window.
    void SetRefreshHandler(std::function<void()> handler) { m_refresh = std::move(handler); }
    void SetMenuHandler(std::function<void()> handler) { m_menuChanged = std::move(handler); }
    void SetCloseHandler(std::function<void()> handler) { m_close = std::move(handler); }

    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton = 0) override;
    void Beep(BeepKind kind) override;
    void BeginBusy() override;
    void EndBusy() override;
    void ShowWaitBox(const CWaitBox& box) override;
    void HideWaitBox() override;
    void ShowProgress(ProgressMode mode) override;
    void SetProgress(int value) override;
    void SetProgressStatus(const std::string& status) override;
    bool ProgressCancelRequested() override;
    void HideProgress() override;
    void RefreshViews() override;
    int RunModal(CDialog& dialog) override;
    void Idle() override;
    bool InterruptRequested() override;
    void HoldEscape(bool hold) override { m_holdEscape = hold; }
    bool TakeHeldEscape() override;
    void ShowSplash() override;
    void HideSplash() override;
    void MenuChanged() override;
    void CloseMainWindow() override;

    int BusyDepth() const { return m_busyDepth; }
    // The boxes on screen now, for the shell's tests.
    QWidget* CurrentWaitBox() const;
    CTransferProgressWindow* CurrentProgressBox() const { return m_progress.get(); }
    CSplashWindow* Splash() const { return m_splash.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Escape, the close button or "Abandon..." on a please-wait box: the
    // question, No by default; Yes becomes the interrupt the core looks for.
    void AskAbandon();
    // Runs a modal window with the normal cursor even while the core is busy.
    int ExecModal(QDialog& dialog);
    void Centre(QWidget& box) const;

    QPointer<QWidget> m_parent;
    std::function<void()> m_refresh;
    std::function<void()> m_menuChanged;
    std::function<void()> m_close;
    int m_busyDepth = 0;
    bool m_filtering = false;
    bool m_interrupt = false;
    bool m_holdEscape = false;
    // Asked for while events were being let through; put once they are done.
    bool m_abandonAsked = false;
    // The size of the file the last send chose, for its progress box.
    quint64 m_chosenFileBytes = 0;
    std::vector<std::unique_ptr<CWaitWindow>> m_waitBoxes;
    std::unique_ptr<CTransferProgressWindow> m_progress;
    std::unique_ptr<CSplashWindow> m_splash;
};
