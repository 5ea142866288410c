// The New, Raw File Format and Export dialogs.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include <string>
#include <vector>

#include "core/sound.h"
#include "core/sound_types.h"
#include "dialogs/file_dialogs.h"
#include "formats/open_sound.h"
#include "support/fakes.h"
#include "ui/dialog_driver.h"

namespace sonorell::testing {
namespace {

using ui::findControl;

// Tests the New, Raw File Format and Export dialogs by driving each one with driveDialog: the
// first lambda runs the dialog function, and the second gets the open QDialog, reads and edits
// controls by id, then closes it with OK or Cancel. driveDialog returns the function's result.
// FileDialogTest points the message service at a RecordingMessages, so range and entry errors are
// checked as caption and text. The checked, enabled and text helpers return false or a placeholder
// when an id finds no control, so a missing control fails the expectation instead of dereferencing
// null.
class FileDialogTest : public ::testing::Test {
protected:
    // Done before every test body, so any message box a dialog raises is recorded rather than
    // shown.
    void SetUp() override { services_->messages = &messages; }
    // Tests read messages.messages by index and clear it between dialog runs so counts start from
    // zero.
    RecordingMessages messages;

private:
    // Declared after messages, so it is destroyed first and stops pointing at messages before
    // messages itself goes away.
    ServicesOverride services_;
};

bool checked(QDialog* dialog, int id)
{
    // Returns false both for an unticked button and for an id that names no button.
    auto* button = findControl<QAbstractButton>(dialog, id);
    return button && button->isChecked();
}
bool enabled(QDialog* dialog, int id)
{
    // Returns false when no widget has the id, so a missing control reads as disabled.
    auto* widget = findControl<QWidget>(dialog, id);
    return widget && widget->isEnabled();
}
std::string text(QDialog* dialog, int id)
{
    // Tries a button, then a combo box (its current text), then a label; the first kind found
    // wins, and "<no control>" makes a missing id show up plainly in a failed comparison.
    if (auto* button = findControl<QAbstractButton>(dialog, id)) return str(button->text());
    if (auto* combo = findControl<QComboBox>(dialog, id)) return str(combo->currentText());
    if (auto* label = findControl<QLabel>(dialog, id)) return str(label->text());
    return "<no control>";
}

// ---------------------------------------------------------------- New

TEST_F(FileDialogTest, NewShowsItsDefaultsAndReturnsTheChoices)
{
    // Default-constructed values, so every field seen here is the dialog's own default.
    ui::NewSoundValues values;
    const bool ok = driveDialog([&] { return ui::runNewDialog(nullptr, values); }, [&](QDialog* dialog) {
        EXPECT_EQ(str(dialog->windowTitle()), "New Wave");
        EXPECT_EQ(text(dialog, ui::new_id::Bits8), "8 bit");
        EXPECT_EQ(text(dialog, ui::new_id::Bits16), "16 bit");
        EXPECT_EQ(text(dialog, ui::new_id::Mono), "Mono");
        EXPECT_EQ(text(dialog, ui::new_id::Stereo), "Stereo");
        EXPECT_TRUE(checked(dialog, ui::new_id::Bits8));
        EXPECT_TRUE(checked(dialog, ui::new_id::Mono));
        EXPECT_FALSE(checked(dialog, ui::new_id::Bits16));
        auto* rate = findControl<QComboBox>(dialog, ui::new_id::Rate);
        auto* time = findControl<QComboBox>(dialog, ui::new_id::Time);
        // Nine rates are offered and 22050 is at index 5.
        EXPECT_EQ(rate->count(), 9);
        EXPECT_EQ(str(rate->currentText()), "22050");
        EXPECT_EQ(rate->currentIndex(), 5);
        std::vector<std::string> times;
        for (int i = 0; i < time->count(); ++i) times.push_back(str(time->itemText(i)));
        EXPECT_EQ(times, (std::vector<std::string>{"1", "5", "10", "30", "60", "90", "120"}));
        EXPECT_EQ(str(time->currentText()), "10");
        EXPECT_NE(findControl<QAbstractButton>(dialog, ui::control_id::Help), nullptr);
        clickOk(dialog);
    });
    // OK returns true and writes back exactly what was displayed: 8 bits, 1 channel, 22050 Hz, 10
    // seconds.
    EXPECT_TRUE(ok);
    EXPECT_EQ(values.bits, 8);
    EXPECT_EQ(values.channels, 1);
    EXPECT_EQ(values.rate, 22050);
    EXPECT_EQ(values.seconds, 10);
}

TEST_F(FileDialogTest, NewRemembersOnlyWhatOkAccepted)
{
    ui::NewSoundValues values;
    driveDialog([&] { return ui::runNewDialog(nullptr, values); }, [&](QDialog* dialog) {
        clickControl(dialog, ui::new_id::Bits16);
        clickControl(dialog, ui::new_id::Stereo);
        typeInto(findControl<QComboBox>(dialog, ui::new_id::Rate), "44100");
        typeInto(findControl<QComboBox>(dialog, ui::new_id::Time), "3");
        clickOk(dialog);
    });
    // The first run changed all four fields and pressed OK, so all four are written back.
    EXPECT_EQ(values.bits, 16);
    EXPECT_EQ(values.channels, 2);
    EXPECT_EQ(values.rate, 44100);
    EXPECT_EQ(values.seconds, 3);

    const ui::NewSoundValues before = values;
    // The second run opens on the values accepted before, then edits and cancels; Cancel must
    // leave values as they were.
    const bool ok = driveDialog([&] { return ui::runNewDialog(nullptr, values); }, [&](QDialog* dialog) {
        EXPECT_TRUE(checked(dialog, ui::new_id::Bits16));
        EXPECT_TRUE(checked(dialog, ui::new_id::Stereo));
        EXPECT_EQ(text(dialog, ui::new_id::Rate), "44100");
        EXPECT_EQ(text(dialog, ui::new_id::Time), "3");
        clickControl(dialog, ui::new_id::Bits8);
        typeInto(findControl<QComboBox>(dialog, ui::new_id::Time), "60");
        clickCancel(dialog);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(values.bits, before.bits);
    EXPECT_EQ(values.seconds, before.seconds);
}

TEST_F(FileDialogTest, NewRefusesATimeOutOfRangeAndNamesOnlyTheFirstWrongField)
{
    ui::NewSoundValues values;
    bool ok = driveDialog([&] { return ui::runNewDialog(nullptr, values); }, [&](QDialog* dialog) {
        // 3601 is one above the 3600 maximum named in the message below.
        typeInto(findControl<QComboBox>(dialog, ui::new_id::Time), "3601");
        clickOk(dialog);
        // A refused OK keeps the dialog open, so Cancel is still needed to end the run.
        EXPECT_TRUE(dialog->isVisible());
        clickCancel(dialog);
    });
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Range Error");
    EXPECT_EQ(messages.messages[0].text, "Time is out of range.\nValid range: 1 - 3600");

    messages.messages.clear();
    ok = driveDialog([&] { return ui::runNewDialog(nullptr, values); }, [&](QDialog* dialog) {
        typeInto(findControl<QComboBox>(dialog, ui::new_id::Rate), "abc");
        // Both fields are wrong here, yet exactly one message comes back and it is about Rate, so
        // checking stops at the first bad field and Rate is checked before Time.
        typeInto(findControl<QComboBox>(dialog, ui::new_id::Time), "3601");
        clickOk(dialog);
        EXPECT_TRUE(dialog->isVisible());
        clickCancel(dialog);
    });
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Rate entry error.\nPlease enter numbers only.");
    // Neither run was accepted, so nothing was written back and rate is still 0, though the dialog
    // displayed 22050.
    EXPECT_EQ(values.rate, 0);
}

TEST_F(FileDialogTest, NewLimitsTheRateToFiveAndTheTimeToFourCharacters)
{
    ui::NewSoundValues values;
    driveDialog([&] { return ui::runNewDialog(nullptr, values); }, [&](QDialog* dialog) {
        auto* rate = findControl<QComboBox>(dialog, ui::new_id::Rate);
        auto* time = findControl<QComboBox>(dialog, ui::new_id::Time);
        typeInto(rate, "1234567");
        typeInto(time, "1234567");
        // Seven typed characters are cut to five for the rate and to four for the time; four
        // digits still reach the 3600-second maximum.
        EXPECT_EQ(str(rate->currentText()), "12345");
        EXPECT_EQ(str(time->currentText()), "1234");
    });
}

// ---------------------------------------------------------------- Raw File Format

TEST_F(FileDialogTest, RawShowsTheFileAndItsRememberedChoices)
{
    ui::RawDialogValues values;
    // The file name is shown as given, in the FileTitle control.
    const bool ok = driveDialog([&] { return ui::runRawDialog(nullptr, "song.dat", values); }, [&](QDialog* dialog) {
        EXPECT_EQ(str(dialog->windowTitle()), "Raw File Format");
        EXPECT_EQ(text(dialog, ui::raw_id::FileTitle), "song.dat");
        EXPECT_EQ(text(dialog, ui::raw_id::MuLaw), "µLaw");
        EXPECT_EQ(text(dialog, ui::raw_id::Bits12), "12 bit");
        EXPECT_EQ(text(dialog, ui::raw_id::Signed), "Si&gned");
        EXPECT_EQ(text(dialog, ui::raw_id::ByteSwap), "Byte s&wap");
        EXPECT_TRUE(checked(dialog, ui::raw_id::Bits8));
        EXPECT_TRUE(checked(dialog, ui::raw_id::Mono));
        EXPECT_EQ(text(dialog, ui::raw_id::Rate), "11025");
        EXPECT_TRUE(enabled(dialog, ui::raw_id::Signed));
        EXPECT_FALSE(checked(dialog, ui::raw_id::Signed));
        // Byte swap starts disabled because 8-bit has nothing to swap, while Signed stays
        // available but unticked.
        EXPECT_FALSE(enabled(dialog, ui::raw_id::ByteSwap));
        EXPECT_NE(findControl<QAbstractButton>(dialog, ui::control_id::Help), nullptr);
        clickControl(dialog, ui::raw_id::Bits16);
        clickControl(dialog, ui::raw_id::ByteSwap);
        clickControl(dialog, ui::raw_id::Stereo);
        typeInto(findControl<QComboBox>(dialog, ui::raw_id::Rate), "8000");
        clickOk(dialog);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(values.kind, ui::raw_kind::Bits16);
    EXPECT_EQ(values.channels, 2);
    EXPECT_EQ(values.rate, 8000);
    // Signed was never clicked: choosing Bits16 ticks it, as the next test shows, so OK returns it
    // as signed.
    EXPECT_TRUE(values.isSigned);
    EXPECT_TRUE(values.byteSwap);
    // Signed, 16-bit and swapped maps to Signed16Swapped, code 8 in the encoding table below.
    EXPECT_EQ(ui::rawEncoding(values), SoundFormat::Signed16Swapped);
}

// Which boxes each kind allows, when the dialog opens and when the kind is chosen.
TEST_F(FileDialogTest, RawEnablesTheBoxesByKind)
{
    // One opening state: the stored kind and sign, and which of the two boxes should be enabled
    // for that kind.
    struct Opening {
        int16_t kind;
        bool isSigned;
        bool signedEnabled;
        bool swapEnabled;
    };
    for (const Opening& o : {Opening{ui::raw_kind::Bits8, true, true, false},
                             Opening{ui::raw_kind::Bits12, false, true, true},
                             Opening{ui::raw_kind::Bits16, true, true, true},
                             Opening{ui::raw_kind::MuLaw, true, false, false}}) {
        ui::RawDialogValues values;
        values.kind = o.kind;
        values.isSigned = o.isSigned;
        driveDialog([&] { return ui::runRawDialog(nullptr, "x.raw", values); }, [&](QDialog* dialog) {
            EXPECT_EQ(enabled(dialog, ui::raw_id::Signed), o.signedEnabled) << o.kind;
            EXPECT_EQ(enabled(dialog, ui::raw_id::ByteSwap), o.swapEnabled) << o.kind;
            // On opening, Signed shows the stored tick whatever the kind; only clicking a kind
            // changes it.
            EXPECT_EQ(checked(dialog, ui::raw_id::Signed), o.isSigned) << o.kind;
        });
    }

    ui::RawDialogValues values;
    driveDialog([&] { return ui::runRawDialog(nullptr, "x.raw", values); }, [&](QDialog* dialog) {
        // Choosing a kind sets the Signed tick to that kind's usual sign: 12-bit and 16-bit tick
        // it, 8-bit clears it, and µLaw leaves it as it was but disables both boxes.
        clickControl(dialog, ui::raw_id::Bits12);
        EXPECT_TRUE(enabled(dialog, ui::raw_id::Signed));
        EXPECT_TRUE(enabled(dialog, ui::raw_id::ByteSwap));
        EXPECT_TRUE(checked(dialog, ui::raw_id::Signed));
        // Byte swap is switched on here, yet Cancel below keeps values.byteSwap false.
        clickControl(dialog, ui::raw_id::ByteSwap);
        clickControl(dialog, ui::raw_id::MuLaw);
        EXPECT_FALSE(enabled(dialog, ui::raw_id::Signed));
        EXPECT_FALSE(enabled(dialog, ui::raw_id::ByteSwap));
        EXPECT_TRUE(checked(dialog, ui::raw_id::Signed)) << "disabling keeps the tick";
        clickControl(dialog, ui::raw_id::Bits8);
        EXPECT_TRUE(enabled(dialog, ui::raw_id::Signed));
        EXPECT_FALSE(checked(dialog, ui::raw_id::Signed));
        EXPECT_FALSE(enabled(dialog, ui::raw_id::ByteSwap));
        clickControl(dialog, ui::raw_id::Bits16);
        EXPECT_TRUE(checked(dialog, ui::raw_id::Signed));
        EXPECT_TRUE(enabled(dialog, ui::raw_id::ByteSwap));
        clickCancel(dialog);
    });
    EXPECT_EQ(values.kind, ui::raw_kind::Bits8) << "Cancel writes nothing";
    EXPECT_FALSE(values.byteSwap);
}

TEST_F(FileDialogTest, RawRefusesARateOutOfRange)
{
    ui::RawDialogValues values;
    const bool ok = driveDialog([&] { return ui::runRawDialog(nullptr, "x.raw", values); }, [&](QDialog* dialog) {
        // 3999 is one below the 4000 minimum, so OK is refused and the default 11025 survives
        // Cancel.
        typeInto(findControl<QComboBox>(dialog, ui::raw_id::Rate), "3999");
        clickOk(dialog);
        EXPECT_TRUE(dialog->isVisible());
        clickCancel(dialog);
    });
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Rate is out of range.\nValid range: 4000 - 48000");
    EXPECT_EQ(values.rate, 11025);
}

TEST(RawEncoding, FollowsKindSignAndByteOrder)
{
    struct Case {
        int16_t kind;
        bool isSigned;
        bool byteSwap;
        int encoding;
    };
    using namespace ui::raw_kind;
    // 8-bit ignores byte swap (signed gives 1 with or without it) and µLaw ignores both flags
    // (always 10); 12-bit and 16-bit each take four codes, signed before unsigned and unswapped
    // before swapped, 2 to 5 and 6 to 9.
    for (const Case& c : {Case{Bits8, false, false, 0}, Case{Bits8, true, false, 1}, Case{Bits8, true, true, 1},
                          Case{Bits12, true, false, 2}, Case{Bits12, false, false, 3}, Case{Bits12, true, true, 4},
                          Case{Bits12, false, true, 5}, Case{Bits16, true, false, 6}, Case{Bits16, false, false, 7},
                          Case{Bits16, true, true, 8}, Case{Bits16, false, true, 9}, Case{MuLaw, true, true, 10},
                          Case{MuLaw, false, false, 10}}) {
        ui::RawDialogValues v;
        v.kind = c.kind;
        v.isSigned = c.isSigned;
        v.byteSwap = c.byteSwap;
        EXPECT_EQ(ui::rawEncoding(v), c.encoding) << c.kind << c.isSigned << c.byteSwap;
    }
}

// ---------------------------------------------------------------- Export

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Item texts in row order, for comparing a whole list at once.
std::vector<std::string> listTexts(QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(str(list->item(i)->text()));
    return out;
}

// The expected attribute rows for a file type, built from the same export tables the dialog should
// show.
std::vector<std::string> attributeTexts(int fileType)
{
    std::vector<std::string> out;
    for (const ExportAttribute& a : exportAttributes(fileType)) out.push_back(exportAttributeText(a));
    return out;
}

TEST_F(FileDialogTest, ExportListsTheEnginesFormatsAndTheirAttributes)
{
    const auto codes = exportFormats();
    // At least six formats must exist, which also keeps codes[0] valid below.
    ASSERT_GE(codes.size(), 6u);
    std::vector<std::string> formatTexts;
    for (int code : codes) formatTexts.push_back(exportFormatText(code));

    const auto choice = driveDialog([] { return ui::runExportDialog(nullptr); }, [&](QDialog* dialog) {
        EXPECT_EQ(str(dialog->windowTitle()), "Export");
        auto* formats = findControl<QListWidget>(dialog, ui::export_id::Formats);
        auto* attributes = findControl<QListWidget>(dialog, ui::export_id::Attributes);
        ASSERT_NE(formats, nullptr);
        ASSERT_NE(attributes, nullptr);
        const auto labels = dialog->findChildren<QLabel*>();
        std::vector<std::string> labelTexts;
        for (QLabel* l : labels) labelTexts.push_back(str(l->text()));
        // Labels carry two leading spaces and an & mnemonic, so they are matched exactly as
        // stored.
        EXPECT_NE(std::find(labelTexts.begin(), labelTexts.end(), "  &File format"), labelTexts.end());
        EXPECT_NE(std::find(labelTexts.begin(), labelTexts.end(), "  &Attributes"), labelTexts.end());
        EXPECT_NE(findControl<QAbstractButton>(dialog, ui::control_id::Help), nullptr);

        EXPECT_EQ(listTexts(formats), formatTexts);
        EXPECT_EQ(str(formats->item(0)->text()), "Wave (*.wav)");
        EXPECT_EQ(formats->currentRow(), 0);
        EXPECT_EQ(listTexts(attributes), attributeTexts(codes[0]));
        EXPECT_EQ(str(attributes->item(0)->text()), "Mono unsigned 8-bit");
        EXPECT_EQ(attributes->currentRow(), 0);

        // Every format refills the attributes and selects the first.
        for (std::size_t i = 0; i < codes.size(); ++i) {
            formats->setCurrentRow(static_cast<int>(i));
            EXPECT_EQ(listTexts(attributes), attributeTexts(codes[i])) << formatTexts[i];
            EXPECT_EQ(attributes->currentRow(), 0) << formatTexts[i];
        }
        formats->setCurrentRow(0);
        // The last attribute is chosen so the result can be told apart from the default first row.
        attributes->setCurrentRow(attributes->count() - 1);  // ADPCM, channels as the sound
        clickOk(dialog);
    });
    ASSERT_TRUE(choice.has_value());
    const ExportAttribute last = exportAttributes(codes[0]).back();
    // The choice must carry the selected format's code together with the chosen attribute's
    // encoding and channels.
    EXPECT_EQ(*choice, (ui::ExportChoice{codes[0], last.encoding, last.channels}));
    EXPECT_EQ(choice->encoding, SoundFormat::Adpcm);
    EXPECT_EQ(choice->channels, 3);
}

TEST_F(FileDialogTest, ExportOpensOnTheFirstEntriesAgainAndCancelGivesNothing)
{
    const auto codes = exportFormats();
    auto choice = driveDialog([] { return ui::runExportDialog(nullptr); }, [&](QDialog* dialog) {
        auto* formats = findControl<QListWidget>(dialog, ui::export_id::Formats);
        // The last format must have at least two attributes, since
        // exportAttributes(codes.back())[1] below relies on it.
        formats->setCurrentRow(static_cast<int>(codes.size()) - 1);
        findControl<QListWidget>(dialog, ui::export_id::Attributes)->setCurrentRow(1);
        clickOk(dialog);
    });
    ASSERT_TRUE(choice.has_value());
    const ExportAttribute second = exportAttributes(codes.back())[1];
    EXPECT_EQ(*choice, (ui::ExportChoice{codes.back(), second.encoding, second.channels}));

    choice = driveDialog([] { return ui::runExportDialog(nullptr); }, [&](QDialog* dialog) {
        // The dialog does not remember the last run: it reopens on the first format and first
        // attribute.
        EXPECT_EQ(findControl<QListWidget>(dialog, ui::export_id::Formats)->currentRow(), 0);
        EXPECT_EQ(findControl<QListWidget>(dialog, ui::export_id::Attributes)->currentRow(), 0);
        clickCancel(dialog);
    });
    // Cancel yields an empty optional rather than a choice.
    EXPECT_FALSE(choice.has_value());
}

// With a sound, the dialog opens on the sound's own format and the attribute that matches
// it (not mono 8-bit), and keeps matching when another format is chosen.
TEST_F(FileDialogTest, ExportPreselectsTheSoundsOwnAttributes)
{
    struct Case {
        const char* name;
        SampleWidth width;
        uint16_t fileType;
        uint16_t format;
        int16_t channels;
        ExportList list;
        // Attribute selected when the dialog opens on the sound's own format.
        std::string attribute0;                           // as the dialog opens
        // Each pair is a format chosen in the dialog and the attribute it must then select; for
        // float mono WAVE, FLAC shows Mono 24-bit while AIFF keeps Mono IEEE float.
        std::vector<std::pair<int, std::string>> others;  // format chosen → attribute shown
    };
    const Case cases[] = {
        {"16-bit stereo WAVE", SampleWidth::Bits16, SoundFileType::Wave, SoundFormat::Signed16, 2, ExportList::Classic,
         "Stereo signed 16-bit", {{SoundFileType::Sun, "Stereo signed 16-bit"}}},
        {"8-bit mono VOC", SampleWidth::Bits8, SoundFileType::Voc, SoundFormat::Unsigned8, 1, ExportList::Classic,
         "Mono unsigned 8-bit", {}},
        {"24-bit stereo WAVE", SampleWidth::Bits32, SoundFileType::Wave, SoundFormat::Pcm24, 2, ExportList::Full,
         "Stereo 24-bit",
         {{SoundFileType::Flac, "Stereo 24-bit"}, {SoundFileType::Aiff, "Stereo 24-bit"},
          {SoundFileType::Caf, "Stereo 24-bit"}}},
        {"float mono WAVE", SampleWidth::Float32, SoundFileType::Wave, SoundFormat::Float, 1, ExportList::Full,
         "Mono IEEE float",
         {{SoundFileType::Flac, "Mono 24-bit"}, {SoundFileType::Aiff, "Mono IEEE float"},
          {SoundFileType::Ogg, "Mono Vorbis"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = makeSound(c.width);
        sound->fileType = c.fileType;
        sound->format = c.format;
        sound->channels = c.channels;
        const auto codes = exportFormats(c.list);
        // The sound is passed with a starting quality of 7.
        const auto choice = driveDialog([&] { return ui::runExportDialog(nullptr, sound.get(), c.list, 7); },
                                        [&](QDialog* dialog) {
            auto* formats = findControl<QListWidget>(dialog, ui::export_id::Formats);
            auto* attributes = findControl<QListWidget>(dialog, ui::export_id::Attributes);
            auto* quality = findControl<QSpinBox>(dialog, ui::export_id::Quality);
            ASSERT_NE(quality, nullptr);
            EXPECT_EQ(str(formats->currentItem()->text()), exportFormatText(c.fileType));
            EXPECT_EQ(str(attributes->currentItem()->text()), c.attribute0);
            // None of these formats is lossy, so quality is disabled even though it holds the 7
            // passed in.
            EXPECT_FALSE(quality->isEnabled());
            EXPECT_EQ(quality->value(), 7);
            // ASSERT_EQ in this lambda returns only from pick, so a missing or duplicate format
            // leaves the selection unchanged and the checks after it still run.
            auto pick = [&](int fileType) {
                const auto found = formats->findItems(qs(exportFormatText(fileType)), Qt::MatchExactly);
                ASSERT_EQ(found.size(), 1) << fileType;
                formats->setCurrentItem(found[0]);
            };
            for (const auto& [format, attribute] : c.others) {
                pick(format);
                EXPECT_EQ(str(attributes->currentItem()->text()), attribute) << exportFormatText(format);
            }
            pick(c.fileType);  // back to the sound's own
            clickOk(dialog);
        });
        // OK at once writes the sound's own format and encoding.
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->fileType, c.fileType);
        EXPECT_EQ(choice->encoding, c.format);
        // Quality comes back as -1 for a format without quality, even though the box held 7.
        EXPECT_EQ(choice->quality, -1);
    }
}

// The lossy formats' quality field: enabled for them alone, its value returned with them.
TEST_F(FileDialogTest, ExportGivesTheQualityOfALossyFormat)
{
    auto sound = makeSound(SampleWidth::Float32);
    sound->fileType = SoundFileType::Wave;
    sound->format = SoundFormat::Float;
    sound->channels = 2;
    const auto choice = driveDialog([&] { return ui::runExportDialog(nullptr, sound.get(), ExportList::Full, -1); },
                                    [&](QDialog* dialog) {
        auto* formats = findControl<QListWidget>(dialog, ui::export_id::Formats);
        auto* quality = findControl<QSpinBox>(dialog, ui::export_id::Quality);
        // A starting quality of -1 is shown as the text Default rather than a number.
        EXPECT_EQ(str(quality->text()), "Default");
        // QList::value(0) gives a null item when no row matches, which clears the selection and
        // makes the checks below fail.
        formats->setCurrentItem(formats->findItems(qs(exportFormatText(SoundFileType::Mp3)), Qt::MatchExactly).value(0));
        EXPECT_TRUE(quality->isEnabled());
        quality->setValue(3);
        clickOk(dialog);
    });
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->fileType, SoundFileType::Mp3);
    EXPECT_EQ(choice->encoding, SoundFormat::Mp3);
    // Channels follow the stereo sound, and the quality set in the now-enabled box is returned.
    EXPECT_EQ(choice->channels, 2);
    EXPECT_EQ(choice->quality, 3);
}

}  // namespace
}  // namespace sonorell::testing
