#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program/ini_file.h"
#include "program/settings.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::TempDir;

std::string textOf(const std::filesystem::path& p) { return testing::readText(p); }
void putText(const std::filesystem::path& p, const std::string& text) { testing::writeText(p, text); }

const char* const kSample =
    "; settings of the editor\n"
    "[Window]\n"
    "MainMax=1\n"
    "\n"
    "[Settings]\n"
    "  Sound Path =  /home/user/sounds  \n"
    "# a comment line\n"
    "Select=0\n"
    "Undo=1\n"
    "\n"
    "[settings]\n"
    "Select=7\n";

TEST(IniFileRead, MissingFileSectionOrKeyIsNothing)
{
    TempDir dir;
    IniFile missing(dir / "none.ini");
    EXPECT_FALSE(missing.read("Settings", "Undo"));
    putText(dir / "a.ini", kSample);
    IniFile file(dir / "a.ini");
    EXPECT_FALSE(file.read("Colour", "Undo"));
    EXPECT_FALSE(file.read("Settings", "Redo"));
    EXPECT_FALSE(file.read("Settings", "a comment line"));
}

TEST(IniFileRead, NamesMatchWithoutCaseAndValuesAreTrimmed)
{
    TempDir dir;
    putText(dir / "a.ini", kSample);
    IniFile file(dir / "a.ini");
    EXPECT_EQ(file.read("SETTINGS", "sound path").value_or("?"), "/home/user/sounds");
    EXPECT_EQ(file.read("window", "MAINMAX").value_or("?"), "1");
    // The first section of a name counts; a later one of the same name is not looked at.
    EXPECT_EQ(file.read("Settings", "Select").value_or("?"), "0");
}

struct WriteCase {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    std::optional<const char*> value;
    std::string after;
};

class IniFileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniFileWrite, ChangesOnlyTheKeysLine)
{
    const WriteCase& c = GetParam();
    TempDir dir;
    const auto path = dir / "a.ini";
    if (!c.before.empty()) putText(path, c.before);
    IniFile file(path);
    std::optional<std::string_view> value;
    if (c.value) value = *c.value;
    ASSERT_TRUE(file.write(c.section, c.key, value));
    EXPECT_EQ(textOf(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileWrite,
    ::testing::Values(
        WriteCase{"replace keeps key spelling and other lines", "; c\n[Settings]\nselect=0\n# x\nUndo=1\n",
                  "settings", "SELECT", "1", "; c\n[Settings]\nselect=1\n# x\nUndo=1\n"},
        WriteCase{"new key goes after the section's last line", "[A]\nx=1\n\n[B]\ny=2\n", "a", "z", "3",
                  "[A]\nx=1\nz=3\n\n[B]\ny=2\n"},
        WriteCase{"new section at the end", "[A]\nx=1", "Undo File", "Temp", "/tmp/sru1",
                  "[A]\nx=1\n[Undo File]\nTemp=/tmp/sru1\n"},
        WriteCase{"file created", "", "Settings", "Undo", "0", "[Settings]\nUndo=0\n"},
        WriteCase{"remove every line of the key", "[A]\nx=1\nX=2\ny=3\n[B]\nx=9\n", "A", "x", std::nullopt,
                  "[A]\ny=3\n[B]\nx=9\n"},
        WriteCase{"removing a missing key changes nothing", "[A]\ny=3\n", "A", "x", std::nullopt, "[A]\ny=3\n"},
        WriteCase{"CRLF lines stay CRLF", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& param) { return "case" + std::to_string(param.index); });

TEST(IniFileWrite, CreatesTheDirectoryAndReadsBack)
{
    TempDir dir;
    IniFile file(dir / "config" / "sonorell" / "sonorell.ini");
    ASSERT_TRUE(file.write("Settings", "User Zoom", "0.25"));
    EXPECT_EQ(file.read("settings", "user zoom").value_or("?"), "0.25");
    ASSERT_TRUE(file.write("Settings", "User Zoom", std::nullopt));
    EXPECT_FALSE(file.read("Settings", "User Zoom"));
}

TEST(IniFileWrite, UnwritableDirectoryReportsFailure)
{
    TempDir dir;
    putText(dir / "plain", "x");
    IniFile file(dir / "plain" / "sonorell.ini");  // a file stands where the directory should be
    EXPECT_FALSE(file.write("A", "b", "c"));
}

// ---------------------------------------------------------------- odd files

// Runs `body` in a child process that a hang (alarm after 10 s) or an endless growth
// (an address-space limit) ends; true when the child returned 0.
bool inGuardedChild(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit limit{std::size_t{2} << 30, std::size_t{2} << 30};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        int result = 100;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct OddFileCase {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;  // what problem() says
};

// A settings file that is a folder, a pipe, a device or huge reads as missing: every
// value is its default, at once, and problem() says why once. Such a file is never
// written either.
TEST(IniFileOdd, OnlyASmallRegularFileIsRead)
{
    const OddFileCase cases[] = {
        {"a folder", [](auto& p) { std::filesystem::create_directory(p); }, "not a regular file"},
        {"a pipe without a writer", [](auto& p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file"},
        {"a link to /dev/zero", [](auto& p) { std::filesystem::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"a one-line file of 50 MB", [](auto& p) {
             std::string big = "[Settings]\nUndo=0 ";
             big.append(50u << 20, 'x');
             putText(p, big);
         }, "larger than 1 MiB"},
        {"one byte past 1 MiB", [](auto& p) {
             std::string text = "[Settings]\nUndo=0\n";
             text.append(IniFile::kLargestFile + 1 - text.size(), ';');
             putText(p, text);
         }, "larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto path = dir / "sonorell.ini";
        c.make(path);
        const auto before = std::filesystem::symlink_status(path).type();
        const bool ok = inGuardedChild([&] {
            SettingsStore store(path);
            FramePlacement placement;
            AppOptions options;
            double zoom = 0;
            DisplayColours colours;
            loadSettings(store, placement, options, zoom, colours);
            if (!options.allowUndo || zoom != kDefaultUserZoom) return 1;  // the defaults
            const auto problem = store.problem();
            if (!problem || problem->find(c.reason) == std::string::npos ||
                problem->find(path.string()) == std::string::npos)
                return 2;
            if (store.writeProfileFlag("Settings", "Undo", false)) return 3;  // never written
            return 0;
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
    }
    // Exactly 1 MiB is read.
    TempDir dir;
    std::string text = "[Settings]\nUndo=0\n";
    text.append(IniFile::kLargestFile - text.size(), ';');
    putText(dir / "s.ini", text);
    SettingsStore store(dir / "s.ini");
    EXPECT_FALSE(store.readProfileFlag("Settings", "Undo", true));
    EXPECT_FALSE(store.problem());
    EXPECT_FALSE(SettingsStore(dir / "missing.ini").problem());
}

// ---------------------------------------------------------------- writes

// The file is written only when a value really changes; a write that would leave the
// same text leaves the file itself alone.
TEST(IniFileWrite, UnchangedValuesLeaveTheFileAlone)
{
    TempDir dir;
    const auto path = dir / "sonorell.ini";
    IniFile file(path);
    ASSERT_TRUE(file.write("Settings", "Undo", "1"));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(file.write("Settings", "Undo", "1"));
    ASSERT_TRUE(file.write("settings", "UNDO", "1"));
    ASSERT_TRUE(file.write("Settings", "Missing", std::nullopt));
    ASSERT_TRUE(file.write("No Section", "Missing", std::nullopt));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_TRUE(file.write("Settings", "Undo", "0"));
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    // No temporary file stays beside it; the lock file does.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sonorell.ini", "sonorell.ini.lock"}));
}

// Many programs changing the file at once never lose each other's changes: each
// read-modify-write holds the lock. Readers meanwhile see a whole file every time.
TEST(IniFileWrite, ConcurrentChangesAreAllKept)
{
    TempDir dir;
    const auto path = dir / "sonorell.ini";
    putText(path, "[Window]\nMainMax=0\n");
    constexpr int kWriters = 20;
    constexpr int kKeys = 10;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    auto spawn = [&](const std::function<int()>& body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char go;
            if (::read(start[0], &go, 1) != 0) ::_exit(9);  // wait until the pipe closes
            ::_exit(body());
        }
        children.push_back(pid);
    };
    for (int w = 0; w < kWriters; ++w) {
        spawn([&, w] {
            IniFile file(path);
            for (int k = 0; k < kKeys; ++k)
                if (!file.write("Section " + std::to_string(w), "Key " + std::to_string(k), std::to_string(w * 100 + k)))
                    return 1;
            return 0;
        });
    }
    spawn([&] {
        // Every read finds the first section whole.
        IniFile file(path);
        for (int i = 0; i < 300; ++i)
            if (file.read("Window", "MainMax").value_or("?") != "0") return 1;
        return 0;
    });
    ::close(start[0]);
    ::close(start[1]);  // all start together
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniFile file(path);
    int lost = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            lost += file.read("Section " + std::to_string(w), "Key " + std::to_string(k)) != std::to_string(w * 100 + k);
    EXPECT_EQ(lost, 0) << "of " << kWriters * kKeys << " changes";
}

TEST(IniFileWrite, SeveralChangesReplaceTheFileOnce)
{
    TempDir dir;
    const auto path = dir / "a.ini";
    putText(path, "; kept\n[Group List]\nTones=1\nNoise=1\n[Tones]\nsine=sin(t)\n[Noise]\nwhite=rand(1)\n");
    // A second name for the old file: it keeps the old text when the file is replaced.
    std::filesystem::create_hard_link(path, dir / "before.ini");
    IniFile file(path);
    const std::vector<IniFile::Change> changes = {
        {"Noise", std::nullopt, std::nullopt},         // the whole section
        {"Group List", "noise", std::nullopt},         // a key, named in another case
        {"Chords", "major", "sin(t)+sin(t*5/4)"},      // a new section
        {"Group List", "Chords", "1"},
    };
    ASSERT_TRUE(file.write(changes));
    EXPECT_EQ(textOf(path), "; kept\n[Group List]\nTones=1\nChords=1\n[Tones]\nsine=sin(t)\n"
                            "[Chords]\nmajor=sin(t)+sin(t*5/4)\n");
    EXPECT_EQ(textOf(dir / "before.ini"),
              "; kept\n[Group List]\nTones=1\nNoise=1\n[Tones]\nsine=sin(t)\n[Noise]\nwhite=rand(1)\n");
    // Nothing of the temporary file is left beside it (the lock file stays).
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path().filename() == "a.ini" || e.path().filename() == "before.ini" ||
                    e.path().filename() == "a.ini.lock")
            << e.path();
}

TEST(IniFileWrite, AFileThatCannotBeReadIsNeverReplaced)
{
    TempDir dir;
    // A folder where the file should be: it exists, and nothing can be read from it.
    std::filesystem::create_directories(dir / "a.ini" / "inside");
    IniFile file(dir / "a.ini");
    EXPECT_FALSE(file.write("A", "b", "c"));
    EXPECT_FALSE(file.readAll());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a.ini" / "inside"));
    // A missing file is an empty one.
    IniFile missing(dir / "none.ini");
    ASSERT_TRUE(missing.readAll());
    EXPECT_FALSE(missing.readAll()->exists);
}

TEST(IniFileRead, ReadAllListsSectionsKeysAndStrayLines)
{
    TempDir dir;
    putText(dir / "a.ini", "stray=1\n; comment\n# comment\n[One]\n a = 1 \nb=x=y\njunk line\n\n[Two]\n"
                           "[one]\na=2\n\x01\x02\n");
    const auto all = IniFile(dir / "a.ini").readAll();
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->exists);
    ASSERT_EQ(all->sections.size(), 3u);
    EXPECT_EQ(all->sections[0].name, "One");
    ASSERT_EQ(all->sections[0].entries.size(), 2u);
    EXPECT_EQ(all->sections[0].entries[0].key, "a");
    EXPECT_EQ(all->sections[0].entries[0].value, "1");
    EXPECT_EQ(all->sections[0].entries[1].value, "x=y");
    EXPECT_TRUE(all->sections[1].entries.empty());
    EXPECT_EQ(all->sections[2].name, "one");  // a repeated section is listed too
    // "stray=1" above every section, "junk line" and the control characters.
    EXPECT_EQ(all->strayLines, 3u);
}

}  // namespace
}  // namespace sonorell
