#pragma once

#include <cstdint>
#include <string>

#include "common/Dialog.h"
#include "resources/DialogIds.h"

// The device counts of Program and Verify for the current device type, and the
// dialog that shows them. The main window keeps one for its whole life.
class CStatisticsDlg : public CDialog {
public:
    static constexpr int kCounterCount = 8;
    // The read-only edit boxes, in the order of the counters below.
    static constexpr int kControls[kCounterCount] = {
        StatisticsDlg::kProgramHandled,   StatisticsDlg::kProgramPassed,
        StatisticsDlg::kProgramFailed,    StatisticsDlg::kFailedPreProgram,
        StatisticsDlg::kFailedVectorTest, StatisticsDlg::kVerifyHandled,
        StatisticsDlg::kVerifyPassed,     StatisticsDlg::kVerifyFailed};

    CStatisticsDlg() : CDialog(StatisticsDlg::kTemplate) {}

    void AddProgramPassed(uint32_t n);
    void AddProgramFailed(uint32_t n);
    void AddPreProgFailed(uint32_t n);
    void AddVerifyPassed(uint32_t n);
    void AddVerifyFailed(uint32_t n);
    void AddVectorFailed();
    void ResetStatistics();

    // The dialog: the boxes show the counters when it opens; "&Reset Stats" zeroes
    // both (StatisticsDlg::kReset); OK reads the boxes back, each 0 to 65535, or keeps the dialog
    // open.
    void OnInitDialog(CUserInterface& ui) override;
    void OnResetStats(CUserInterface& ui);
    bool OnOK(CUserInterface& ui) override;

    uint32_t programmedHandled = 0;
    uint32_t programmedPassed = 0;
    uint32_t programmedFailed = 0;
    uint32_t failedPreProgram = 0;
    uint32_t failedVectorTest = 0;
    uint32_t verifyHandled = 0;
    uint32_t verifyPassed = 0;
    uint32_t verifyFailed = 0;

    // Box texts, indexed like kControls.
    std::string boxes[kCounterCount];

private:
    uint32_t* Counter(int index);
    // n devices more with this outcome, each also counted as handled.
    static void Count(uint32_t& outcome, uint32_t& handled, uint32_t n);
};
