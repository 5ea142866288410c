// The "Peaks" picture and the summary behind it. The expected columns are worked out here
// from the rule (each column from the largest to the smallest sample of its frames and the
// next column's first), sample by sample, independently of the summary.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/sound.h"
#include "support/fakes.h"
#include "view/peaks.h"
#include "view/waveform.h"

using namespace sonorell;
using namespace sonorell::view;
using sonorell::testing::makeTestSound;

namespace {

const Rect kRect{15, 5, 415, 105};  // w = 400, h = 100

// Isolated one-sample clicks at 0.88 of full scale, up and down in turn, on silence; some
// sit on the summary's block and group edges.
std::vector<int32_t> clickPositions(int32_t frames)
{
    std::vector<int32_t> at = {0, 255, 256, 4095, 4096, 4097, frames - 1};
    for (int32_t p = 1234; p < frames; p += 7919) at.push_back(p);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

std::unique_ptr<Sound> clicks(SampleWidth width, int channels, int32_t frames)
{
    std::vector<int32_t> v(static_cast<std::size_t>(frames) * channels, 0);
    int i = 0;
    for (int32_t p : clickPositions(frames))
        for (int c = 0; c < channels; ++c) v[static_cast<std::size_t>(p) * channels + c] = (i++ % 2 ? -28836 : 28835);
    return makeTestSound(width, channels, 44100, v);
}

// A sound's stored samples of one channel as 16-bit-rule heights.
int heightOf(Sound& s, int64_t frame, int channel, int h, int gain)
{
    BlockLock lock(s);
    const std::size_t i = static_cast<std::size_t>(frame) * s.channels + static_cast<std::size_t>(channel);
    if (s.is16()) return static_cast<int>(-(int64_t{lock.samples<Width16>()[i]} * h * gain) / 65535);
    return static_cast<int>((128 - int64_t{lock.samples<Width8>()[i]}) * h * gain / 255);
}

struct Expected {
    int top, bottom;
};

// The columns by the rule: the column walk of the view (step and rest), each column
// covering its frames and the next column's first, the last one the rest of the view (the
// walk may end a frame short of the view's end).
std::vector<Expected> expectedColumns(Sound& s, int channel, const Rect& r, int gain = 1)
{
    const int64_t S = s.viewStart, E = s.viewEnd, n = E - S, w = r.width();
    const int64_t step = n / w, rest = n % w;
    const int h = r.height(), y0 = (r.top + r.bottom) / 2;
    std::vector<int64_t> firsts;
    int64_t k = w, p = S;
    for (int x = r.left; x <= r.right && p <= E; ++x) {
        firsts.push_back(p);
        k -= rest;
        p += step;
        if (k < 0) {
            ++p;
            k += w;
        }
    }
    std::vector<Expected> out;
    for (std::size_t j = 0; j < firsts.size(); ++j) {
        const int64_t a = firsts[j];
        const int64_t b = j + 1 < firsts.size() ? std::min(firsts[j + 1], E) : E;
        int hi = 1 << 30, lo = -(1 << 30);
        for (int64_t q = a; q <= b; ++q) {
            const int y = y0 + heightOf(s, q, channel, h, gain);
            hi = std::min(hi, y);
            lo = std::max(lo, y);
        }
        out.push_back({std::clamp(hi, r.top, r.bottom), std::clamp(lo, r.top, r.bottom)});
    }
    return out;
}

TEST(Peaks, EveryColumnFromItsSmallestToItsLargestSampleAtEveryZoom)
{
    for (SampleWidth width : {SampleWidth::Bits16, SampleWidth::Bits8}) {
        for (int channels : {1, 2}) {
            auto s = clicks(width, channels, 300000);
            PeakSummary summary;
            for (int64_t length : {int64_t{400}, int64_t{1000}, int64_t{4099}, int64_t{20000}, int64_t{123457},
                                   int64_t{299999}}) {
                for (int64_t start : {int64_t{0}, int64_t{3}, int64_t{255}, int64_t{300000} - 1 - length}) {
                    if (start + length > 299999) continue;
                    s->viewStart = static_cast<int32_t>(start);
                    s->viewEnd = static_cast<int32_t>(start + length);
                    ASSERT_TRUE(summary.fill(*s, s->viewStart, s->viewEnd, INT64_MAX));
                    for (int channel : channels == 2 ? std::vector<int>{1, 2} : std::vector<int>{0}) {
                        WaveTrace t;
                        ASSERT_TRUE(tracePeaks(*s, channel, kRect, summary, t));
                        const auto expected = expectedColumns(*s, channel == 2 ? 1 : 0, kRect);
                        ASSERT_TRUE(t.columnMode);
                        ASSERT_EQ(t.columns.size(), expected.size()) << length;
                        for (std::size_t j = 0; j < expected.size(); ++j) {
                            ASSERT_EQ(t.columns[j].x, kRect.left + static_cast<int>(j));
                            ASSERT_EQ(t.columns[j].top, expected[j].top)
                                << "width " << int(width) << " ch " << channel << " view " << start << "+" << length
                                << " column " << j;
                            ASSERT_EQ(t.columns[j].bottom, expected[j].bottom) << j;
                        }
                    }
                }
            }
        }
    }
}

TEST(Peaks, EveryClickShowsAtItsFullHeight)
{
    auto s = clicks(SampleWidth::Bits16, 1, 300000);
    PeakSummary summary;
    const int y0 = 55;
    // 0.88 of full scale: 28835 × 100 ÷ 65535 = 43 up, 28836 × 100 ÷ 65535 = 44 down.
    for (int64_t length : {int64_t{400}, int64_t{2000}, int64_t{40000}, int64_t{299999}}) {
        s->viewStart = 0;
        s->viewEnd = static_cast<int32_t>(length);
        ASSERT_TRUE(summary.fill(*s, 0, length, INT64_MAX));
        WaveTrace t;
        tracePeaks(*s, 0, kRect, summary, t);
        int i = 0;
        for (int32_t p : clickPositions(300000)) {
            const bool up = i++ % 2 == 0;
            if (p > length) continue;
            const int x = positionToX(viewStateOf(*s), kRect, p);
            bool shown = false;
            for (const WaveColumn& c : t.columns)
                if (std::abs(c.x - x) <= 1 && (up ? c.top == y0 - 43 : c.bottom == y0 + 44)) shown = true;
            EXPECT_TRUE(shown) << "click at " << p << " in a view of " << length;
        }
    }
}

TEST(Peaks, CloserThanAFrameAPixelTheLineGoesThroughEverySample)
{
    auto s = clicks(SampleWidth::Bits16, 2, 10000);
    s->viewStart = 4000;
    s->viewEnd = 4200;  // two pixels a frame
    PeakSummary summary;
    WaveTrace peaks, line;
    tracePeaks(*s, 2, kRect, summary, peaks);
    traceWaveform(*s, 2, kRect, false, line);
    EXPECT_FALSE(peaks.columnMode);
    ASSERT_EQ(peaks.line.size(), line.line.size());
    for (std::size_t i = 0; i < line.line.size(); ++i) {
        EXPECT_EQ(peaks.line[i].x, line.line[i].x);
        EXPECT_EQ(peaks.line[i].y, line.line[i].y);
    }
}

TEST(Peaks, AnEstimateNeverReachesBeyondTheSamples)
{
    auto s = clicks(SampleWidth::Bits16, 1, 300000);
    s->viewStart = 0;
    s->viewEnd = 299999;
    PeakSummary summary;
    // A part of the summary only: the rest of each column is estimated from a few frames.
    EXPECT_FALSE(summary.fill(*s, 0, 299999, 50000));
    EXPECT_FALSE(summary.ready(*s, 0, 299999));
    WaveTrace t;
    tracePeaks(*s, 0, kRect, summary, t);
    const auto exact = expectedColumns(*s, 0, kRect);
    ASSERT_EQ(t.columns.size(), exact.size());
    for (std::size_t j = 0; j < exact.size(); ++j) {
        EXPECT_GE(t.columns[j].top, exact[j].top) << j;
        EXPECT_LE(t.columns[j].bottom, exact[j].bottom) << j;
    }
    // Done, the picture is the exact one.
    EXPECT_TRUE(summary.fill(*s, 0, 299999, INT64_MAX));
    tracePeaks(*s, 0, kRect, summary, t);
    for (std::size_t j = 0; j < exact.size(); ++j) EXPECT_EQ(t.columns[j].top, exact[j].top) << j;
}

TEST(Peaks, TheSummaryFollowsItsSound)
{
    auto s = clicks(SampleWidth::Bits16, 2, 100000);
    PeakSummary summary;
    EXPECT_FALSE(summary.ready(*s, 0, 99999));
    // Budgets: at least a block a call, and the blocks asked for only.
    EXPECT_FALSE(summary.fill(*s, 0, 99999, 1));
    EXPECT_TRUE(summary.ready(*s, 0, 255));
    EXPECT_FALSE(summary.ready(*s, 0, 256));
    EXPECT_TRUE(summary.fill(*s, 1000, 2000, INT64_MAX));
    EXPECT_TRUE(summary.ready(*s, 768, 2047));
    EXPECT_FALSE(summary.ready(*s, 0, 99999));
    EXPECT_TRUE(summary.fill(*s, 0, 99999, INT64_MAX));
    EXPECT_TRUE(summary.ready(*s, 0, 99999));
    // Forgetting a range, and everything.
    summary.invalidate(5000, 5000);
    EXPECT_FALSE(summary.ready(*s, 4864, 4864));
    EXPECT_TRUE(summary.ready(*s, 0, 4863));
    EXPECT_TRUE(summary.ready(*s, 5120, 99999));
    summary.clear();
    EXPECT_FALSE(summary.ready(*s, 0, 0));
    ASSERT_TRUE(summary.fill(*s, 0, 99999, INT64_MAX));
    // Another length (an edit) or another sound: nothing counts any more.
    ASSERT_TRUE(s->resize(-10));
    EXPECT_FALSE(summary.ready(*s, 0, 100));
    auto other = clicks(SampleWidth::Bits16, 2, 100000);
    EXPECT_FALSE(summary.ready(*other, 0, 100));
    EXPECT_EQ(summary.levels<Width16>(*other), nullptr);
    EXPECT_TRUE(summary.fill(*other, 0, 99999, INT64_MAX));
    EXPECT_NE(summary.levels<Width16>(*other), nullptr);
    EXPECT_EQ(summary.levels<Width8>(*other), nullptr);
    // An empty sound has nothing to summarise.
    auto empty = makeTestSound(SampleWidth::Bits16, 1, 8000, {});
    EXPECT_TRUE(summary.fill(*empty, 0, 0, 10));
}

TEST(Peaks, TheAmplitudeZoomMultipliesAndKeepsToTheRectangle)
{
    auto s = clicks(SampleWidth::Bits16, 1, 20000);
    s->viewStart = 0;
    s->viewEnd = 19999;
    PeakSummary summary;
    ASSERT_TRUE(summary.fill(*s, 0, 19999, INT64_MAX));
    for (int gain : {2, 4, 16}) {
        WaveTrace t;
        tracePeaks(*s, 0, kRect, summary, t, gain);
        const auto expected = expectedColumns(*s, 0, kRect, gain);
        ASSERT_EQ(t.columns.size(), expected.size());
        for (std::size_t j = 0; j < expected.size(); ++j) {
            EXPECT_EQ(t.columns[j].top, expected[j].top) << gain << " " << j;
            EXPECT_EQ(t.columns[j].bottom, expected[j].bottom) << gain << " " << j;
            EXPECT_GE(t.columns[j].top, kRect.top);
            EXPECT_LE(t.columns[j].bottom, kRect.bottom);
        }
    }
    // The other pictures too: twice as high, still inside.
    std::vector<int32_t> quiet(12000);
    for (std::size_t i = 0; i < quiet.size(); ++i) quiet[i] = i % 40 < 20 ? 6553 : -6554;  // 0.2 of full scale
    auto q = makeTestSound(SampleWidth::Bits16, 1, 8000, quiet);
    q->viewStart = 0;
    q->viewEnd = 8000;  // 20 frames a pixel: columns from the centre to each one's first sample
    WaveTrace one, two, sixteen;
    traceWaveform(*q, 0, kRect, false, one);
    traceWaveform(*q, 0, kRect, false, two, 2);
    traceWaveform(*q, 0, kRect, false, sixteen, 16);
    ASSERT_EQ(one.columns.size(), two.columns.size());
    // A line covers its first point, not its last: 6553 × 100 ÷ 65535 = 9 and 6553 × 200 ÷ 65535 = 19.
    EXPECT_EQ(one.columns[0].top, 55 - 9 + 1);
    EXPECT_EQ(two.columns[0].top, 55 - 19 + 1);
    EXPECT_EQ(sixteen.columns[0].top, kRect.top);
    EXPECT_EQ(sixteen.columns[1].bottom, kRect.bottom);
}

}  // namespace
