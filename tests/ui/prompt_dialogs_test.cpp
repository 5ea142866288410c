// The number prompt and the Echo, Resample and Transpose dialogs, driven as a user would.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>

#include <clocale>
#include <string>
#include <vector>

#include "ui/dialog_driver.h"
#include "dialogs/prompt_dialogs.h"
#include "effects/effect_commands.h"
#include "support/fakes.h"

namespace sonorell::testing {
namespace {

using ui::findControl;
using ui::prompt_id::Label;
using ui::prompt_id::Value;

// A recording message sink and the remembered values put back after each test.
class PromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = rememberedValues();
        services_->messages = &messages;
    }
    void TearDown() override { rememberedValues() = saved_; }

    std::vector<std::string> captions() const
    {
        std::vector<std::string> out;
        for (const auto& m : messages.messages) out.push_back(m.caption);
        return out;
    }

    RecordingMessages messages;

private:
    ServicesOverride services_;
    RememberedValues saved_;
};

std::vector<std::string> itemsOf(QComboBox* combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(str(combo->itemText(i)));
    return items;
}

TEST_F(PromptTest, ChangeVolumeShowsItsLabelPresetsAndStartingValue)
{
    int32_t value = 150;
    const bool ok = driveDialog(
        [&] { return ui::promptInteger(nullptr, "Change Volume", "Volume", "%", percentVolumeRange, value); },
        [&](QDialog* dialog) {
            EXPECT_EQ(str(dialog->windowTitle()), "Change Volume");
            EXPECT_EQ(str(findControl<QLabel>(dialog, Label)->text()), "Volume (0 - 999%):");
            auto* combo = findControl<QComboBox>(dialog, Value);
            ASSERT_NE(combo, nullptr);
            EXPECT_TRUE(combo->isEditable());
            EXPECT_EQ(itemsOf(combo), (std::vector<std::string>{"10", "20", "30", "40", "50", "75", "85", "100",
                                                                 "125", "150", "200", "300"}));
            EXPECT_EQ(str(combo->currentText()), "150");
            EXPECT_EQ(combo->currentIndex(), 9);
            EXPECT_EQ(findControl<QAbstractButton>(dialog, ui::control_id::Help), nullptr);
            typeInto(combo, "80");
            clickOk(dialog);
            EXPECT_FALSE(dialog->isVisible());
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 80);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PromptTest, ARealPromptPrintsItsRangeAndPresetsWithThreeDecimals)
{
    double value = 5.0;
    driveDialog([&] { return ui::promptReal(nullptr, "Insert Space", "Time", "s", insertTimeRange, value); },
                [&](QDialog* dialog) {
                    EXPECT_EQ(str(findControl<QLabel>(dialog, Label)->text()), "Time (0.001 - 240.000s):");
                    auto* combo = findControl<QComboBox>(dialog, Value);
                    EXPECT_EQ(itemsOf(combo), (std::vector<std::string>{"0.100", "0.500", "1.000", "5.000",
                                                                         "10.000", "30.000", "60.000"}));
                    EXPECT_EQ(str(combo->currentText()), "5.000");
                    typeInto(combo, "2.25");
                    clickOk(dialog);
                });
    EXPECT_DOUBLE_EQ(value, 2.25);
}

// Where a prompt starts: the value when it is within the range (selected when it is a
// preset, else typed in), the record's default preset otherwise.
TEST_F(PromptTest, StartingEntry)
{
    struct Case {
        int32_t value;
        std::string text;
        int index;
    };
    for (const Case& c : {Case{8000, "8000", 2}, Case{12345, "12345", -1}, Case{3000, "22050", 5},
                          Case{48001, "22050", 5}, Case{4000, "4000", -1}}) {
        int32_t value = c.value;
        const bool ok = driveDialog(
            [&] { return ui::promptInteger(nullptr, "Playback Rate", "Rate", "Hz", rateRange, value); },
            [&](QDialog* dialog) {
                auto* combo = findControl<QComboBox>(dialog, Value);
                EXPECT_EQ(str(combo->currentText()), c.text) << c.value;
                EXPECT_EQ(combo->currentIndex(), c.index) << c.value;
                clickCancel(dialog);
            });
        EXPECT_FALSE(ok);
        EXPECT_EQ(value, c.value) << "Cancel writes nothing";
    }
    double offset = -0.003;
    driveDialog([&] { return ui::promptReal(nullptr, "Offset", "Offset", "", offsetRange, offset); },
                [&](QDialog* dialog) {
                    EXPECT_EQ(str(findControl<QLabel>(dialog, Label)->text()), "Offset (-2.000 - 2.000):");
                    EXPECT_EQ(str(findControl<QComboBox>(dialog, Value)->currentText()), "-0.003");
                });
}

// The field checks: a wrong entry shows its message, keeps the dialog open with the text
// as typed, and changes nothing.
TEST_F(PromptTest, WholeNumberEntriesAreCheckedOnOk)
{
    static constexpr int32_t kPresets[] = {1, 5, 10, 30, 60, 90, 120};
    const IntRangeSpec time{1, 3600, 2, kPresets};
    const std::string entryError = "Time entry error.\nPlease enter numbers only.";
    struct Case {
        const char* typed;
        const char* caption;
        std::string text;
    };
    for (const Case& c : {Case{"-5", "Data Error", entryError}, Case{" 12", "Data Error", entryError},
                          Case{"12a", "Data Error", entryError}, Case{"", "Data Error", entryError},
                          Case{"4000", "Range Error", "Time is out of range.\nValid range: 1 - 3600"},
                          Case{"0", "Range Error", "Time is out of range.\nValid range: 1 - 3600"}}) {
        messages.messages.clear();
        int32_t value = 7;
        const bool ok = driveDialog([&] { return ui::promptInteger(nullptr, "Test", "Time", "s", time, value); },
                                    [&](QDialog* dialog) {
                                        auto* combo = findControl<QComboBox>(dialog, Value);
                                        typeInto(combo, c.typed);
                                        clickOk(dialog);
                                        EXPECT_TRUE(dialog->isVisible()) << c.typed;
                                        EXPECT_EQ(str(combo->currentText()), c.typed);
                                        clickCancel(dialog);
                                    });
        EXPECT_FALSE(ok);
        EXPECT_EQ(value, 7) << c.typed;
        ASSERT_EQ(messages.messages.size(), 1u) << c.typed;
        EXPECT_EQ(messages.messages[0].caption, c.caption) << c.typed;
        EXPECT_EQ(messages.messages[0].text, c.text) << c.typed;
        EXPECT_EQ(messages.messages[0].icon, MessageIcon::Exclamation);
        EXPECT_EQ(messages.messages[0].buttons, MessageButtons::Ok);
    }
}

TEST_F(PromptTest, RealEntriesAreCheckedOnOk)
{
    const std::string entryError = "Zoom entry error.\nPlease enter a floating point number.";
    struct Case {
        const char* typed;
        const char* caption;
        std::string text;
    };
    for (const Case& c : {Case{"1e3", "Range Error", "Zoom is out of range.\nValid range:  0.01 -   100"},
                          Case{"1.5 ", "Data Error", entryError}, Case{"", "Data Error", entryError},
                          Case{"abc", "Data Error", entryError}, Case{"0.001", "Range Error",
                                                                        "Zoom is out of range.\nValid range:  0.01 -   100"}}) {
        messages.messages.clear();
        double value = 5.0;
        const bool ok = driveDialog([&] { return ui::promptReal(nullptr, "Zoom Any", "Zoom", "", zoomRange, value); },
                                    [&](QDialog* dialog) {
                                        typeInto(findControl<QComboBox>(dialog, Value), c.typed);
                                        clickOk(dialog);
                                        EXPECT_TRUE(dialog->isVisible()) << c.typed;
                                        clickCancel(dialog);
                                    });
        EXPECT_FALSE(ok);
        EXPECT_EQ(value, 5.0);
        ASSERT_EQ(messages.messages.size(), 1u) << c.typed;
        EXPECT_EQ(messages.messages[0].caption, c.caption) << c.typed;
        EXPECT_EQ(messages.messages[0].text, c.text) << c.typed;
    }
}

TEST_F(PromptTest, AWrongEntryCanBeMendedAndAccepted)
{
    int32_t value = 100;
    const bool ok = driveDialog(
        [&] { return ui::promptInteger(nullptr, "Mix Volume", "Volume", "%", percentVolumeRange, value); },
        [&](QDialog* dialog) {
            auto* combo = findControl<QComboBox>(dialog, Value);
            typeInto(combo, "1000");
            clickOk(dialog);
            EXPECT_TRUE(dialog->isVisible());
            typeInto(combo, "999");
            clickOk(dialog);
            EXPECT_FALSE(dialog->isVisible());
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 999);
    EXPECT_EQ(captions(), std::vector<std::string>{"Range Error"});
}

TEST_F(PromptTest, CancelAfterAWrongEntryShowsNoMessage)
{
    int32_t value = 30;
    const bool ok = driveDialog(
        [&] { return ui::promptInteger(nullptr, "Mechanize", "Quality", "%", qualityRange, value); },
        [&](QDialog* dialog) {
            typeInto(findControl<QComboBox>(dialog, Value), "12a");
            clickCancel(dialog);
        });
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, 30);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PromptTest, TheFieldTakesSevenTypedCharacters)
{
    double value = 5.0;
    driveDialog([&] { return ui::promptReal(nullptr, "Insert Space", "Time", "s", insertTimeRange, value); },
                [&](QDialog* dialog) {
                    auto* combo = findControl<QComboBox>(dialog, Value);
                    typeInto(combo, "123.456789");
                    EXPECT_EQ(str(combo->currentText()), "123.456");
                });
}

TEST_F(PromptTest, EnterAcceptsAndEscapeCancels)
{
    int32_t value = 0;
    bool ok = driveDialog(
        [&] { return ui::promptInteger(nullptr, "Fade In", "Initial Volume", "%", initialVolumeRange, value); },
        [&](QDialog* dialog) {
            auto* combo = findControl<QComboBox>(dialog, Value);
            typeInto(combo, "25");
            QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 25);
    ok = driveDialog(
        [&] { return ui::promptInteger(nullptr, "Fade In", "Initial Volume", "%", initialVolumeRange, value); },
        [&](QDialog* dialog) {
            auto* combo = findControl<QComboBox>(dialog, Value);
            typeInto(combo, "50");
            QTest::keyClick(combo->lineEdit(), Qt::Key_Escape);
        });
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, 25);
}

// Numbers are shown and read with a decimal point whatever the user's locale.
TEST_F(PromptTest, NumbersUseTheDecimalPointUnderADecimalCommaLocale)
{
    const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const QLocale oldDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    double value = 5.0;
    const bool ok = driveDialog(
        [&] { return ui::promptReal(nullptr, "Insert Space", "Time", "s", insertTimeRange, value); },
        [&](QDialog* dialog) {
            EXPECT_EQ(str(findControl<QLabel>(dialog, Label)->text()), "Time (0.001 - 240.000s):");
            auto* combo = findControl<QComboBox>(dialog, Value);
            EXPECT_EQ(str(combo->itemText(0)), "0.100");
            EXPECT_EQ(str(combo->currentText()), "5.000");
            typeInto(combo, "1,5");
            clickOk(dialog);
            EXPECT_TRUE(dialog->isVisible());
            typeInto(combo, "1.5");
            clickOk(dialog);
        });
    QLocale::setDefault(oldDefault);
    std::setlocale(LC_ALL, oldLocale.c_str());
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(value, 1.5);
    EXPECT_EQ(captions(), std::vector<std::string>{"Data Error"});
}

// ---------------------------------------------------------------- Echo

TEST_F(PromptTest, EchoStartsFromTheRememberedValuesAndStoresThemOnOk)
{
    const bool ok = driveDialog([] { return ui::runEchoDialog(nullptr); }, [&](QDialog* dialog) {
        EXPECT_EQ(str(dialog->windowTitle()), "Echo");
        EXPECT_EQ(str(findControl<QLabel>(dialog, ui::prompt_id::EchoDelayLabel)->text()), "Delay (0.001 - 2.000s):");
        EXPECT_EQ(str(findControl<QLabel>(dialog, ui::prompt_id::EchoVolumeLabel)->text()), "Volume (0 - 999%):");
        auto* delay = findControl<QComboBox>(dialog, ui::prompt_id::EchoDelay);
        auto* volume = findControl<QComboBox>(dialog, ui::prompt_id::EchoVolume);
        auto* reverb = findControl<QCheckBox>(dialog, ui::prompt_id::EchoReverb);
        EXPECT_EQ(str(delay->currentText()), "0.100");
        EXPECT_EQ(delay->count(), 11);
        EXPECT_EQ(str(volume->currentText()), "40");
        EXPECT_EQ(str(reverb->text()), "Reverb");
        EXPECT_FALSE(reverb->isChecked());
        EXPECT_NE(findControl<QAbstractButton>(dialog, ui::control_id::Help), nullptr);
        typeInto(delay, "0.5");
        typeInto(volume, "150");
        clickControl(dialog, ui::prompt_id::EchoReverb);
        clickOk(dialog);
    });
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(rememberedValues().echoDelay, 0.5);
    EXPECT_EQ(rememberedValues().echoVolume, 150);
    EXPECT_TRUE(rememberedValues().echoReverb);
    EXPECT_TRUE(messages.messages.empty()) << "the feedback question belongs to the echo command";

    // The next Echo shows them again; Cancel keeps them.
    driveDialog([] { return ui::runEchoDialog(nullptr); }, [&](QDialog* dialog) {
        EXPECT_EQ(str(findControl<QComboBox>(dialog, ui::prompt_id::EchoDelay)->currentText()), "0.500");
        EXPECT_EQ(str(findControl<QComboBox>(dialog, ui::prompt_id::EchoVolume)->currentText()), "150");
        EXPECT_TRUE(findControl<QCheckBox>(dialog, ui::prompt_id::EchoReverb)->isChecked());
        typeInto(findControl<QComboBox>(dialog, ui::prompt_id::EchoVolume), "20");
        clickCancel(dialog);
    });
    EXPECT_EQ(rememberedValues().echoVolume, 150);
}

TEST_F(PromptTest, EchoShowsOnlyTheFirstWrongFieldsMessage)
{
    const bool ok = driveDialog([] { return ui::runEchoDialog(nullptr); }, [&](QDialog* dialog) {
        typeInto(findControl<QComboBox>(dialog, ui::prompt_id::EchoDelay), "3");
        typeInto(findControl<QComboBox>(dialog, ui::prompt_id::EchoVolume), "x");
        clickControl(dialog, ui::prompt_id::EchoReverb);
        clickOk(dialog);
        EXPECT_TRUE(dialog->isVisible());
        clickCancel(dialog);
    });
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Delay is out of range.\nValid range: 0.001 -     2");
    EXPECT_DOUBLE_EQ(rememberedValues().echoDelay, 0.1);
    EXPECT_EQ(rememberedValues().echoVolume, 40);
    EXPECT_FALSE(rememberedValues().echoReverb);
}

// ---------------------------------------------------------------- Resample

TEST_F(PromptTest, ResampleStartsAtTheSoundsRateWithInterpolateTicked)
{
    int32_t rate = 8000;
    bool interpolate = false;
    bool ok = driveDialog([&] { return ui::runResampleDialog(nullptr, rate, interpolate); }, [&](QDialog* dialog) {
        EXPECT_EQ(str(dialog->windowTitle()), "Resample");
        EXPECT_EQ(findControl<QAbstractButton>(dialog, ui::control_id::Help), nullptr);
        auto* combo = findControl<QComboBox>(dialog, ui::prompt_id::ResampleRate);
        EXPECT_EQ(str(combo->currentText()), "8000");
        auto* box = findControl<QCheckBox>(dialog, ui::prompt_id::ResampleInterpolate);
        EXPECT_EQ(str(box->text()), "&Interpolate");
        EXPECT_TRUE(box->isChecked());
        auto* label = qobject_cast<QLabel*>(combo->parentWidget()->findChildren<QLabel*>().value(0));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(str(label->text()), "New sampling &rate:");
        EXPECT_EQ(label->buddy(), combo);
        typeInto(combo, "11025");
        clickOk(dialog);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(rate, 11025);
    EXPECT_TRUE(interpolate);

    rate = 3000;
    ok = driveDialog([&] { return ui::runResampleDialog(nullptr, rate, interpolate); }, [&](QDialog* dialog) {
        EXPECT_EQ(str(findControl<QComboBox>(dialog, ui::prompt_id::ResampleRate)->currentText()), "22050");
        clickControl(dialog, ui::prompt_id::ResampleInterpolate);
        clickOk(dialog);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(rate, 22050);
    EXPECT_FALSE(interpolate);

    ok = driveDialog([&] { return ui::runResampleDialog(nullptr, rate, interpolate); }, [&](QDialog* dialog) {
        EXPECT_TRUE(findControl<QCheckBox>(dialog, ui::prompt_id::ResampleInterpolate)->isChecked())
            << "ticked at every opening";
        typeInto(findControl<QComboBox>(dialog, ui::prompt_id::ResampleRate), "50000");
        clickOk(dialog);
        EXPECT_TRUE(dialog->isVisible());
        clickCancel(dialog);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(rate, 22050);
    EXPECT_FALSE(interpolate);
    EXPECT_EQ(messages.messages.back().text, "Rate is out of range.\nValid range: 4000 - 48000");
}

// ---------------------------------------------------------------- Transpose

TEST_F(PromptTest, TransposeListsTheNotesAndRemembersTheChoice)
{
    rememberedValues().transposeOriginal = 0;
    rememberedValues().transposeNew = 20;  // outside the list: shows the first note
    const std::vector<std::string> notes{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "C2"};
    bool ok = driveDialog([] { return ui::runTransposeDialog(nullptr); }, [&](QDialog* dialog) {
        EXPECT_EQ(str(dialog->windowTitle()), "Transpose");
        EXPECT_NE(findControl<QAbstractButton>(dialog, ui::control_id::Help), nullptr);
        auto* from = findControl<QComboBox>(dialog, ui::prompt_id::OriginalPitch);
        auto* to = findControl<QComboBox>(dialog, ui::prompt_id::NewPitch);
        EXPECT_FALSE(from->isEditable());
        EXPECT_EQ(itemsOf(from), notes);
        EXPECT_EQ(itemsOf(to), notes);
        EXPECT_EQ(from->currentIndex(), 0);
        EXPECT_EQ(to->currentIndex(), 0);
        to->setCurrentIndex(2);
        clickOk(dialog);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(rememberedValues().transposeOriginal, 0);
    EXPECT_EQ(rememberedValues().transposeNew, 2);

    ok = driveDialog([] { return ui::runTransposeDialog(nullptr); }, [&](QDialog* dialog) {
        EXPECT_EQ(findControl<QComboBox>(dialog, ui::prompt_id::NewPitch)->currentIndex(), 2);
        findControl<QComboBox>(dialog, ui::prompt_id::OriginalPitch)->setCurrentIndex(12);
        clickCancel(dialog);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(rememberedValues().transposeOriginal, 0);
}

}  // namespace
}  // namespace sonorell::testing
