#include "app/CommandRegistry.h"

#include "app/MainFrame.h"
#include "app/RellWinApp.h"
#include "app/ShellCommands.h"
#include "catalogue/DeviceSelection.h"

void RegisterCommands(CRellWinApp& app, CSystem& system) {
    CMainFrame& frame = app.MainFrame();
    RegisterShellCommands(frame, app.Document(), system);
    RegisterSelectionCommands(frame, [&frame] { return frame.DeviceSelection(); });
    RegisterOperationCommands(frame, [&frame] { return frame.DeviceOperations(); });
}
