// The loudness and spectrogram entries of the command table: where the menus put them,
// what the command line calls them, and how the editor enables and shows them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_table.h"

namespace sonorell::testing {
namespace {

// The loudness and spectrogram entries of a menu, in order: "popup>id text" (other added
// entries, of other work, are left out).
std::vector<std::string> addedLines(Menu menu)
{
    std::vector<std::string> lines;
    for (const CommandInfo& info : commandTable()) {
        const bool ours = info.id == cmd::Spectrogram || info.id == cmd::Normalize || info.id == cmd::Statistics;
        if (info.menu != menu || !info.added || !ours) continue;
        std::string line = std::to_string(info.id) + " " + std::string(info.menuText);
        if (!info.submenu.empty()) line = std::string(info.submenu) + ">" + line;
        lines.push_back(line);
    }
    return lines;
}

TEST(AnalysisEntries, InTheirMenus)
{
    EXPECT_EQ(addedLines(Menu::Effects),
              (std::vector<std::string>{"&Volume>465 &Normalize...", "491 St&atistics..."}));
    EXPECT_EQ(addedLines(Menu::View), (std::vector<std::string>{"320 &Spectrogram"}));
    // Normalize stands after Maximize in the Volume popup, Statistics at the end of Effects.
    const CommandInfo* previous = nullptr;
    for (const CommandInfo& info : commandTable()) {
        if (info.id == cmd::Normalize) {
            ASSERT_NE(previous, nullptr);
            EXPECT_EQ(previous->id, cmd::Maximize);
        }
        if (info.menu == Menu::Effects) previous = &info;
    }
    EXPECT_EQ(previous->id, cmd::Statistics);
    EXPECT_TRUE(findCommand(cmd::Statistics)->separatorBefore);
}

TEST(AnalysisEntries, HowTheyRunAndShow)
{
    const CommandInfo* spectrogram = findCommand(cmd::Spectrogram);
    ASSERT_NE(spectrogram, nullptr);
    EXPECT_EQ(spectrogram->check, Check::Toggle);
    EXPECT_EQ(spectrogram->enable, Enable::Window);
    EXPECT_TRUE(spectrogram->cliName.empty());

    const CommandInfo* normalize = findCommand("normalize");
    ASSERT_NE(normalize, nullptr);
    EXPECT_EQ(normalize->id, cmd::Normalize);
    EXPECT_EQ(normalize->enable, Enable::Samples);
    EXPECT_TRUE(normalize->usesBlock);
    EXPECT_EQ(normalize->dialog, Dialog::FrontEnd);
    EXPECT_EQ(cliSynopsis(*normalize), "normalize lufs TARGET [CEILING] | normalize peak TARGET");

    const CommandInfo* stats = findCommand("stats");
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->id, cmd::Statistics);
    EXPECT_EQ(stats->enable, Enable::Samples);
    EXPECT_EQ(cliSynopsis(*stats), "stats");
    for (const CommandInfo* info : {spectrogram, normalize, stats}) EXPECT_TRUE(info->added) << info->caption;
}

}  // namespace
}  // namespace sonorell::testing
