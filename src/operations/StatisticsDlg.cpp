/*
 * Keeps counts of program and verify outcomes and carries them to and from the dialog's text
 * boxes. Reset, display and read-back all reach the fields through Counter, so they share one
 * order.
 */
#include "operations/StatisticsDlg.h"

// The order must match kControls and boxes, and index must lie in 0 to kCounterCount - 1.
uint32_t* CStatisticsDlg::Counter(int index) {
    uint32_t* const counters[kCounterCount] = {
        &programmedHandled, &programmedPassed, &programmedFailed, &failedPreProgram,
        &failedVectorTest,  &verifyHandled,    &verifyPassed,     &verifyFailed};
    return counters[index];
}

void CStatisticsDlg::Count(uint32_t& outcome, uint32_t& handled, uint32_t n) {
    outcome += n;
    handled += n;
}

void CStatisticsDlg::AddProgramPassed(uint32_t n) {
    Count(programmedPassed, programmedHandled, n);
}

void CStatisticsDlg::AddProgramFailed(uint32_t n) {
    Count(programmedFailed, programmedHandled, n);
}

// Counts as handled but not as programmedFailed: 3 passed, 1 failed and 2 failing here give 6
// handled.
void CStatisticsDlg::AddPreProgFailed(uint32_t n) {
    Count(failedPreProgram, programmedHandled, n);
}

void CStatisticsDlg::AddVerifyPassed(uint32_t n) {
    Count(verifyPassed, verifyHandled, n);
}

void CStatisticsDlg::AddVerifyFailed(uint32_t n) {
    Count(verifyFailed, verifyHandled, n);
}

// Leaves programmedHandled alone, so a vector failure adds no device to the total.
void CStatisticsDlg::AddVectorFailed() {
    ++failedVectorTest;
}

void CStatisticsDlg::ResetStatistics() {
    for (int i = 0; i < kCounterCount; ++i)
        *Counter(i) = 0;
}

void CStatisticsDlg::OnInitDialog(CUserInterface&) {
    for (int i = 0; i < kCounterCount; ++i)
        boxes[i] = std::to_string(*Counter(i));
}

void CStatisticsDlg::OnResetStats(CUserInterface& ui) {
    ResetStatistics();
    // The boxes hold copies, so they are refilled; otherwise a later OK would write the old counts
    // back.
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
        *Counter(i) = values[i];
    return true;
}
