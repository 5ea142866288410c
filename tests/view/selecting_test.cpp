// Marking blocks: by dragging, Select all, the marker keys, typed times and the cue jumps.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/cue_list.h"
#include "view/marker_edit.h"

using namespace sonorell;
using namespace sonorell::view;

namespace {

const Rect kGraph{15, 5, 415, 300};  // w = 400

struct Block {
    int32_t s, e;
    friend bool operator==(const Block&, const Block&) = default;
};
std::ostream& operator<<(std::ostream& os, const Block& b) { return os << b.s << " … " << b.e; }
Block blockOf(const ViewState& v) { return {v.startMarker, v.finishMarker}; }

TEST(Selecting, DraggingMarksFromThePressToThePointer)
{
    // 100 frames a pixel from 10000: x = 15 + (frame − 10000) ÷ 100.
    const ViewState v{100000, 10000, 50000, 20000, 30000};
    const struct {
        int32_t anchor;
        int x;
        Block block;
    } cases[] = {
        {12000, 115, {12000, 20000}},  // to the right
        {12000, 25, {11000, 12000}},   // to the left: the anchor becomes the finish
        {12000, 35, {12000, 12000}},   // back on the anchor: one frame
        {12000, 900, {12000, 50000}},  // past the graph: up to the view's end
        {12000, -50, {10000, 12000}},  // and its start
    };
    for (const auto& c : cases) EXPECT_EQ(blockOf(blockTo(v, kGraph, c.anchor, c.x)), c.block) << c.x;
    // The view is left as it was.
    const ViewState after = blockTo(v, kGraph, 12000, 115);
    EXPECT_EQ(after.viewStart, 10000);
    EXPECT_EQ(after.viewEnd, 50000);
}

TEST(Selecting, SelectAll)
{
    const auto v = selectAll({1000, 0, 999, 10, 20});
    ASSERT_TRUE(v);
    EXPECT_EQ(blockOf(*v), (Block{0, 999}));
    EXPECT_FALSE(selectAll(*v)) << "already the whole sound";
    EXPECT_FALSE(selectAll({0, 0, 0, 0, 0}));
}

TEST(Selecting, MarkerKeys)
{
    // 100 frames a pixel; the block 20000 … 30000 in the view 10000 … 50000.
    const ViewState v{100000, 10000, 50000, 20000, 30000};
    const struct {
        ViewKey key;
        bool start;
        Block block;
        int32_t viewStart;
    } cases[] = {
        {ViewKey::Right, false, {20000, 30100}, 10000},
        {ViewKey::Left, false, {20000, 29900}, 10000},
        {ViewKey::Home, false, {10000, 10000}, 10000},  // the finish before the start takes it along
        {ViewKey::End, false, {20000, 50000}, 10000},
        {ViewKey::Right, true, {20100, 30000}, 10000},
        {ViewKey::Left, true, {19900, 30000}, 10000},
        {ViewKey::Home, true, {10000, 30000}, 10000},
        {ViewKey::End, true, {50000, 50000}, 10000},    // the start past the finish takes it along
    };
    for (const auto& c : cases) {
        const auto after = keyMarker(v, kGraph, c.key, c.start);
        ASSERT_TRUE(after) << int(c.key) << c.start;
        EXPECT_EQ(blockOf(*after), c.block) << int(c.key) << c.start;
        EXPECT_EQ(after->viewStart, c.viewStart) << int(c.key) << c.start;
    }
    EXPECT_FALSE(keyMarker(v, kGraph, ViewKey::PageUp, false)) << "only the arrows, Home and End";

    // A marker moved out of the view takes the view along, to the edge it crossed.
    const ViewState atEdge{100000, 10000, 50000, 20000, 49950};
    auto after = keyMarker(atEdge, kGraph, ViewKey::Right, false);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->finishMarker, 50050);
    EXPECT_EQ(after->viewEnd, 50050);
    EXPECT_EQ(after->viewEnd - after->viewStart, 40000);
    // Never outside the sound; a step of at least a frame when zoomed in.
    after = keyMarker({100000, 0, 99999, 0, 99999}, kGraph, ViewKey::Right, false);
    EXPECT_FALSE(after) << "already at the last frame";
    after = keyMarker({100000, 100, 110, 100, 105}, kGraph, ViewKey::Left, false);
    ASSERT_TRUE(after);
    EXPECT_EQ(blockOf(*after), (Block{100, 104}));
    EXPECT_FALSE(keyMarker({0, 0, 0, 0, 0}, kGraph, ViewKey::Right, false));
}

TEST(Selecting, TypedBlocks)
{
    const ViewState v{441000, 0, 440999, 44100, 88200};  // 10 s at 44.1 kHz; the block 1 s … 2 s
    const int32_t rate = 44100;
    constexpr auto C = TimeFormat::Clock;
    const struct {
        TimeFormat format;
        const char* start;
        const char* finish;
        BlockEntry entry;
        Block block;
    } cases[] = {
        {C, "0:00:01.000", "0:00:02.000", BlockEntry::Ok, {44100, 88200}},  // as shown: unchanged
        {C, "0:00:00.5", "3.25", BlockEntry::Ok, {22050, 143325}},
        {TimeFormat::Seconds, "9.999", "9.99997", BlockEntry::Ok, {440956, 440999}},
        {TimeFormat::Frames, "0", "440999", BlockEntry::Ok, {0, 440999}},
        {C, "later", "3", BlockEntry::StartNotATime, {}},
        {C, "1", "", BlockEntry::FinishNotATime, {}},
        {C, "11", "12", BlockEntry::StartOutside, {}},
        {C, "1", "0:00:10.000", BlockEntry::FinishOutside, {}},
        {C, "3", "2", BlockEntry::StartAfterFinish, {}},
    };
    for (const auto& c : cases) {
        const TypedBlock t = typedBlock(v, rate, c.format, c.start, c.finish);
        EXPECT_EQ(t.entry, c.entry) << c.start << " " << c.finish;
        if (c.entry == BlockEntry::Ok) {
            EXPECT_EQ((Block{t.start, t.finish}), c.block) << c.start;
        }
        EXPECT_EQ(blockEntryMessage(t.entry, c.format, v, rate).empty(), c.entry == BlockEntry::Ok);
    }
    // A marker between two milliseconds keeps its frame when its text is left as shown.
    const ViewState odd{441000, 0, 440999, 44123, 88222};
    const TypedBlock kept = typedBlock(odd, rate, C, formatTime(44123, rate, C), formatTime(88222, rate, C));
    EXPECT_EQ((Block{kept.start, kept.finish}), (Block{44123, 88222}));
    EXPECT_EQ(blockEntryMessage(BlockEntry::StartNotATime, C, v, rate), "Start is not a time in h:mm:ss.mmm.");
    EXPECT_EQ(blockEntryMessage(BlockEntry::FinishOutside, TimeFormat::Classic, v, rate),
              "Finish lies beyond the end of the sound (9.999).");

    // Placing it: the view goes to the start when that is out of sight.
    const ViewState zoomed{441000, 0, 4000, 10, 20};
    ViewState placed = placeBlock(zoomed, 100000, 200000);
    EXPECT_EQ(blockOf(placed), (Block{100000, 200000}));
    EXPECT_EQ(placed.viewStart, 98000);
    EXPECT_EQ(placed.viewEnd, 102000);
    placed = placeBlock(zoomed, 1000, 2000);
    EXPECT_EQ(placed.viewStart, 0) << "in sight: the view stays";
}

TEST(Selecting, CueJumps)
{
    CueList cues;
    for (int32_t p : {5000, -20, 900, 70000, 3000, 999999}) ASSERT_TRUE(cues.add("c", "", p));
    const ViewState v{100000, 0, 9999, 2000, 4000};
    const struct {
        int32_t from;
        bool forward;
        std::optional<int32_t> to;
    } cases[] = {
        {2000, true, 3000}, {3000, true, 5000}, {5000, true, 70000}, {70000, true, std::nullopt},
        {2000, false, 900}, {900, false, std::nullopt},  // a cue before the sound's start is passed over
        {99999, false, 70000},                          // and one beyond its end
    };
    for (const auto& c : cases) {
        ViewState from = v;
        from.startMarker = c.from;
        from.finishMarker = std::max(c.from, v.finishMarker);
        const auto after = jumpToCue(from, cues, c.forward);
        EXPECT_EQ(after ? std::optional<int32_t>(after->startMarker) : std::nullopt, c.to) << c.from << c.forward;
    }
    // The finish stays unless the start passes it; a cue out of sight centres the view.
    auto after = jumpToCue(v, cues, true);
    ASSERT_TRUE(after);
    EXPECT_EQ(blockOf(*after), (Block{3000, 4000}));
    EXPECT_EQ(after->viewStart, 0);
    ViewState late = v;
    late.startMarker = 5000;
    late.finishMarker = 6000;
    after = jumpToCue(late, cues, true);
    ASSERT_TRUE(after);
    EXPECT_EQ(blockOf(*after), (Block{70000, 70000}));
    EXPECT_EQ(after->viewStart, 70000 - 4999);
    EXPECT_EQ(after->viewEnd - after->viewStart, 9999);
    EXPECT_FALSE(jumpToCue(v, CueList{}, true));
}

}  // namespace
