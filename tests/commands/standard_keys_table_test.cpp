// The standard keys in the command table: which commands have them, and that no key,
// classic or standard, is given twice.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "commands/command_table.h"

namespace sonorell {
namespace {

TEST(CommandTable, StandardKeysAndTheirEntries)
{
    const std::map<int, std::string_view> expected = {
        {cmd::New, "Ctrl+N"},  {cmd::Open, "Ctrl+O"},         {cmd::Close, "Ctrl+W"},
        {cmd::Save, "Ctrl+S"}, {cmd::SaveAs, "Ctrl+Shift+S"}, {cmd::Exit, "Ctrl+Q"},
    };
    std::set<std::string_view> used;
    for (const CommandInfo& info : commandTable()) {
        const auto it = expected.find(info.id);
        EXPECT_EQ(info.standardKey, it != expected.end() ? it->second : std::string_view{}) << info.caption;
        for (std::string_view key : {info.keys[0], info.keys[1], info.addedKey})
            if (!key.empty()) {
                EXPECT_TRUE(used.insert(key).second) << key;
            }
        if (!info.standardKey.empty()) {
            EXPECT_TRUE(used.insert(info.standardKey).second) << info.standardKey;
            EXPECT_EQ(info.keyScope, KeyScope::Frame) << info.caption;
        }
        EXPECT_EQ(info.withStandardKeys, info.id == cmd::Close) << info.caption;
    }
    // Help keeps its first key, F1, which is the standard one too.
    EXPECT_EQ(findCommand(cmd::HelpContents)->keys[0], "F1");

    // Close exists for its key: a newer entry of the File menu, right after Open.
    const CommandInfo* close = findCommand(cmd::Close);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->added);
    EXPECT_EQ(close->menu, Menu::File);
    EXPECT_EQ(close->menuText, "&Close");
    EXPECT_EQ(close->enable, Enable::Window);
    EXPECT_EQ(close->run, nullptr);
    EXPECT_EQ((&close[-1])->id, cmd::Open);
}

}  // namespace
}  // namespace sonorell
