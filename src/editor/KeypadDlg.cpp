/*
 * Runs device commands from a panel of keys and tracks which of them are enabled. Refresh asks the
 * isEnabled callback about each key in the table, stores the answers by table index and tells the
 * window; Press asks again before it runs a command.
 */
#include "editor/KeypadDlg.h"

namespace {

// The index here is also the index into m_enabled, which has room for 16 keys.
constexpr CKeypadDlg::Key kKeys[] = {
    {kCmdSelectDevice, "&Device"},
    {kCmdChecksum, "C&hecksum"},
    {kCmdCrc, "&C.R.C."},
    {kCmdLinkCount, "L&ink Count"},
    {kCmdSendFile, "&Send File"},
    {kCmdReceiveFile, "&Receive File"},
    {kCmdProgram, "&Program"},
    {kCmdLoad, "&Load"},
    {kCmdVerify, "&Verify"},
    {kCmdEmptyCheck, "&Empty Check"},
    {kCmdVectorTest, "Vector &Test"},
};

int IndexOf(CommandId command) {
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        if (kKeys[i].command == command)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

std::span<const CKeypadDlg::Key> CKeypadDlg::Keys() {
    return kKeys;
}

// Callbacks may be empty: without isEnabled the keys stay disabled, without isBusy the keypad
// counts as idle.
CKeypadDlg::CKeypadDlg(std::function<void(unsigned)> runCommand,
                       std::function<bool(unsigned)> isEnabled, std::function<bool()> isBusy)
    : CDialog(KeypadDlg::kTemplate),
      m_runCommand(std::move(runCommand)),
      m_isEnabled(std::move(isEnabled)),
      m_isBusy(std::move(isBusy)) {}

void CKeypadDlg::OnInitDialog(CUserInterface& ui) {
    (void)ui;
    Refresh();
}

bool CKeypadDlg::OnOK(CUserInterface& ui) {
    if (m_isBusy && m_isBusy()) {
        ui.Beep(BeepKind::Simple);
        return false;
    }
    return true;
}

void CKeypadDlg::Press(CommandId command) {
    // A key the table disables does nothing, as its greyed menu item would;
    // the state is asked again, since it may have changed since the last refresh.
    if (IndexOf(command) < 0 || !m_isEnabled || !m_isEnabled(command))
        return;
    if (m_runCommand)
        m_runCommand(command);
    // The command may have changed what is available, so the states are asked again.
    Refresh();
}

void CKeypadDlg::Refresh() {
    for (size_t i = 0; i < std::size(kKeys); ++i)
        m_enabled[i] = m_isEnabled && m_isEnabled(kKeys[i].command);
    if (refreshed)
        refreshed();
}

bool CKeypadDlg::IsKeyEnabled(CommandId command) const {
    const int index = IndexOf(command);
    return index >= 0 && m_enabled[index];
}

// For an anchor from 600 to 700 and a width of 200, the centre 650 gives x 550; the right edge 750
// would pass 700, so x becomes 500.
void CKeypadDlg::Place(int left, int top, int right, int bottom, int width, int height, int& x,
                       int& y) {
    const int centreX = (left + right) / 2;
    x = centreX - width / 2;
    if (centreX < width / 2)
        x = 0;
    else if (x + width > right)
        x = right - width;
    const int centreY = (top + bottom) / 2;
    y = centreY - height / 2;
    if (centreY < height / 2)
        y = 0;
    else if (y + height > bottom)
        y = bottom - height;
}
