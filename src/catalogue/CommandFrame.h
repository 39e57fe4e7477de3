#pragma once

#include <cstdint>

#include "common/UserInterface.h"
#include "resources/MessageIds.h"

// The frame a device command runs in. Only one runs at a time: a command started
// while another holds busy only beeps. Otherwise busy is held until the frame
// goes out of scope, whichever way the command leaves.
class CCommandFrame {
public:
    // resetStatus: lastStatus becomes 9199 until the command gets a status
    // (Select Device keeps the last one).
    CCommandFrame(int& busy, StatusCode& lastStatus, CUserInterface& ui, bool resetStatus = true)
        : m_busy(busy) {
        if (busy) {
            ui.Beep(BeepKind::Simple);
            return;
        }
        busy = 1;
        m_entered = true;
        if (resetStatus)
            lastStatus = kOperationInProgress;
    }
    ~CCommandFrame() {
        if (m_entered)
            m_busy = 0;
    }
    CCommandFrame(const CCommandFrame&) = delete;
    CCommandFrame& operator=(const CCommandFrame&) = delete;

    // False when another command was running: the caller returns at once.
    bool Entered() const { return m_entered; }

private:
    int& m_busy;
    bool m_entered = false;
};
