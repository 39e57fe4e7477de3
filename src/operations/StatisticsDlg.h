#pragma once

#include <string>

#include "catalogue/Statistics.h"
#include "common/Dialog.h"
#include "resources/DialogIds.h"

// The dialog over the statistics counters: the boxes show them when it opens;
// "&Reset Stats" zeroes them (StatisticsDlg::kReset); OK reads the boxes back,
// each 0 to 65535, or keeps the dialog open.
class CStatisticsDlg : public CDialog {
public:
    static constexpr int kCounterCount = CStatistics::kCounterCount;
    // The read-only edit boxes, in the order of the counters.
    static constexpr int kControls[kCounterCount] = {
        StatisticsDlg::kProgramHandled,   StatisticsDlg::kProgramPassed,
        StatisticsDlg::kProgramFailed,    StatisticsDlg::kFailedPreProgram,
        StatisticsDlg::kFailedVectorTest, StatisticsDlg::kVerifyHandled,
        StatisticsDlg::kVerifyPassed,     StatisticsDlg::kVerifyFailed};

    explicit CStatisticsDlg(CStatistics& counters)
        : CDialog(StatisticsDlg::kTemplate), statistics(counters) {}

    void OnInitDialog(CUserInterface& ui) override;
    void OnResetStats(CUserInterface& ui);
    bool OnOK(CUserInterface& ui) override;

    CStatistics& statistics;
    // Box texts, indexed like kControls.
    std::string boxes[kCounterCount];
};
