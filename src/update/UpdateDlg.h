#pragma once

#include <functional>
#include <string>

#include "common/Dialog.h"
#include "resources/DialogIds.h"
#include "update/ProgrammerUpdate.h"

// "Update Programmer": a directory of distribution files, Begin runs the update,
// the status line follows it; the dialog stays open after a failure so that
// another directory can be tried, and closes itself after a success.
class CUpdateDlg : public CDialog {
public:
    explicit CUpdateDlg(CProgrammerUpdate& update);
    ~CUpdateDlg() override;
    CUpdateDlg(const CUpdateDlg&) = delete;
    CUpdateDlg& operator=(const CUpdateDlg&) = delete;

    void OnInitDialog(CUserInterface& ui) override;
    // Begin: the update from the directory field; true (the dialog closes) only
    // after a success.
    bool OnOK(CUserInterface& ui) override;
    // After a run that failed, its result line and the current device again.
    void OnCancel() override;

    // The folder browser's answer; an empty one (cancelled) empties the field.
    void TakeBrowsedPath(const std::string& path) { directory = path; }

    // While the update runs nothing in the dialog may be pressed.
    bool Running() const { return m_update.Running(); }
    // Static 8089.
    const std::string& Status() const { return m_status; }

    std::string directory;  // edit 8168
    // Called whenever the status line changes; the window repaints it.
    std::function<void(const std::string&)> statusChanged;

    static constexpr int kTemplate = UpdateDlg::kTemplate;

private:
    void ShowStatus(const std::string& text);

    CProgrammerUpdate& m_update;
    std::string m_status;
};
