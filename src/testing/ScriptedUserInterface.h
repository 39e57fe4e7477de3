#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/Dialog.h"
#include "common/UserInterface.h"

// A person for tests: records every box the core shows and answers from queues.
// An empty answer queue gives the box's default button, and an empty dialog
// queue cancels the dialog, so a test that forgets an answer ends instead of
// hanging.
class CScriptedUserInterface : public CUserInterface {
public:
    struct Box {
        std::string text;
        std::string caption;
        MsgButtons buttons;
        MsgIcon icon;
        int answer;
    };
    // Gets the model after OnInitDialog; returns IDOK or IDCANCEL. OK is then
    // checked with the model's OnOK, as a window would.
    using DialogScript = std::function<int(CDialog&)>;

    void AnswerNext(int button) { m_answers.push_back(button); }
    void OnNextDialog(DialogScript script) { m_dialogs.push_back(std::move(script)); }

    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton = 0) override;
    void Beep(BeepKind kind) override { beeps.push_back(kind); }
    void BeginBusy() override { ++busyDepth; }
    void EndBusy() override { --busyDepth; }
    void ShowWaitBox(const CWaitBox& box) override { waitBoxes.push_back(box); }
    void HideWaitBox() override { ++waitBoxesHidden; }
    void ShowProgress(ProgressMode mode) override { progressModes.push_back(mode); }
    void SetProgress(int value) override { progress.push_back(value); }
    void SetProgressStatus(const std::string& status) override {
        progressStatuses.push_back(status);
    }
    bool ProgressCancelRequested() override { return cancelProgress; }
    void HideProgress() override { ++progressHidden; }
    void RefreshViews() override { ++refreshes; }
    int RunModal(CDialog& dialog) override;
    void Idle() override { ++idleCalls; }
    bool InterruptRequested() override { return interrupt; }
    void ShowStep(const std::string& step) override { steps.push_back(step); }
    int InterruptDescriptor() override { return interruptDescriptor; }
    bool NeedsIdleSlices() override { return needsIdleSlices; }

    std::vector<Box> boxes;
    std::vector<int> dialogsRun;     // template numbers, in order
    std::vector<std::string> steps;  // every ShowStep, in order
    std::vector<BeepKind> beeps;
    std::vector<CWaitBox> waitBoxes;
    int waitBoxesHidden = 0;
    std::vector<ProgressMode> progressModes;
    std::vector<int> progress;
    std::vector<std::string> progressStatuses;
    int progressHidden = 0;
    bool cancelProgress = false;
    bool interrupt = false;
    // A terminal's: no idle calls needed, Ctrl-C through a descriptor.
    int interruptDescriptor = -1;
    bool needsIdleSlices = true;
    int busyDepth = 0;
    int refreshes = 0;
    int idleCalls = 0;

private:
    std::deque<int> m_answers;
    std::deque<DialogScript> m_dialogs;
};
