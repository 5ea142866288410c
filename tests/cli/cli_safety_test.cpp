// sonorell-cli as a hostile or unlucky user meets it: runs that must stop, files that must
// not be written or must be left alone, signals in the middle of a save, odd inputs, and
// the messages that say what happened.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "formats/open_sound.h"
#include "formats/save_target.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

using namespace sonorell;
using namespace sonorell::testing;

namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string textOf(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CliSafety : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        std::filesystem::create_directories(dir / "config" / "sonorell");
        std::filesystem::create_directories(dir / "tmp");
        writeClassicSettings(dir / "config");
    }

    std::filesystem::path ini() const { return dir / "config" / "sonorell" / "sonorell.ini"; }

    // Runs the tool in the test's folder with its own settings and temporary folder.
    // `shell` goes before the command (limits, traps); `tmp` replaces the temporary folder.
    // Every run is ended after 60 seconds, so that a tool that waits for ever fails.
    CliRun cli(const std::string& args, const std::string& shell = "", const std::string& tmp = "")
    {
        const std::string out = (dir / "stdout").string();
        const std::string err = (dir / "stderr").string();
        const std::string command = shell + " cd '" + dir.path().string() + "' && XDG_CONFIG_HOME='" +
                                    (dir / "config").string() + "' TMPDIR='" +
                                    (tmp.empty() ? (dir / "tmp").string() : tmp) + "' timeout -s KILL 60 '" SONORELL_CLI
                                    "' " + args + " >'" + out + "' 2>'" + err + "'";
        CliRun run;
        run.status = runCommand(command);
        run.out = textOf(out);
        run.err = textOf(err);
        return run;
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------- runs that stop

// A command that is declined (the undo question's default No when the undo file cannot
// be written) stops the run with status 1 before any later command: the unedited sound
// is not saved.
TEST_F(CliSafety, DeclinedCommandStopsTheRun)
{
    // Files may not grow past 4 KiB: the snapshot of the whole sound cannot be written.
    const CliRun r = cli("new:8000,1,16,2 select all volume 50 saveas out.wav undo", "trap '' XFSZ; ulimit -f 4;");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Undo Error: Could not write to Undo file.  Continue?")) << r.err;
    EXPECT_FALSE(contains(r.err, "Save Error")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
    // With --yes the user goes on without a snapshot, and so does the run: up to the save,
    // which the same limit stops.
    const CliRun yes = cli("--yes new:8000,1,16,2 select all volume 50 saveas out.wav undo", "trap '' XFSZ; ulimit -f 4;");
    EXPECT_EQ(yes.status, 1) << yes.err;
    EXPECT_TRUE(contains(yes.err, "Save Error")) << yes.err;
    EXPECT_TRUE(contains(yes.err, std::strerror(EFBIG))) << yes.err;
}

// A write error on standard output fails the run before any later command.
TEST_F(CliSafety, WriteErrorOnStandardOutputExitsOne)
{
    const std::string command = "cd '" + dir.path().string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                "' '" SONORELL_CLI "' new:8000,1,8,1 info saveas x.wav >/dev/full 2>'" +
                                path("stderr") + "'";
    EXPECT_EQ(runCommand(command), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
    EXPECT_TRUE(contains(textOf(dir / "stderr"), std::strerror(ENOSPC))) << textOf(dir / "stderr");
}

// ---------------------------------------------------------------- settings

// A run that changes no setting leaves sonorell.ini as it was, not even rewritten.
TEST_F(CliSafety, InfoLeavesTheSettingsFileAlone)
{
    writeText(ini(), "[Settings]\nUndo=1\nDecode 8-Bits=0\n");
    struct stat before {};
    ASSERT_EQ(::stat(ini().c_str(), &before), 0);
    for (const char* args : {"new:8000,1,8,1 info", "new:8000,1,8,1 select 0 9 volume 50 info"}) {
        const CliRun r = cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat after {};
        ASSERT_EQ(::stat(ini().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << args;
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << args;
        EXPECT_EQ(textOf(ini()), "[Settings]\nUndo=1\nDecode 8-Bits=0\n");
    }
    // No settings file is made either.
    std::filesystem::remove(ini());
    ASSERT_EQ(cli("new:8000,1,8,1 info").status, 0);
    EXPECT_FALSE(std::filesystem::exists(ini()));
}

// A settings file the tool cannot use is named once, and the defaults stand in.
TEST_F(CliSafety, OddSettingsFilesGiveTheDefaultsAndOneMessage)
{
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* says;
    } cases[] = {
        {"a folder", [](auto& p) { std::filesystem::create_directory(p); }, "is not a regular file"},
        {"a pipe", [](auto& p) { ::mkfifo(p.c_str(), 0600); }, "is not a regular file"},
        {"a link to /dev/zero", [](auto& p) { std::filesystem::create_symlink("/dev/zero", p); }, "is not a regular file"},
        {"a file of 50 MB", [](auto& p) { writeText(p, "[Settings]\nUndo=0 " + std::string(50u << 20, 'x')); },
         "is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(ini());
        c.make(ini());
        const CliRun r = cli("new:8000,1,8,1 info", "ulimit -t 20;");
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string message = "Settings File: " + ini().string() + " " + c.says;
        EXPECT_TRUE(contains(r.err, message)) << r.err;
        EXPECT_EQ(r.err.find("Settings File"), r.err.rfind("Settings File")) << "shown once";
        EXPECT_TRUE(contains(r.out, "frames: 8000"));
    }
}

// ---------------------------------------------------------------- undo

// When undo is off, "undo" says so rather than that there is nothing to undo.
TEST_F(CliSafety, UndoOffSaysSo)
{
    writeText(ini(), "[Settings]\nUndo=0\n");
    CliRun r = cli("new:8000,1,8,1 select 0 9 volume 50 undo");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "undo is off: the Undo setting is 0")) << r.err;
    EXPECT_FALSE(contains(r.err, "nothing to undo")) << r.err;

    writeText(ini(), "[Settings]\nUndo=1\n");
    r = cli("new:8000,1,8,1 select 0 9 volume 50 undo", "", path("no-such-folder"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "undo is off: no undo file can be made in " + path("no-such-folder"))) << r.err;
    EXPECT_FALSE(contains(r.err, "nothing to undo")) << r.err;
}

// ---------------------------------------------------------------- command-line details

TEST_F(CliSafety, CommandLineDetails)
{
    writeFile(dir / "-odd.wav", pcmWave(1, 8000, 8, {1, 2, 3}));
    struct Case {
        const char* args;
        int status;
        const char* says;  // in stderr, or "" for nothing in particular
    } cases[] = {
        // "--" ends the options, so that an input may start with "-".
        {"-- -odd.wav info", 0, ""},
        {"--quiet -- -odd.wav info", 0, ""},
        // A cue position must lie inside the sound.
        {"new:8000,1,8,1 cue add 8000 x", 2, "inside the sound (0 to 7999)"},
        {"new:8000,1,8,1 cue add 7999 x", 0, ""},
        {"new:8000,1,8,1 cue add -1 x", 2, "inside the sound"},
        // The block must lie inside the sound: N frames end at N - 1.
        {"new:8000,1,8,1 select 0 8000", 2, "inside the sound"},
        {"new:8000,1,8,1 select 0 7999", 0, ""},
        // The prompt's field names the value.
        {"new:8000,1,8,1 fadein 100", 2, "Range Error: Initial Volume is out of range.\nValid range: 0 - 99"},
        // The raw dialog's check of the rate: a field named "Rate", 4000 to 48000.
        {"--raw u8,1,1000 -odd.wav info", 2, "Range Error: Rate is out of range.\nValid range: 4000 - 48000"},
        {"--raw u8,1,48001 -odd.wav info", 2, "Range Error: Rate is out of range.\nValid range: 4000 - 48000"},
        {"--raw u8,1,+8000 -odd.wav info", 2, "Data Error: Rate entry error.\nPlease enter numbers only."},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << c.args << "\n" << r.err;
    }
    // A raw rate in range opens the file as raw data.
    writeFile(dir / "noise.bin", std::vector<uint8_t>(100, 7));
    const CliRun raw = cli("--raw u8,1,4000 noise.bin info");
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_TRUE(contains(raw.out, "rate: 4000\n")) << raw.out;
}

// Control characters in cue names are escaped in info's output, so that a name cannot
// forge a line of its own.
TEST_F(CliSafety, InfoEscapesCueTexts)
{
    const CliRun r = cli("new:8000,1,8,1 cue add 5 \"$(printf 'a\\nfile: /etc/passwd\\tx\\033[2J')\" "
                         "\"$(printf 'quote\" back\\\\slash')\" info");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(r.out, "\nfile: /etc/passwd")) << r.out;
    EXPECT_TRUE(contains(r.out, "cue: 0 5 \"a\\nfile: /etc/passwd\\tx\\x1b[2J\" \"quote\\\" back\\\\slash\"\n")) << r.out;
}

// Paste and mix read only regular files of a sane size, and say what is wrong otherwise.
TEST_F(CliSafety, PasteAndMixReadOnlyRegularFiles)
{
    ::mkfifo((dir / "fifo").c_str(), 0600);
    {
        // A sparse file larger than any WAVE: no disk space is used.
        std::ofstream big(dir / "big.wav");
        big.close();
        std::filesystem::resize_file(dir / "big.wav", (std::uintmax_t{5} << 30));
    }
    // Guard against a tool that waits or grows for ever.
#if defined(__SANITIZE_ADDRESS__)
    const std::string guard = "ulimit -t 20;";
#else
    const std::string guard = "ulimit -t 20; ulimit -v 4194304;";
#endif
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {
        {"paste /tmp", "/tmp is not a regular file"},
        {"mix 50 /tmp", "/tmp is not a regular file"},
        {"paste /dev/zero", "/dev/zero is not a regular file"},
        {"paste fifo", "fifo is not a regular file"},
        {"paste big.wav", "big.wav is larger than 4 GiB"},
        {"mix 50 missing.wav", "missing.wav: No such file or directory"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(std::string("new:8000,1,8,1 ") + c.args + " saveas out.wav", guard);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << c.args << "\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.wav")) << c.args;
    }
}

// ---------------------------------------------------------------- files

// A save that fails says why and where, and that the old file is unchanged.
TEST_F(CliSafety, SaveErrorsGiveTheCauseAndThePath)
{
    writeFile(dir / "ro.wav", pcmWave(1, 8000, 8, {1, 2, 3}));
    ::chmod((dir / "ro.wav").c_str(), 0444);
    struct Case {
        const char* args;
        std::string says;
    } cases[] = {
        {"new:8000,1,8,1 saveas /nonexistent-dir/x.wav",
         "Save Error: Unable to save file due to memory/disk error.\nMake sure there is enough free space on the "
         "disk.\nClosing an application to free memory may also help.\n/nonexistent-dir/x.wav: No such file or "
         "directory.\nNo file was written.\n"},
        {"new:8000,1,8,1 saveas ro.wav", path("ro.wav") + ": the file is read-only.\nThe original file is unchanged.\n"},
        {"new:8000,1,8,1 export ro.wav wav s16 1", "Export Error: Unable to save file"},
        {"new:8000,1,8,1 saveas tmp", path("tmp") + ": " + std::strerror(EISDIR) + ".\nThe original file is unchanged.\n"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_TRUE(contains(r.err, c.says)) << c.args << "\n" << r.err;
        EXPECT_FALSE(contains(r.err, "may be lost")) << r.err;
    }
    EXPECT_EQ(readFile(dir / "ro.wav"), pcmWave(1, 8000, 8, {1, 2, 3}));
}

// A recording cut short opens with the frames it holds and a message that says so.
TEST_F(CliSafety, FileCutShortOpensWithAMessage)
{
    auto bytes = pcmWave(1, 8000, 8, std::vector<uint8_t>(1000, 100));
    bytes.erase(bytes.end() - 400, bytes.end());
    writeFile(dir / "cut.wav", bytes);
    const CliRun r = cli("cut.wav info save");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "File Warning: The file is shorter than its header says")) << r.err;
    EXPECT_TRUE(contains(r.out, "frames: 600\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "modified: 1\n")) << r.out;
    // Saved, the file is whole again.
    const CliRun again = cli("cut.wav info");
    EXPECT_FALSE(contains(again.err, "File Warning")) << again.err;
    EXPECT_TRUE(contains(again.out, "frames: 600\n")) << again.out;
}

// ---------------------------------------------------------------- signals

struct SignalCase {
    int signal;
    const char* name;
};

// Save files that a save leaves in a folder: its temporary files and copies.
int saveFilesIn(const std::filesystem::path& folder)
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        n += name.starts_with(save_detail::kTempPrefix) || (name.starts_with(".") && name.ends_with(".tmp"));
    }
    return n;
}

// Starts the tool with `args`, waits until `ready` says the save is under way, sends the
// signal and returns the exit status (-1 when the tool was never caught mid-save).
int interruptedRun(const std::filesystem::path& folder, const std::vector<std::string>& args, int signal,
                   const std::function<bool()>& ready)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(97);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(SONORELL_CLI)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(SONORELL_CLI, argv.data());
        ::_exit(96);
    }
    bool caught = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) {
            caught = ::kill(pid, signal) == 0;
            break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return -1;  // finished first
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!caught) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!caught) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT in the middle of a save remove its temporary file
// and the undo file, and end the run with the usual status 128 + N.
TEST_F(CliSafety, SignalsDuringASaveLeaveNoStrayFiles)
{
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    const SignalCase cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // About 60 MB to write; "undo" at the end makes the run keep an undo file.
        const int status = interruptedRun(dir.path(),
                                          {"--quiet", "new:48000,300,16,2", "select", "0", "9", "volume", "50",
                                           "saveas", "big.wav", "undo"},
                                          c.signal, [&] { return saveFilesIn(dir.path()) > 0; });
        ASSERT_NE(status, -1) << "the save was not caught in progress";
        EXPECT_EQ(status, 128 + c.signal);
        EXPECT_EQ(saveFilesIn(dir.path()), 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "big.wav"));
        EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp")) << "the undo file stayed";
    }
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("TMPDIR");
}

// A file with hard links is rewritten in place beside a full copy; a signal puts the copy
// back, so the old contents survive under every name, and removes the copy.
TEST_F(CliSafety, SignalsDuringAnInPlaceSavePutTheFileBack)
{
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    ASSERT_EQ(cli("--quiet new:48000,300,16,2 saveas big.wav").status, 0);
    std::filesystem::create_hard_link(dir / "big.wav", dir / "link.wav");
    const auto original = readFile(dir / "big.wav");
    const auto size = original.size();
    auto copy = [&]() -> std::optional<std::filesystem::path> {
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().ends_with(save_detail::kBackupSuffix)) return e.path();
        return std::nullopt;
    };
    struct Moment {
        const char* name;
        std::function<bool()> ready;
    } moments[] = {
        {"while the copy is made", [&] { return copy().has_value(); }},
        {"while the file is rewritten", [&] {
             const auto c = copy();
             std::error_code ec;
             return c && std::filesystem::file_size(*c, ec) == size && !ec;
         }},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        const int status = interruptedRun(dir.path(), {"--quiet", "big.wav", "select", "0", "9", "volume", "50", "save"},
                                          SIGTERM, m.ready);
        ASSERT_NE(status, -1) << "the save was not caught in progress";
        EXPECT_EQ(status, 128 + SIGTERM);
        EXPECT_FALSE(copy().has_value());
        EXPECT_TRUE(readFile(dir / "link.wav") == original);
        EXPECT_EQ(std::filesystem::hard_link_count(dir / "big.wav"), 2u);
    }
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("TMPDIR");
}

// With the newer options (no settings file yet: the modern defaults) every message about a
// file names it and the cause, the advice about memory and disk space comes only when
// they are the cause, and nothing on disk changes.
TEST_F(CliSafety, DetailedMessagesNameTheFileAndTheCause)
{
    std::filesystem::remove(ini());
    std::filesystem::create_directory(dir / "folder");
    writeFile(dir / "empty.raw", {});
    writeFile(dir / "short.wav", {'R', 'I', 'F', 'F', 36, 0});
    writeFile(dir / "damaged.wav", waveForm({riffChunk("fmt ", std::vector<uint8_t>(12, 0)),
                                             riffChunk("data", std::vector<uint8_t>(16, 1))}));
    writeFile(dir / "in.wav", pcmWave(1, 8000, 8, {1, 2, 3, 4, 5, 6, 7, 8}));
    const struct {
        const char* args;
        std::string says;
    } cases[] = {
        {"missing.wav info", "File Error: Could not open missing.wav: " + std::string(std::strerror(ENOENT)) + ".\n"},
        {"folder info", "File Error: Could not open folder: it is a folder.\n"},
        {"empty.raw info", "File Error: Could not open empty.raw: the file is empty.\n"},
        {"short.wav info", "File Error: Could not open short.wav: the file is too short for a RIFF WAVE header (6 bytes).\n"},
        {"damaged.wav info",
         "File Error: Could not open damaged.wav: the file is damaged or of a kind Sonorell does not read.\n"},
        {"new:8000,1,8,1 saveas /nonexistent-dir/x.wav",
         "Save Error: Unable to save file.\n/nonexistent-dir/x.wav: " + std::string(std::strerror(ENOENT)) +
             ".\nNo file was written.\n"},
        // One file among several: the one meant is named.
        {"in.wav paste missing.wav", "missing.wav: " + std::string(std::strerror(ENOENT))},
    };
    auto listing = [&] {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name == "stdout" || name == "stderr") continue;
            files.emplace_back(e.path().string(), e.is_regular_file() ? readFile(e.path()) : std::vector<uint8_t>{});
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto before = listing();
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_FALSE(contains(r.err, "free space")) << r.err;
        EXPECT_EQ(listing(), before);
    }
}

}  // namespace
