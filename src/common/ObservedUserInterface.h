#pragma once

#include "common/EventStream.h"
#include "common/ForwardingUserInterface.h"

// Puts what the person is shown and answers into the event stream: every
// message box with the button pressed, and the transfers' progress.
class CObservedUserInterface : public CForwardingUserInterface {
public:
    explicit CObservedUserInterface(CUserInterface& inner) : CForwardingUserInterface(inner) {}
    // The stream is the main frame's, made after this interface.
    void Attach(CEventStream& events) { m_events = &events; }

    int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                   MsgIcon icon, int defaultButton) override;
    void ShowProgress(ProgressMode mode) override;
    void SetProgress(int value) override;

private:
    CEventStream* m_events = nullptr;
    ProgressMode m_mode = ProgressMode::Send;
};

// "ok", "ok cancel", "abort retry ignore", ...: a box's buttons as words.
std::string ButtonWords(MsgButtons buttons);
// "ok", "cancel", ...: the word of one MsgResult, "" for none.
std::string ButtonWord(int result);
