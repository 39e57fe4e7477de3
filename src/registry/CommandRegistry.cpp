/*
 * Wires each subsystem's command handlers to the main frame in one pass, handing over the frame,
 * the document, the system or callbacks that fetch what a handler needs.
 */
#include "registry/CommandRegistry.h"

#include "app/Application.h"
#include "app/MainFrame.h"
#include "app/SessionDocument.h"
#include "app/ShellCommands.h"
#include "batch/BatchProcessor.h"
#include "catalogue/DeviceSelection.h"
#include "editor/MemoryEditor.h"
#include "operations/DeviceOperations.h"
#include "operations/StatisticsCommands.h"
#include "resources/CommandIds.h"
#include "serialisation/SerialisationCommands.h"
#include "transfer/TransferCommands.h"
#include "update/UpdateCommands.h"

void RegisterCommands(CApplication& app, CSystem& system) {
    CMainFrame& frame = app.MainFrame();
    RegisterShellCommands(frame, app.Document(), system);
    // The lambda hands over a way to build the selection's context, not a context built now, so
    // each call sees the frame's state at that moment. It captures the frame by reference, as the
    // later lambdas do with app and system, so these objects must outlive the registered handlers.
    RegisterSelectionCommands(frame, [&frame] { return frame.DeviceSelection(); });
    RegisterStatisticsCommands(frame, frame.UserInterface(), frame.statistics);
    frame.SetCommand(kCmdDataFiles, [&app] { app.OnDataFiles(); });
    RegisterUpdateCommands(frame, [&app] { return app.UpdateEnvironment(); });
    RegisterOperationCommands(frame, [&frame] { return frame.DeviceOperations(); });
    RegisterEditorCommands(frame, frame.MemoryEditor());
    RegisterSerialisationCommands(frame, app.Document().serialisation, app.Document().context,
                                  app.Store(), frame.UserInterface(),
                                  [&frame] { return frame.programmerInfo.socketCount; });
    RegisterTransferCommands(frame, [&frame, &system] { return frame.TransferCommands(system); });
    RegisterBatchCommands(frame, app, system);
}
