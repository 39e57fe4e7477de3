/*
 * Answers message boxes and modal dialogs from queues filled beforehand, so code that would wait
 * for a person runs straight through and leaves a record to check.
 */
#include "testing/ScriptedUserInterface.h"

int CScriptedUserInterface::MessageBox(const std::string& text, const std::string& caption,
                                       MsgButtons buttons, MsgIcon icon, int defaultButton) {
    int answer = DefaultAnswer(buttons, defaultButton);
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    boxes.push_back({text, caption, buttons, icon, answer});
    return answer;
}

int CScriptedUserInterface::RunModal(CDialog& dialog) {
    dialogsRun.push_back(dialog.TemplateId());
    dialog.OnInitDialog(*this);
    if (m_dialogs.empty()) {
        dialog.OnCancel();
        return IDCANCEL;
    }
    DialogScript script = std::move(m_dialogs.front());
    m_dialogs.pop_front();
    const int result = script(dialog);
    // The model's OnOK has the last word: when it refuses, the dialog ends as cancelled instead of
    // being run again.
    if (result == IDOK && dialog.OnOK(*this))
        return IDOK;
    dialog.OnCancel();
    return IDCANCEL;
}
