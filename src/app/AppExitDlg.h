#pragma once

#include "common/Dialog.h"
#include "resources/DialogIds.h"

// "Application Exit": asks whether to leave, and whether to return the
// programmer to local mode first. A model without a local mode cannot be
// returned, so its box stays disabled and clear.
class CAppExitDlg : public CDialog {
public:
    explicit CAppExitDlg(bool returnToLocalAllowed)
        : CDialog(ExitDlg::kTemplate), returnToLocalEnabled(returnToLocalAllowed) {}

    static constexpr const char* kCaption = "Application Exit";
    static constexpr const char* kQuestion = "Exit This Application ?";

    bool OnOK(CUserInterface&) override {
        if (!returnToLocalEnabled)
            returnToLocal = false;
        return true;
    }

    bool returnToLocal = false;  // check box ExitDlg::kReturnToLocal
    const bool returnToLocalEnabled;
};
