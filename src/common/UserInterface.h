#pragma once

#include <cstdint>
#include <string>

class CDialog;

// Buttons and icons of a message box, and the button pressed, with the numbers
// the rest of the program compares against.
enum class MsgButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgIcon { None, Error, Question, Warning, Information };

enum MsgResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// The buttons of a box, left to right, as the MsgResult each gives.
struct CButtonSet {
    MsgButtons buttons;
    int count;
    int results[3];
};
const CButtonSet& BoxButtons(MsgButtons buttons);
// The button a box gives when nobody chooses: the default one, or the first
// when defaultButton is out of range.
int DefaultAnswer(MsgButtons buttons, int defaultButton);

enum class BeepKind { Simple, Default };

// The modeless boxes shown while the programmer works: the six please-wait boxes
// (by template number) and the transfer progress box.
struct CWaitBox {
    int templateId = 0;
    std::string caption;
    std::string status;
};

enum class ProgressMode { Send, Receive };

// Everything the core needs from a person. The desktop shell implements it with
// widgets, the batch runner with a terminal, the tests with a script.
class CUserInterface {
public:
    virtual ~CUserInterface() = default;

    // Returns the MsgResult of the button pressed. An empty caption means the
    // application title. defaultButton is the 0-based index of the default button.
    virtual int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                           MsgIcon icon, int defaultButton = 0) = 0;
    virtual void Beep(BeepKind kind) = 0;

    // Nested: the cursor stays busy until every BeginBusy has its EndBusy.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;

    virtual void ShowWaitBox(const CWaitBox& box) = 0;
    virtual void HideWaitBox() = 0;

    virtual void ShowProgress(ProgressMode mode) = 0;
    virtual void SetProgress(int value) = 0;
    // The progress box's status line changes ("Terminating Download").
    virtual void SetProgressStatus(const std::string& status) { (void)status; }
    // True once the person asked to cancel the running transfer.
    virtual bool ProgressCancelRequested() = 0;
    virtual void HideProgress() = 0;

    virtual void RefreshViews() = 0;

    // Runs a dialog model modally; returns IDOK or IDCANCEL.
    virtual int RunModal(CDialog& dialog) = 0;

    // Called at least every 30 ms while the core waits for the programmer, so that
    // a window keeps painting and a terminal notices an interrupt.
    virtual void Idle() = 0;
    // True once the person asked to stop what runs (Escape, Ctrl-C).
    virtual bool InterruptRequested() { return false; }
    // A descriptor that turns readable when the person asks to stop (a terminal's
    // signals through a self-pipe), or -1. A wait polls it beside the line.
    virtual int InterruptDescriptor() { return -1; }
    // A batch run looks for Escape between its commands only, so that the one
    // running finishes: while held, an Escape is kept for TakeHeldEscape instead
    // of stopping the wait that runs. A signal still stops the wait.
    virtual void HoldEscape(bool hold) { (void)hold; }
    virtual bool TakeHeldEscape() { return false; }
    // False when Idle has nothing to do: a wait then sleeps in one poll() to its
    // deadline instead of waking every 30 ms.
    virtual bool NeedsIdleSlices() { return true; }

    // False when no person answers (a batch run without a terminal): a question
    // whose only other answer repeats the same attempt then ends the attempt.
    virtual bool HasPerson() { return true; }

    // The start-up box; hidden whenever a message box or dialog must be seen.
    virtual void ShowSplash() {}
    virtual void HideSplash() {}
    // What a long step is doing now ("Connecting to COM1", "Loading the device
    // list"), shown in place of the previous one: under the splash box's texts, on
    // a terminal's status line. An empty step clears it.
    virtual void ShowStep(const std::string& step) { (void)step; }
    // The main menu lost or regained an item; the menu bar is redrawn.
    virtual void MenuChanged() {}
    // The main window closes, which ends the application.
    virtual void CloseMainWindow() {}
};

// Keeps the busy cursor for a scope.
class CBusyCursor {
public:
    explicit CBusyCursor(CUserInterface* ui) : m_ui(ui) {
        if (m_ui)
            m_ui->BeginBusy();
    }
    ~CBusyCursor() {
        if (m_ui)
            m_ui->EndBusy();
    }
    CBusyCursor(const CBusyCursor&) = delete;
    CBusyCursor& operator=(const CBusyCursor&) = delete;

private:
    CUserInterface* m_ui;
};

// Shows a please-wait box for a scope, or until it is closed earlier.
class CWaitBoxGuard {
public:
    CWaitBoxGuard(CUserInterface& ui, const CWaitBox& box) : m_ui(ui), m_box(box) {
        m_ui.ShowWaitBox(m_box);
    }
    ~CWaitBoxGuard() { Close(); }
    CWaitBoxGuard(const CWaitBoxGuard&) = delete;
    CWaitBoxGuard& operator=(const CWaitBoxGuard&) = delete;

    // The box's text changes with the step it waits for.
    void SetStatus(const std::string& status) {
        if (!m_open)
            return;
        m_box.status = status;
        m_ui.HideWaitBox();
        m_ui.ShowWaitBox(m_box);
    }
    void Close() {
        if (m_open)
            m_ui.HideWaitBox();
        m_open = false;
    }

private:
    CUserInterface& m_ui;
    CWaitBox m_box;
    bool m_open = true;
};
