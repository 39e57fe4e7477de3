/*
 * Passes each call of the interface unchanged to another implementation and returns that one's
 * answer. A derived layer overrides the calls it wants to see and reaches the wrapped interface
 * through the shared reference, so layers can be stacked. Calls the inner interface makes on
 * itself do not come back through the layer.
 */
#pragma once

#include "common/UserInterface.h"

// A person's interface that hands everything to another one: the base of the
// layers that watch or decorate what the person sees (a terminal's status line,
// the event stream) without changing it.
class CForwardingUserInterface : public CUserInterface {
public:
    // Only a reference is kept: inner must outlive this object.
    explicit CForwardingUserInterface(CUserInterface& inner) : m_inner(inner) {}

    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton) override {
        return m_inner.MessageBox(text, caption, buttons, icon, defaultButton);
    }
    void Beep(BeepKind kind) override { m_inner.Beep(kind); }
    void BeginBusy() override { m_inner.BeginBusy(); }
    void EndBusy() override { m_inner.EndBusy(); }
    void ShowWaitBox(const CWaitBox& box) override { m_inner.ShowWaitBox(box); }
    void HideWaitBox() override { m_inner.HideWaitBox(); }
    void ShowProgress(ProgressMode mode) override { m_inner.ShowProgress(mode); }
    void SetProgress(int value) override { m_inner.SetProgress(value); }
    // The base class gives this call an empty body, so without the override the status would be
    // dropped silently and not reach the inner interface.
    void SetProgressStatus(const std::string& status) override {
        m_inner.SetProgressStatus(status);
    }
    bool ProgressCancelRequested() override { return m_inner.ProgressCancelRequested(); }
    void HideProgress() override { m_inner.HideProgress(); }
    void RefreshViews() override { m_inner.RefreshViews(); }
    int RunModal(CDialog& dialog) override { return m_inner.RunModal(dialog); }
    void Idle() override { m_inner.Idle(); }
    bool InterruptRequested() override { return m_inner.InterruptRequested(); }
    // Forwarded although the base has a default: that default, -1, would hide the inner
    // interface's descriptor from a wait.
    int InterruptDescriptor() override { return m_inner.InterruptDescriptor(); }
    void HoldEscape(bool hold) override { m_inner.HoldEscape(hold); }
    bool TakeHeldEscape() override { return m_inner.TakeHeldEscape(); }
    bool NeedsIdleSlices() override { return m_inner.NeedsIdleSlices(); }
    // The base answers true, which would be wrong over an inner interface that has no person.
    bool HasPerson() override { return m_inner.HasPerson(); }
    void ShowSplash() override { m_inner.ShowSplash(); }
    void HideSplash() override { m_inner.HideSplash(); }
    void ShowStep(const std::string& step) override { m_inner.ShowStep(step); }
    void MenuChanged() override { m_inner.MenuChanged(); }
    void CloseMainWindow() override { m_inner.CloseMainWindow(); }

protected:
    CUserInterface& m_inner;
};
