#include "operations/StatisticsDlg.h"

void CStatisticsDlg::OnInitDialog(CUserInterface&) {
    for (int i = 0; i < kCounterCount; ++i)
        boxes[i] = std::to_string(statistics.Counter(i));
}

void CStatisticsDlg::OnResetStats(CUserInterface& ui) {
    statistics.ResetStatistics();
    OnInitDialog(ui);
    ui.RefreshViews();
}

bool CStatisticsDlg::OnOK(CUserInterface& ui) {
    // Every box is checked before any counter changes, so a refused OK leaves
    // the counters as they were.
    uint32_t values[kCounterCount];
    for (int i = 0; i < kCounterCount; ++i) {
        if (!ReadIntegerBox(ui, boxes[i], 0, 65535, "Please enter an integer.", values[i]))
            return false;
    }
    for (int i = 0; i < kCounterCount; ++i)
        statistics.Counter(i) = values[i];
    return true;
}
