// sonorell-cli as the command table describes it: every command-line name is a command
// of the tool and in its --help, arguments are checked with the editor's prompt
// messages, and what the editor would grey the tool refuses with a word.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/command_table.h"
#include "support/fakes.h"

namespace sonorell::testing {
namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CliTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "config");
        std::filesystem::create_directories(dir / "tmp");
        writeClassicSettings(dir / "config");
    }

    CliRun cli(const std::string& args)
    {
        const std::string out = (dir / "stdout").string();
        const std::string err = (dir / "stderr").string();
        CliRun run;
        run.status = runCommand("cd '" + dir.path().string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                "' TMPDIR='" + (dir / "tmp").string() + "' '" SONORELL_CLI "' " + args + " >'" + out +
                                "' 2>'" + err + "'");
        run.out = readText(out);
        run.err = readText(err);
        return run;
    }

    TempDir dir;
};

std::string shellWord(std::string_view word) { return "'" + std::string(word) + "'"; }

// Arguments every parameter accepts: the low end of each range, the first note, a flat
// envelope; optional ones left out.
std::string acceptedArguments(const CommandInfo& info)
{
    std::string args;
    for (const ParamSpec& p : info.params) {
        if (p.optional || p.kind == ParamKind::Flag) continue;
        switch (p.kind) {
        case ParamKind::Integer: args += " " + std::to_string(p.intRange->minimum); break;
        case ParamKind::Real: args += " " + std::to_string(p.realRange->minimum); break;
        case ParamKind::Note: args += " C"; break;
        case ParamKind::Envelope: args += " 0:50,1000:50"; break;
        default: args += " x"; break;
        }
    }
    return args;
}

// The engine's commands on the command line.
std::vector<const CommandInfo*> engineCommands()
{
    std::vector<const CommandInfo*> found;
    for (const CommandInfo& info : commandTable())
        if (info.run != nullptr && !info.cliName.empty()) found.push_back(&info);
    return found;
}

TEST_F(CliTable, HelpListsEveryCommandWithItsArgumentsAndWhatItDoes)
{
    const CliRun r = cli("--help");
    ASSERT_EQ(r.status, 0);
    int listed = 0;
    for (const CommandInfo& info : commandTable()) {
        if (info.cliName.empty()) continue;
        ++listed;
        // The help follows on the same line, or on the next for a long synopsis.
        const std::string line = "\n  " + cliSynopsis(info);
        EXPECT_TRUE(r.out.find(line + " ") != std::string::npos || r.out.find(line + "\n ") != std::string::npos)
            << info.cliName;
        EXPECT_NE(r.out.find(std::string(info.cliHelp) + "\n"), std::string::npos) << info.cliName;
    }
    EXPECT_GE(listed, 38);
    // What export's words are.
    EXPECT_NE(r.out.find("FORMAT: wav, voc, au, iff, mat, raw, flac, ogg, opus, mp3\n"), std::string::npos);
    EXPECT_NE(r.out.find("ENCODING: u8, s8, "), std::string::npos);
}

TEST_F(CliTable, EveryCommandLineNameIsACommandOfTheTool)
{
    for (const CommandInfo& info : commandTable()) {
        if (info.cliName.empty()) continue;
        const CliRun r = cli("new:8000,1,16,2 " + std::string(info.cliName));
        EXPECT_EQ(r.err.find("unknown command"), std::string::npos) << info.cliName << "\n" << r.err;
    }
}

// Each number is checked as its prompt checks it: the field's name and range in the
// message, a usage error.
TEST_F(CliTable, NumbersOutsideTheirRangeGetThePromptsMessage)
{
    int checked = 0;
    for (const CommandInfo* info : engineCommands()) {
        std::string before;
        for (const ParamSpec& p : info->params) {
            const bool ranged = (p.kind == ParamKind::Integer && p.intRange != nullptr) ||
                                (p.kind == ParamKind::Real && p.realRange != nullptr);
            if (!ranged) break;
            const std::string high = p.kind == ParamKind::Integer ? std::to_string(int64_t{p.intRange->maximum} + 1)
                                                                  : std::to_string(p.realRange->maximum * 2 + 1);
            const std::string low = p.kind == ParamKind::Integer ? std::to_string(p.intRange->minimum - 1)
                                                                 : std::to_string(p.realRange->minimum - 1);
            SCOPED_TRACE(std::string(info->cliName) + " " + std::string(p.field));
            const std::string head = "new:8000,1,16,2 " + std::string(info->cliName) + before;
            for (const std::string& outside : {high, low}) {
                // A minus sign is refused as not a number by a whole-number field.
                const bool notANumber = p.kind == ParamKind::Integer && outside.front() == '-';
                const CliRun s = cli(head + " " + shellWord(outside));
                EXPECT_EQ(s.status, 2) << s.err;
                const std::string expected = notANumber ? std::string(p.field) + " entry error."
                                                        : "Range Error: " + std::string(p.field) + " is out of range.";
                EXPECT_NE(s.err.find(expected), std::string::npos) << s.err;
            }
            if (!p.optional) {
                const CliRun missing = cli(head);
                EXPECT_EQ(missing.status, 2);
                EXPECT_NE(missing.err.find("missing " + std::string(p.field)), std::string::npos) << missing.err;
            }
            before += " " + (p.kind == ParamKind::Integer ? std::to_string(p.intRange->minimum)
                                                          : std::to_string(p.realRange->minimum));
            ++checked;
        }
    }
    EXPECT_GE(checked, 12);
}

// What the editor greys, the tool refuses with a word and status 1.
TEST_F(CliTable, CommandsTheEditorWouldGreyAreRefused)
{
    int checked = 0;
    for (const CommandInfo* info : engineCommands()) {
        const std::string command = std::string(info->cliName) + acceptedArguments(*info);
        SCOPED_TRACE(command);
        if (info->usesBlock) {
            // Deleting the whole sound leaves no block.
            const CliRun r = cli("new:8000,1,16,2 select all delete " + command);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("the marked block does not lie inside the sound"), std::string::npos) << r.err;
            ++checked;
        }
        if (info->enable == Enable::Stereo) {
            const CliRun r = cli("new:8000,1,16,1 " + command);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(std::string(info->cliName) + " needs a stereo sound"), std::string::npos) << r.err;
            ++checked;
        }
        if (info->enable == Enable::Clipboard) {
            const CliRun r = cli("new:8000,1,16,1 " + command);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("the clipboard is empty"), std::string::npos) << r.err;
            ++checked;
        }
        if (info->enable == Enable::Undo) {
            const CliRun r = cli("new:8000,1,16,1 volume 50 " + command + " " + command);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("nothing to undo"), std::string::npos) << r.err;
            ++checked;
        }
    }
    EXPECT_GE(checked, 28);
}

// Every engine command runs from the command line with the arguments its prompts accept.
TEST_F(CliTable, EveryEngineCommandRunsWithAcceptedArguments)
{
    for (const CommandInfo* info : engineCommands()) {
        const std::string command = std::string(info->cliName) + acceptedArguments(*info);
        const std::string prepare = info->enable == Enable::Clipboard ? "copy " : info->enable == Enable::Undo ? "invert " : "";
        const CliRun r = cli("new:8000,1,16,2 select 100 4000 " + prepare + command + " info");
        EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
        EXPECT_NE(r.out.find("frames: "), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace sonorell::testing
