// The arithmetic of the sound window's mouse and keys: grabbing and dragging markers,
// quick selecting, releasing, scrolling past the edge, the view keys, the pointer's
// cursor and the pencil's samples and lines.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/sound.h"
#include "support/fakes.h"
#include "view/marker_edit.h"

using namespace sonorell;
using namespace sonorell::view;
using sonorell::testing::makeTestSound;

namespace {

// A graph 400 pixels wide (w = 400) and 200 high; its middle row is 105.
const Rect kGraph{15, 5, 415, 205};
const Rect kStrip{15, 228, 415, 244};

constexpr auto Left = MouseButton::Left;
constexpr auto Right = MouseButton::Right;

// F frames, view S … E, block s … e.
ViewState state(int32_t f, int32_t s, int32_t e, int32_t bs, int32_t be) { return {f, s, e, bs, be}; }

// A whole click as the window handles it: grab, the press handled as a move, release.
std::optional<ViewState> clickAt(const ViewState& v, int x, MouseButton button, bool quickSelect)
{
    const auto grab = grabMarker(v, kGraph, x, 100, button, quickSelect);
    if (!grab) return std::nullopt;
    return releaseMarker(v, kGraph, grab->drag, dragPosition(v, kGraph, grab->drag, x));
}

std::string blockOf(const std::optional<ViewState>& v)
{
    if (!v) return "nothing";
    return std::to_string(v->startMarker) + ".." + std::to_string(v->finishMarker);
}

bool blockInside(const ViewState& v)
{
    return v.startMarker >= 0 && v.startMarker <= v.finishMarker && v.finishMarker <= v.frames - 1;
}

}  // namespace

// ---------------------------------------------------------------- grabbing

// 10 samples per pixel; the start marker's line at x 115, the finish's at 215.
TEST(MarkerEdit, GrabbingByTheLines)
{
    const ViewState v = state(10000, 0, 4000, 1000, 2000);
    const struct {
        int x;
        MouseButton button;
        Drag drag;  // None: nothing grabbed
    } cases[] = {
        {115, Left, Drag::StartMarker},  {124, Left, Drag::StartMarker},  {106, Left, Drag::StartMarker},
        {125, Left, Drag::None},         {105, Left, Drag::None},  // 10 pixels from the line
        {215, Left, Drag::FinishMarker}, {206, Left, Drag::FinishMarker}, {224, Left, Drag::FinishMarker},
        {205, Left, Drag::None},         {300, Left, Drag::None},
        {115, Right, Drag::None},  // the right button grabs only when quick selecting
    };
    for (const auto& c : cases) {
        const auto grab = grabMarker(v, kGraph, c.x, 100, c.button, false);
        EXPECT_EQ(grab ? grab->drag : Drag::None, c.drag) << c.x;
        if (grab) {
            EXPECT_EQ(grab->dragX, c.drag == Drag::StartMarker ? 115 : 215) << c.x;
        }
    }
    // Nothing outside the graph, nothing on an empty sound.
    EXPECT_FALSE(grabMarker(v, kGraph, 115, 206, Left, false));
    EXPECT_FALSE(grabMarker(v, kGraph, 115, 4, Left, true));
    EXPECT_FALSE(grabMarker(ViewState{}, kGraph, 15, 100, Left, true));

    // Both lines on one pixel: left of it, or on it, the start; right of it the finish.
    const ViewState same = state(10000, 0, 4000, 1000, 1003);
    EXPECT_EQ(grabMarker(same, kGraph, 112, 100, Left, false)->drag, Drag::StartMarker);
    EXPECT_EQ(grabMarker(same, kGraph, 115, 100, Left, false)->drag, Drag::FinishMarker);
    EXPECT_EQ(grabMarker(same, kGraph, 118, 100, Left, false)->drag, Drag::FinishMarker);

    // A start line left of the graph cannot be grabbed, the finish line near it can.
    const ViewState off = state(10000, 2000, 6000, 1000, 2500);  // sx −85, ex 65
    EXPECT_EQ(grabMarker(off, kGraph, 60, 100, Left, false)->drag, Drag::FinishMarker);
    EXPECT_FALSE(grabMarker(state(10000, 2000, 6000, 1000, 6500), kGraph, 20, 100, Left, false));
}

TEST(MarkerEdit, QuickSelectingGrabsWherever)
{
    const ViewState v = state(10000, 0, 4000, 1000, 2000);
    auto grab = grabMarker(v, kGraph, 300, 100, Left, true);
    ASSERT_TRUE(grab);
    EXPECT_EQ(grab->drag, Drag::StartMarker);
    EXPECT_EQ(grab->dragX, 115);
    grab = grabMarker(v, kGraph, 20, 100, Right, true);
    ASSERT_TRUE(grab);
    EXPECT_EQ(grab->drag, Drag::FinishMarker);
    EXPECT_EQ(grab->dragX, 215);
}

// ---------------------------------------------------------------- dragging and releasing

TEST(MarkerEdit, TheDraggedLineStaysOnItsSide)
{
    const ViewState v = state(10000, 0, 4000, 1000, 2000);  // sx 115, ex 215
    const struct {
        Drag drag;
        int x, dragX;
    } cases[] = {
        {Drag::StartMarker, 150, 150},  {Drag::StartMarker, 214, 214}, {Drag::StartMarker, 215, 214},
        {Drag::StartMarker, 400, 214},  {Drag::StartMarker, -50, 15},  {Drag::FinishMarker, 150, 150},
        {Drag::FinishMarker, 116, 116}, {Drag::FinishMarker, 115, 116}, {Drag::FinishMarker, 20, 116},
        {Drag::FinishMarker, 900, 415},
    };
    for (const auto& c : cases) EXPECT_EQ(dragPosition(v, kGraph, c.drag, c.x), c.dragX) << c.x;
}

// Dragging the start onto the finish's pixel stops one pixel short; where both map to
// the same frame, the start ends one frame before the finish.
TEST(MarkerEdit, ReleasingSetsTheMarker)
{
    const ViewState v = state(10000, 0, 4000, 1000, 2000);
    EXPECT_EQ(blockOf(releaseMarker(v, kGraph, Drag::StartMarker, 214)), "1990..2000");
    EXPECT_EQ(blockOf(releaseMarker(v, kGraph, Drag::StartMarker, 150)), "1350..2000");
    EXPECT_EQ(blockOf(releaseMarker(v, kGraph, Drag::FinishMarker, 300)), "1000..2850");
    EXPECT_EQ(blockOf(releaseMarker(v, kGraph, Drag::FinishMarker, 116)), "1000..1010");

    // At 4 pixels per frame the pixel before the finish's line is the finish's frame.
    const ViewState close = state(200, 0, 100, 10, 50);  // ex 215
    EXPECT_EQ(blockOf(releaseMarker(close, kGraph, Drag::StartMarker, 214)), "49..50");
    const ViewState atStart = state(200, 0, 100, 0, 0);
    EXPECT_EQ(blockOf(releaseMarker(atStart, kGraph, Drag::StartMarker, 14)), "0..0") << "not below 0";
    const ViewState atEnd = state(200, 100, 199, 199, 199);
    EXPECT_EQ(blockOf(releaseMarker(atEnd, kGraph, Drag::FinishMarker, 416)), "199..199") << "not past F − 1";
}

TEST(MarkerEdit, QuickSelectingOnAndOff)
{
    const ViewState v = state(10000, 0, 4000, 1000, 2000);
    const struct {
        bool quickSelect;
        int x;
        MouseButton button;
        const char* block;
    } cases[] = {
        {true, 65, Left, "500..2000"},     // the start where the left button clicks
        {true, 315, Right, "1000..3000"},  // the finish where the right button clicks
        {true, 315, Left, "1990..2000"},   // the start stops before the finish
        {true, 65, Right, "1000..1010"},   // the finish stays after the start
        {false, 65, Left, "nothing"},      // off: away from the lines nothing happens
        {false, 125, Left, "nothing"},
        {false, 124, Left, "1090..2000"},  // a line grabbed 9 pixels away jumps to the pointer
        {false, 315, Right, "nothing"},
    };
    for (const auto& c : cases) EXPECT_EQ(blockOf(clickAt(v, c.x, c.button, c.quickSelect)), c.block) << c.x;
}

// A block far outside the view puts its lines at the pixel limit. A quick-select click
// then used to give a start after the finish (the line one pixel before the finish's maps
// to a frame past it); the block now stays inside the sound with the start not after the
// finish.
TEST(MarkerEdit, AClickNeverInvertsTheBlock)
{
    const struct {
        ViewState view;
        MouseButton button;
        const char* block;
    } cases[] = {
        {state(1000000, 900000, 904000, 10, 20), Left, "19..20"},       // block far left, start
        {state(1000000, 100000, 104000, 10, 20), Left, "19..20"},       // inside the limit: rounding passes e
        {state(1000000, 0, 4000, 900000, 900010), Right, "900000..900001"},  // block far right, finish
        {state(1000000, 900000, 904000, 10, 20), Right, "10..902000"},
        {state(1000000, 0, 4000, 900000, 900010), Left, "2000..900010"},
        {state(1000000, 996000, 999999, 0, 0), Left, "0..0"},
    };
    for (const auto& c : cases) {
        const auto after = clickAt(c.view, 215, c.button, true);
        ASSERT_TRUE(after);
        EXPECT_EQ(blockOf(after), c.block) << c.view.viewStart;
        EXPECT_TRUE(blockInside(*after));
    }
    // Whatever the view and the block, every release keeps the block inside.
    for (int32_t frames : {1, 2, 5, 1000, 2000000}) {
        for (int32_t s : {0, frames / 3, frames - 1}) {
            for (int32_t e : {s, (s + frames - 1) / 2, frames - 1}) {
                const ViewState v = state(frames, 0, frames - 1, s, e);
                for (int dragX : {-40000, -32001, -100, 0, 15, 200, 415, 900, 32001, 40000}) {
                    for (Drag d : {Drag::StartMarker, Drag::FinishMarker}) {
                        const ViewState after = releaseMarker(v, kGraph, d, dragX);
                        EXPECT_TRUE(blockInside(after)) << frames << " " << s << " " << e << " " << dragX;
                    }
                }
            }
        }
    }
}

TEST(MarkerEdit, KeepBlockInside)
{
    const struct {
        ViewState in;
        int32_t s, e;
    } cases[] = {
        {state(100, 0, 99, 10, 20), 10, 20}, {state(100, 0, 99, -5, 20), 0, 20}, {state(100, 0, 99, 30, 20), 20, 20},
        {state(100, 0, 99, 10, 200), 10, 99}, {state(100, 0, 99, 150, 120), 99, 99}, {state(0, 0, 0, 3, 1), 0, 0},
    };
    for (const auto& c : cases) {
        const ViewState out = keepBlockInside(c.in);
        EXPECT_EQ(out.startMarker, c.s);
        EXPECT_EQ(out.finishMarker, c.e);
    }
}

// ---------------------------------------------------------------- scrolling past the edge

// 20 pixels right of the graph at 10 samples per pixel: 20 × 5 × 10 = 1000 frames a
// step, never past the other marker.
TEST(MarkerEdit, AutoScroll)
{
    const struct {
        ViewState view;
        Drag drag;
        int x;
        int32_t viewStart;  // −1: nothing happens
    } cases[] = {
        {state(100000, 0, 4000, 1000, 50000), Drag::FinishMarker, 435, 1000},
        {state(100000, 0, 4000, 1000, 50000), Drag::StartMarker, 435, 1000},
        {state(100000, 0, 4000, 1000, 4500), Drag::StartMarker, 435, 500},  // the end stops at the finish
        {state(100000, 0, 4000, 1000, 4000), Drag::StartMarker, 435, -1},
        {state(100000, 0, 4000, 1000, 3000), Drag::StartMarker, 435, -1},  // finish inside: no scrolling
        {state(100000, 0, 4000, 1000, 3000), Drag::FinishMarker, 416, 50},
        {state(100000, 50000, 54000, 10000, 52000), Drag::StartMarker, -5, 49000},
        {state(100000, 50000, 54000, 10000, 52000), Drag::FinishMarker, -5, 49000},
        {state(100000, 50000, 54000, 49500, 52000), Drag::FinishMarker, -5, 49500},  // the start stops at the start
        {state(100000, 50000, 54000, 51000, 52000), Drag::FinishMarker, -5, -1},
        {state(100000, 500, 4500, 0, 99999), Drag::FinishMarker, -5, 0},           // not before the sound
        {state(100000, 95000, 99000, 0, 99999), Drag::FinishMarker, 435, 95999},   // nor past its end
        {state(1000, 0, 200, 0, 999), Drag::FinishMarker, 435, 100},  // 2 pixels a sample: q is at least 1
        {state(100000, 0, 4000, 1000, 50000), Drag::FinishMarker, 300, -1},  // inside
        {state(100000, 0, 4000, 1000, 50000), Drag::MouseEdit, 435, -1},
        {state(100000, 0, 4000, 1000, 50000), Drag::None, 435, -1},
    };
    for (const auto& c : cases) {
        const auto v = autoScroll(c.view, kGraph, c.drag, c.x);
        EXPECT_EQ(v ? v->viewStart : -1, c.viewStart) << c.view.viewStart << " " << c.x;
        if (v) {
            EXPECT_EQ(v->viewEnd - v->viewStart, c.view.viewEnd - c.view.viewStart) << "the view keeps its length";
            EXPECT_EQ(v->startMarker, c.view.startMarker);
            EXPECT_EQ(v->finishMarker, c.view.finishMarker);
        }
    }
}

// ---------------------------------------------------------------- keys

TEST(MarkerEdit, ViewKeys)
{
    // n = 4001 frames in view: a page is 4001, a line 4001 ÷ 16 + 1 = 251.
    const ViewState v = state(100000, 20000, 24000, 30000, 40000);
    const struct {
        ViewKey key;
        bool ctrl, shift;
        int32_t viewStart;  // −1: nothing happens
    } cases[] = {
        {ViewKey::PageUp, false, false, 15999}, {ViewKey::PageDown, false, false, 24001},
        {ViewKey::Left, false, false, 19749},   {ViewKey::Right, false, false, 20251},
        {ViewKey::Home, false, false, 28000},   // centred on the start marker
        {ViewKey::End, false, false, 38000},    // on the finish marker
        {ViewKey::Home, true, false, 0},        {ViewKey::End, true, false, 95999},
        {ViewKey::PageUp, true, false, -1},     {ViewKey::Left, true, false, -1},
        {ViewKey::Right, true, false, -1},      {ViewKey::PageDown, true, false, -1},
        {ViewKey::Home, false, true, -1},       {ViewKey::End, true, true, -1},
        {ViewKey::PageDown, false, true, -1},
    };
    for (const auto& c : cases) {
        const auto after = keyMove(v, kStrip, c.key, c.ctrl, c.shift);
        EXPECT_EQ(after ? after->viewStart : -1, c.viewStart) << static_cast<int>(c.key) << c.ctrl << c.shift;
        if (after) {
            EXPECT_EQ(after->viewEnd - after->viewStart, 4000);
        }
    }
    // At the ends the view stops at the first or last whole view.
    EXPECT_EQ(keyMove(state(100000, 0, 4000, 1000, 2000), kStrip, ViewKey::Home, false, false), std::nullopt);
    EXPECT_EQ(keyMove(state(100000, 0, 4000, 1000, 99999), kStrip, ViewKey::End, false, false)->viewStart, 95999);
    EXPECT_EQ(keyMove(state(100000, 95999, 99999, 1000, 2000), kStrip, ViewKey::PageDown, false, false),
              std::nullopt);
    EXPECT_EQ(keyMove(ViewState{}, kStrip, ViewKey::PageDown, false, false), std::nullopt);
}

// ---------------------------------------------------------------- the cursor

TEST(MarkerEdit, PointerCursor)
{
    const ViewState v = state(10000, 0, 4000, 1000, 2000);  // sx 115, ex 215
    using C = PointerCursor;
    const struct {
        bool quickSelect;
        Drag drag;
        int x, y;
        bool editable;
        C cursor;
    } cases[] = {
        {true, Drag::None, 300, 100, false, C::Marker},    // anywhere in the graph
        {true, Drag::None, 300, 300, false, C::Arrow},     // outside
        {true, Drag::StartMarker, 500, 100, false, C::Keep},
        {false, Drag::None, 124, 100, false, C::Marker},   // within 9 of the start's line
        {false, Drag::None, 125, 100, false, C::Arrow},
        {false, Drag::None, 206, 100, false, C::Marker},
        {false, Drag::None, 205, 100, false, C::Arrow},
        {false, Drag::None, 115, 300, false, C::Arrow},
        {false, Drag::StartMarker, 300, 100, false, C::Keep},
        {false, Drag::None, 300, 100, true, C::Pencil},
        {true, Drag::None, 300, 100, true, C::Pencil},
        {true, Drag::MouseEdit, 900, 900, false, C::Pencil},
        {true, Drag::None, 300, 300, true, C::Arrow},      // the pencil only inside the graph
    };
    for (const auto& c : cases)
        EXPECT_EQ(pointerCursor(v, kGraph, c.quickSelect, c.drag, c.x, c.y, c.editable), c.cursor)
            << c.quickSelect << " " << c.x << "," << c.y;
    // An empty sound: only the arrow.
    EXPECT_EQ(pointerCursor(ViewState{}, kGraph, true, Drag::None, 300, 100, false), C::Arrow);
    // A line outside the graph does not count.
    EXPECT_EQ(pointerCursor(state(10000, 2000, 6000, 1000, 2500), kGraph, false, Drag::None, 15, 100, false),
              C::Arrow);
}

// ---------------------------------------------------------------- the pencil

// At 2 pixels per sample the pencil never shows; at 3 it shows within one pixel of the
// line. A zero sample's line runs along the middle (row 105 of a mono graph).
TEST(MarkerEdit, WhereAMouseEditCanStart)
{
    auto mono = makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(1000, 0));
    const struct {
        int32_t viewEnd;  // from 0
        int y;
        bool editable;
    } cases[] = {
        {100, 105, true},  {100, 106, true},  {100, 104, true}, {100, 107, false}, {100, 103, false},
        {133, 105, true},                      // 400 ≥ 3 × 133
        {134, 105, false},                     // 400 < 3 × 134
        {200, 105, false},                     // 2 pixels a sample
    };
    for (const auto& c : cases) {
        const ViewState v = state(1000, 0, c.viewEnd, 0, 999);
        EXPECT_EQ(editHitTest(*mono, v, kGraph, 100, c.y).has_value(), c.editable) << c.viewEnd << " " << c.y;
    }
    const ViewState v = state(1000, 0, 100, 0, 999);
    EXPECT_FALSE(editHitTest(*mono, v, kGraph, 10, 105)) << "outside the graph";
    EXPECT_FALSE(editHitTest(*mono, state(1000, 5, 5, 0, 999), kGraph, 100, 105)) << "a one-frame view";

    // Stereo: the upper half is the left channel's (middle row 54), the lower the
    // right's (middle row 156).
    std::vector<int32_t> frames;
    for (int i = 0; i < 1000; ++i) frames.insert(frames.end(), {0, 0});
    auto stereo = makeTestSound(SampleWidth::Bits8, 2, 8000, frames);
    auto upper = editHitTest(*stereo, v, kGraph, 100, 54);
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->channel, 0);
    EXPECT_EQ(upper->band, (Rect{15, 5, 415, 103}));
    auto lower = editHitTest(*stereo, v, kGraph, 100, 156);
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->channel, 1);
    EXPECT_EQ(lower->band, (Rect{15, 107, 415, 205}));
    EXPECT_FALSE(editHitTest(*stereo, v, kGraph, 100, 105));

    // A full-scale sample's line: 16-bit 32767 is −(32767 × 200) ÷ 65535 = −99 above.
    std::vector<int32_t> loud(1000, 0);
    loud[10] = 32767;
    auto peak = makeTestSound(SampleWidth::Bits16, 1, 8000, loud);
    EXPECT_TRUE(editHitTest(*peak, v, kGraph, 55, 6));  // frame 10 is under x 55 … 58
    EXPECT_FALSE(editHitTest(*peak, v, kGraph, 55, 105));
    EXPECT_FALSE(editHitTest(*peak, v, kGraph, 59, 6));
}

// The value from the pencil's height: the bottom is the most negative value, the top
// the most positive.
TEST(MarkerEdit, MouseEditValues)
{
    const ViewState v = state(1000, 0, 100, 0, 999);
    const EditTarget whole{kGraph, 0};
    const struct {
        SampleWidth width;
        int y;
        int32_t value;
    } cases[] = {
        {SampleWidth::Bits16, 5, 32767},   {SampleWidth::Bits16, 205, -32768}, {SampleWidth::Bits16, 105, -1},
        {SampleWidth::Bits16, 55, 16383},  {SampleWidth::Bits16, -50, 32767},  {SampleWidth::Bits16, 900, -32768},
        {SampleWidth::Bits8, 5, 255},      {SampleWidth::Bits8, 205, 0},       {SampleWidth::Bits8, 105, 127},
        {SampleWidth::Bits8, 155, 63},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> samples(1000, 12000);
        auto sound = makeTestSound(c.width, 1, 8000, samples);
        const auto step = mouseEditStep(*sound, v, kGraph, whole, 55, c.y);
        ASSERT_TRUE(step) << c.y;
        EXPECT_EQ(step->frame, 10);
        EXPECT_EQ(step->channel, 0);
        EXPECT_EQ(step->value, c.value) << c.y;
    }
}

// The lines painted over and drawn anew around the edited sample: from (xi, y of i − 1)
// to (xi + 1, y), to (xn, y), to (xn + 1, y of i + 1).
TEST(MarkerEdit, MouseEditLines)
{
    std::vector<int32_t> samples(1000, 0);
    samples[9] = -32768;  // y 205
    samples[11] = 32767;  // y 6
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 8000, samples);
    const ViewState v = state(1000, 0, 100, 0, 999);
    const EditTarget whole{kGraph, 0};
    // Frame 10 lies under x 55 … 58 (xi 55, xn 59).
    auto step = mouseEditStep(*sound, v, kGraph, whole, 57, 30);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->frame, 10);
    ASSERT_EQ(step->oldLine.size(), 4);
    const Point oldLine[] = {{55, 205}, {56, 105}, {59, 105}, {60, 6}};
    // The pointer at 30 stores 24575, whose line is at 105 − 74 = 31.
    const Point newLine[] = {{55, 205}, {56, 31}, {59, 31}, {60, 6}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(step->oldLine[i], oldLine[i]) << i;
        EXPECT_EQ(step->newLine[i], newLine[i]) << i;
    }
    // Where the line already is, nothing to do.
    EXPECT_FALSE(mouseEditStep(*sound, v, kGraph, whole, 57, 105));
    // Outside the band's left … right − 1 nothing either.
    EXPECT_FALSE(mouseEditStep(*sound, v, kGraph, whole, 415, 30));
    EXPECT_FALSE(mouseEditStep(*sound, v, kGraph, whole, 14, 30));

    // At the view's start the line starts at the sample's own height; at its end there is
    // no following sample.
    step = mouseEditStep(*sound, v, kGraph, whole, 15, 30);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->frame, 0);
    EXPECT_EQ(step->oldLine[0], (Point{15, 105}));
    step = mouseEditStep(*sound, v, kGraph, whole, 414, 30);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->frame, 99);
    EXPECT_EQ(step->oldLine.size(), 3);

    // Stereo, the lower half: the right channel's sample, in the lower band.
    std::vector<int32_t> frames;
    for (int i = 0; i < 1000; ++i) frames.insert(frames.end(), {1000, -1000});
    auto stereo = makeTestSound(SampleWidth::Bits16, 2, 8000, frames);
    const EditTarget lower{{15, 107, 415, 205}, 1};
    step = mouseEditStep(*stereo, v, kGraph, lower, 57, 300);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->channel, 1);
    EXPECT_EQ(step->value, -32768) << "y held to the band's bottom";
    EXPECT_EQ(step->newLine[1].y, 205);
}
