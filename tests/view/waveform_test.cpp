#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/sound.h"
#include "core/sound_types.h"
#include "support/fakes.h"
#include "view/waveform.h"

using namespace sonorell;
using namespace sonorell::view;
using sonorell::testing::makeTestSound;

namespace {

constexpr int32_t kHigh = 32767;
constexpr int32_t kLow = -32768;

// The rectangle most tests draw into: w = 100, h = 100, centre y0 = 55.
const Rect kRect{15, 5, 115, 105};

// A full-scale square wave, `half` frames high then `half` frames low, on every channel.
std::unique_ptr<Sound> squareWave(SampleWidth width, int channels, int32_t frames, int32_t half)
{
    std::vector<int32_t> v;
    for (int32_t p = 0; p < frames; ++p)
        for (int c = 0; c < channels; ++c) v.push_back((p / half) % 2 == 0 ? kHigh : kLow);
    return makeTestSound(width, channels, 8000, v);
}

void setView(Sound& s, int32_t viewStart, int32_t viewEnd, int32_t start, int32_t finish)
{
    s.viewStart = viewStart;
    s.viewEnd = viewEnd;
    s.startMarker = start;
    s.finishMarker = finish;
}

}  // namespace

// 20 samples per pixel. A full-scale value is 49 pixels high upward (32767 × 100 ÷ 65535,
// or 127 × 100 ÷ 255 at 8 bits) and 50 downward (32768 × 100 ÷ 65535, 128 × 100 ÷ 255);
// the mean of ten is the same. Lines stop one pixel short of their end.
TEST(Waveform, SquareWaveColumnsWithAndWithoutAveraging)
{
    struct Case {
        SampleWidth width;
        bool averaging;
        int evenTop, evenBottom;  // columns over the high half
        int oddTop, oddBottom;    // columns over the low half
    } cases[] = {
        {SampleWidth::Bits16, true, 6, 103, 5, 104},   // symmetric bars: 55 ∓ 49, 55 ∓ 50
        {SampleWidth::Bits16, false, 7, 55, 55, 104},  // from the centre to the first sample
        {SampleWidth::Bits8, true, 6, 103, 5, 104},
        {SampleWidth::Bits8, false, 7, 55, 55, 104},
    };
    for (const auto& c : cases) {
        auto s = squareWave(c.width, 1, 4000, 20);
        setView(*s, 0, 2000, 0, 3999);
        WaveTrace t;
        traceWaveform(*s, 0, kRect, c.averaging, t);
        EXPECT_TRUE(t.columnMode);
        EXPECT_EQ(t.y0, 55);
        EXPECT_EQ(t.centreLeft, 15);
        EXPECT_EQ(t.centreRight, 115);
        EXPECT_TRUE(t.line.empty());
        ASSERT_EQ(t.columns.size(), 101u);  // every pixel L … R
        for (std::size_t j = 0; j < t.columns.size(); ++j) {
            const WaveColumn& col = t.columns[j];
            EXPECT_EQ(col.x, 15 + static_cast<int>(j));
            EXPECT_EQ(col.top, j % 2 == 0 ? c.evenTop : c.oddTop) << j << " averaging " << c.averaging;
            EXPECT_EQ(col.bottom, j % 2 == 0 ? c.evenBottom : c.oddBottom) << j;
            EXPECT_EQ(col.pen, WavePen::Inside);
        }
    }
}

TEST(Waveform, AveragingNeedsTenFramesBeforeTheEnd)
{
    auto s = squareWave(SampleWidth::Bits16, 1, 2001, 20);
    setView(*s, 0, 2000, 0, 2000);
    WaveTrace t;
    traceWaveform(*s, 0, kRect, true, t);
    ASSERT_EQ(t.columns.size(), 101u);
    // Column 99 reads frames 1980 … 1989 (low): the mean, 5 … 104.
    EXPECT_EQ(t.columns[99].top, 5);
    EXPECT_EQ(t.columns[99].bottom, 104);
    // Column 100 reads frame 2000 alone (high, −49): from 55 + 49 up to 55 − 49, not
    // including its end.
    EXPECT_EQ(t.columns[100].top, 7);
    EXPECT_EQ(t.columns[100].bottom, 104);
}

TEST(Waveform, SilenceDrawsOnePixelPerColumn)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(4000, 0));
    setView(*s, 0, 2000, 0, 3999);
    WaveTrace t;
    for (bool averaging : {true, false}) {
        traceWaveform(*s, 0, kRect, averaging, t);
        ASSERT_FALSE(t.columns.empty());
        for (const WaveColumn& col : t.columns) {
            EXPECT_EQ(col.top, 55);
            EXPECT_EQ(col.bottom, 55);
        }
    }
}

// Ten samples per pixel or fewer: a line through the first sample of each column. With
// 1005 frames in 100 pixels a column is 10 frames, and 5 times in 100 one frame more, so
// the columns start at 0, 10, … 200, 211, … 401, 412, … 1004.
TEST(Waveform, ConnectedLineThroughEachColumnsFirstSample)
{
    std::vector<int32_t> v(1006, 0);
    for (int p : {200, 210, 211, 1004}) v[static_cast<std::size_t>(p)] = kHigh;
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, v);
    setView(*s, 0, 1005, 0, 1005);
    WaveTrace t;
    traceWaveform(*s, 0, kRect, true, t);
    EXPECT_FALSE(t.columnMode);
    EXPECT_TRUE(t.columns.empty());
    ASSERT_EQ(t.line.size(), 101u);  // the start, then x = 16 … 115
    EXPECT_EQ(t.line.front().x, 15);
    EXPECT_EQ(t.line.front().y, 55);
    std::set<int> spikes;
    for (const WaveVertex& p : t.line) {
        if (p.y != 55) {
            EXPECT_EQ(p.y, 6);
            spikes.insert(p.x);
        }
    }
    // Frame 210 falls between columns 20 (frame 200) and 21 (frame 211).
    EXPECT_EQ(spikes, (std::set<int>{15 + 20, 15 + 21, 15 + 100}));
    EXPECT_EQ(t.line.back().x, 115);
}

TEST(Waveform, PenTurnsInsideForTheBlock)
{
    auto s = makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(2001, 0));
    WaveTrace t;

    // A line (10 frames a column): the block 300 … 600 is columns 30 … 59.
    setView(*s, 0, 1000, 300, 600);
    traceWaveform(*s, 0, kRect, true, t);
    ASSERT_EQ(t.line.size(), 101u);
    for (const WaveVertex& p : t.line) {
        const int j = p.x - 15;
        if (&p == &t.line.front()) continue;  // the starting point carries no segment
        EXPECT_EQ(p.pen, j >= 30 && j < 60 ? WavePen::Inside : WavePen::Outside) << j;
    }

    // Columns (20 frames a column): 300 … 600 is columns 15 … 29.
    setView(*s, 0, 2000, 300, 600);
    traceWaveform(*s, 0, kRect, true, t);
    ASSERT_EQ(t.columns.size(), 101u);
    for (const WaveColumn& col : t.columns) {
        const int j = col.x - 15;
        EXPECT_EQ(col.pen, j >= 15 && j < 30 ? WavePen::Inside : WavePen::Outside) << j;
    }

    // A block between two columns' first frames never turns bright.
    setView(*s, 0, 1000, 503, 505);
    traceWaveform(*s, 0, kRect, true, t);
    for (const WaveVertex& p : t.line) EXPECT_EQ(p.pen, WavePen::Outside);
    // Nor does one before the view.
    setView(*s, 500, 1500, 10, 20);
    traceWaveform(*s, 0, kRect, true, t);
    for (const WaveVertex& p : t.line) EXPECT_EQ(p.pen, WavePen::Outside);
}

TEST(Waveform, RightChannelIsTheSecondSample)
{
    std::vector<int32_t> v;
    for (int p = 0; p < 4000; ++p) {
        v.push_back(kHigh);
        v.push_back(kLow);
    }
    auto s = makeTestSound(SampleWidth::Bits16, 2, 8000, v);
    setView(*s, 0, 2000, 0, 3999);
    WaveTrace t;
    traceWaveform(*s, 1, kRect, false, t);
    EXPECT_EQ(t.columns[0].top, 7);
    EXPECT_EQ(t.columns[0].bottom, 55);
    traceWaveform(*s, 2, kRect, false, t);
    EXPECT_EQ(t.columns[0].top, 55);
    EXPECT_EQ(t.columns[0].bottom, 104);
    // The right channel alone being edited does not change what is read.
    ASSERT_TRUE(s->setChannelMode(kRightChannel));
    traceWaveform(*s, 1, kRect, false, t);
    EXPECT_EQ(t.columns[0].top, 7);
}

TEST(Waveform, RepaintsReuseTheBuffers)
{
    auto s = squareWave(SampleWidth::Bits16, 1, 200000, 20);
    setView(*s, 0, 199999, 0, 0);
    WaveTrace t;
    traceWaveform(*s, 0, kRect, true, t);
    const WaveColumn* columns = t.columns.data();
    const WaveVertex* line = t.line.data();
    setView(*s, 0, 500, 0, 0);  // now a line
    traceWaveform(*s, 0, kRect, true, t);
    setView(*s, 1000, 150000, 0, 0);
    traceWaveform(*s, 0, kRect, false, t);
    EXPECT_EQ(t.columns.data(), columns);
    EXPECT_EQ(t.line.data(), line);
}

TEST(Waveform, TinySoundsAndRectangles)
{
    WaveTrace t;
    // One frame: a flat line at its height across the rectangle.
    auto one = makeTestSound(SampleWidth::Bits16, 1, 8000, {kHigh});
    traceWaveform(*one, 0, kRect, true, t);
    ASSERT_EQ(t.line.size(), 101u);
    for (const WaveVertex& p : t.line) EXPECT_EQ(p.y, 6);

    // No frames: the centre line only.
    auto empty = makeTestSound(SampleWidth::Bits16, 1, 8000, {});
    traceWaveform(*empty, 0, kRect, true, t);
    EXPECT_TRUE(t.columns.empty());
    EXPECT_TRUE(t.line.empty());
    EXPECT_EQ(t.y0, 55);

    // A rectangle without width: one column (the width counts as 1).
    auto s = squareWave(SampleWidth::Bits16, 1, 4000, 20);
    setView(*s, 0, 3999, 0, 3999);
    traceWaveform(*s, 0, Rect{15, 5, 15, 105}, true, t);
    ASSERT_EQ(t.columns.size(), 1u);
    EXPECT_EQ(t.columns[0].x, 15);

    // A rectangle beyond any screen is taken within the pixel range.
    EXPECT_TRUE(traceWaveform(*s, 0, Rect{-2000000000, 5, 2000000000, 105}, true, t));
    EXPECT_EQ(t.rect.left, -kPixelLimit);
    EXPECT_LE(t.columns.size() + t.line.size(), 2u * kPixelLimit + 4);

    // A view reaching past the frames held is read only as far as they go.
    setView(*s, 3000, 9000, 0, 3999);
    traceWaveform(*s, 0, kRect, true, t);
    EXPECT_FALSE(t.line.empty());  // 999 frames in 100 pixels: a line to the last frame
}

TEST(Waveform, ChannelPens)
{
    struct Case {
        int channel;
        bool active;
        int mode;
        Ink outside, inside;
    } cases[] = {
        {0, true, kBothChannels, Ink::DarkGreen, Ink::Green},
        {0, false, kBothChannels, Ink::DarkGreen, Ink::DarkGreen},
        {1, true, kLeftChannel, Ink::DarkGreen, Ink::Green},
        {1, true, kRightChannel, Ink::DarkGreen, Ink::DarkGreen},
        {2, true, kBothChannels, Ink::DarkRed, Ink::Red},
        {2, true, kLeftChannel, Ink::DarkRed, Ink::DarkRed},
        {2, false, kRightChannel, Ink::DarkRed, Ink::DarkRed},
    };
    for (const auto& c : cases) {
        const ChannelInks inks = channelInks(c.channel, c.active, c.mode);
        EXPECT_EQ(inks.outside, c.outside) << c.channel << c.active << c.mode;
        EXPECT_EQ(inks.inside, c.inside) << c.channel << c.active << c.mode;
    }
    const DisplayColours colours;
    EXPECT_EQ(inkColour(Ink::DarkRed, colours), rgbColour(128, 0, 0));
    EXPECT_EQ(inkColour(Ink::LightGrey, colours), rgbColour(192, 192, 192));
    EXPECT_EQ(inkColour(Ink::StartMarker, colours), rgbColour(0, 255, 255));
}

// ---------------------------------------------------------------- the plan

TEST(PaintPlan, StereoWindow)
{
    const ViewState v{10000, 1000, 1999, 2000, 2999};
    const PaintPlan plan = planPaint(v, 2, kLeftChannel, true, 640, 480);
    EXPECT_EQ(plan.outerBevel, (Rect{0, 0, 639, 479}));
    EXPECT_EQ(plan.innerBevel, (Rect{13, 3, 626, 476}));
    EXPECT_EQ(plan.graph, (Rect{15, 5, 624, 439}));
    EXPECT_EQ(plan.strip, (Rect{15, 458, 624, 474}));
    EXPECT_EQ(plan.ruler, (Rect{15, 441, 624, 457}));
    EXPECT_EQ(plan.graphEdge.y, 440);
    EXPECT_FALSE(plan.empty);

    // Strip: the view 1000 … 1999 at 76 … 137, the markers at 137 and 198.
    EXPECT_EQ(plan.stripView, (Rect{76, 458, 137, 474}));
    EXPECT_EQ(plan.stripStart.x, 137);
    EXPECT_EQ(plan.stripFinish.x, 198);
    EXPECT_EQ(plan.stripStart.y0, 458);
    EXPECT_EQ(plan.stripStart.y1, 474);
    // u = 16 ÷ 3 = 5; left-only editing brightens the left line alone.
    ASSERT_EQ(plan.stripLines.size(), 3);
    EXPECT_EQ(plan.stripLines[0].y, 463);
    EXPECT_EQ(plan.stripLines[0].ink, Ink::DarkGreen);
    EXPECT_EQ(plan.stripLines[1].y, 468);
    EXPECT_EQ(plan.stripLines[1].ink, Ink::DarkRed);
    EXPECT_EQ(plan.stripLines[2].ink, Ink::Green);
    EXPECT_EQ(plan.stripLines[2].x0, 137);
    EXPECT_EQ(plan.stripLines[2].x1, 198);

    // The split at m = (5 + 439) ÷ 2 = 222.
    ASSERT_EQ(plan.splitLines.size(), 3);
    const HLine white = plan.splitLines[0], grey = plan.splitLines[1], dark = plan.splitLines[2];
    EXPECT_EQ((std::vector<int>{white.x0, white.x1, white.y}), (std::vector<int>{14, 624, 221}));
    EXPECT_EQ((std::vector<int>{grey.x0, grey.x1, grey.y}), (std::vector<int>{13, 626, 222}));
    EXPECT_EQ((std::vector<int>{dark.x0, dark.x1, dark.y}), (std::vector<int>{15, 625, 223}));
    EXPECT_EQ(white.ink, Ink::White);
    EXPECT_EQ(grey.ink, Ink::LightGrey);
    EXPECT_EQ(dark.ink, Ink::Grey);

    ASSERT_EQ(plan.areas.size(), 2);
    EXPECT_EQ(plan.areas[0].channel, 1);
    EXPECT_EQ(plan.areas[0].rect, (Rect{15, 5, 624, 220}));
    EXPECT_EQ(plan.areas[1].channel, 2);
    EXPECT_EQ(plan.areas[1].rect, (Rect{15, 224, 624, 439}));

    struct Expected {
        int x, y;
        const char* text;
    } labels[] = {{6, 106, "0"}, {6, 2, "1"}, {2, 209, "-1"}, {6, 325, "0"}, {6, 221, "1"}, {2, 428, "-1"}};
    ASSERT_EQ(plan.labels.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(plan.labels[i].x, labels[i].x) << i;
        EXPECT_EQ(plan.labels[i].y, labels[i].y) << i;
        EXPECT_EQ(plan.labels[i].text, labels[i].text) << i;
    }

    // Inactive: the strip keeps its dark lines only.
    EXPECT_EQ(planPaint(v, 2, kBothChannels, false, 640, 480).stripLines.size(), 2);
    EXPECT_EQ(planPaint(v, 2, kBothChannels, true, 640, 480).stripLines.size(), 4);
}

TEST(PaintPlan, MonoWindowAndEmptySound)
{
    const ViewState v{10000, 0, 9999, 0, 9999};
    const PaintPlan mono = planPaint(v, 1, kBothChannels, true, 640, 480);
    EXPECT_EQ(mono.splitLines.size(), 0);
    ASSERT_EQ(mono.areas.size(), 1);
    EXPECT_EQ(mono.areas[0].channel, 0);
    EXPECT_EQ(mono.areas[0].rect, mono.graph);
    ASSERT_EQ(mono.stripLines.size(), 2);
    EXPECT_EQ(mono.stripLines[0].y, 466);  // the strip's middle
    EXPECT_EQ(mono.stripLines[1].ink, Ink::Green);
    ASSERT_EQ(mono.labels.size(), 3);
    EXPECT_EQ(mono.labels[0].y, 216);

    const PaintPlan empty = planPaint(ViewState{}, 1, kBothChannels, true, 640, 480);
    EXPECT_TRUE(empty.empty);
    EXPECT_EQ(empty.areas.size(), 0);
    EXPECT_EQ(empty.labels.size(), 0);
    EXPECT_EQ(empty.graph, (Rect{15, 5, 624, 439}));
}

TEST(PaintPlan, ShortGraphsShowOnlyTheZeroLabel)
{
    const ViewState v{10000, 0, 9999, 0, 9999};
    // Client height 81: the graph is 35 high.
    const PaintPlan low = planPaint(v, 1, kBothChannels, true, 640, 81);
    ASSERT_EQ(low.labels.size(), 1);
    EXPECT_EQ(low.labels[0].text, "0");
    EXPECT_EQ(low.labels[0].y, 16);  // (5 + 40) ÷ 2 − 6
    // 82: 36 high, all three.
    const PaintPlan high = planPaint(v, 1, kBothChannels, true, 640, 82);
    ASSERT_EQ(high.labels.size(), 3);
    EXPECT_EQ(high.labels[1].y, 2);
    EXPECT_EQ(high.labels[2].y, 30);

    // Stereo, client height 121: the upper half is 35 high and the lower 36; both use the
    // upper half's height.
    const PaintPlan stereo = planPaint(v, 2, kBothChannels, true, 640, 121);
    EXPECT_EQ(stereo.areas[0].rect.height(), 35);
    EXPECT_EQ(stereo.areas[1].rect.height(), 36);
    ASSERT_EQ(stereo.labels.size(), 2);
    EXPECT_EQ(stereo.labels[0].text, "0");
    EXPECT_EQ(stereo.labels[1].text, "0");
}

// ---------------------------------------------------------------- inverted lines

TEST(Overlay, MarkersAndPlayCursor)
{
    const ViewState view{2000, 0, 1000, 500, 503};
    // 500 and 503 both fall on pixel 65 (50.3 rounds down): only the start line.
    auto lines = overlayLines(view, kRect, -1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].x, 65);
    EXPECT_EQ(lines[0].ink, Ink::StartMarker);

    // 505 rounds up to 66.
    const ViewState apart{2000, 0, 1000, 500, 505};
    lines = overlayLines(apart, kRect, 250);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].x, 40);
    EXPECT_EQ(lines[0].ink, Ink::White);
    EXPECT_EQ(lines[1].x, 65);
    EXPECT_EQ(lines[2].x, 66);
    EXPECT_EQ(lines[2].ink, Ink::FinishMarker);

    // A cursor outside the graph is not drawn.
    EXPECT_EQ(overlayLines(apart, kRect, 1500).size(), 2);

    // Dragging: the dragged marker's line follows the mouse, the other stays.
    lines = overlayLines(apart, kRect, -1, Drag::StartMarker, 90);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].x, 66);
    EXPECT_EQ(lines[0].ink, Ink::FinishMarker);
    EXPECT_EQ(lines[1].x, 90);
    EXPECT_EQ(lines[1].ink, Ink::StartMarker);
    lines = overlayLines(apart, kRect, -1, Drag::FinishMarker, 20);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].x, 65);
    EXPECT_EQ(lines[1].x, 20);
    EXPECT_EQ(lines[1].ink, Ink::FinishMarker);

    // A mouse edit takes both marker lines away; the play cursor stays.
    lines = overlayLines(apart, kRect, 250, Drag::MouseEdit, 90);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].ink, Ink::White);

    EXPECT_EQ(overlayLines(ViewState{}, kRect, 0).size(), 0);
}
