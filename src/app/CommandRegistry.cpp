/*
 * Registers the shell, selection and transfer commands on the main frame; the last two get
 * factories, because the objects built are tied to the link current then.
 */
#include "app/CommandRegistry.h"

#include "app/MainFrame.h"
#include "app/RellWinApp.h"
#include "app/ShellCommands.h"
#include "catalogue/DeviceSelection.h"
#include "transfer/TransferCommands.h"

void RegisterCommands(CRellWinApp& app, CSystem& system) {
    CMainFrame& frame = app.MainFrame();
    RegisterShellCommands(frame, app.Document(), system);
    RegisterSelectionCommands(frame, [&frame] { return frame.DeviceSelection(); });
    RegisterTransferCommands(frame, [&frame, &system] { return frame.TransferCommands(system); });
}
