/*
 * Ties the progress display of the caller's user interface to an object's lifetime: construction
 * shows it, destruction hides it, and calls in between pass straight through.
 */
#include "transfer/TransferProgressDlg.h"

CTransferProgressDlg::CTransferProgressDlg(CUserInterface& ui, ProgressMode mode)
    : m_ui(ui), m_mode(mode) {
    m_ui.ShowProgress(mode);
}

CTransferProgressDlg::~CTransferProgressDlg() {
    m_ui.HideProgress();
}

void CTransferProgressDlg::SetProgress(int value) {
    m_ui.SetProgress(value);
}

bool CTransferProgressDlg::CancelRequested() {
    // In receive mode this is false without asking the interface.
    return m_mode == ProgressMode::Send && m_ui.ProgressCancelRequested();
}

int CTransferProgressDlg::Percent(uint64_t done, uint64_t total) {
    if (total == 0)
        return 0;
    // 1500 of 2048 gives 150000 / 2048 = 73; once done reaches total, the 100 becomes 99 below.
    const uint64_t percent = done >= total ? 100 : done / total * 100 + done % total * 100 / total;
    return percent >= 100 ? 99 : static_cast<int>(percent);
}

std::string CTransferProgressDlg::StatusText(ProgressMode mode) {
    return mode == ProgressMode::Send ? "Sending Data To Programmer"
                                      : "Receiving Data From Programmer";
}

std::string CTransferProgressDlg::PercentText(int value) {
    return std::to_string(value) + "%";
}

std::string CTransferProgressDlg::KilobyteText(int value) {
    return std::to_string(value) + "KB Received";
}
