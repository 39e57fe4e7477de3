#pragma once

#include <span>
#include <string>

#include "resources/CommandIds.h"

// The menus and the toolbar as data; the desktop shell builds its widgets from
// them. A command of 0 is a separator.
struct CMenuItem {
    CommandId command;
    const char* text;  // with "&" before the mnemonic; empty for a separator

    bool IsSeparator() const { return command == 0; }
};

struct CMenuPopup {
    const char* title;
    std::span<const CMenuItem> items;
};

// Menu 1000, or 1001 while the memory editor is open; an empty span for another number.
std::span<const CMenuPopup> MenuPopups(unsigned menuNumber);

// The toolbar's button slots from left to right, separators as 0.
std::span<const CommandId> ToolbarButtons();

// A command's name as its menu item reads, without the mnemonic's "&" and a
// trailing "..." ("Program", "Pre/Post Program Checks"); empty when no menu
// holds the command.
std::string MenuItemName(unsigned command);
