// The Export lists and the format a Save as name chooses: the full lists add the 24-bit,
// 32-bit and float rows and four containers without changing the first lists; the row
// that matches a sound is its own encoding with "same" channels where offered, else the
// nearest to its width; a name with another format's extension saves in that format.

#include <gtest/gtest.h>

#include <cstring>

#include "core/byte_io.h"

#include "core/encodings.h"
#include "formats/open_sound.h"
#include "support/fakes.h"
#include "support/wide_sounds.h"

namespace sonorell {
namespace {

using namespace testing;

TEST(ExportChoiceTest, TheFullListsAddToTheFirstOnes)
{
    // The first export list has 10 formats and the full one 14. The full list starts with the
    // first list unchanged, so existing indices still name the same formats.
    const auto first = exportFormats();
    const auto full = exportFormats(ExportList::Full);
    ASSERT_EQ(first.size(), 10u);
    ASSERT_EQ(full.size(), 14u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), full.begin()));
    std::vector<std::string> added;
    // Labels of the four formats that only the full list has.
    for (std::size_t i = first.size(); i < full.size(); ++i) added.push_back(exportFormatText(full[i]));
    EXPECT_EQ(added, (std::vector<std::string>{"AIFF (*.aiff)", "CAF (*.caf)", "Wave64 (*.w64)", "RF64 (*.rf64)"}));
    std::vector<std::string> wave;
    // The full WAVE rows put 24-bit, 32-bit and float pairs between 16-bit and the last three
    // rows.
    for (const ExportAttribute& a : exportAttributes(SoundFileType::Wave, ExportList::Full))
        wave.push_back(exportAttributeText(a));
    EXPECT_EQ(wave, (std::vector<std::string>{"Mono unsigned 8-bit", "Stereo unsigned 8-bit", "Mono signed 16-bit",
                                              "Stereo signed 16-bit", "Mono 24-bit", "Stereo 24-bit", "Mono 32-bit",
                                              "Stereo 32-bit", "Mono IEEE float", "Stereo IEEE float",
                                              "Mono \xC2\xB5Law", "Stereo \xC2\xB5Law", "ADPCM"}));
    // The full FLAC list ends with its 24-bit row.
    EXPECT_EQ(exportAttributes(SoundFileType::Flac, ExportList::Full).back().encoding, SoundFormat::Pcm24);
    // Every full choice writes a file that reads back with its rows' channel count.
    TempDir dir;
    // A 48 kHz stereo sound of 24-bit values held at 32 bits, written through every full row.
    auto sound = makeSoundOf<Width32>(2, 48000, signal24(300, 2));
    int n = 0;
    for (int format : full) {
        for (const ExportAttribute& a : exportAttributes(format, ExportList::Full)) {
            SCOPED_TRACE(exportFormatText(format) + " " + exportAttributeText(a));
            if (!writeProblem(*sound, format, a.encoding).empty()) continue;  // 48 kHz is no rate of the codecs that refuse it
            const auto path = dir / ("e" + std::to_string(n++) + "." + std::string(formatExtension(format)));
            // A counter in each name gives every file its own path in the temporary directory.
            ASSERT_TRUE(exportSound(*sound, format, a.encoding, a.channels, path.string()));
            // Raw files are written but not read back.
            if (format == SoundFileType::Raw) continue;
            auto back = openSoundFile(path.string(), SampleWidth::Bits16, ReadWidth::Exact);
            ASSERT_EQ(back.error(), 0);
            // The source is stereo, so any row that isn't mono reads back as two channels, while
            // 8SVX reads back as one whatever the row.
            EXPECT_EQ(back.sound->channels, format == SoundFileType::Amiga8svx ? 1 : a.channels == 1 ? 1 : 2);
        }
    }
}

TEST(ExportChoiceTest, TheRowThatMatchesASoundIsItsOwnOrTheNearestToItsWidth)
{
    // exportAttributeFor gives an index into the full row list, which is turned into its label for
    // comparison.
    auto row = [](Sound& sound, int fileType) {
        const auto rows = exportAttributes(fileType, ExportList::Full);
        const ExportAttribute a = rows[exportAttributeFor(sound, fileType)];
        return exportAttributeText(a);
    };
    auto mono16 = makeTestSound(SampleWidth::Bits16, 1, 8000, {1, 2});
    mono16->format = SoundFormat::Signed16;
    auto stereo8 = makeTestSound(SampleWidth::Bits8, 2, 8000, {1, 2});
    stereo8->format = SoundFormat::Unsigned8;
    auto adpcm = makeTestSound(SampleWidth::Bits16, 2, 8000, {1, 2});
    adpcm->format = SoundFormat::Adpcm;
    // Formats and widths are set directly so each sound claims the encoding being matched.
    auto s24 = makeSoundOf<Width32>(2, 48000, {1, 2});
    s24->format = SoundFormat::Pcm24;
    s24->bitsPerSample = 24;
    auto s32 = makeSoundOf<Width32>(1, 48000, {1});
    s32->format = SoundFormat::Pcm32;
    s32->bitsPerSample = 32;
    auto f = makeSoundOf<WidthF>(2, 48000, {0.5f, 0.25f});
    f->format = SoundFormat::Float;
    const struct {
        Sound* sound;
        int fileType;
        const char* row;
    } cases[] = {
        {mono16.get(), SoundFileType::Wave, "Mono signed 16-bit"},
        {stereo8.get(), SoundFileType::Wave, "Stereo unsigned 8-bit"},
        {adpcm.get(), SoundFileType::Wave, "ADPCM"},
        {stereo8.get(), SoundFileType::Sun, "Stereo signed 8-bit"},
        {s24.get(), SoundFileType::Wave, "Stereo 24-bit"},
        {s24.get(), SoundFileType::Flac, "Stereo 24-bit"},
        {s24.get(), SoundFileType::Aiff, "Stereo 24-bit"},
        {s24.get(), SoundFileType::Sun, "Stereo signed 16-bit"},
        {s24.get(), SoundFileType::Ogg, "Stereo Vorbis"},
        {s32.get(), SoundFileType::Wave, "Mono 32-bit"},
        {s32.get(), SoundFileType::Flac, "Mono 24-bit"},
        {f.get(), SoundFileType::Wave, "Stereo IEEE float"},
        {f.get(), SoundFileType::Caf, "Stereo IEEE float"},
        {f.get(), SoundFileType::Flac, "Stereo 24-bit"},
        {f.get(), SoundFileType::Matlab, "Stereo IEEE double"},
        {f.get(), SoundFileType::Mp3, "Stereo MP3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(formatName(c.fileType)) + " " + c.row);
        EXPECT_EQ(row(*c.sound, c.fileType), c.row);
    }
}

TEST(ExportChoiceTest, ANameOfAnotherFormatsExtensionChoosesThatFormat)
{
    auto wave16 = makeTestSound(SampleWidth::Bits16, 2, 44100, {1, 2});
    wave16->fileType = SoundFileType::Wave;
    wave16->format = SoundFormat::Signed16;
    auto wave24 = makeSoundOf<Width32>(1, 48000, {1});
    wave24->fileType = SoundFileType::Wave;
    wave24->format = SoundFormat::Pcm24;
    wave24->bitsPerSample = 24;
    auto sun = makeTestSound(SampleWidth::Bits8, 1, 8000, {1});
    sun->fileType = SoundFileType::Sun;
    sun->format = SoundFormat::MuLaw;
    const struct {
        Sound* sound;
        const char* path;
        int fileType;
        int encoding;
        bool changed;
    } cases[] = {
        {wave16.get(), "/a/x.flac", SoundFileType::Flac, SoundFormat::Signed16, true},
        {wave16.get(), "x.FLAC", SoundFileType::Flac, SoundFormat::Signed16, true},
        {wave24.get(), "/a/x.flac", SoundFileType::Flac, SoundFormat::Pcm24, true},
        {wave24.get(), "x.aif", SoundFileType::Aiff, SoundFormat::Pcm24, true},
        {wave24.get(), "x.au", SoundFileType::Sun, SoundFormat::Signed16, true},
        {wave16.get(), "x.ogg", SoundFileType::Ogg, SoundFormat::Vorbis, true},
        {wave16.get(), "x.opus", SoundFileType::Opus, SoundFormat::Opus, true},
        {wave16.get(), "x.mat", SoundFileType::Matlab, SoundFormat::Signed16, true},
        // The sound's own format, or no single format named: nothing changes.
        {wave16.get(), "x.wav", SoundFileType::Wave, SoundFormat::Signed16, false},
        {wave24.get(), "x.Wav", SoundFileType::Wave, SoundFormat::Pcm24, false},
        {wave16.get(), "x.snd", SoundFileType::Wave, SoundFormat::Signed16, false},
        {wave16.get(), "x.txt", SoundFileType::Wave, SoundFormat::Signed16, false},
        {wave16.get(), "/a.flac/x", SoundFileType::Wave, SoundFormat::Signed16, false},
        {wave16.get(), ".flac", SoundFileType::Wave, SoundFormat::Signed16, false},
        {sun.get(), "x.au", SoundFileType::Sun, SoundFormat::MuLaw, false},
        {sun.get(), "x.wav", SoundFileType::Wave, SoundFormat::MuLaw, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const SaveAsFormat f = saveAsFormat(*c.sound, c.path);
        EXPECT_EQ(f.fileType, c.fileType);
        EXPECT_EQ(f.encoding, c.encoding);
        EXPECT_EQ(f.changed, c.changed);
    }
}

// Our own formats take a wider sound through its samples rounded to 16 bits, but a
// Matlab file of doubles holds it whole.
TEST(ExportChoiceTest, OurFormatsTakeWiderSoundsAndMatlabDoublesHoldThemWhole)
{
    TempDir dir;
    const auto values = signal32(500, 2);
    auto sound = makeSoundOf<Width32>(2, 8000, values);
    const auto mat = dir / "wide.mat";
    // Channel code 3 is the one each WAVE export in this test is also given.
    ASSERT_TRUE(exportSound(*sound, SoundFileType::Matlab, SoundFormat::Double, 3, mat.string()));
    // Five 32-bit fields (the fifth the name's length), the name, then the doubles.
    const auto bytes = readFile(mat);
    ASSERT_GE(bytes.size(), 20u);
    // The fifth field, at byte 16, gives the name's length; the doubles start after the 20 header
    // bytes and the name.
    const std::size_t first = 20 + readLE32(bytes.data() + 16);
    // The file must end exactly after one 8-byte double per sample.
    ASSERT_EQ(bytes.size(), first + values.size() * 8);
    std::vector<double> doubles(values.size());
    std::memcpy(doubles.data(), bytes.data() + first, bytes.size() - first);
    // Each 32-bit value divided by 2^31 is exact in a double, so exact equality holds.
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(doubles[i], values[i] / 2147483648.0) << i;

    // WAVE 16-bit and ADPCM from 32 bits and float: the 16-bit values the sound rounds to.
    auto floats = makeSoundOf<WidthF>(2, 8000, signalFloat(500, 2));
    for (Sound* wide : {sound.get(), floats.get()}) {
        SCOPED_TRACE(wide->isFloat() ? "float" : "32 bits");
        // samplesOf gives the wide sound's samples at 16 bits. A 16-bit sound built from them is
        // the reference each export must match.
        const auto rounded = samplesOf(*wide);
        auto narrow = makeTestSound(SampleWidth::Bits16, 2, 8000, rounded);
        for (int encoding : {SoundFormat::Signed16, SoundFormat::Adpcm}) {
            const auto a = dir / "a.wav";
            const auto b = dir / "b.wav";
            ASSERT_TRUE(exportSound(*wide, SoundFileType::Wave, encoding, 3, a.string()));
            ASSERT_TRUE(exportSound(*narrow, SoundFileType::Wave, encoding, 3, b.string()));
            // Both files must be byte for byte the same for 16-bit PCM and for ADPCM.
            EXPECT_EQ(readFile(a), readFile(b)) << encoding;
        }
    }
}

}  // namespace
}  // namespace sonorell
