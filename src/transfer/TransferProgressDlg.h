#pragma once

#include <cstdint>
#include <string>

#include "common/UserInterface.h"
#include "resources/DialogIds.h"

// "File Transfer": the modeless box of a data transfer, shown while it lives.
// In send mode it shows a percentage and offers Cancel; in receive mode the
// kilobytes received and nothing to press.
class CTransferProgressDlg {
public:
    static constexpr int kTemplate = TransferProgressDlg::kTemplate;

    CTransferProgressDlg(CUserInterface& ui, ProgressMode mode);
    ~CTransferProgressDlg();
    CTransferProgressDlg(const CTransferProgressDlg&) = delete;
    CTransferProgressDlg& operator=(const CTransferProgressDlg&) = delete;

    // A percentage in send mode, kilobytes in receive mode.
    void SetProgress(int value);
    // The status line, as a cancelled download tells that it is ending.
    void SetStatus(const std::string& status) { m_ui.SetProgressStatus(status); }
    bool CancelRequested();
    ProgressMode Mode() const { return m_mode; }
    CUserInterface& UserInterface() { return m_ui; }

    // The percentage of done out of total, in 64 bits so that no file size
    // overflows it; 100 shows as 99 while the transfer still runs.
    static int Percent(uint64_t done, uint64_t total);
    static std::string StatusText(ProgressMode mode);
    static std::string PercentText(int value);
    static std::string KilobyteText(int value);

private:
    CUserInterface& m_ui;
    ProgressMode m_mode;
};
