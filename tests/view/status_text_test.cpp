/*
 * Tests the status bar's texts and the helpers that format them. Each test builds a sound whose
 * header fields alone are filled in, and statusFields turns it, with a zoom ratio, into nine
 * fields: rate, bytes, length, original or changed, file format, channels, block bytes, block
 * length and zoom. lengthText and zoomText are checked on their own for cutting, padding,
 * overflow, a zero rate and the locale. The dead window's fields, the caption and the close
 * question come last.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "core/sound.h"
#include "core/sound_types.h"
#include "view/status_text.h"

using namespace sonorell;
using namespace sonorell::view;

namespace {

// A sound's bookkeeping only: the status texts never read samples.
std::unique_ptr<Sound> soundOf(SampleWidth width, int channels, int32_t rate, int32_t frames)
{
    auto s = makeSound(width);
    s->fileType = SoundFileType::Wave;
    s->format = width == SampleWidth::Bits16 ? SoundFormat::Signed16 : SoundFormat::Unsigned8;
    s->channels = static_cast<uint16_t>(channels);
    s->sampleRate = rate;
    // Bits and block alignment come from the sound's working width, so the 16-bit stereo sound has
    // 4-byte frames.
    s->bitsPerSample = static_cast<uint16_t>(s->workingBits());
    s->blockAlign = static_cast<uint16_t>(s->frameBytes());
    s->frameCount = frames;
    s->startMarker = 0;
    // An empty sound still gets a finish marker of 0 rather than −1.
    s->finishMarker = frames > 0 ? frames - 1 : 0;
    // Sets the view's end to the last frame.
    s->viewEnd = s->finishMarker;
    return s;
}

}  // namespace

TEST(StatusText, FieldsOfAStereoSound)
{
    // 12.07 s at 44.1 kHz: 532,287 frames × 100 ÷ 44100 = 1207.
    auto s = soundOf(SampleWidth::Bits16, 2, 44100, 532287);
    s->startMarker = 1000;
    s->finishMarker = 1000 + 44100 - 1;  // one second
    const StatusFields f = statusFields(*s, 10);
    EXPECT_EQ(f[0], "44100 Hz");
    // Whole sound: 532,287 frames × 4 bytes = 2,129,148.
    EXPECT_EQ(f[1], "2129148 bytes");
    EXPECT_EQ(f[2], "12.07s");
    EXPECT_EQ(f[3], "Original");
    EXPECT_EQ(f[4], "Wave signed 16-bit ");
    EXPECT_EQ(f[5], "Stereo");
    // Block: 44,100 frames × 4 bytes = 176,400.
    EXPECT_EQ(f[6], "176400 bytes");
    EXPECT_EQ(f[7], "1.00s");
    EXPECT_EQ(f[8], "Zoom:  1 : 10      ");
}

TEST(StatusText, ChannelModesFlagsAndQuality)
{
    auto mono = soundOf(SampleWidth::Bits8, 1, 8000, 100);
    EXPECT_EQ(statusFields(*mono, 1)[5], "Mono");
    mono->setModified(true);
    EXPECT_EQ(statusFields(*mono, 1)[3], "Changed");

    auto stereo = soundOf(SampleWidth::Bits16, 2, 8000, 100);
    // Left and Right can be chosen here because the sound is stereo; the test asserts that
    // setChannelMode succeeds.
    ASSERT_TRUE(stereo->setChannelMode(kLeftChannel));
    EXPECT_EQ(statusFields(*stereo, 1)[5], "Left");
    ASSERT_TRUE(stereo->setChannelMode(kRightChannel));
    EXPECT_EQ(statusFields(*stereo, 1)[5], "Right");

    // µLaw read into 8 bits lost precision.
    auto mulaw = soundOf(SampleWidth::Bits8, 1, 8000, 100);
    mulaw->format = SoundFormat::MuLaw;
    mulaw->lowerQuality = true;
    EXPECT_EQ(statusFields(*mulaw, 1)[4], "Wave \xC2\xB5Law using 8-bits (lower quality) ");
}

TEST(StatusText, EmptySound)
{
    auto s = soundOf(SampleWidth::Bits16, 1, 22050, 0);
    // A zoom of 0 with no frames reads Undefined, the same text zoomText gives when its second
    // argument is true.
    const StatusFields f = statusFields(*s, 0);
    EXPECT_EQ(f[1], "0 bytes");
    EXPECT_EQ(f[2], "0.00s");
    EXPECT_EQ(f[6], "0 bytes");
    EXPECT_EQ(f[7], "0.00s");
    EXPECT_EQ(f[8], "Undefined");
}

TEST(StatusText, Lengths)
{
    struct Case {
        int64_t frames;
        int32_t rate;
        const char* text;
    } cases[] = {
        {3, 8000, "0.00s"},          // 300 ÷ 8000 = 0 in whole hundredths
        {1234567, 44100, "27.99s"},  // 123,456,700 ÷ 44100 = 2799.47
        {44100, 44100, "1.00s"},
        {44099, 44100, "0.99s"},
        // Mended: frames × 100 overflowed 32 bits past about 8 minutes at 44.1 kHz.
        {26460000, 44100, "600.00s"},     // 10 minutes
        {158760000, 44100, "3600.00s"},   // an hour
        {2147483647, 8000, "268435.45s"}, // the longest sound
        // Mended: a rate of 0 divided by zero; it counts as 1.
        {150, 0, "150.00s"},
    };
    // Hundredths are cut, not rounded. For 44,099 frames: 4,409,900 ÷ 44,100 = 99.997, shown as
    // 0.99s. For the longest sound: 214,748,364,700 ÷ 8000 = 26,843,545.6, shown as 268435.45s.
    for (const auto& c : cases) EXPECT_EQ(lengthText(c.frames, c.rate), c.text) << c.frames << " " << c.rate;

    auto tenMinutes = soundOf(SampleWidth::Bits16, 2, 44100, 26460000);
    EXPECT_EQ(statusFields(*tenMinutes, 1)[2], "600.00s");
    EXPECT_EQ(statusFields(*tenMinutes, 1)[7], "600.00s");
}

TEST(StatusText, ZoomField)
{
    struct Case {
        double ratio;
        const char* text;
    } cases[] = {
        {0.25, "Zoom:  1 : 0.25"},  // four pixels per sample
        {0.05, "Zoom:  1 : 0.05"},
        {1.0 / 3, "Zoom:  1 : 0.33333"},
        {10, "Zoom:  1 : 10      "},  // padded to eight characters
        {1, "Zoom:  1 : 1       "},
        {874.0328407224959, "Zoom:  1 : 874.033 "},
        {101188.6, "Zoom:  1 : 101189  "},
        {123456789, "Zoom:  1 : 1.23457E+08"},
    };
    // Per these cases, ratios of 1 or more are padded with spaces to eight characters after "1 :
    // ", fractions below 1 stay unpadded, and 123,456,789 takes exponent form.
    for (const auto& c : cases) EXPECT_EQ(zoomText(c.ratio, false), c.text) << c.ratio;
    EXPECT_EQ(zoomText(3, true), "Undefined");
}

TEST(StatusText, NumbersIgnoreTheLocale)
{
    // The current locale name is copied into a string, because the pointer setlocale returns may
    // be overwritten by the next call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale here";
    const std::string zoom = zoomText(0.25, false);
    // The locale is restored before the check, so a failure cannot leave the German locale set for
    // later tests.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(zoom, "Zoom:  1 : 0.25");
}

TEST(StatusText, DeadWindowCaptionAndCloseQuestion)
{
    const StatusFields dead = deadWindowFields();
    for (int i = 0; i < kStatusFieldCount; ++i)
        EXPECT_EQ(dead[static_cast<std::size_t>(i)], i == 4 ? "Dead window.  Please close." : "") << i;
    // The window index 1 is shown as 2 in the caption.
    EXPECT_EQ(windowCaption(1, "DRUMS.WAV"), "2 - DRUMS.WAV");
    EXPECT_EQ(closeQuestion("DRUMS.WAV"), "'DRUMS.WAV' has changed.\nSave changes before closing?");
    EXPECT_EQ(modifiedText(false), "Original");
}
