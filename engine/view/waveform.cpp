#include "view/waveform.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "core/sound.h"
#include "core/sound_types.h"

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

PaintPlan planPaint(const ViewState& view, int channels, int channelMode, bool active, int width, int height)
{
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
        addLabels(plan.labels, upper, upper.height());
        plan.areas.push({1, upper});
        addLabels(plan.labels, lower, upper.height());
        plan.areas.push({2, lower});
    } else {
        addLabels(plan.labels, graph, graph.height());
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

// Heights of one sample and of the mean of ten, added to the centre (negative upward).
struct Heights8 {
    using Sample = uint8_t;
    static int one(Sample b, int h) { return (128 - int32_t{b}) * h / 255; }
    static int ten(int64_t sumOfMagnitudes, int h) { return static_cast<int>(sumOfMagnitudes * h / 2550); }
    static int magnitude(Sample b) { return std::abs(int32_t{b} - 128); }
};
struct Heights16 {
    using Sample = int16_t;
    static int one(Sample s, int h) { return static_cast<int>(-(int64_t{s} * h) / 65535); }
    static int ten(int64_t sumOfMagnitudes, int h) { return static_cast<int>(sumOfMagnitudes * h / 655350); }
    static int magnitude(Sample s) { return std::abs(int32_t{s}); }
};
// The wider widths are drawn by their samples rounded to 16 bits, so that they give
// exactly the pixels of the same sound held at 16 bits.
template <class W>
struct HeightsOf16 {
    using Sample = typename W::Sample;
    static int one(Sample s, int h) { return static_cast<int>(-(int64_t{W::to16(s)} * h) / 65535); }
    static int ten(int64_t sumOfMagnitudes, int h) { return Heights16::ten(sumOfMagnitudes, h); }
    static int magnitude(Sample s) { return std::abs(W::to16(s)); }
};

// The pixels a line from (x, from) to (x, to) covers: its first point, not its last.
WaveColumn columnBetween(int x, int from, int to, WavePen pen)
{
    if (from < to) return {x, from, to - 1, pen};
    return {x, to + 1, from, pen};
}

template <class H>
void traceSamples(const typename H::Sample* base, int stride, int channelOffset, int64_t frames,
                  const ViewState& v, const Rect& rect, bool averaging, WaveTrace& out)
{
    using Sample = typename H::Sample;
    const int h = rect.height();
    const int y0 = out.y0;
    const int L = rect.left;
    const int R = rect.right;
    auto sampleAt = [&](int64_t p) -> const Sample* { return base + p * stride + channelOffset; };

    const int64_t n = int64_t{v.viewEnd} - v.viewStart;
    const int64_t w = std::max<int64_t>(int64_t{R} - L, 1);
    const int64_t step = n / w;
    const int64_t rest = n % w;
    int64_t k = w;
    int64_t p = v.viewStart;
    out.columnMode = step > 10;

    WavePen pen = WavePen::Outside;
    int stage = 0;  // 0 before the block, 1 inside it, 2 after it
    WaveVertex current{L, y0 + H::one(*sampleAt(p), h), pen};  // where the last line ended
    if (!out.columnMode) out.line.push_back(current);

    int x = L;
    for (; x <= R; ++x) {
        if (p > v.viewEnd) break;
        if (stage == 0 && p >= v.startMarker) {
            pen = WavePen::Inside;
            stage = 1;
        }
        if (stage == 1 && p >= v.finishMarker) {
            pen = WavePen::Outside;
            stage = 2;
        }
        const Sample* s = sampleAt(p);
        if (out.columnMode) {
            int from, to;
            if (averaging && p + 10 < frames) {
                int64_t sum = 0;
                for (int i = 0; i < 10; ++i) sum += H::magnitude(s[i * stride]);
                const int d = H::ten(sum, h);
                from = y0 - d;
                to = d == 0 ? y0 + 1 : y0 + d;
            } else {
                const int d = H::one(*s, h);
                from = averaging ? y0 - d : y0;
                to = d == 0 ? y0 + 1 : y0 + d;
            }
            out.columns.push_back(columnBetween(x, from, to, pen));
            current = {x, to, pen};
        } else {
            const WaveVertex next{x, y0 + H::one(*s, h), pen};
            if (next.x != current.x || next.y != current.y) out.line.push_back(next);
            current = next;
        }
        k -= rest;
        p += step;
        if (k < 0) {
            ++p;
            k += w;
        }
    }
    if (x <= R) {  // the view ran out before the rectangle: on to the centre, then along it
        if (out.columnMode) out.line.push_back(current);
        out.line.push_back({x, y0, pen});
        out.line.push_back({R, y0, pen});
    }
}

}  // namespace

bool traceWaveform(Sound& sound, int channel, const Rect& area, bool averaging, WaveTrace& out)
{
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
    if (stride <= 0 || sound.frameCount <= 0 || !sound.hasBlock()) return true;
    // Never read past the block, whatever the view and markers say.
    const int64_t held = static_cast<int64_t>(sound.blockBytes() / static_cast<std::size_t>(sound.frameBytes()));
    const int64_t frames = std::min<int64_t>(sound.frameCount, held);
    if (frames <= 0) return true;
    ViewState v = viewStateOf(sound);
    v.viewStart = static_cast<int32_t>(std::clamp<int64_t>(v.viewStart, 0, frames - 1));
    v.viewEnd = static_cast<int32_t>(std::clamp<int64_t>(v.viewEnd, v.viewStart, frames - 1));

    // All the room the loop can need, up front: it never allocates.
    const std::size_t columns = static_cast<std::size_t>(std::max(rect.width() + 1, 1));
    try {
        if (out.columns.capacity() < columns) out.columns.reserve(columns);
        if (out.line.capacity() < columns + 3) out.line.reserve(columns + 3);
    } catch (const std::bad_alloc&) {
        return false;
    }

    BlockLock lock(sound);
    if (!lock) return true;
    const int offset = channel == 2 && stride >= 2 ? 1 : 0;
    withWidth(sound, [&](auto w) {
        using W = decltype(w);
        using H = std::conditional_t<W::bits == 8, Heights8,
                                     std::conditional_t<W::bits == 16, Heights16, HeightsOf16<W>>>;
        traceSamples<H>(lock.samples<W>(), static_cast<int>(stride), offset, frames, v, rect, averaging, out);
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
