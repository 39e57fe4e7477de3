#pragma once

#include <string>

#include "common/Dialog.h"
#include "resources/DialogIds.h"

// The box that shows a failed device command: a caption, one text, "OK".
class CResultDlg : public CDialog {
public:
    CResultDlg(std::string captionText, std::string messageText)
        : CDialog(ResultDlg::kTemplate),
          caption(std::move(captionText)),
          message(std::move(messageText)) {}

    std::string caption;
    std::string message;  // ResultDlg::kText
};

// A simple beep, then the result box with the texts of the two message numbers;
// a suffix that names something (" - Socket(s) 2") follows the message, as it
// does on the response line.
void ShowResult(CUserInterface& ui, unsigned messageNumber, unsigned captionNumber,
                const std::string& suffix = {});
