/*
 * Answers for an absent person without waiting: boxes return their default answer and display
 * calls do nothing.
 */
#pragma once

#include "common/Dialog.h"
#include "common/UserInterface.h"

// Nobody at the screen: every box takes its default button, every dialog is
// cancelled, and nothing is shown.
class CSilentUserInterface : public CUserInterface {
public:
    int MessageBox(const std::string&, const std::string&, MsgButtons buttons, MsgIcon,
                   int defaultButton = 0) override {
        return DefaultAnswer(buttons, defaultButton);
    }
    void Beep(BeepKind) override {}
    void BeginBusy() override {}
    void EndBusy() override {}
    void ShowWaitBox(const CWaitBox&) override {}
    void HideWaitBox() override {}
    void ShowProgress(ProgressMode) override {}
    void SetProgress(int) override {}
    // With no cancel button to press, only an interrupt can stop a transfer.
    bool ProgressCancelRequested() override { return InterruptRequested(); }
    void HideProgress() override {}
    void RefreshViews() override {}
    int RunModal(CDialog& dialog) override {
        // Initialisation still runs, so OnCancel meets a prepared model; OnOK is not called, and
        // its checks don't run.
        dialog.OnInitDialog(*this);
        dialog.OnCancel();
        return IDCANCEL;
    }
    void Idle() override {}
    bool HasPerson() override { return false; }
};
