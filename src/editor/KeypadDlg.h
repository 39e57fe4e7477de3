#pragma once

#include <functional>
#include <span>

#include "common/Dialog.h"
#include "resources/CommandIds.h"
#include "resources/DialogIds.h"

// "Programmer Commands": a panel of buttons for the most used device commands,
// placed over the window it was opened from. Each key runs the main window's
// handler of its command, so it meets the same busy guard as the menu item, and
// it is enabled exactly when the menu item would be.
class CKeypadDlg : public CDialog {
public:
    struct Key {
        CommandId command;  // also the button's control number
        const char* text;
    };
    // Every key but Done, in the order of the panel.
    static std::span<const Key> Keys();

    CKeypadDlg(std::function<void(unsigned)> runCommand, std::function<bool(unsigned)> isEnabled,
               std::function<bool()> isBusy);

    void OnInitDialog(CUserInterface& ui) override;
    // Done: while a command runs it only beeps and the keypad stays.
    bool OnOK(CUserInterface& ui) override;

    // A key pressed: its command, when it is enabled.
    void Press(CommandId command);
    // The enabled state of every key from the availability table; the window is
    // told (it repaints without taking the focus).
    void Refresh();
    bool IsKeyEnabled(CommandId command) const;

    // The top-left corner of a keypad of width by height over the anchor: centred,
    // kept at 0 when the anchor's centre is nearer the origin than half the
    // keypad, else kept inside the anchor's right and bottom edges.
    static void Place(int left, int top, int right, int bottom, int width, int height, int& x,
                      int& y);

    // Where the keypad is placed over (screen coordinates).
    int anchorLeft = 0;
    int anchorTop = 0;
    int anchorRight = 0;
    int anchorBottom = 0;
    // Set by the window: repaint the keys' enabled state.
    std::function<void()> refreshed;

private:
    std::function<void(unsigned)> m_runCommand;
    std::function<bool(unsigned)> m_isEnabled;
    std::function<bool()> m_isBusy;
    bool m_enabled[16] = {};
};
