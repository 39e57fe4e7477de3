#pragma once

class CCommandRouter;
class CStatistics;
class CUserInterface;

// Statistics (2035): the counters' dialog, where the person also resets them.
void RegisterStatisticsCommands(CCommandRouter& router, CUserInterface& ui,
                                CStatistics& statistics);
