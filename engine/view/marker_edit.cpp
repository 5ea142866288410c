/*
 * Turns mouse and key input over a sound window's graph into new ViewStates: marker grabs and
 * drags, blocks that are dragged or typed, keyboard scrolling and marker steps, cue jumps, the
 * choice of cursor and the pencil edit of single samples. Each function takes the current
 * ViewState and returns a changed copy, often optional with nullopt meaning no change, and the
 * caller stores it. Several results pass through keepBlockInside so that the markers stay in
 * 0…frames − 1 with start ≤ finish. Pixel–frame mapping goes through positionToX, xToPosition and
 * scrollTo, and the pencil reads samples under a BlockLock.
 */
#include "view/marker_edit.h"

#include <algorithm>
#include <cstdlib>

#include "core/cue_list.h"
#include "core/sound.h"
#include "view/zoom.h"

namespace sonorell::view {

namespace {

int64_t widthOrOne(const Rect& graph) { return std::max<int64_t>(graph.width(), 1); }

// The frame under graph pixel x for the pencil: S + (E − S) × (x − L) ÷ w, truncated.
int32_t pencilFrame(const ViewState& view, const Rect& graph, int x)
{
    // View 1000…1400 on a graph with left 10 and width 200: x 110 gives 1000 + 400 × 100 ÷ 200 =
    // 1200.
    const int64_t n = int64_t{view.viewEnd} - view.viewStart;
    return static_cast<int32_t>(view.viewStart + n * (int64_t{x} - graph.left) / widthOrOne(graph));
}

// The height of a stored value in a band h pixels high, added to the band's centre
// (negative upward): the waveform's rule.
int valueHeight(bool is16, int64_t value, int h)
{
    // Band height 100: a 16-bit 32767 gives −49. An 8-bit 128 gives 0, 255 gives −49 and 0 gives
    // 50.
    if (is16) return static_cast<int>(-(value * h) / 65535);
    return static_cast<int>((128 - value) * h / 255);
}

int sampleHeight(Sound& sound, int32_t frame, int channel, int h)
{
    BlockLock lock(sound);
    if (!lock || frame < 0 || frame >= sound.frameCount) return 0;
    // Samples are interleaved: frame × channels + channel.
    const std::size_t index = static_cast<std::size_t>(frame) * sound.channels + static_cast<std::size_t>(channel);
    return withWidth(sound, [&](auto w) {
        using W = decltype(w);
        const auto s = lock.samples<W>()[index];
        // The wider widths stand where their sample rounded to 16 bits stands.
        if constexpr (W::bits == 8) return valueHeight(false, s, h);
        else return valueHeight(true, W::to16(s), h);
    });
}

int sampleY(Sound& sound, int32_t frame, const EditTarget& target)
{
    const Rect& band = target.band;
    return (band.top + band.bottom) / 2 + sampleHeight(sound, frame, target.channel, band.height());
}

}  // namespace

// ---------------------------------------------------------------- the block's rule

ViewState keepBlockInside(const ViewState& view)
{
    // With 100 frames, start 120 and finish 50 become 99 and 50, and then start drops to 50. A
    // sound with no frames gets both markers at 0.
    ViewState v = view;
    if (v.frames <= 0) {
        v.startMarker = 0;
        v.finishMarker = 0;
        return v;
    }
    const int32_t last = v.frames - 1;
    v.startMarker = std::clamp(v.startMarker, 0, last);
    v.finishMarker = std::clamp(v.finishMarker, 0, last);
    if (v.startMarker > v.finishMarker) v.startMarker = v.finishMarker;
    return v;
}

// ---------------------------------------------------------------- marker drags

std::optional<Grab> grabMarker(const ViewState& view, const Rect& graph, int x, int y, MouseButton button,
                               bool quickSelect)
{
    if (view.frames <= 0 || !graph.contains(x, y)) return std::nullopt;
    const int sx = positionToX(view, graph, view.startMarker);
    const int ex = positionToX(view, graph, view.finishMarker);
    // Quick select grabs whatever the distance: the right button takes the finish and any other
    // button the start.
    if (quickSelect) {
        if (button == MouseButton::Right) return Grab{Drag::FinishMarker, ex};
        return Grab{Drag::StartMarker, sx};
    }
    if (button != MouseButton::Left) return std::nullopt;
    // A line scrolled off the graph (the start off the left, the finish off the right) cannot be
    // grabbed.
    const bool startNear = std::abs(x - sx) < kGrabDistance && sx >= graph.left;
    const bool finishNear = std::abs(x - ex) < kGrabDistance && ex <= graph.right;
    if (!startNear && !finishNear) return std::nullopt;
    // When both lines share one pixel, a pointer left of it takes the start; a pointer on it or to
    // its right takes the finish.
    if (std::abs(x - sx) < std::abs(x - ex) || x < sx) return Grab{Drag::StartMarker, sx};
    return Grab{Drag::FinishMarker, ex};
}

int dragPosition(const ViewState& view, const Rect& graph, Drag drag, int x)
{
    // The dragged line stays inside the graph and at least a pixel short of the other line: with
    // the finish at x 120, a start dragged to 130 is drawn at 119.
    int b = std::clamp(x, graph.left, graph.right);
    if (drag == Drag::StartMarker) {
        const int ex = positionToX(view, graph, view.finishMarker);
        if (b >= ex) b = ex - 1;
    } else if (drag == Drag::FinishMarker) {
        const int sx = positionToX(view, graph, view.startMarker);
        if (b <= sx) b = sx + 1;
    }
    return b;
}

ViewState releaseMarker(const ViewState& view, const Rect& graph, Drag drag, int dragX)
{
    ViewState v = view;
    if (v.frames <= 0) return keepBlockInside(v);
    const int32_t last = v.frames - 1;
    if (drag == Drag::StartMarker) {
        // With the finish at 500, a start that maps to 500 or beyond becomes 499; with the finish
        // at 0 it stays 0.
        int32_t s = xToPosition(view, graph, dragX);
        if (s == v.finishMarker) s = std::max(v.finishMarker - 1, 0);
        // A line left far outside the graph maps to a frame beyond the finish, or outside
        // the sound: the start then stays one frame before the finish.
        if (s > v.finishMarker) s = std::max(v.finishMarker - 1, 0);
        v.startMarker = std::clamp(s, 0, last);
    } else if (drag == Drag::FinishMarker) {
        int32_t e = xToPosition(view, graph, dragX);
        // The finish works the same way, kept at start + 1 but never past the last frame.
        if (e == v.startMarker) e = std::min(v.startMarker + 1, last);
        if (e < v.startMarker) e = std::min(v.startMarker + 1, last);
        v.finishMarker = std::clamp(e, 0, last);
    }
    return keepBlockInside(v);
}

std::optional<ViewState> autoScroll(const ViewState& view, const Rect& graph, Drag drag, int x)
{
    if (view.frames <= 0 || (drag != Drag::StartMarker && drag != Drag::FinishMarker && drag != Drag::Block))
        return std::nullopt;
    const int64_t S = view.viewStart;
    const int64_t E = view.viewEnd;
    // q is frames per pixel, at least 1.
    const int64_t q = std::max<int64_t>((E - S) / widthOrOne(graph), 1);
    int64_t d = 0;
    if (x > graph.right) {
        // View 1000…3000 on 200 pixels gives q 10, so a pointer 5 pixels right of the graph asks
        // for 5 × kAutoScrollFactor × 10 frames.
        d = (int64_t{x} - graph.right) * kAutoScrollFactor * q;
        const int64_t e = view.finishMarker;
        // While the start is being dragged, the view's end advances no further than the finish
        // marker; a finish already before the view's end stops scrolling.
        if (drag == Drag::StartMarker && e < E + d) d = e < E ? 0 : e - E;
    } else if (x < graph.left) {
        d = (int64_t{x} - graph.left) * kAutoScrollFactor * q;
        const int64_t s = view.startMarker;
        // The mirror case: while the finish is being dragged, the view's start retreats no further
        // than the start marker.
        if (drag == Drag::FinishMarker && S + d < s) d = S < s ? 0 : s - S;
    } else {
        return std::nullopt;
    }
    return scrollTo(view, S + d);
}

// ---------------------------------------------------------------- blocks marked by dragging

ViewState blockTo(const ViewState& view, const Rect& graph, int32_t anchor, int x)
{
    ViewState v = view;
    // The max keeps clamp's bounds ordered even for a graph whose right lies left of its left.
    const int32_t p = xToPosition(view, graph, std::clamp(x, graph.left, std::max(graph.left, graph.right)));
    v.startMarker = std::min(anchor, p);
    v.finishMarker = std::max(anchor, p);
    return keepBlockInside(v);
}

std::optional<ViewState> selectAll(const ViewState& view)
{
    if (view.frames <= 0) return std::nullopt;
    ViewState v = view;
    v.startMarker = 0;
    v.finishMarker = view.frames - 1;
    // nullopt when the block already covers the whole sound.
    if (v == view) return std::nullopt;
    return v;
}

ViewState placeBlock(const ViewState& view, int32_t s, int32_t e)
{
    ViewState v = view;
    v.startMarker = s;
    v.finishMarker = e;
    v = keepBlockInside(v);
    // A start outside the view centres the view on it: in view 1000…1400 a start at 5000 asks
    // scrollTo for 4800.
    if (v.startMarker < v.viewStart || v.startMarker > v.viewEnd) {
        if (auto centred = scrollTo(v, int64_t{v.startMarker} - (int64_t{v.viewEnd} - v.viewStart) / 2)) v = *centred;
    }
    return v;
}

TypedBlock typedBlock(const ViewState& view, int32_t rate, TimeFormat format, std::string_view start,
                      std::string_view finish)
{
    // A field whose text still equals the current marker's formatted text keeps that marker's
    // exact frame, which parsing the shown text may not give back.
    auto read = [&](std::string_view text, int32_t marker) -> std::optional<int64_t> {
        if (text == formatTime(marker, rate, format)) return marker;
        return parseTime(text, rate, format);
    };
    TypedBlock block;
    const auto s = read(start, view.startMarker);
    // The checks run in this order, so a bad start is reported before a bad finish, and lying
    // outside before the order.
    if (!s) return {BlockEntry::StartNotATime};
    const auto e = read(finish, view.finishMarker);
    if (!e) return {BlockEntry::FinishNotATime};
    if (*s >= view.frames) return {BlockEntry::StartOutside};
    if (*e >= view.frames) return {BlockEntry::FinishOutside};
    if (*s > *e) return {BlockEntry::StartAfterFinish};
    block.start = static_cast<int32_t>(*s);
    block.finish = static_cast<int32_t>(*e);
    return block;
}

std::string blockEntryMessage(BlockEntry entry, TimeFormat format, const ViewState& view, int32_t rate)
{
    // Classic is named as seconds in the messages.
    const std::string unit(timeFormatName(format == TimeFormat::Classic ? TimeFormat::Seconds : format));
    const std::string end = formatTime(std::max(view.frames - 1, 0), rate, format);
    switch (entry) {
    case BlockEntry::Ok: return {};
    case BlockEntry::StartNotATime: return "Start is not a time in " + unit + ".";
    case BlockEntry::FinishNotATime: return "Finish is not a time in " + unit + ".";
    case BlockEntry::StartOutside: return "Start lies beyond the end of the sound (" + end + ").";
    case BlockEntry::FinishOutside: return "Finish lies beyond the end of the sound (" + end + ").";
    case BlockEntry::StartAfterFinish: return "Start comes after finish.";
    }
    return {};
}

// ---------------------------------------------------------------- keys

std::optional<ViewState> keyMove(const ViewState& view, const Rect& strip, ViewKey key, bool ctrl, bool shift)
{
    if (view.frames <= 0 || shift) return std::nullopt;
    // Half the view's length, so that Home and End centre the view on the start or finish marker.
    const int64_t half = (int64_t{view.viewEnd} - view.viewStart) / 2;
    if (ctrl) {
        if (key == ViewKey::Home) return scroll(view, ScrollCode::Top, strip);
        if (key == ViewKey::End) return scroll(view, ScrollCode::Bottom, strip);
        return std::nullopt;
    }
    switch (key) {
    case ViewKey::PageUp: return scroll(view, ScrollCode::PageUp, strip);
    case ViewKey::PageDown: return scroll(view, ScrollCode::PageDown, strip);
    case ViewKey::Left: return scroll(view, ScrollCode::LineUp, strip);
    case ViewKey::Right: return scroll(view, ScrollCode::LineDown, strip);
    case ViewKey::Home: return scrollTo(view, view.startMarker - half);
    case ViewKey::End: return scrollTo(view, view.finishMarker - half);
    }
    return std::nullopt;
}

namespace {

// The view moved (its length kept) so that frame p shows: at the edge it lay beyond.
ViewState showFrame(const ViewState& view, int64_t p)
{
    std::optional<ViewState> moved;
    if (p < view.viewStart) moved = scrollTo(view, p);
    else if (p > view.viewEnd) moved = scrollTo(view, p - (int64_t{view.viewEnd} - view.viewStart));
    return moved ? *moved : view;
}

}  // namespace

std::optional<ViewState> keyMarker(const ViewState& view, const Rect& graph, ViewKey key, bool startMarker)
{
    if (view.frames <= 0) return std::nullopt;
    // One key press moves the marker by the frames of about one pixel, at least one frame.
    const int64_t step = std::max<int64_t>((int64_t{view.viewEnd} - view.viewStart) / widthOrOne(graph), 1);
    const int64_t last = int64_t{view.frames} - 1;
    int64_t m = startMarker ? view.startMarker : view.finishMarker;
    switch (key) {
    case ViewKey::Left: m -= step; break;
    case ViewKey::Right: m += step; break;
    case ViewKey::Home: m = view.viewStart; break;
    case ViewKey::End: m = view.viewEnd; break;
    default: return std::nullopt;
    }
    m = std::clamp<int64_t>(m, 0, last);
    ViewState v = view;
    if (startMarker) {
        v.startMarker = static_cast<int32_t>(m);
        // Pushing the other marker along keeps the block ordered.
        v.finishMarker = std::max(v.finishMarker, v.startMarker);
    } else {
        v.finishMarker = static_cast<int32_t>(m);
        v.startMarker = std::min(v.startMarker, v.finishMarker);
    }
    // The view then moves just far enough to show the marker that moved.
    v = showFrame(keepBlockInside(v), m);
    if (v == view) return std::nullopt;
    return v;
}

std::optional<ViewState> jumpToCue(const ViewState& view, const CueList& cues, bool forward)
{
    if (view.frames <= 0) return std::nullopt;
    const int32_t from = view.startMarker;
    std::optional<int32_t> target;
    for (const CuePoint& cue : cues) {
        const int32_t p = cue.position;
        // Cues outside the sound, such as negative positions read from a file, are skipped.
        if (p < 0 || p >= view.frames) continue;
        // Forward takes the nearest cue strictly after the start marker, backward the nearest
        // strictly before it.
        if (forward ? (p > from && (!target || p < *target)) : (p < from && (!target || p > *target))) target = p;
    }
    if (!target) return std::nullopt;
    ViewState v = view;
    v.startMarker = *target;
    v.finishMarker = std::max(v.finishMarker, v.startMarker);
    if (*target < v.viewStart || *target > v.viewEnd) {
        if (auto centred = scrollTo(v, int64_t{*target} - (int64_t{v.viewEnd} - v.viewStart) / 2)) v = *centred;
    }
    return v;
}

// ---------------------------------------------------------------- the pointer's cursor

PointerCursor pointerCursor(const ViewState& view, const Rect& graph, bool quickSelect, Drag drag, int x, int y,
                            bool editable)
{
    const bool inGraph = graph.contains(x, y);
    // The pencil comes first: during a mouse edit, or anywhere over an editable graph.
    if (drag == Drag::MouseEdit || (inGraph && editable)) return PointerCursor::Pencil;
    const bool dragging = drag != Drag::None;
    const bool inside = inGraph && view.frames > 0;
    if (quickSelect) {
        if (inside) return PointerCursor::Marker;
        return dragging ? PointerCursor::Keep : PointerCursor::Arrow;
    }
    const int sx = positionToX(view, graph, view.startMarker);
    const int ex = positionToX(view, graph, view.finishMarker);
    // Hovering counts at the distance itself (≤), unlike the grab's strict <.
    const bool nearLine = (std::abs(x - sx) <= kHoverDistance && sx >= graph.left) ||
                          (std::abs(x - ex) <= kHoverDistance && ex <= graph.right);
    if (inside && nearLine) return PointerCursor::Marker;
    return dragging ? PointerCursor::Keep : PointerCursor::Arrow;
}

// ---------------------------------------------------------------- mouse edits

std::optional<EditTarget> editHitTest(Sound& sound, const ViewState& view, const Rect& graph, int x, int y)
{
    if (view.frames <= 0 || sound.frameCount <= 0 || !graph.contains(x, y)) return std::nullopt;
    const int64_t n = int64_t{view.viewEnd} - view.viewStart;
    // Editing needs at least kPixelsPerSampleToEdit pixels for each frame in view.
    if (n < 1 || graph.width() < kPixelsPerSampleToEdit * n) return std::nullopt;
    EditTarget target{graph, 0};
    // Stereo splits the graph at its midline with a 2-pixel gap: on graph 0…100, channel 0 gets
    // rows 0…48 and channel 1 rows 52…100.
    if (sound.channels >= 2) {
        const int m = (graph.top + graph.bottom) / 2;
        if (y > m) {
            target.band.top = m + 2;
            target.channel = 1;
        } else {
            target.band.bottom = m - 2;
        }
    }
    const int32_t i = pencilFrame(view, graph, x);
    // Only a press near the drawn sample, closer than kPencilDistance vertically, starts an edit.
    if (std::abs(sampleY(sound, i, target) - y) >= kPencilDistance) return std::nullopt;
    return target;
}

std::optional<MouseEditStep> mouseEditStep(Sound& sound, const ViewState& view, const Rect& graph,
                                           const EditTarget& target, int x, int y)
{
    const Rect& band = target.band;
    const int64_t n = int64_t{view.viewEnd} - view.viewStart;
    const int h = band.height();
    if (n < 1 || h <= 0 || x < band.left || x > band.right - 1) return std::nullopt;
    if (target.channel < 0 || target.channel >= sound.channels) return std::nullopt;
    y = std::clamp(y, band.top, band.bottom);

    const int32_t i = pencilFrame(view, graph, x);
    if (i < 0 || i >= sound.frameCount) return std::nullopt;
    const int yi = sampleY(sound, i, target);
    if (y == yi) return std::nullopt;
    // At the view's first frame the previous level is the sample's own, so the left segment is
    // flat; with no next frame in view the line ends at xn.
    const bool atStart = i <= view.viewStart;
    const bool hasNext = int64_t{i} + 1 < view.viewEnd;
    const int yPrevious = atStart ? yi : sampleY(sound, i - 1, target);
    const int yNext = hasNext ? sampleY(sound, i + 1, target) : 0;

    const int64_t w = graph.width();
    // View 1000…1100 on a graph with left 10 and width 200: frame 1050 spans xi 110 to xn 112.
    const int xi = static_cast<int>(graph.left + w * (int64_t{i} - view.viewStart) / n);
    const int xn = static_cast<int>(graph.left + w * (int64_t{i} - view.viewStart + 1) / n);

    MouseEditStep step;
    step.frame = i;
    step.channel = target.channel;
    // u is the height above the band's bottom. On a 100-pixel band, u 50 gives 127 for 8 bits and
    // 50 × 65535 ÷ 100 − 32768 = −1 for 16 bits.
    const int64_t u = int64_t{band.bottom} - y;
    const bool eightBits = sound.width() == SampleWidth::Bits8;
    step.value = eightBits ? static_cast<int32_t>(u * 255 / h) : static_cast<int32_t>(u * 65535 / h - 32768);
    // The line runs from the previous sample's level at xi, steps to `level` at xi + 1, runs
    // across to xn, then goes to the next sample's level at xn + 1.
    auto polyline = [&](Few<Point, 4>& line, int level) {
        line.push({xi, yPrevious});
        line.push({xi + 1, level});
        line.push({xn, level});
        if (hasNext) line.push({xn + 1, yNext});
    };
    polyline(step.oldLine, yi);
    // Drawn where the waveform will draw the stored value, which may lie a pixel from the
    // pointer: the next step then paints over exactly this line.
    polyline(step.newLine, (band.top + band.bottom) / 2 + valueHeight(!eightBits, step.value, h));
    return step;
}

}  // namespace sonorell::view
