#pragma once

#include <string>

#include "common/Dialog.h"

// The box that shows a failed device command: a caption, one text, "OK".
class CResultDlg : public CDialog {
public:
    static constexpr int kTemplate = 6019;
    static constexpr int kMessageText = 8032;

    CResultDlg(std::string captionText, std::string messageText)
        : CDialog(kTemplate), caption(std::move(captionText)), message(std::move(messageText)) {}

    std::string caption;
    std::string message;  // control kMessageText
};

// A simple beep, then the result box with the texts of the two message numbers.
void ShowResult(CUserInterface& ui, unsigned messageNumber, unsigned captionNumber);
