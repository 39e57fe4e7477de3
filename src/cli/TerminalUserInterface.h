#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/SilentUserInterface.h"

class CCommsSetupDlg;
class CDataPathDlg;

// The person on a terminal: response-window lines go to standard output as they
// are appended, message boxes to standard error. With a person at the keyboard
// each box is asked on the terminal, and so are the two dialogs a start-up may
// need (Communication Setup and the data directory), field by field with the
// current value kept on Enter; other dialogs are cancelled. Without a person (an
// answer given beforehand, or input that is not a terminal) every box takes the
// given answer where it offers it, else its default button, and every dialog is
// cancelled. Once the input ends nobody is left to answer.
class CTerminalUserInterface : public CSilentUserInterface {
public:
    // answer: the button every box gets when it offers it (MsgResult), or none.
    CTerminalUserInterface(std::FILE* input, std::FILE* output, std::FILE* errors, bool person,
                           std::optional<int> answer);

    // Ctrl-C sets the interrupt flag instead of ending the process, so that the
    // run can stop at its next wait and still save the settings.
    static void CatchInterrupt();

    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton = 0) override;
    void ShowWaitBox(const CWaitBox& box) override;
    int RunModal(CDialog& dialog) override;
    bool InterruptRequested() override;
    bool HasPerson() override { return m_person; }

    // One response-window line.
    void AppendLine(const std::string& line);

    static const char* ButtonName(int result);
    // "ok", "Cancel", "RETRY"... as a MsgResult; 0 when no button has that name.
    static int ParseButton(const std::string& name);

private:
    int Ask(MsgButtons buttons, int defaultAnswer);
    // One line of input without its line end; none once the input has ended.
    std::optional<std::string> ReadLine();
    // IDOK or IDCANCEL once the person answered the dialog's fields, 0 when it
    // cannot be shown on a terminal. The fields are filled through the model.
    int AskDialog(CDialog& dialog);
    bool AskCommsSetup(CCommsSetupDlg& dialog);
    bool AskDataPath(CDataPathDlg& dialog);
    // The position of the entry the person names (ignoring case), the selected
    // one on Enter; -1 when the input ended.
    int AskEntry(const char* label, const std::vector<std::string>& entries, int selected);
    // The text typed, or current on Enter; none when the input ended.
    std::optional<std::string> AskText(const std::string& label, const std::string& current);
    // The closing OK / Cancel of a dialog; false for Cancel or the end of input.
    bool Confirm();

    std::FILE* m_input;
    std::FILE* m_output;
    std::FILE* m_errors;
    bool m_person;
    std::optional<int> m_answer;
};
