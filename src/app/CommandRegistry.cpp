#include "app/CommandRegistry.h"

#include "app/MainFrame.h"
#include "app/RellWinApp.h"
#include "app/RellWinDoc.h"
#include "app/ShellCommands.h"
#include "catalogue/DeviceSelection.h"
#include "serialisation/SerialisationCommands.h"

void RegisterCommands(CRellWinApp& app, CSystem& system) {
    CMainFrame& frame = app.MainFrame();
    RegisterShellCommands(frame, app.Document(), system);
    RegisterSelectionCommands(frame, [&frame] { return frame.DeviceSelection(); });
    RegisterSerialisationCommands(frame, app.Document().serialisation, app.Document().context,
                                  app.Store(), frame.UserInterface(),
                                  [&frame] { return frame.programmerInfo.socketCount; });
}
