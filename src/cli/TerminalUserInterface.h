#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/SilentUserInterface.h"

class CCommsSetupDlg;
class CDataPathDlg;

// The person on a terminal: response-window lines go to standard output as they
// are appended (or to standard error, when standard output holds a listing),
// message boxes to standard error. With a person at the keyboard each box is
// asked on the terminal, and so are the two dialogs a start-up may need
// (Communication Setup and the data directory), field by field with the current
// value kept on Enter; other dialogs are cancelled. Without a person (an answer
// given beforehand, or input that is not a terminal) every box takes the given
// answer where it offers it, else its default button, and every dialog is
// cancelled; the boxes are then shown only when verbose, and what a dialog would
// have asked is kept as the run's reason. Once the input ends nobody is left to
// answer.
class CTerminalUserInterface : public CSilentUserInterface {
public:
    // answer: the button every box gets when it offers it (MsgResult), or none.
    CTerminalUserInterface(std::FILE* input, std::FILE* output, std::FILE* errors, bool person,
                           std::optional<int> answer);

    // Ctrl-C, SIGTERM and SIGHUP set the interrupt instead of ending the process,
    // so that the run stops at its next wait and still saves the settings; each
    // also makes InterruptDescriptor readable for good. SIGPIPE is ignored: a
    // closed standard output is seen as a failed write.
    static void CatchInterrupt();
    // The signal that asked the run to stop, or 0.
    static int InterruptSignal();

    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton = 0) override;
    void ShowWaitBox(const CWaitBox& box) override;
    int RunModal(CDialog& dialog) override;
    bool InterruptRequested() override;
    int InterruptDescriptor() override;
    // The terminal has nothing to do between slices: a wait sleeps in one poll().
    bool NeedsIdleSlices() override { return false; }
    bool HasPerson() override { return m_person; }
    void ShowStep(const std::string& step) override;

    // Boxes and their answers are shown even without a person.
    void SetVerbose(bool verbose) { m_verbose = verbose; }
    // Where response-window lines go (standard output unless a listing is asked for).
    void SetLineStream(std::FILE* lines) { m_lines = lines; }
    // The step is shown on one status line of errors, replaced in place; only
    // for a terminal.
    void SetStatusLine(bool shown) { m_statusLine = shown; }

    // One response-window line.
    void AppendLine(const std::string& line);
    // Text for standard output (a listing). False once a write there failed;
    // OutputError then holds the errno, and the run is asked to stop.
    bool WriteOutput(const std::string& text);
    int OutputError() const { return m_outputError; }
    // One line on standard error, after the status line is cleared.
    void Report(const std::string& line);

    // What a dialog without a person would have asked and what to give instead
    // ("Communication Setup needs a person: give --port and --device"); empty
    // when every dialog was answered.
    const std::string& UnaskedDialog() const { return m_unasked; }
    // The text of the last error box, shown or not.
    const std::string& LastErrorBox() const { return m_lastErrorBox; }
    // The last information box, in one line: a notice a quiet run still tells.
    const std::string& LastNotice() const { return m_lastNotice; }
    // How many boxes were shown so far, and the text of the last, on one line:
    // what a step that failed said about it.
    size_t BoxCount() const { return m_boxCount; }
    const std::string& LastBox() const { return m_lastBox; }
    bool Verbose() const { return m_verbose; }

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
    // Before anything else goes to the terminal the status line is cleared.
    void ClearStep();
    // A question to the person replaces the step for good.
    void DropStep();
    // Writes text to stream; a failure on the output stream stops the run.
    bool Put(std::FILE* stream, const std::string& text);

    std::FILE* m_input;
    std::FILE* m_output;
    std::FILE* m_errors;
    std::FILE* m_lines;
    bool m_person;
    std::optional<int> m_answer;
    bool m_verbose = false;
    bool m_statusLine = false;
    bool m_stepShown = false;
    std::string m_step;
    int m_outputError = 0;
    std::string m_unasked;
    std::string m_lastErrorBox;
    std::string m_lastNotice;
    size_t m_boxCount = 0;
    std::string m_lastBox;
};
