/*
 * Runs the programmer update as a command: it refuses while the program is busy, shows the update
 * dialog modally, and quits the application when a successful run asks for it.
 */
#include "update/UpdateCommands.h"

#include "resources/CommandIds.h"

void CUpdateCommands::OnUpdateProgrammer() {
    if (m_env.busy) {
        m_env.ui.Beep(BeepKind::Default);
        return;
    }
    CUpdateDlg dialog(m_env);
    const int answer = m_env.ui.RunModal(dialog);
    m_env.addText(dialog.resultText);
    // The flag alone is not enough: RunUpdate can set it and still return false.
    if (answer == IDOK && dialog.restartRequested)
        CloseDown();
}

void CUpdateCommands::CloseDown() {
    m_env.ui.MessageBox("Update Complete, closing down application.", "", MsgButtons::Ok,
                        MsgIcon::Information);
    m_env.ui.Beep(BeepKind::Default);
    if (m_env.quitApplication)
        m_env.quitApplication();
}

void RegisterUpdateCommands(CCommandRouter& router,
                            std::function<CUpdateEnvironment()> environment) {
    router.SetCommand(kCmdUpdateProgrammer,
                      [environment] { CUpdateCommands(environment()).OnUpdateProgrammer(); });
}
