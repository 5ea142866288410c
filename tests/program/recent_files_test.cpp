// The list of recent files in the settings file: most recent first, each once, at most
// the count asked for, and gone files taken off.

#include <gtest/gtest.h>

#include "program/recent_files.h"
#include "program/settings.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::TempDir;
using Paths = std::vector<std::string>;

TEST(RecentFiles, MostRecentFirstEachOnceAtMostTheCount)
{
    TempDir dir;
    SettingsStore store(dir / "sonorell.ini");
    EXPECT_EQ(readRecentFiles(store, 8), Paths{});
    struct Step {
        const char* path;
        Paths after;
    };
    const Step steps[] = {
        {"/a.wav", {"/a.wav"}},
        {"/b.wav", {"/b.wav", "/a.wav"}},
        {"/c.wav", {"/c.wav", "/b.wav", "/a.wav"}},
        {"/a.wav", {"/a.wav", "/c.wav", "/b.wav"}},  // again: to the front, once
        {"/d.wav", {"/d.wav", "/a.wav", "/c.wav"}},  // three kept
        {"", {"/d.wav", "/a.wav", "/c.wav"}},
    };
    for (const Step& s : steps) {
        rememberRecentFile(store, s.path, 3);
        EXPECT_EQ(readRecentFiles(store, 3), s.after) << s.path;
    }
    // Another store on the same file (the next run) reads the same list.
    EXPECT_EQ(readRecentFiles(SettingsStore(dir / "sonorell.ini"), 8), (Paths{"/d.wav", "/a.wav", "/c.wav"}));
    const std::string text = testing::readText(dir / "sonorell.ini");
    EXPECT_NE(text.find("[Recent Files]"), std::string::npos);
    EXPECT_NE(text.find("File 1=/d.wav"), std::string::npos);

    forgetRecentFile(store, "/a.wav", 3);
    EXPECT_EQ(readRecentFiles(store, 3), (Paths{"/d.wav", "/c.wav"}));
    EXPECT_EQ(testing::readText(dir / "sonorell.ini").find("File 3"), std::string::npos);
    forgetRecentFile(store, "/nowhere.wav", 3);
    EXPECT_EQ(readRecentFiles(store, 3), (Paths{"/d.wav", "/c.wav"}));
    // Fewer asked for than kept: the first ones.
    EXPECT_EQ(readRecentFiles(store, 1), (Paths{"/d.wav"}));
    // A count of 0 keeps nothing new.
    rememberRecentFile(store, "/e.wav", 0);
    EXPECT_EQ(readRecentFiles(store, 8), (Paths{"/d.wav", "/c.wav"}));
}

TEST(RecentFiles, AHandEditedListIsReadWithoutItsGapsAndRepeats)
{
    TempDir dir;
    testing::writeText(dir / "sonorell.ini", "[Recent Files]\nFile 1=/x.wav\nFile 2=\nFile 3=/x.wav\nFile 5=/y.wav\n");
    SettingsStore store(dir / "sonorell.ini");
    EXPECT_EQ(readRecentFiles(store, 8), (Paths{"/x.wav", "/y.wav"}));
    rememberRecentFile(store, "/z.wav", 8);
    EXPECT_EQ(readRecentFiles(store, 8), (Paths{"/z.wav", "/x.wav", "/y.wav"}));
    const std::string text = testing::readText(dir / "sonorell.ini");
    EXPECT_EQ(text.find("File 5"), std::string::npos) << text;
}

}  // namespace
}  // namespace sonorell
