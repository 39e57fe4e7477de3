/*
 * Binds the statistics command to a handler holding references, so ui and statistics must outlive
 * its registration in the router.
 */
#include "operations/StatisticsCommands.h"

#include "common/CommandRouter.h"
#include "common/UserInterface.h"
#include "operations/StatisticsDlg.h"
#include "resources/CommandIds.h"

void RegisterStatisticsCommands(CCommandRouter& router, CUserInterface& ui,
                                CStatisticsDlg& statistics) {
    router.SetCommand(kCmdStatistics, [&ui, &statistics] { ui.RunModal(statistics); });
}
