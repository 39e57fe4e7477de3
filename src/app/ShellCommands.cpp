#include "app/ShellCommands.h"

#include "app/AboutBox.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "resources/CommandIds.h"

void RegisterShellCommands(CMainFrame& frame, CSessionDocument& document, CSystem& system) {
    frame.SetCommand(kCmdAppAbout, [&frame, &system] {
        ShowAboutBox(frame.UserInterface(), frame.programmerInfo, system);
    });
    frame.SetCommand(kCmdResponseOptions, [&frame, &document] {
        CResponseOptionsDlg dialog(document);
        frame.UserInterface().RunModal(dialog);
    });
}
