// Settings, Editing Options and About.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include <sstream>
#include <string>
#include <vector>

#include "dialogs/dialog_values.h"
#include "dialogs/option_dialogs.h"
#include "formats/open_sound.h"
#include "support/fakes.h"
#include "ui/dialog_driver.h"

namespace sonorell::testing {
namespace {

using ui::findControl;
namespace sid = ui::settings_id;

class OptionDialogTest : public ::testing::Test {
protected:
    void SetUp() override { services_->messages = &messages; }

    // The lines of the settings file, "" when it does not exist.
    std::vector<std::string> fileLines() const
    {
        std::vector<std::string> lines;
        if (!std::filesystem::exists(iniPath)) return lines;
        std::istringstream in(readText(iniPath));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    RecordingMessages messages;
    TempDir dir;
    std::filesystem::path iniPath = dir / "sonorell.ini";
    SettingsStore store{iniPath, SettingsStore::Defaults::Classic};

private:
    ServicesOverride services_;
};

TEST_F(OptionDialogTest, SettingsShowsTheOptionsAndWritesTheKeysInOrderOnOk)
{
    AppOptions options;
    options.soundPath = "/home/me/sounds";
    options.decodeTo8Bits = false;
    double working = 7.5;
    bool averagingChanged = false;
    const bool ok = driveDialog(
        [&] { return ui::runSettingsDialog(nullptr, store, options, working, true, averagingChanged); },
        [&](QDialog* dialog) {
            EXPECT_EQ(str(dialog->windowTitle()), "Settings");
            EXPECT_NE(findControl<QAbstractButton>(dialog, ui::control_id::Help), nullptr);
            auto* path = findControl<QLineEdit>(dialog, sid::SoundPath);
            auto* zoom = findControl<QLineEdit>(dialog, sid::UserZoom);
            EXPECT_EQ(str(path->text()), "/home/me/sounds");
            EXPECT_EQ(str(zoom->text()), "5.000");
            struct Box {
                int id;
                const char* text;
                bool ticked;
            };
            for (const Box& b : {Box{sid::SaveWindowPositions, "Save &window positions", true},
                                 Box{sid::DecodeTo8Bits, "Decode files to &8-bits", false},
                                 Box{sid::QuickSelect, "&Quick selecting", true},
                                 Box{sid::GraphAveraging, "Graph &averaging", true},
                                 Box{sid::AllowUndo, "Allow &undo", true}}) {
                auto* box = findControl<QCheckBox>(dialog, b.id);
                ASSERT_NE(box, nullptr) << b.text;
                EXPECT_EQ(str(box->text()), b.text);
                EXPECT_EQ(box->isChecked(), b.ticked) << b.text;
                EXPECT_TRUE(box->isEnabled()) << b.text;
            }
            std::vector<std::string> labels;
            for (QLabel* l : dialog->findChildren<QLabel*>()) labels.push_back(str(l->text()));
            EXPECT_NE(std::find(labels.begin(), labels.end(), "Sound &Path:"), labels.end());
            EXPECT_NE(std::find(labels.begin(), labels.end(), "User &zoom:"), labels.end());

            typeInto(path, QString(100, 'p'));
            EXPECT_EQ(path->text().size(), 79) << "79 characters at most";
            typeInto(path, "/tmp/sounds");
            clickControl(dialog, sid::QuickSelect);
            clickControl(dialog, sid::GraphAveraging);
            typeInto(zoom, "2.5");
            clickOk(dialog);
        });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(averagingChanged);
    EXPECT_EQ(working, 2.5);
    EXPECT_EQ(options.userZoom, 2.5);
    EXPECT_EQ(options.soundPath, "/tmp/sounds");
    EXPECT_FALSE(options.quickSelect);
    EXPECT_FALSE(options.graphAveraging);
    EXPECT_EQ(fileLines(), (std::vector<std::string>{"[Settings]", "Sound Path=/tmp/sounds", "Select=0",
                                                     "Decode 8-Bits=0", "WinXY Save=1", "Graph Averaging=0",
                                                     "Undo=1", "User Zoom=2.5"}));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(OptionDialogTest, SettingsRefusesABadZoomAndCancelWritesNothing)
{
    AppOptions options;
    double working = 5.0;
    bool averagingChanged = true;
    bool ok = driveDialog(
        [&] { return ui::runSettingsDialog(nullptr, store, options, working, false, averagingChanged); },
        [&](QDialog* dialog) {
            EXPECT_FALSE(findControl<QCheckBox>(dialog, sid::AllowUndo)->isEnabled()) << "no undo store";
            auto* zoom = findControl<QLineEdit>(dialog, sid::UserZoom);
            typeInto(zoom, "123456");
            EXPECT_EQ(str(zoom->text()), "1234") << "four characters typed at most";
            typeInto(zoom, "1e3");
            clickOk(dialog);
            EXPECT_TRUE(dialog->isVisible());
            typeInto(zoom, "2");
            clickControl(dialog, sid::GraphAveraging);
            clickCancel(dialog);
        });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(averagingChanged);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Range Error");
    EXPECT_EQ(messages.messages[0].text, "Zoom is out of range.\nValid range:  0.01 -   100");
    EXPECT_FALSE(std::filesystem::exists(iniPath)) << "nothing written";
    EXPECT_EQ(working, 5.0);
    EXPECT_TRUE(options.graphAveraging);

    // OK with nothing changed still writes every key, and reports no averaging change.
    ok = driveDialog([&] { return ui::runSettingsDialog(nullptr, store, options, working, true, averagingChanged); },
                     [&](QDialog* dialog) { clickOk(dialog); });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(averagingChanged);
    EXPECT_EQ(fileLines().size(), 8u);
    EXPECT_EQ(store.readProfileDouble("Settings", "User Zoom", 0), 5.0);
}

// ---------------------------------------------------------------- Editing Options

TEST_F(OptionDialogTest, EditingOptionsOnAStereoSound)
{
    auto sound = newSound(8000, 1.0, 16, true);
    ASSERT_TRUE(sound);
    sound->modifyOutsideBlock = true;
    bool changed = driveDialog([&] { return ui::runEditingDialog(nullptr, *sound); }, [&](QDialog* dialog) {
        EXPECT_EQ(str(dialog->windowTitle()), "Editing Options");
        EXPECT_NE(findControl<QAbstractButton>(dialog, ui::control_id::Help), nullptr);
        auto* left = findControl<QRadioButton>(dialog, ui::editing_id::Left);
        auto* right = findControl<QRadioButton>(dialog, ui::editing_id::Right);
        auto* both = findControl<QRadioButton>(dialog, ui::editing_id::Both);
        auto* outside = findControl<QCheckBox>(dialog, ui::editing_id::ModifyOutsideBlock);
        EXPECT_EQ(str(left->text()), "Left channel (green)");
        EXPECT_EQ(str(right->text()), "Right channel (red)");
        EXPECT_EQ(str(both->text()), "Both channels");
        EXPECT_EQ(str(outside->text()), "Modify outside block");
        EXPECT_TRUE(both->isChecked());
        EXPECT_TRUE(left->isEnabled());
        EXPECT_TRUE(outside->isChecked());
        clickControl(dialog, ui::editing_id::Right);
        clickControl(dialog, ui::editing_id::ModifyOutsideBlock);
        clickOk(dialog);
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(sound->channelMode, 2);
    EXPECT_FALSE(sound->modifyOutsideBlock);

    changed = driveDialog([&] { return ui::runEditingDialog(nullptr, *sound); }, [&](QDialog* dialog) {
        EXPECT_TRUE(findControl<QRadioButton>(dialog, ui::editing_id::Right)->isChecked());
        clickControl(dialog, ui::editing_id::ModifyOutsideBlock);
        clickOk(dialog);
    });
    EXPECT_FALSE(changed) << "same mode";
    EXPECT_TRUE(sound->modifyOutsideBlock);

    changed = driveDialog([&] { return ui::runEditingDialog(nullptr, *sound); }, [&](QDialog* dialog) {
        clickControl(dialog, ui::editing_id::Left);
        clickControl(dialog, ui::editing_id::ModifyOutsideBlock);
        clickCancel(dialog);
    });
    EXPECT_FALSE(changed);
    EXPECT_EQ(sound->channelMode, 2);
    EXPECT_TRUE(sound->modifyOutsideBlock);
}

TEST_F(OptionDialogTest, EditingOptionsGreysTheChannelsOfAMonoSound)
{
    auto sound = newSound(8000, 1.0, 8, false);
    ASSERT_TRUE(sound);
    const bool changed = driveDialog([&] { return ui::runEditingDialog(nullptr, *sound); }, [&](QDialog* dialog) {
        for (int id : {ui::editing_id::Left, ui::editing_id::Right, ui::editing_id::Both})
            EXPECT_FALSE(findControl<QRadioButton>(dialog, id)->isEnabled()) << id;
        EXPECT_TRUE(findControl<QRadioButton>(dialog, ui::editing_id::Both)->isChecked());
        EXPECT_TRUE(findControl<QCheckBox>(dialog, ui::editing_id::ModifyOutsideBlock)->isEnabled());
        clickControl(dialog, ui::editing_id::ModifyOutsideBlock);
        clickOk(dialog);
    });
    EXPECT_FALSE(changed);
    EXPECT_EQ(sound->channelMode, 0);
    EXPECT_FALSE(sound->modifyOutsideBlock);
}

// ---------------------------------------------------------------- About

TEST_F(OptionDialogTest, AboutShowsThePictureTheVersionAndTheFreeMemory)
{
    driveDialog(
        [] {
            ui::runAboutDialog(nullptr);
            return 0;
        },
        [&](QDialog* dialog) {
            EXPECT_EQ(str(dialog->windowTitle()), "About Sonorell");
            EXPECT_EQ(str(findControl<QLabel>(dialog, ui::about_id::Version)->text()), "Version 2.10");
            const QString memory = findControl<QLabel>(dialog, ui::about_id::FreeMemory)->text();
            EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]MB Free$").match(memory).hasMatch()) << str(memory);
            const QPixmap picture = findControl<QLabel>(dialog, ui::about_id::Picture)->pixmap();
            EXPECT_FALSE(picture.isNull());
            EXPECT_EQ(findControl<QAbstractButton>(dialog, ui::control_id::Help), nullptr);
            clickOk(dialog);
            EXPECT_FALSE(dialog->isVisible());
        });
}

TEST(FreeMemory, ReadsMemAvailableAndPrintsMegabytesWithOneDecimal)
{
    EXPECT_EQ(ui::memAvailableFromMeminfo("MemTotal:       16337452 kB\nMemFree:         1234 kB\n"
                                          "MemAvailable:    1536 kB\nBuffers: 1 kB\n"),
              std::optional<uint64_t>(1536u * 1024u));
    EXPECT_EQ(ui::memAvailableFromMeminfo("MemTotal: 1 kB\n"), std::nullopt);
    EXPECT_EQ(ui::memAvailableFromMeminfo("MemAvailable: lots\n"), std::nullopt);
    EXPECT_EQ(ui::memAvailableFromMeminfo(""), std::nullopt);
    EXPECT_EQ(ui::freeMemoryText(1572864), "1.5MB Free");
    EXPECT_EQ(ui::freeMemoryText(0), "0.0MB Free");
    EXPECT_EQ(ui::freeMemoryText(uint64_t{3} << 30), "3072.0MB Free");
    EXPECT_GT(ui::availableMemoryBytes(), 0u);
}

}  // namespace
}  // namespace sonorell::testing
