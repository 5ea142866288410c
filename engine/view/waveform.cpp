#include "view/waveform.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <optional>

#include "core/sound.h"
#include "core/sound_types.h"
#include "view/peaks.h"
#include "view/zoom.h"

namespace sonorell::view {

uint32_t inkColour(Ink ink, const DisplayColours& colours)
{
    switch (ink) {
    case Ink::White: return rgbColour(255, 255, 255);
    case Ink::LightGrey: return rgbColour(192, 192, 192);
    case Ink::Grey: return rgbColour(128, 128, 128);
    case Ink::Black: return rgbColour(0, 0, 0);
    case Ink::DarkGreen: return rgbColour(0, 128, 0);
    case Ink::Green: return rgbColour(0, 255, 0);
    case Ink::DarkRed: return rgbColour(128, 0, 0);
    case Ink::Red: return rgbColour(255, 0, 0);
    case Ink::GraphBackground: return colours.graphBackground;
    case Ink::StartMarker: return colours.startMarker;
    case Ink::FinishMarker: return colours.finishMarker;
    }
    return 0;
}

// ---------------------------------------------------------------- the plan

void addLabels(Few<Label, 6>& labels, const Rect& area, int labelHeight)
{
    labels.push({6, (area.top + area.bottom) / 2 - 6, "0"});
    if (labelHeight > 35) {
        labels.push({6, area.top - 3, "1"});
        labels.push({2, area.bottom - 11, "-1"});
    }
}

PaintPlan planPaint(const ViewState& view, int channels, int channelMode, bool active, int width, int height,
                    int amplitudeZoom)
{
    const bool zoomed = amplitudeZoom > 1;
    const WindowLayout lay = layoutWindow(width, height);
    PaintPlan plan;
    plan.outerBevel = {0, 0, width - 1, height - 1};
    plan.innerBevel = {plan.outerBevel.left + 13, plan.outerBevel.top + 3, plan.outerBevel.right - 13,
                       plan.outerBevel.bottom - 3};
    plan.strip = lay.strip;
    plan.graph = lay.graph;
    plan.graphEdge = {lay.graph.left, lay.graph.right, lay.graph.bottom + 1, Ink::White};
    plan.ruler = lay.ruler;
    plan.empty = view.frames <= 0;
    if (plan.empty) return plan;

    const Rect& strip = lay.strip;
    const Rect& graph = lay.graph;
    plan.stripView = {positionToStripX(view, strip, view.viewStart), strip.top,
                      positionToStripX(view, strip, view.viewEnd), strip.bottom};
    const int xs = positionToStripX(view, strip, view.startMarker);
    const int xe = positionToStripX(view, strip, view.finishMarker);
    plan.stripStart = {xs, strip.top, strip.bottom, Ink::StartMarker};
    plan.stripFinish = {xe, strip.top, strip.bottom, Ink::FinishMarker};

    if (channels >= 2) {
        const int u = strip.height() / 3;
        plan.stripLines.push({strip.left, strip.right, strip.top + u, Ink::DarkGreen});
        plan.stripLines.push({strip.left, strip.right, strip.top + 2 * u, Ink::DarkRed});
        if (active) {
            if (channelMode != kRightChannel) plan.stripLines.push({xs, xe, strip.top + u, Ink::Green});
            if (channelMode != kLeftChannel) plan.stripLines.push({xs, xe, strip.top + 2 * u, Ink::Red});
        }
        const int m = (graph.top + graph.bottom) / 2;
        plan.splitLines.push({graph.left - 1, graph.right, m - 1, Ink::White});
        plan.splitLines.push({graph.left - 2, graph.right + 2, m, Ink::LightGrey});
        plan.splitLines.push({graph.left, graph.right + 1, m + 1, Ink::Grey});
        const Rect upper{graph.left, graph.top, graph.right, m - 2};
        const Rect lower{graph.left, m + 2, graph.right, graph.bottom};
        addLabels(plan.labels, upper, zoomed ? 0 : upper.height());
        plan.areas.push({1, upper});
        addLabels(plan.labels, lower, zoomed ? 0 : upper.height());
        plan.areas.push({2, lower});
    } else {
        addLabels(plan.labels, graph, zoomed ? 0 : graph.height());
        const int middle = (strip.top + strip.bottom) / 2;
        plan.stripLines.push({strip.left, strip.right, middle, Ink::DarkGreen});
        if (active) plan.stripLines.push({xs, xe, middle, Ink::Green});
        plan.areas.push({0, graph});
    }
    return plan;
}

// ---------------------------------------------------------------- one channel

ChannelInks channelInks(int channel, bool active, int channelMode)
{
    if (channel == 2) return {Ink::DarkRed, active && channelMode != kLeftChannel ? Ink::Red : Ink::DarkRed};
    return {Ink::DarkGreen, active && channelMode != kRightChannel ? Ink::Green : Ink::DarkGreen};
}

namespace {

// Heights of one sample and of the mean of ten, added to the centre (negative upward),
// in a band h pixels high with the amplitude zoom g (1 draws full scale at the band's
// edges).
struct Heights8 {
    using Sample = uint8_t;
    static int one(Sample b, int h, int g) { return static_cast<int>((128 - int64_t{b}) * h * g / 255); }
    static int ten(int64_t sumOfMagnitudes, int h, int g) { return static_cast<int>(sumOfMagnitudes * h * g / 2550); }
    static int magnitude(Sample b) { return std::abs(int32_t{b} - 128); }
};
struct Heights16 {
    using Sample = int16_t;
    static int one(Sample s, int h, int g) { return static_cast<int>(-(int64_t{s} * h * g) / 65535); }
    static int ten(int64_t sumOfMagnitudes, int h, int g) { return static_cast<int>(sumOfMagnitudes * h * g / 655350); }
    static int magnitude(Sample s) { return std::abs(int32_t{s}); }
};
// The wider widths are drawn by their samples rounded to 16 bits, so that they give
// exactly the pixels of the same sound held at 16 bits.
template <class W>
struct HeightsOf16 {
    using Sample = typename W::Sample;
    static int one(Sample s, int h, int g) { return Heights16::one(W::to16(s), h, g); }
    static int ten(int64_t sumOfMagnitudes, int h, int g) { return Heights16::ten(sumOfMagnitudes, h, g); }
    static int magnitude(Sample s) { return std::abs(int32_t{W::to16(s)}); }
};

// The height rule of each working width.
template <class W>
struct HeightsFor : HeightsOf16<W> {};
template <>
struct HeightsFor<Width8> : Heights8 {};
template <>
struct HeightsFor<Width16> : Heights16 {};

// The pixels a line from (x, from) to (x, to) covers: its first point, not its last.
WaveColumn columnBetween(int x, int from, int to, WavePen pen)
{
    if (from < to) return {x, from, to - 1, pen};
    return {x, to + 1, from, pen};
}

// The walk along a view, one frame position a pixel column (the view's length divided by
// the width, the rest spread over the columns), and the pen by the block: it turns Inside
// at the first column whose frame is at or after the start marker and Outside again at
// the first at or after the finish marker.
struct ColumnWalk {
    ColumnWalk(const ViewState& view, int64_t width)
        : v(view), w(width), step((int64_t{view.viewEnd} - view.viewStart) / width),
          rest((int64_t{view.viewEnd} - view.viewStart) % width), k(width), p(view.viewStart)
    {
    }
    // The pen of the column at p.
    WavePen penHere()
    {
        if (stage == 0 && p >= v.startMarker) {
            pen = WavePen::Inside;
            stage = 1;
        }
        if (stage == 1 && p >= v.finishMarker) {
            pen = WavePen::Outside;
            stage = 2;
        }
        return pen;
    }
    // The next column's frame, without moving there.
    int64_t nextFrame() const { return p + step + (k - rest < 0 ? 1 : 0); }
    void advance()
    {
        k -= rest;
        p += step;
        if (k < 0) {
            ++p;
            k += w;
        }
    }

    const ViewState& v;
    const int64_t w, step, rest;
    int64_t k, p;
    WavePen pen = WavePen::Outside;
    int stage = 0;  // 0 before the block, 1 inside it, 2 after it
};

template <class H>
void traceSamples(const typename H::Sample* base, int stride, int channelOffset, int64_t frames,
                  const ViewState& v, const Rect& rect, bool averaging, int gain, WaveTrace& out)
{
    using Sample = typename H::Sample;
    const int h = rect.height();
    const int y0 = out.y0;
    const int L = rect.left;
    const int R = rect.right;
    auto sampleAt = [&](int64_t p) -> const Sample* { return base + p * stride + channelOffset; };
    // Zoomed in on the amplitude, what lies beyond the band is drawn at its edge; the
    // first point of a line or a column stays inside the band, and so does its last pixel.
    const bool zoomed = gain > 1;
    auto point = [&](int y) { return zoomed ? std::clamp(y, rect.top, rect.bottom) : y; };
    auto end = [&](int y) { return zoomed ? std::clamp(y, rect.top - 1, rect.bottom + 1) : y; };

    ColumnWalk walk(v, std::max<int64_t>(int64_t{R} - L, 1));
    out.columnMode = walk.step > 10;

    // Where the last line ended.
    WaveVertex current{L, point(y0 + H::one(*sampleAt(walk.p), h, gain)), WavePen::Outside};
    if (!out.columnMode) out.line.push_back(current);

    int x = L;
    for (; x <= R; ++x) {
        const int64_t p = walk.p;
        if (p > v.viewEnd) break;
        const WavePen pen = walk.penHere();
        const Sample* s = sampleAt(p);
        if (out.columnMode) {
            int from, to;
            if (averaging && p + 10 < frames) {
                int64_t sum = 0;
                for (int i = 0; i < 10; ++i) sum += H::magnitude(s[i * stride]);
                const int d = H::ten(sum, h, gain);
                from = y0 - d;
                to = d == 0 ? y0 + 1 : y0 + d;
            } else {
                const int d = H::one(*s, h, gain);
                from = averaging ? y0 - d : y0;
                to = d == 0 ? y0 + 1 : y0 + d;
            }
            out.columns.push_back(columnBetween(x, point(from), end(to), pen));
            current = {x, end(to), pen};
        } else {
            const WaveVertex next{x, point(y0 + H::one(*s, h, gain)), pen};
            if (next.x != current.x || next.y != current.y) out.line.push_back(next);
            current = next;
        }
        walk.advance();
    }
    if (x <= R) {  // the view ran out before the rectangle: on to the centre, then along it
        if (out.columnMode) out.line.push_back(current);
        out.line.push_back({x, y0, walk.pen});
        out.line.push_back({R, y0, walk.pen});
    }
}

// The "Peaks" columns: each from the largest to the smallest sample of the frames it
// covers, which run from its first frame to the next column's first frame (the last
// column's to the view's end, which the walk may stop a frame short of). The summary
// gives whole blocks; the ends of a column are read.
template <class W>
void tracePeakColumns(const typename W::Sample* base, int stride, int channelOffset, const ViewState& v,
                      const Rect& rect, const PeakSummary& summary, const PeakSummary::Levels<W>* levels,
                      int gain, WaveTrace& out)
{
    using H = HeightsFor<W>;
    using Sample = typename W::Sample;
    constexpr int64_t kBlock = PeakSummary::kBlockFrames;
    constexpr int64_t kGroup = PeakSummary::kGroupFrames;
    // Of the blocks not summarised yet, a column reads the first frames of at most this
    // many, spread over it: a first picture of a long view costs little and shows the
    // sound's shape; the window draws again once the summary is complete.
    constexpr int64_t kEstimatedBlocks = 16;
    constexpr int64_t kEstimateFrames = 8;
    const int h = rect.height();
    const int y0 = out.y0;
    const int L = rect.left;
    const int R = rect.right;
    auto sampleAt = [&](int64_t p) { return base[p * stride + channelOffset]; };
    const int channels = summary.channels();
    const int c = channelOffset;

    // Smallest and largest sample of frames a … b.
    auto range = [&](int64_t a, int64_t b, Sample& lo, Sample& hi) {
        lo = hi = sampleAt(a);
        auto take = [&](Sample s) {
            lo = s < lo ? s : lo;
            hi = hi < s ? s : hi;
        };
        auto takePair = [&](const Sample* pair) {
            take(pair[0]);
            take(pair[1]);
        };
        const int64_t blocksInside = (b - a + 1) / kBlock;
        const int64_t every = std::max<int64_t>(1, blocksInside / kEstimatedBlocks);
        int64_t unready = 0;
        int64_t i = a;
        while (i <= b) {
            if (levels != nullptr && i % kGroup == 0 && i + kGroup - 1 <= b && summary.groupReady(i / kGroup)) {
                takePair(levels->groups.data() + 2 * ((i / kGroup) * channels + c));
                i += kGroup;
                continue;
            }
            if (i % kBlock == 0 && i + kBlock - 1 <= b) {
                if (levels != nullptr && summary.blockReady(i / kBlock)) {
                    takePair(levels->blocks.data() + 2 * ((i / kBlock) * channels + c));
                } else if (unready++ % every == 0) {
                    for (int64_t j = i; j < i + kEstimateFrames; ++j) take(sampleAt(j));
                }
                i += kBlock;
                continue;
            }
            const int64_t last = std::min(b, (i / kBlock + 1) * kBlock - 1);
            for (; i <= last; ++i) take(sampleAt(i));
        }
    };
    auto y = [&](Sample s) { return std::clamp(y0 + H::one(s, h, gain), rect.top, rect.bottom); };

    ColumnWalk walk(v, std::max<int64_t>(int64_t{R} - L, 1));
    out.columnMode = true;
    int x = L;
    for (; x <= R; ++x) {
        if (walk.p > v.viewEnd) break;
        const WavePen pen = walk.penHere();
        Sample lo, hi;
        range(walk.p, std::min<int64_t>(walk.nextFrame(), v.viewEnd), lo, hi);
        int top = y(hi);
        int bottom = y(lo);
        if (top > bottom) std::swap(top, bottom);
        out.columns.push_back({x, top, bottom, pen});
        walk.advance();
    }
    if (x <= R) {  // the view ran out before the rectangle: along the centre
        out.line.push_back({x, y0, walk.pen});
        out.line.push_back({R, y0, walk.pen});
    }
}

}  // namespace

namespace {

// What traceWaveform and tracePeaks share: the rectangle within the pixel range, the
// centre line, and the room for the columns and the line. False when the sound shows
// nothing (the centre line only), with `fail` set when memory ran short.
struct TraceStart {
    Rect rect;
    ViewState view;
    int64_t frames = 0;
    int offset = 0;
};

std::optional<TraceStart> startTrace(Sound& sound, int channel, const Rect& area, WaveTrace& out, bool& fail)
{
    fail = false;
    // Within the pixel range every mapping keeps, so that a column count always fits.
    const Rect rect{std::clamp(area.left, -kPixelLimit, kPixelLimit), std::clamp(area.top, -kPixelLimit, kPixelLimit),
                    std::clamp(area.right, -kPixelLimit, kPixelLimit),
                    std::clamp(area.bottom, -kPixelLimit, kPixelLimit)};
    out.rect = rect;
    out.y0 = (rect.top + rect.bottom) / 2;
    out.centreLeft = rect.left;
    out.centreRight = rect.right;
    out.columnMode = false;
    out.columns.clear();
    out.line.clear();

    const int64_t stride = sound.channels;
    if (stride <= 0 || sound.frameCount <= 0 || !sound.hasBlock()) return std::nullopt;
    // Never read past the block, whatever the view and markers say.
    const int64_t held = static_cast<int64_t>(sound.blockBytes() / static_cast<std::size_t>(sound.frameBytes()));
    const int64_t frames = std::min<int64_t>(sound.frameCount, held);
    if (frames <= 0) return std::nullopt;
    ViewState v = viewStateOf(sound);
    v.viewStart = static_cast<int32_t>(std::clamp<int64_t>(v.viewStart, 0, frames - 1));
    v.viewEnd = static_cast<int32_t>(std::clamp<int64_t>(v.viewEnd, v.viewStart, frames - 1));

    // All the room the loop can need, up front: it never allocates.
    const std::size_t columns = static_cast<std::size_t>(std::max(rect.width() + 1, 1));
    try {
        if (out.columns.capacity() < columns) out.columns.reserve(columns);
        if (out.line.capacity() < columns + 3) out.line.reserve(columns + 3);
    } catch (const std::bad_alloc&) {
        fail = true;
        return std::nullopt;
    }
    return TraceStart{rect, v, frames, channel == 2 && stride >= 2 ? 1 : 0};
}

}  // namespace

bool traceWaveform(Sound& sound, int channel, const Rect& area, bool averaging, WaveTrace& out, int gain)
{
    bool fail = false;
    const auto start = startTrace(sound, channel, area, out, fail);
    if (!start) return !fail;
    BlockLock lock(sound);
    if (!lock) return true;
    const int stride = sound.channels;
    const int g = std::clamp(gain, 1, kMaxAmplitudeZoom);
    withWidth(sound, [&](auto w) {
        using W = decltype(w);
        traceSamples<HeightsFor<W>>(lock.samples<W>(), stride, start->offset, start->frames, start->view, start->rect,
                                    averaging, g, out);
    });
    return true;
}

bool tracePeaks(Sound& sound, int channel, const Rect& area, const PeakSummary& summary, WaveTrace& out, int gain)
{
    bool fail = false;
    const auto start = startTrace(sound, channel, area, out, fail);
    if (!start) return !fail;
    BlockLock lock(sound);
    if (!lock) return true;
    const int stride = sound.channels;
    const int g = std::clamp(gain, 1, kMaxAmplitudeZoom);
    const ViewState& v = start->view;
    const int64_t w = std::max<int64_t>(start->rect.width(), 1);
    withWidth(sound, [&](auto width) {
        using W = decltype(width);
        // Closer than a frame a pixel, the connected line shows every sample.
        if (int64_t{v.viewEnd} - v.viewStart < w) {
            traceSamples<HeightsFor<W>>(lock.samples<W>(), stride, start->offset, start->frames, v, start->rect, false,
                                        g, out);
            return;
        }
        tracePeakColumns<W>(lock.samples<W>(), stride, start->offset, v, start->rect, summary, summary.levels<W>(sound),
                            g, out);
    });
    return true;
}

// ---------------------------------------------------------------- inverted lines

Few<XorLine, 3> overlayLines(const ViewState& view, const Rect& graph, int32_t playCursor, Drag drag, int dragX)
{
    Few<XorLine, 3> lines;
    auto add = [&](int x, Ink ink) {
        if (x >= graph.left && x <= graph.right) lines.push({x, ink});
    };
    if (view.frames <= 0) return lines;
    if (playCursor >= 0) add(positionToX(view, graph, playCursor), Ink::White);
    const int xs = positionToX(view, graph, view.startMarker);
    const int xe = positionToX(view, graph, view.finishMarker);
    // A mouse edit takes both marker lines away while it runs.
    if (drag == Drag::MouseEdit) return lines;
    if (drag != Drag::StartMarker) add(xs, Ink::StartMarker);
    if (xe != xs && drag != Drag::FinishMarker) add(xe, Ink::FinishMarker);
    if (drag == Drag::StartMarker) add(dragX, Ink::StartMarker);
    if (drag == Drag::FinishMarker) add(dragX, Ink::FinishMarker);
    return lines;
}

}  // namespace sonorell::view
