// sonorell.ini and express.eqx as symbolic links: written through only to a file of this
// user's that reads as that kind of file (a dotfile manager's link), never to anything
// else; the lock file stays in the program's own folder, never beside the link's target.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "evaluator/expression_library.h"
#include "program/ini_file.h"
#include "program/settings.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using namespace testing;

constexpr uid_t kNobody = 65534;

// Every file below a folder with its bytes; a link as where it leads.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = e.path().lexically_relative(folder).string();
        if (e.is_symlink()) entries[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file()) entries[name] = readText(e.path());
        else entries[name] = "(folder)";
    }
    return entries;
}

struct LinkCase {
    const char* name;
    // Makes the target in `elsewhere` (or nothing), returning its path.
    std::function<std::filesystem::path(const std::filesystem::path& elsewhere)> target;
    bool written;
    std::string refusal;  // what linkRefusal() says after "<link> is a symbolic link "
    bool rootOnly = false;  // making another user's file takes root
    bool linkOfAnotherUser = false;
};

TEST(SettingsLink, WrittenThroughOnlyToThisUsersFileOfTheRightKind)
{
    const bool root = ::geteuid() == 0;
    const std::string passwd = readText("/etc/passwd");
    const LinkCase cases[] = {
        {"a settings file (a dotfile manager's)",
         [](auto& e) { writeText(e / "sonorell.ini", "; mine\n[Settings]\nSelect=0\n"); return e / "sonorell.ini"; },
         true, ""},
        {"an empty file", [](auto& e) { writeText(e / "empty.ini", ""); return e / "empty.ini"; }, true, ""},
        {"no file yet", [](auto& e) { return e / "new.ini"; }, true, ""},
        {"a copy of /etc/passwd",
         [&](auto& e) { writeText(e / "passwd", passwd); return e / "passwd"; }, false,
         "to {target}, which does not read as a settings file, so it is not written."},
        {"a folder", [](auto& e) { std::filesystem::create_directory(e / "dir"); return e / "dir"; }, false,
         "to {target}, which is not a regular file, so it is not written."},
        {"another user's settings file",
         [](auto& e) {
             writeText(e / "theirs.ini", "[Settings]\nSelect=1\n");
             EXPECT_EQ(::chown((e / "theirs.ini").c_str(), kNobody, kNobody), 0);
             return e / "theirs.ini";
         },
         false, "to {target}, which belongs to another user, so it is not written.", true},
        {"a link another user made",
         [](auto& e) { writeText(e / "fine.ini", "[Settings]\nSelect=1\n"); return e / "fine.ini"; }, false,
         "made by another user, so it is not written.", true, true},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && !root) continue;
        TempDir dir;
        const auto config = dir / "config";
        const auto elsewhere = dir / "elsewhere";
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(elsewhere);
        const auto target = c.target(elsewhere);
        const auto link = config / "sonorell.ini";
        std::filesystem::create_symlink(target, link);
        if (c.linkOfAnotherUser) {
            ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
        }
        const auto before = snapshot(dir.path());

        SettingsStore store(link);
        const bool wrote = store.writeProfileString("Settings", "Sound Path", "/music");
        EXPECT_EQ(wrote, c.written);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        // Never a lock beside the target; the program's own beside the link when it wrote.
        EXPECT_FALSE(std::filesystem::exists(target.string() + ".lock"));
        if (c.written) {
            EXPECT_EQ(store.readProfileString("Settings", "Sound Path", "", 80), "/music");
            EXPECT_TRUE(std::filesystem::exists(config / "sonorell.ini.lock"));
            EXPECT_EQ(IniFile(link).linkRefusal(), std::nullopt);
            EXPECT_EQ(store.problem(), std::nullopt);
        } else {
            EXPECT_EQ(snapshot(dir.path()), before) << "something changed on disk";
            std::string refusal = c.refusal;
            if (const auto at = refusal.find("{target}"); at != std::string::npos)
                refusal.replace(at, 8, std::filesystem::weakly_canonical(target).string());
            const std::string expected = link.string() + " is a symbolic link " + refusal;
            EXPECT_EQ(IniFile(link).linkRefusal(), expected);
            // The settings are read all the same; the user is told once why they are not kept.
            const auto problem = store.problem();
            if (std::string(c.name) != "a folder") {
                EXPECT_EQ(problem, expected);
            }
        }
    }
}

// The expression library through a link to a file that is no library: Add refuses, says
// why, and changes nothing.
TEST(SettingsLink, TheExpressionLibraryIsNotWrittenThroughALinkToAnotherKindOfFile)
{
    TempDir dir;
    writeText(dir / "passwd", readText("/etc/passwd"));
    std::filesystem::create_directories(dir / "config");
    const auto link = dir / "config" / "express.eqx";
    std::filesystem::create_symlink(dir / "passwd", link);
    const auto before = snapshot(dir.path());
    ServicesOverride scope;
    RecordingMessages messages;
    messages.answers = {Answer::Yes};  // create the new group
    scope->messages = &messages;
    ExpressionLibrary library(link);
    library.load();
    const LibraryEdit edit = addToLibrary(library, "Tones", "A440", "sin(2*pi*440*t)");
    EXPECT_FALSE(edit.done);
    EXPECT_EQ(snapshot(dir.path()), before);
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_EQ(messages.messages.back().text,
              link.string() + " is a symbolic link to " + (dir / "passwd").string() +
                  ", which does not read as an expression library, so it is not written.  Nothing was changed.");
    // A link to a library is written through.
    writeText(dir / "library.eqx", "[Group List]\nTones=1\n[Tones]\nA=sin(t)\n");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(dir / "library.eqx", link);
    ExpressionLibrary real(link);
    real.load();
    messages.answers = {Answer::Yes};
    EXPECT_TRUE(addToLibrary(real, "Tones", "A440", "sin(2*pi*440*t)").done);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(readText(dir / "library.eqx").find("A440=sin(2*pi*440*t)"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "library.eqx.lock"));
}

// Where the program's folder takes no lock file, $XDG_RUNTIME_DIR has it.
TEST(SettingsLink, TheLockGoesToTheRuntimeFolderWhenTheProgramsFolderTakesNone)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    TempDir dir;
    std::filesystem::create_directories(dir / "config");
    std::filesystem::create_directories(dir / "runtime");
    writeText(dir / "sonorell.ini", "[Settings]\n");
    std::filesystem::create_symlink(dir / "sonorell.ini", dir / "config" / "sonorell.ini");
    ::chmod((dir / "config").c_str(), 0555);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string old = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    SettingsStore store(dir / "config" / "sonorell.ini");
    EXPECT_TRUE(store.writeProfileFlag("Settings", "Select", false));
    EXPECT_TRUE(std::filesystem::exists(dir / "runtime" / "sonorell-sonorell.ini.lock"));
    EXPECT_FALSE(std::filesystem::exists(dir / "sonorell.ini.lock"));
    if (saved != nullptr) ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    ::chmod((dir / "config").c_str(), 0755);
}

}  // namespace
}  // namespace sonorell
