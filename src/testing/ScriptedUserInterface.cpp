#include "testing/ScriptedUserInterface.h"

int CScriptedUserInterface::DefaultAnswer(MsgButtons buttons, int defaultButton) {
    switch (buttons) {
        case MsgButtons::Ok:
            return IDOK;
        case MsgButtons::OkCancel:
            return defaultButton == 1 ? IDCANCEL : IDOK;
        case MsgButtons::AbortRetryIgnore: {
            static constexpr int order[] = {IDABORT, IDRETRY, IDIGNORE};
            return order[defaultButton >= 0 && defaultButton < 3 ? defaultButton : 0];
        }
        case MsgButtons::YesNoCancel: {
            static constexpr int order[] = {IDYES, IDNO, IDCANCEL};
            return order[defaultButton >= 0 && defaultButton < 3 ? defaultButton : 0];
        }
        case MsgButtons::YesNo:
            return defaultButton == 1 ? IDNO : IDYES;
        case MsgButtons::RetryCancel:
            return defaultButton == 1 ? IDCANCEL : IDRETRY;
    }
    return IDOK;
}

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
    if (result == IDOK && dialog.OnOK(*this)) return IDOK;
    dialog.OnCancel();
    return IDCANCEL;
}
