#include "operations/StatisticsDlg.h"

#include <cctype>

uint32_t* CStatisticsDlg::Counter(int index) {
    uint32_t* const counters[kCounterCount] = {
        &programmedHandled, &programmedPassed, &programmedFailed, &failedPreProgram,
        &failedVectorTest,  &verifyHandled,    &verifyPassed,     &verifyFailed};
    return counters[index];
}

void CStatisticsDlg::AddProgramPassed(uint32_t n) {
    programmedPassed += n;
    programmedHandled += n;
}

void CStatisticsDlg::AddProgramFailed(uint32_t n) {
    programmedFailed += n;
    programmedHandled += n;
}

void CStatisticsDlg::AddPreProgFailed(uint32_t n) {
    failedPreProgram += n;
    programmedHandled += n;
}

void CStatisticsDlg::AddVerifyPassed(uint32_t n) {
    verifyPassed += n;
    verifyHandled += n;
}

void CStatisticsDlg::AddVerifyFailed(uint32_t n) {
    verifyFailed += n;
    verifyHandled += n;
}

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
    OnInitDialog(ui);
    ui.RefreshViews();
}

bool CStatisticsDlg::OnOK(CUserInterface& ui) {
    // Every box is checked before any counter changes, so a refused OK leaves
    // the counters as they were.
    uint32_t values[kCounterCount];
    for (int i = 0; i < kCounterCount; ++i) {
        const std::string& text = boxes[i];
        size_t pos = 0;
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        uint64_t value = 0;
        const size_t digits = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            if (value <= 65535)
                value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
            ++pos;
        }
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        if (pos == digits || pos != text.size()) {
            ui.MessageBox("Please enter an integer.", "", MsgButtons::Ok, MsgIcon::Warning);
            return false;
        }
        if (value > 65535) {
            ui.MessageBox("Please enter an integer between 0 and 65535.", "", MsgButtons::Ok,
                          MsgIcon::Warning);
            return false;
        }
        values[i] = static_cast<uint32_t>(value);
    }
    for (int i = 0; i < kCounterCount; ++i)
        *Counter(i) = values[i];
    return true;
}
