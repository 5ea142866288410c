// Times as the status, the ruler and the Block dialog show and read them.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "view/time_format.h"

using namespace sonorell::view;

namespace {

TEST(TimeFormat, TheSettingsValues)
{
    EXPECT_EQ(timeFormatOf(0), TimeFormat::Seconds);
    EXPECT_EQ(timeFormatOf(1), TimeFormat::Clock);
    EXPECT_EQ(timeFormatOf(2), TimeFormat::Frames);
    for (int32_t other : {-1, 3, 99, -7}) EXPECT_EQ(timeFormatOf(other), TimeFormat::Classic) << other;
}

TEST(TimeFormat, FramesReadInEachFormat)
{
    const struct {
        int64_t frame;
        int32_t rate;
        const char* seconds;
        const char* clock;
        const char* frames;
    } cases[] = {
        {0, 44100, "0.000", "0:00:00.000", "0"},
        {44099, 44100, "0.999", "0:00:00.999", "44099"},  // cut, never rounded up to the next second
        {44100, 44100, "1.000", "0:00:01.000", "44100"},
        {2745225, 44100, "62.250", "0:01:02.250", "2745225"},
        {158760000, 44100, "3600.000", "1:00:00.000", "158760000"},
        {2147483647, 48000, "44739.242", "12:25:39.242", "2147483647"},
        {1, 8000, "0.000", "0:00:00.000", "1"},
        {-4410, 44100, "-0.100", "-0:00:00.100", "-4410"},  // a cue read before the start
        {5, 0, "5.000", "0:00:05.000", "5"},                // a rate of 0 counts as 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatTime(c.frame, c.rate, TimeFormat::Seconds), c.seconds) << c.frame;
        EXPECT_EQ(formatTime(c.frame, c.rate, TimeFormat::Classic), c.seconds) << c.frame;
        EXPECT_EQ(formatTime(c.frame, c.rate, TimeFormat::Clock), c.clock) << c.frame;
        EXPECT_EQ(formatTime(c.frame, c.rate, TimeFormat::Frames), c.frames) << c.frame;
    }
}

TEST(TimeFormat, TypedTimesNameTheNearestFrame)
{
    constexpr auto S = TimeFormat::Seconds;
    constexpr auto C = TimeFormat::Clock;
    constexpr auto F = TimeFormat::Frames;
    const struct {
        const char* text;
        TimeFormat format;
        int32_t rate;
        std::optional<int64_t> frame;
    } cases[] = {
        {"2", S, 44100, 88200},
        {" 2.5\t", S, 44100, 110250},
        {".25", S, 8000, 2000},
        {"1.", S, 8000, 8000},
        {"0.0000113", S, 44100, 0},          // 0.498 of a frame: the frame before
        {"0.0000114", S, 44100, 1},          // 0.503 of a frame: the one after
        {"1.0000000000009", S, 1000, 1000},  // decimals past the ninth do not count
        {"62.25", C, 44100, 2745225},        // plain seconds in the clock format
        {"1:02.25", C, 44100, 2745225},
        {"0:01:02.250", C, 44100, 2745225},
        {"1:02.25", F, 44100, 2745225},      // a colon makes a clock time in any format
        {"1:00:00", S, 44100, 158760000},
        {"12345", F, 44100, 12345},
        {"0", F, 44100, 0},
        {"2147483647", F, 8000, 2147483647},
        // Refused.
        {"", S, 44100, std::nullopt},
        {"  ", C, 44100, std::nullopt},
        {".", S, 44100, std::nullopt},
        {"-1", S, 44100, std::nullopt},
        {"1e3", S, 44100, std::nullopt},
        {"2.5", F, 44100, std::nullopt},     // frames are whole
        {"1:60", C, 44100, std::nullopt},    // seconds below 60 after minutes
        {"1:60:00", C, 44100, std::nullopt}, // minutes below 60 after hours
        {"1:2:3:4", C, 44100, std::nullopt},
        {":5", C, 44100, std::nullopt},
        {"1:", C, 44100, std::nullopt},
        {"1:a", C, 44100, std::nullopt},
        {"2147483648", F, 8000, std::nullopt},
        {"48000", S, 48000, std::nullopt},   // 2304000000 frames: beyond the last
        {"99999999999999999999", S, 8000, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseTime(c.text, c.rate, c.format), c.frame) << "'" << c.text << "'";
}

// What a format shows reads back as a frame within the time's resolution (a millisecond),
// and exactly in frames.
TEST(TimeFormat, ShownTimesReadBack)
{
    for (int32_t rate : {8000, 11025, 44100, 48000, 96000}) {
        for (int64_t frame : {int64_t{0}, int64_t{1}, int64_t{12345}, int64_t{rate} * 3599 + 17, int64_t{2147483647}}) {
            if (frame / rate > 40000) continue;
            for (TimeFormat f : {TimeFormat::Seconds, TimeFormat::Clock}) {
                const auto back = parseTime(formatTime(frame, rate, f), rate, f);
                ASSERT_TRUE(back) << rate << " " << frame;
                EXPECT_LE(frame - *back, rate / 1000 + 1) << rate << " " << frame;
                EXPECT_GE(frame - *back, 0) << "a time is cut, so it reads back no later";
            }
            EXPECT_EQ(parseTime(formatTime(frame, rate, TimeFormat::Frames), rate, TimeFormat::Frames), frame);
        }
    }
}

}  // namespace
