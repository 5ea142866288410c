#include <gtest/gtest.h>

#include <string>

#include "program/ini_file.h"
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

}  // namespace
}  // namespace sonorell
