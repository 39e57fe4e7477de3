/*
 * Holds the menus and the toolbar as constant tables and answers lookups on them. A popup points
 * at its item array and a menu is an array of popups, so the spans handed out refer to static data
 * that stays valid for the whole run. MenuItemName walks the same tables, which keeps a command's
 * spoken name and its menu text from drifting apart.
 */
#include "resources/MenuTable.h"

namespace {

constexpr CMenuItem kSeparator{0, ""};

constexpr CMenuItem kFile[] = {
    {kCmdBatch, "&Batch Processing"}, kSeparator, {kCmdSendFile, "&Send..."},
    {kCmdReceiveFile, "&Receive..."}, kSeparator, {kCmdAppExit, "E&xit..."},
};

constexpr CMenuItem kDevice[] = {
    {kCmdSelectDevice, "&Select..."}, kSeparator,
    {kCmdProgram, "&Program"},        {kCmdLoad, "&Load"},
    {kCmdVerify, "&Verify"},          {kCmdEmptyCheck, "&Empty Check"},
    {kCmdVectorTest, "Vector &Test"},
};

constexpr CMenuItem kMemory[] = {
    {kCmdChecksum, "C&hecksum"}, {kCmdCrc, "&C.R.C"},       {kCmdLinkCount, "Open L&ink Count"},
    {kCmdLimits, "&Limits..."},  {kCmdEditMemory, "&Edit"},
};

constexpr CMenuItem kOptions[] = {
    {kCmdCommsSetup, "Programmer &Comms..."},
    kSeparator,
    {kCmdProgramChecks, "&Pre/Post Program Checks..."},
    {kCmdSecurityFuse, "&Security Fuse..."},
    {kCmdBitMode, "Programmer Bit &Mode..."},
    {kCmdSerialisation, "Seria&lisation..."},
    {kCmdStatistics, "S&tatistics..."},
    {kCmdUpdateProgrammer, "&Update Programmer..."},
    {kCmdDataFiles, "Programmer &Data Files ..."},
    {kCmdEmulation, "EPROM &Emulation"},
};

constexpr CMenuItem kWindow[] = {
    {kCmdKeypad, "Prog &Commands..."},
    {kCmdViewToolbar, "&Toolbar"},
    {kCmdViewStatusBar, "&Status Bar"},
    kSeparator,
    {kCmdResponseOptions, "&Response Window..."},
};

constexpr CMenuItem kHelp[] = {
    {kCmdAppAbout, "&About Vantor 95..."},
};

constexpr CMenuItem kClose[] = {
    {kCmdExitEdit, "E&xit Edit"},
};

constexpr CMenuItem kBlock[] = {
    {kCmdBlockMove, "&Move..."},
    {kCmdFill, "&Fill..."},
    kSeparator,
    {kCmdGoto, "&Goto..."},
};

constexpr CMenuPopup kMain[] = {
    {"&File", kFile},       {"&Device", kDevice}, {"&Memory", kMemory},
    {"&Options", kOptions}, {"&Window", kWindow}, {"&Help", kHelp},
};

constexpr CMenuPopup kEdit[] = {
    {"&Close", kClose},
    {"&Block", kBlock},
    {"&Help", kHelp},
};

constexpr CommandId kToolbarButtons[] = {
    kCmdBatch,        0, kCmdSelectDevice, 0, kCmdSendFile,   0, kCmdReceiveFile, 0,
    kCmdSecurityFuse, 0, kCmdChecksum,     0, kCmdCommsSetup, 0, kCmdAppAbout,
};

}  // namespace

// An unknown number gives an empty span, so a caller's loop over the popups simply does nothing.
std::span<const CMenuPopup> MenuPopups(unsigned menuNumber) {
    switch (menuNumber) {
        case kMainMenu:
            return kMain;
        case kEditMenu:
            return kEdit;
        default:
            return {};
    }
}

std::span<const CommandId> ToolbarButtons() {
    return kToolbarButtons;
}

// The main menu is searched before the edit menu and the first match wins, should a command stand
// in both.
std::string MenuItemName(unsigned command) {
    for (const unsigned menu : {kMainMenu, kEditMenu}) {
        for (const CMenuPopup& popup : MenuPopups(menu)) {
            for (const CMenuItem& item : popup.items) {
                // Separators carry command 0, so without this test a lookup of 0 would match one
                // of them.
                if (item.IsSeparator() || item.command != command)
                    continue;
                std::string name;
                for (const char* c = item.text; *c; ++c)
                    if (*c != '&')
                        name += *c;
                // Dots and blanks are stripped together from the end only: "Programmer &Data Files
                // ..." becomes "Programmer Data Files", while "&C.R.C" keeps its inner dots and
                // becomes "C.R.C".
                while (!name.empty() && (name.back() == '.' || name.back() == ' '))
                    name.pop_back();
                return name;
            }
        }
    }
    return {};
}
