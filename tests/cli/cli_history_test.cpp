// sonorell-cli's undo and redo: with a settings file it makes itself (a history of
// levels) and with an older one (the one snapshot). Every run that undoes and redoes must
// write exactly what a run of the remaining commands writes.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/fakes.h"

using namespace sonorell;
using namespace sonorell::testing;

namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CliHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "tmp");
        std::filesystem::create_directories(dir / "modern");
        std::filesystem::create_directories(dir / "classic");
        writeClassicSettings(dir / "classic");
        // Each test gets two settings homes side by side: "modern" holds no settings file yet, and
        // "classic" gets the older file from writeClassicSettings. The input is 0.25 s of stereo
        // 16-bit sound at 8000 Hz, so it has 0.25 × 8000 = 2000 frames, numbered 0 to 1999. That
        // is why a case can write "select 0 1999" to cover the whole sound.
        ASSERT_EQ(runCommand("sox -n -r 8000 -c 2 -b 16 '" + (dir / "in.wav").string() +
                             "' synth 0.25 sine 440 sine 1000 vol 0.7 2>/dev/null"),
                  0);
    }

    // Runs the tool with the settings of `config` ("modern": none yet, "classic": an old file).
    CliRun cli(const std::string& config, const std::string& args)
    {
        const std::string out = (dir / "stdout").string();
        const std::string err = (dir / "stderr").string();
        // Running inside the test folder lets the commands name in.wav, out.wav and ref.wav
        // without a path. XDG_CONFIG_HOME chooses which settings home the tool reads, and TMPDIR
        // keeps the undo file in the test's own tmp folder, where the tests look for leftovers.
        // SONORELL_CLI is a string literal joined to its neighbours by adjacency.
        const std::string command = "cd '" + dir.path().string() + "' && XDG_CONFIG_HOME='" + (dir / config).string() +
                                    "' TMPDIR='" + (dir / "tmp").string() + "' '" SONORELL_CLI "' " + args + " >'" +
                                    out + "' 2>'" + err + "'";
        CliRun run;
        run.status = runCommand(command);
        // Both output files are rewritten by every run, so each CliRun holds only the text of its
        // own run.
        run.out = readText(out);
        run.err = readText(err);
        return run;
    }

    TempDir dir;
};

TEST_F(CliHistoryTest, UndoAndRedoWalkTheHistory)
{
    // A case pairs a run that undoes and redoes with a plain run of just the commands that
    // survive. In the first case, the two undos take back the cue and then the invert, and the
    // redo puts the invert back, which leaves exactly the plain list.
    struct Case {
        const char* what;
        std::string withHistory;  // ends in "saveas out.wav info"
        std::string plain;        // ends in "saveas ref.wav info"
    } cases[] = {
        {"two undos and a redo",
         "select 100 500 volume 10 select 0 99 invert cue add 5 x undo undo redo",
         "select 100 500 volume 10 select 0 99 invert"},
        {"undo everything, redo everything",
         "select 0 1999 reverse select 10 20 delete insert 0.01 undo undo undo redo redo redo",
         "select 0 1999 reverse select 10 20 delete insert 0.01"},
        {"a new command after undo drops the redo",
         "select 0 99 invert playrate 11025 undo undo select 0 9 silence", "select 0 9 silence"},
        {"lengths", "select 0 99 trim resample 11025 undo undo redo", "select 0 99 trim"},
        {"cue points", "cue add 5 a cue add 9 b undo cue add 7 c undo redo", "cue add 5 a cue add 7 c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun history = cli("modern", "in.wav " + c.withHistory + " saveas out.wav info");
        ASSERT_EQ(history.status, 0) << history.err;
        const CliRun plain = cli("modern", "in.wav " + c.plain + " saveas ref.wav info");
        ASSERT_EQ(plain.status, 0) << plain.err;
        // Both runs start from the same in.wav, so equal bytes mean that undo and redo left the
        // sound exactly as the plain edits did.
        EXPECT_EQ(readFile(dir / "out.wav"), readFile(dir / "ref.wav"));
        // The same sound, markers and cue points; only the file name differs.
        EXPECT_EQ(history.out.substr(history.out.find('\n')), plain.out.substr(plain.out.find('\n')));
        EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp")) << "the undo file stayed";
    }
}

TEST_F(CliHistoryTest, WhatCannotBeDone)
{
    struct Case {
        const char* config;
        const char* args;
        const char* message;
    } cases[] = {
        {"modern", "new:8000,1,16,1 redo", "nothing to redo"},
        {"modern", "new:8000,1,16,1 select 0 9 invert undo undo", "nothing to undo"},
        {"modern", "new:8000,1,16,1 select 0 9 invert undo redo redo", "nothing to redo"},
        // The one snapshot of an older settings file: one undo, no redo.
        {"classic", "new:8000,1,16,1 select 0 9 invert select 0 19 invert undo undo", "nothing to undo"},
        {"classic", "new:8000,1,16,1 select 0 9 invert undo redo", "nothing to redo"},
    };
    // Each case must stop with status 1 and name its reason on standard error. The classic cases
    // show that the older file keeps a single snapshot, so a second undo fails, and so does any
    // redo after an undo.
    for (const Case& c : cases) {
        const CliRun r = cli(c.config, c.args);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    // With Undo=0 the classic settings turn undo off, and even a redo reports that rather than an
    // empty history.
    writeText(dir / "classic" / "sonorell" / "sonorell.ini", "[Settings]\nUndo=0\n");
    const CliRun off = cli("classic", "new:8000,1,16,1 select 0 9 invert redo");
    EXPECT_EQ(off.status, 1);
    EXPECT_NE(off.err.find("undo is off: the Undo setting is 0"), std::string::npos) << off.err;
}

TEST_F(CliHistoryTest, TheLevelsAreTheSettings)
{
    // Undo Levels=2 caps the history at two steps: of three edits, two undos succeed and the third
    // finds nothing left to undo.
    writeText(dir / "classic" / "sonorell" / "sonorell.ini", "[Settings]\nUndo Levels=2\n");
    const std::string edits = "in.wav select 0 9 invert select 0 19 invert select 0 29 invert ";
    EXPECT_EQ(cli("classic", edits + "undo undo").status, 0);
    const CliRun third = cli("classic", edits + "undo undo undo");
    EXPECT_EQ(third.status, 1);
    EXPECT_NE(third.err.find("nothing to undo"), std::string::npos) << third.err;
}

}  // namespace
