// The commands added for the view and for selecting: where they stand in the menus, their
// keys, their enabling rules and their choice groups, written out as the user sees them.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "commands/command_table.h"

namespace sonorell {
namespace {

// The view's and selecting's added entries of a menu as lines (others' added entries
// left out): "-" for a separator, "id text [keys]", and "popup>..." inside a submenu;
// "(radio)" for a choice.
std::vector<std::string> addedLines(Menu menu)
{
    auto ours = [](int id) { return (id >= cmd::SelectAll && id <= cmd::Block) || (id >= 341 && id <= 372); };
    std::vector<std::string> lines;
    for (const CommandInfo& info : commandTable()) {
        if (info.menu != menu || !info.added || !ours(info.id)) continue;
        if (info.separatorBefore) lines.push_back("-");
        std::string line = std::to_string(info.id) + " " + std::string(info.menuText);
        for (std::string_view key : info.keys)
            if (!key.empty()) line += " [" + std::string(key) + "]";
        if (info.check == Check::Radio) line += " (radio)";
        if (!info.submenu.empty()) line = std::string(info.submenu) + ">" + line;
        lines.push_back(line);
    }
    return lines;
}

TEST(ViewCommands, InTheMenusWithTheirKeys)
{
    EXPECT_EQ(addedLines(Menu::Edit), (std::vector<std::string>{"231 Select &all [Ctrl+A]", "232 &Block..."}));
    EXPECT_EQ(addedLines(Menu::View),
              (std::vector<std::string>{
                  "-", "341 Zoom &in [Ctrl+=] [Ctrl++]", "342 Zoom &out [Ctrl+-]",
                  "A&mplitude zoom>351 \u00D7&1 (radio)", "A&mplitude zoom>352 \u00D7&2 (radio)",
                  "A&mplitude zoom>353 \u00D7&4 (radio)", "A&mplitude zoom>354 \u00D7&8 (radio)",
                  "A&mplitude zoom>355 \u00D71&6 (radio)", "&Time format>361 &Seconds (radio)",
                  "&Time format>362 &h:mm:ss.mmm (radio)", "&Time format>363 &Frames (radio)", "-",
                  "371 &Next cue [Ctrl+.]", "372 &Previous cue [Ctrl+,]"}));
    // Ctrl+0 unzooms without a menu item of its own, anywhere in the main window.
    const CommandInfo* key = findCommand(cmd::UnzoomKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->menu, Menu::None);
    EXPECT_EQ(key->keys[0], "Ctrl+0");
    EXPECT_EQ(key->keyScope, KeyScope::Frame);
    EXPECT_TRUE(key->added);
}

TEST(ViewCommands, WhenTheyAreAvailable)
{
    const std::map<int, Enable> expected = {
        {cmd::SelectAll, Enable::Trim},      {cmd::Block, Enable::Samples},       {cmd::ZoomIn, Enable::Samples},
        {cmd::ZoomOut, Enable::Unzoom},      {cmd::UnzoomKey, Enable::Unzoom},    {cmd::Amplitude1, Enable::Samples},
        {cmd::Amplitude16, Enable::Samples}, {cmd::TimeSeconds, Enable::Always},  {cmd::TimeClock, Enable::Always},
        {cmd::TimeFrames, Enable::Always},   {cmd::NextCue, Enable::Samples},     {cmd::PreviousCue, Enable::Samples},
    };
    for (const auto& [id, enable] : expected) {
        const CommandInfo* info = findCommand(id);
        ASSERT_NE(info, nullptr) << id;
        EXPECT_EQ(info->enable, enable) << info->menuText;
        EXPECT_EQ(info->startsGrey, enable != Enable::Always) << info->menuText;
        EXPECT_EQ(info->dialog, Dialog::FrontEnd) << info->menuText;
        EXPECT_TRUE(info->cliName.empty()) << "the command line has select and zoom words of its own";
    }
}

}  // namespace
}  // namespace sonorell
