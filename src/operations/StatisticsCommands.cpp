#include "operations/StatisticsCommands.h"

#include "common/CommandRouter.h"
#include "common/UserInterface.h"
#include "operations/StatisticsDlg.h"
#include "resources/CommandIds.h"

void RegisterStatisticsCommands(CCommandRouter& router, CUserInterface& ui,
                                CStatistics& statistics) {
    router.SetCommand(kCmdStatistics, [&ui, &statistics] {
        CStatisticsDlg dialog(statistics);
        ui.RunModal(dialog);
    });
}
