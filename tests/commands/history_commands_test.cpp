// The command table's entries for an undo history: Redo right after Undo in the Edit menu,
// its keys, and Ctrl+Z as Undo's added key, no key of any entry used twice.

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "commands/command_table.h"

namespace sonorell {
namespace {

TEST(HistoryCommands, RedoFollowsUndoWithItsKeys)
{
    const CommandInfo* undo = findCommand(cmd::Undo);
    const CommandInfo* redo = findCommand(cmd::Redo);
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(findCommand("redo"), redo);
    EXPECT_EQ(redo->menu, Menu::Edit);
    EXPECT_EQ(redo + 0, undo + 1) << "right after Undo";
    EXPECT_EQ(redo->menuText, "&Redo");
    EXPECT_EQ(redo->keys, (std::array<std::string_view, 2>{"Ctrl+Y", "Ctrl+Shift+Z"}));
    EXPECT_EQ(redo->enable, Enable::Redo);
    EXPECT_EQ(redo->groups, group::Edit);
    EXPECT_TRUE(redo->startsGrey);
    EXPECT_TRUE(redo->added);
    EXPECT_EQ(redo->button, 0);
    EXPECT_EQ(undo->keys[0], "Alt+Backspace") << "the key the menu shows";
    EXPECT_EQ(undo->addedKey, "Ctrl+Z");
}

TEST(HistoryCommands, NoKeyIsUsedTwiceAddedKeysIncluded)
{
    std::set<std::string_view> used;
    for (const CommandInfo& info : commandTable())
        for (std::string_view key : {info.keys[0], info.keys[1], info.addedKey})
            if (!key.empty()) {
                EXPECT_TRUE(used.insert(key).second) << key;
            }
    EXPECT_EQ(used.count("Ctrl+Z"), 1u);
}

}  // namespace
}  // namespace sonorell
