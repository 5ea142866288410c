// Drawing at the new widths: a sound held at 32 bits or as float gives exactly the trace
// of the same sound rounded to 16 bits, in every mode of the waveform; the pencil stands
// and writes where it does on that 16-bit sound.

#include <gtest/gtest.h>

#include <cmath>

#include "core/sound.h"
#include "edit/mouse_edit.h"
#include "support/fakes.h"
#include "support/wide_sounds.h"
#include "view/marker_edit.h"
#include "view/waveform.h"

namespace sonorell {
namespace {

using namespace testing;
using namespace view;

bool sameTrace(const WaveTrace& a, const WaveTrace& b)
{
    auto sameColumns = [&] {
        if (a.columns.size() != b.columns.size()) return false;
        for (std::size_t i = 0; i < a.columns.size(); ++i) {
            const WaveColumn &x = a.columns[i], &y = b.columns[i];
            if (x.x != y.x || x.top != y.top || x.bottom != y.bottom || x.pen != y.pen) return false;
        }
        return true;
    };
    auto sameLine = [&] {
        if (a.line.size() != b.line.size()) return false;
        for (std::size_t i = 0; i < a.line.size(); ++i)
            if (a.line[i].x != b.line[i].x || a.line[i].y != b.line[i].y || a.line[i].pen != b.line[i].pen) return false;
        return true;
    };
    return a.y0 == b.y0 && a.columnMode == b.columnMode && sameColumns() && sameLine();
}

// The same samples at 16 bits, rounded as the wider width rounds them.
std::unique_ptr<Sound> roundedTo16(Sound& wide)
{
    auto sound = makeTestSound(SampleWidth::Bits16, wide.channels, wide.sampleRate, samplesOf(wide));
    sound->startMarker = wide.startMarker;
    sound->finishMarker = wide.finishMarker;
    return sound;
}

TEST(WideDrawingTest, TheWaveformIsThatOfTheSoundRoundedTo16Bits)
{
    constexpr int kFrames = 40000;
    auto sound32 = makeSoundOf<Width32>(2, 48000, signal32(kFrames, 2));
    auto sound24 = makeSoundOf<Width32>(2, 48000, signal24(kFrames, 2));
    auto soundF = makeSoundOf<WidthF>(2, 48000, signalFloat(kFrames, 2));
    const Rect rect{15, 5, 415, 205};
    // A view of a few samples a pixel (the line), of many (the columns), and one reaching
    // past the sound's end.
    const struct {
        int32_t viewStart, viewEnd, start, finish;
    } views[] = {{100, 300, 150, 250}, {0, kFrames - 1, 5000, 20000}, {39990, 39999, 39995, 39999}};
    for (Sound* wide : {sound32.get(), sound24.get(), soundF.get()}) {
        for (const auto& v : views) {
            wide->viewStart = v.viewStart;
            wide->viewEnd = v.viewEnd;
            wide->startMarker = v.start;
            wide->finishMarker = v.finish;
            auto narrow = roundedTo16(*wide);
            narrow->viewStart = v.viewStart;
            narrow->viewEnd = v.viewEnd;
            for (int channel : {1, 2}) {
                for (bool averaging : {true, false}) {
                    SCOPED_TRACE(std::to_string(static_cast<int>(wide->width())) + " view " +
                                 std::to_string(v.viewStart) + " channel " + std::to_string(channel) +
                                 (averaging ? " averaging" : ""));
                    WaveTrace a, b;
                    ASSERT_TRUE(traceWaveform(*wide, channel, rect, averaging, a));
                    ASSERT_TRUE(traceWaveform(*narrow, channel, rect, averaging, b));
                    EXPECT_TRUE(sameTrace(a, b));
                    EXPECT_FALSE(a.columns.empty() && a.line.size() < 3);
                }
            }
        }
    }
}

TEST(WideDrawingTest, ThePencilWritesThe16BitValueAtTheSoundsOwnScale)
{
    const Rect graph{15, 5, 415, 205};
    for (SampleWidth width : {SampleWidth::Bits32, SampleWidth::Float32}) {
        SCOPED_TRACE(static_cast<int>(width));
        auto sound = makeTestSound(width, 1, 8000, std::vector<int32_t>(1000, 12000));
        auto narrow = makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(1000, 12000));
        ViewState v = viewStateOf(*sound);
        v.viewStart = 0;
        v.viewEnd = 100;
        const EditTarget whole{graph, 0};
        for (int y : {5, 55, 105, 204}) {
            const auto step = mouseEditStep(*sound, v, graph, whole, 57, y);
            const auto want = mouseEditStep(*narrow, v, graph, whole, 57, y);
            ASSERT_EQ(step.has_value(), want.has_value());
            if (!step) continue;
            EXPECT_EQ(step->value, want->value);
            for (int i = 0; i < step->newLine.size(); ++i) EXPECT_EQ(step->newLine[i], want->newLine[i]);
            ASSERT_TRUE(storeMouseSample(*sound, step->frame, 0, step->value));
            EXPECT_EQ(samplesOf(*sound)[static_cast<std::size_t>(step->frame)], step->value);
        }
    }
    // At 32 bits the value lands in the top 16 bits, in float at its share of full scale.
    auto sound32 = makeSoundOf<Width32>(1, 8000, {0});
    ASSERT_TRUE(storeMouseSample(*sound32, 0, 0, -16384));
    EXPECT_EQ(samplesAs<Width32>(*sound32)[0], -16384 * 65536);
    auto soundF = makeSoundOf<WidthF>(1, 8000, {0.0f});
    ASSERT_TRUE(storeMouseSample(*soundF, 0, 0, 40000));  // saturated first, as at 16 bits
    EXPECT_EQ(samplesAs<WidthF>(*soundF)[0], 32767.0f / 32768.0f);
}

}  // namespace
}  // namespace sonorell
