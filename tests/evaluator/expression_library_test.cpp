// The expression library express.eqx: what a restart reads back after Add and Delete, the
// file's form, the checks and questions of Add and Delete, files of older programs, and
// damaged or unreadable files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "evaluator/expression_library.h"
#include "program/services.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::readText;
using testing::RecordingMessages;
using testing::TempDir;
using testing::writeText;
using Names = std::vector<std::string>;

class LibraryTest : public ::testing::Test {
protected:
    LibraryTest() { services_->messages = &messages; }

    std::filesystem::path file() const { return dir / "express.eqx"; }
    // The library as the next start of the program reads it.
    ExpressionLibrary reopened() const
    {
        ExpressionLibrary library(file());
        const ExpressionLibrary::ReadReport report = library.load();
        EXPECT_FALSE(report.damaged()) << library.damageMessage(report);
        return library;
    }
    LibraryEdit add(ExpressionLibrary& library, const char* group, const char* name, const char* formula,
                    std::vector<Answer> answers = {})
    {
        for (Answer a : answers) messages.answers.push_back(a);
        return addToLibrary(library, group, name, formula);
    }
    std::string lastMessage() const { return messages.messages.empty() ? "" : messages.messages.back().text; }

    ServicesOverride services_;
    RecordingMessages messages;
    TempDir dir;
};

TEST_F(LibraryTest, StoreRecallAndDeleteSurviveARestart)
{
    {
        ExpressionLibrary library(file());
        EXPECT_FALSE(library.load().damaged());  // no file yet: an empty library
        EXPECT_TRUE(library.groupNames().empty());
        ASSERT_TRUE(add(library, "Tones", "A440", "sin(2*pi*440*t)", {Answer::Yes}).done);
        ASSERT_TRUE(add(library, "Tones", "fifth", "sin(2*pi*f*t)+sin(3*pi*f*t)").done);
        ASSERT_TRUE(add(library, "Noise", "white", "rand(2)-1", {Answer::Yes}).done);
    }
    EXPECT_EQ(readText(file()), "[Group List]\nTones=1\nNoise=1\n[Tones]\nA440=sin(2*pi*440*t)\n"
                                "fifth=sin(2*pi*f*t)+sin(3*pi*f*t)\n[Noise]\nwhite=rand(2)-1\n");
    {
        ExpressionLibrary library = reopened();
        EXPECT_EQ(library.groupNames(), (Names{"Noise", "Tones"}));  // as a sorted list shows them
        EXPECT_EQ(library.expressionNames("tones"), (Names{"A440", "fifth"}));
        EXPECT_EQ(library.expression("TONES", "a440").value_or("?"), "sin(2*pi*440*t)");
        const LibraryEdit gone = deleteFromLibrary(library, "Tones", "A440");
        EXPECT_TRUE(gone.done);
        EXPECT_FALSE(gone.groupRemoved);
        // The last expression of a group takes the group with it, from the file too.
        const LibraryEdit last = deleteFromLibrary(library, "Noise", "white");
        EXPECT_TRUE(last.done);
        EXPECT_TRUE(last.groupRemoved);
    }
    EXPECT_EQ(readText(file()), "[Group List]\nTones=1\n[Tones]\nfifth=sin(2*pi*f*t)+sin(3*pi*f*t)\n");
    ExpressionLibrary library = reopened();
    EXPECT_EQ(library.groupNames(), (Names{"Tones"}));
    EXPECT_EQ(library.expressionNames("Tones"), (Names{"fifth"}));
    EXPECT_TRUE(messages.messages.size() == 2u);  // the two questions for the new groups
}

TEST_F(LibraryTest, AddAsksBeforeANewGroupAndBeforeOverwriting)
{
    ExpressionLibrary library(file());
    library.load();
    // No to a new group: nothing is written.
    LibraryEdit e = add(library, "Tones", "A440", "sin(t)", {Answer::No});
    EXPECT_FALSE(e.done);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Add");
    EXPECT_EQ(messages.messages[0].text, "Create the new group \"Tones\"?");
    EXPECT_EQ(messages.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Question);
    EXPECT_FALSE(std::filesystem::exists(file()));

    e = add(library, "Tones", "A440", "sin(t)", {Answer::Yes});
    EXPECT_TRUE(e.done && e.groupAdded && e.nameAdded);
    // A new name in an existing group goes in without a question.
    e = add(library, "tones", "B494", "sin(2*t)");
    EXPECT_TRUE(e.done);
    EXPECT_FALSE(e.groupAdded);
    EXPECT_EQ(e.group, "Tones");  // the group as the list spells it
    EXPECT_EQ(messages.messages.size(), 2u);

    // The same name again: overwrite only when confirmed.
    e = add(library, "Tones", "a440", "cos(t)", {Answer::No});
    EXPECT_FALSE(e.done);
    EXPECT_EQ(lastMessage(), "Overwrite expression \"a440\" with the current one?");
    EXPECT_EQ(library.expression("Tones", "A440").value_or("?"), "sin(t)");
    e = add(library, "Tones", "a440", "cos(t)", {Answer::Yes});
    EXPECT_TRUE(e.done);
    EXPECT_FALSE(e.nameAdded);
    EXPECT_EQ(reopened().expression("Tones", "A440").value_or("?"), "cos(t)");
    // The file keeps the spelling the name was first stored under.
    EXPECT_NE(readText(file()).find("A440=cos(t)\n"), std::string::npos) << readText(file());
}

TEST_F(LibraryTest, AddRefusesNamesTheFileCannotHold)
{
    const std::string nameMessage =
        "Expression name is missing or invalid.  Please type in or select an expression name.  Names cannot "
        "contain ']', '[', ';', or '='.";
    const std::string groupMessage =
        "Group name is missing or invalid.  Please type in or select a group name.  Names cannot contain ']', "
        "'[', ';', or '='.";
    const std::string reserved = "Given group name is reserved for internal use only.  Please use a different name.";
    const struct {
        const char* group;
        const char* name;
        const char* caption;
        const std::string* text;
    } cases[] = {
        {"Tones", "a=b", "Add", &nameMessage},        {"Tones", "", "Add", &nameMessage},
        {"Tones", "   ", "Add", &nameMessage},        {"Tones", "[x", "Add", &nameMessage},
        {"Tones", "x;y", "Add", &nameMessage},        {"Tones", "#x", "Add", &nameMessage},
        {"Tones", "tab\there", "Add", &nameMessage},  {"a]b", "sine", "Add Error", &groupMessage},
        {"", "sine", "Add Error", &groupMessage},      {"Group List", "sine", "Add Error", &reserved},
        {"group list", "sine", "Add Error", &reserved},
    };
    ExpressionLibrary library(file());
    library.load();
    for (const auto& c : cases) {
        messages.messages.clear();
        EXPECT_FALSE(add(library, c.group, c.name, "sin(t)").done) << c.group << "/" << c.name;
        ASSERT_EQ(messages.messages.size(), 1u) << c.group << "/" << c.name;
        EXPECT_EQ(messages.messages[0].caption, c.caption) << c.group << "/" << c.name;
        EXPECT_EQ(messages.messages[0].text, *c.text) << c.group << "/" << c.name;
        EXPECT_EQ(messages.messages[0].icon, MessageIcon::Exclamation);
    }
    EXPECT_FALSE(std::filesystem::exists(file()));

    // Blanks around a name go; 29 characters are taken of a longer one (characters, not bytes).
    ASSERT_TRUE(add(library, "  Tones ", " long name that goes on and on and on ", "1", {Answer::Yes}).done);
    EXPECT_EQ(reopened().expressionNames("Tones"), (Names{"long name that goes on and on"}));
    ASSERT_TRUE(add(library, "Tones", "ééééééééééééééééééééééééééééééé", "1").done);
    EXPECT_EQ(reopened().expressionNames("Tones")[1], "ééééééééééééééééééééééééééééé");
}

TEST_F(LibraryTest, FormulasAreStoredOnOneLineOfPlainCharacters)
{
    EXPECT_EQ(cleanExpressionText("sin(t)\n*2\r\n+\t1"), "sin(t) *2  + 1");
    // One blank per character outside ASCII, so that positions stay those the user saw.
    EXPECT_EQ(cleanExpressionText("2×π"), "2  ");
    ExpressionLibrary library(file());
    library.load();
    ASSERT_TRUE(add(library, "G", "two lines", "sin(2*pi*f*t)\n*0.5", {Answer::Yes}).done);
    EXPECT_EQ(reopened().expression("G", "two lines").value_or("?"), "sin(2*pi*f*t) *0.5");
    // At most 509 characters are kept.
    ASSERT_TRUE(add(library, "G", "long", std::string(600, '1').c_str()).done);
    EXPECT_EQ(reopened().expression("G", "long").value_or("?"), std::string(509, '1'));
}

TEST_F(LibraryTest, DeleteOfWhatDoesNotExistSaysSo)
{
    ExpressionLibrary library(file());
    library.load();
    ASSERT_TRUE(add(library, "G", "a", "1", {Answer::Yes}).done);
    const std::string before = readText(file());
    for (auto [group, name] : {std::pair{"G", "b"}, {"H", "a"}, {"", ""}}) {
        messages.messages.clear();
        EXPECT_FALSE(deleteFromLibrary(library, group, name).done);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].caption, "Delete");
        EXPECT_EQ(messages.messages[0].text, "The specified Group/Expression does not exist.  Please select the "
                                             "correct names from the lists.");
    }
    EXPECT_EQ(readText(file()), before);
}

TEST_F(LibraryTest, FilesOfTheOlderProgramRead)
{
    // CRLF lines, keys in another case than the group list, a value with blanks around it,
    // names in Windows-1252 and a group listed without a section.
    writeText(file(), "[GROUP LIST]\r\nKl\xe4nge=1\r\nEmpty=1\r\n\r\n[kl\xe4nge]\r\n"
                      "sine = sin(2*pi*f*t) \r\nsch\xf6n=wave(n)*0.5\r\n");
    ExpressionLibrary library = reopened();
    EXPECT_EQ(library.groupNames(), (Names{"Empty", "Kl\u00e4nge"}));
    EXPECT_EQ(library.expressionNames("Kl\u00e4nge"), (Names{"sch\u00f6n", "sine"}));
    EXPECT_EQ(library.expression("Kl\u00e4nge", "sine").value_or("?"), "sin(2*pi*f*t)");
    EXPECT_TRUE(library.expressionNames("Empty").empty());

    // Written back under the bytes the file has: the name still reads, CRLF stays.
    ASSERT_TRUE(add(library, "Kl\u00e4nge", "sch\u00f6n", "wave(n)*0.25", {Answer::Yes}).done);
    EXPECT_EQ(readText(file()), "[GROUP LIST]\r\nKl\xe4nge=1\r\nEmpty=1\r\n\r\n[kl\xe4nge]\r\n"
                                "sine = sin(2*pi*f*t) \r\nsch\xf6n=wave(n)*0.25\r\n");
    ASSERT_TRUE(deleteFromLibrary(library, "kl\u00e4nge", "SINE").done);
    ASSERT_TRUE(deleteFromLibrary(library, "kl\u00e4nge", "sch\u00f6n").done);
    EXPECT_EQ(readText(file()), "[GROUP LIST]\r\nEmpty=1\r\n\r\n");
}

TEST_F(LibraryTest, ADamagedFileShowsWhatItCanAndKeepsTheRest)
{
    // Half a line of binary rubbish, a line without '=', a key above every section, a group
    // section the group list lost, and a key with a control character in its name.
    const std::string damaged = std::string("stray=1\n[Group List]\nTones=1\n\x7f\x01\x02garbage\n[Tones]\n"
                                            "sine=sin(t)\nno equals sign\nbad\x05name=1\n[Lost]\nsaw=2*(t%1)-1\n");
    writeText(file(), damaged);
    ExpressionLibrary library(file());
    const ExpressionLibrary::ReadReport report = library.load();
    EXPECT_TRUE(report.readable);
    EXPECT_EQ(report.damagedLines, 4u);
    EXPECT_EQ(report.unlistedGroups, 1u);
    EXPECT_EQ(library.damageMessage(report),
              "The expression library " + file().string() +
                  " is damaged.  4 lines could not be read; they are kept in the file as they are.  1 group was "
                  "missing from the group list and is listed again.  Everything that could be read is listed.");
    EXPECT_EQ(library.groupNames(), (Names{"Lost", "Tones"}));
    EXPECT_EQ(library.expressionNames("Tones"), (Names{"sine"}));
    EXPECT_EQ(library.expression("Lost", "saw").value_or("?"), "2*(t%1)-1");

    // A store keeps every damaged line as it was and puts the lost group back on the list.
    ASSERT_TRUE(add(library, "Lost", "square", "step(sin(t))*2-1").done);
    const std::string after = readText(file());
    for (const char* kept : {"stray=1\n", "\x7f\x01\x02garbage\n", "no equals sign\n", "bad\x05name=1\n"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
    ExpressionLibrary again(file());
    const ExpressionLibrary::ReadReport second = again.load();
    EXPECT_EQ(second.unlistedGroups, 0u);
    EXPECT_EQ(again.expressionNames("Lost"), (Names{"saw", "square"}));
}

TEST_F(LibraryTest, AFileThatCannotBeReadIsNeverWritten)
{
    std::filesystem::create_directories(file() / "inside");  // a folder where the file should be
    ExpressionLibrary library(file());
    const ExpressionLibrary::ReadReport report = library.load();
    EXPECT_FALSE(report.readable);
    EXPECT_FALSE(library.writable());
    EXPECT_EQ(library.damageMessage(report),
              "The expression library " + file().string() +
                  " cannot be read.  No expressions can be recalled from it, and it is not written until it can "
                  "be read.");
    EXPECT_FALSE(add(library, "G", "a", "1", {Answer::Yes}).done);
    EXPECT_EQ(messages.messages.back().caption, "Add");
    EXPECT_EQ(lastMessage(), "The expression library " + file().string() +
                                 " cannot be read, so it is not written.  Nothing was changed.");
    EXPECT_TRUE(std::filesystem::is_directory(file() / "inside"));
}

TEST_F(LibraryTest, AFailedWriteChangesNothing)
{
    writeText(dir / "plain", "x");
    ExpressionLibrary library(dir / "plain" / "express.eqx");  // a file stands where the folder should be
    library.load();
    EXPECT_FALSE(add(library, "G", "a", "1", {Answer::Yes}).done);
    EXPECT_EQ(lastMessage(), "The expression library " + (dir / "plain" / "express.eqx").string() +
                                 " could not be written.  Nothing was changed.");
    EXPECT_TRUE(library.groupNames().empty());
}

}  // namespace
}  // namespace sonorell
