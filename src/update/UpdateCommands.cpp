#include "update/UpdateCommands.h"

#include "resources/CommandIds.h"
#include "update/UpdateDlg.h"

void CUpdateCommands::OnUpdateProgrammer() {
    if (m_env.busy) {
        m_env.ui.Beep(BeepKind::Default);
        return;
    }
    CProgrammerUpdate update(m_env);
    int answer = IDCANCEL;
    {
        CUpdateDlg dialog(update);
        answer = m_env.ui.RunModal(dialog);
    }
    m_env.addText(update.ResultText());
    if (answer == IDOK && update.RestartRequested())
        update.CloseDown();
}

void RegisterUpdateCommands(CCommandRouter& router,
                            const std::function<CUpdateEnvironment()>& environment) {
    router.SetCommand(kCmdUpdateProgrammer,
                      [environment] { CUpdateCommands(environment()).OnUpdateProgrammer(); });
}
