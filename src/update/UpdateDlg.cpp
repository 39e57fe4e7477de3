#include "update/UpdateDlg.h"

CUpdateDlg::CUpdateDlg(CProgrammerUpdate& update) : CDialog(kTemplate), m_update(update) {
    m_update.statusChanged = [this](const std::string& text) { ShowStatus(text); };
}

CUpdateDlg::~CUpdateDlg() {
    m_update.statusChanged = nullptr;
}

void CUpdateDlg::OnInitDialog(CUserInterface&) {
    ShowStatus("Select Path, then Begin.");
}

bool CUpdateDlg::OnOK(CUserInterface&) {
    // A second Begin while the first run waits for the programmer is no new run.
    if (m_update.Running())
        return false;
    return m_update.Run(directory);
}

void CUpdateDlg::OnCancel() {
    if (!m_update.Running())
        m_update.Withdraw();
}

void CUpdateDlg::ShowStatus(const std::string& text) {
    m_status = text;
    if (statusChanged)
        statusChanged(m_status);
}
