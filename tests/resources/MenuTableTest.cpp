/*
 * Checks the menu and toolbar tables against values written out here: popup titles and their
 * order, the command behind each item, the places of the separators and the toolbar's slots.
 * Titles reduces a menu to its popup titles for the order test, while the item tests walk popups
 * and items themselves. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "resources/MenuTable.h"
#include "resources/StringTable.h"

namespace {

std::vector<std::string> Titles(unsigned menu) {
    std::vector<std::string> titles;
    for (const CMenuPopup& popup : MenuPopups(menu))
        titles.push_back(popup.title);
    return titles;
}

TEST(MenuTable, PopupsInOrder) {
    EXPECT_EQ(Titles(kMainMenu), (std::vector<std::string>{"&File", "&Device", "&Memory",
                                                           "&Options", "&Window", "&Help"}));
    EXPECT_EQ(Titles(kEditMenu), (std::vector<std::string>{"&Close", "&Block", "&Help"}));
    EXPECT_TRUE(MenuPopups(1002).empty());
}

TEST(MenuTable, EveryCommandHasAPromptAndAppearsOnce) {
    for (unsigned menu : {kMainMenu, kEditMenu}) {
        // A new set for each menu: a command may stand in both menus but not twice in one.
        std::set<CommandId> seen;
        for (const CMenuPopup& popup : MenuPopups(menu)) {
            // front() and back() below need an item, so an empty popup has to end the test here.
            ASSERT_FALSE(popup.items.empty()) << popup.title;
            EXPECT_FALSE(popup.items.front().IsSeparator()) << popup.title;
            EXPECT_FALSE(popup.items.back().IsSeparator()) << popup.title;
            for (const CMenuItem& item : popup.items) {
                // Separators repeat within a menu and would fail the uniqueness check.
                if (item.IsSeparator())
                    continue;
                EXPECT_TRUE(HasString(item.command)) << item.text;
                EXPECT_TRUE(seen.insert(item.command).second) << item.text;
            }
        }
    }
}

// The item text before each separator, menu by menu.
TEST(MenuTable, SeparatorsFollowTheirItems) {
    std::vector<std::string> before;
    for (unsigned menu : {kMainMenu, kEditMenu}) {
        for (const CMenuPopup& popup : MenuPopups(menu)) {
            // Starts at 1 so that items[i - 1] exists.
            for (size_t i = 1; i < popup.items.size(); ++i) {
                if (popup.items[i].IsSeparator())
                    before.push_back(popup.items[i - 1].text);
            }
        }
    }
    EXPECT_EQ(before,
              (std::vector<std::string>{"&Batch Processing", "&Receive...", "&Select...",
                                        "Programmer &Comms...", "&Status Bar", "&Fill..."}));
}

TEST(MenuTable, ItemTextsAreTheMenuTextsNotThePrompts) {
    // Index 3 is "&Options" in the order checked above.
    const auto options = MenuPopups(kMainMenu)[3].items;
    EXPECT_EQ(options.back().command, kCmdEmulation);
    EXPECT_STREQ(options.back().text, "EPROM &Emulation");
    EXPECT_EQ(LoadString(kCmdEmulation), "Enable / disable programmer EPROM emulation");
}

TEST(MenuTable, ToolbarSlots) {
    // A 0 is a slot without a command; here one stands between each two buttons.
    const std::vector<CommandId> expected = {2036, 0, 2000, 0, 2018, 0, 2019, 0,
                                             2004, 0, 2012, 0, 2002, 0, 57664};
    const auto buttons = ToolbarButtons();
    EXPECT_EQ(std::vector<CommandId>(buttons.begin(), buttons.end()), expected);
}

}  // namespace
