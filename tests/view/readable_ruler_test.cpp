// The ruler once a time format is chosen: labels that are never cut at the band's edges
// and never run into each other or into a cue's flag, in each format; the cue flags; and
// the zoom field of the status with what the newer options add.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cue_list.h"
#include "support/fakes.h"
#include "view/ruler.h"
#include "view/status_text.h"

using namespace sonorell;
using namespace sonorell::view;

namespace {

// The label font's advances: six pixels a character (its digits are), five for a colon
// or a point, eight for others wider.
int widthOf(std::string_view text)
{
    int w = 0;
    for (char c : text) w += (c == ':' || c == '.') ? 5 : (c >= '0' && c <= '9') ? 6 : 8;
    return w;
}

ViewState viewOf(int32_t frames, int32_t s, int32_t e) { return {frames, s, e, 0, 0}; }

// Every label inside the band, apart from the next by the gap, and clear of every flag.
void expectReadable(const Ruler& r, const Rect& band, const std::string& what)
{
    int lastRight = band.left - 1000;
    for (const RulerLabel& l : r.labels) {
        const int right = l.x + widthOf(l.text) - 1;
        EXPECT_GE(l.x, band.left) << what << " '" << l.text << "'";
        EXPECT_LE(right, band.right) << what << " '" << l.text << "'";
        EXPECT_GT(l.x, lastRight + kLabelGap) << what << " '" << l.text << "'";
        lastRight = right;
        for (const CueFlag& f : r.flags) {
            const int fl = std::min(f.x, f.box.left), fr = std::max(f.x, f.box.right);
            EXPECT_TRUE(right < fl || l.x > fr) << what << " '" << l.text << "' meets a flag at " << f.x;
        }
    }
    for (const RulerTick& t : r.ticks) {
        EXPECT_GE(t.x, band.left) << what;
        EXPECT_LE(t.x, band.right) << what;
    }
}

TEST(ReadableRuler, LabelsInEachFormat)
{
    const Rect band{15, 441, 415, 457};  // w = 400
    const struct {
        ViewState view;
        int32_t rate;
        TimeFormat format;
        std::vector<std::string> firstLabels;
        double major;
    } cases[] = {
        {viewOf(8001, 0, 4000), 8000, TimeFormat::Seconds, {"0.00", "0.05", "0.10"}, 0.05},
        {viewOf(8001, 0, 4000), 8000, TimeFormat::Clock, {"0:00:00.0", "0:00:00.1", "0:00:00.2"}, 0.1},
        {viewOf(8001, 0, 4000), 8000, TimeFormat::Frames, {"0", "500", "1000"}, 500},
        {viewOf(441001, 0, 441000), 44100, TimeFormat::Seconds, {"0", "1", "2"}, 1},
        {viewOf(158760000, 0, 158759999), 44100, TimeFormat::Clock, {"0:00:00", "0:10:00", "0:20:00"}, 600},
        {viewOf(158760000, 0, 158759999), 44100, TimeFormat::Seconds, {"0", "500", "1000"}, 500},
        {viewOf(158760000, 0, 158759999), 44100, TimeFormat::Frames, {"0", "50000000", "100000000"}, 5e7},
        // A view from 12.345 s: the first label at the first round time in it.
        {viewOf(441000, 544414, 588514), 44100, TimeFormat::Clock, {"0:00:12.4", "0:00:12.6", "0:00:12.8"}, 0.2},
    };
    for (const auto& c : cases) {
        Ruler r;
        ASSERT_TRUE(buildReadableRuler(c.view, c.rate, band, c.format, nullptr, widthOf, r));
        const std::string what = std::to_string(int(c.format)) + "/" + std::to_string(c.view.viewEnd);
        EXPECT_DOUBLE_EQ(r.major, c.major) << what;
        ASSERT_GE(r.labels.size(), c.firstLabels.size()) << what;
        for (std::size_t i = 0; i < c.firstLabels.size(); ++i) EXPECT_EQ(r.labels[i].text, c.firstLabels[i]) << what;
        EXPECT_EQ(r.labels[0].y, band.top + 3);
        expectReadable(r, band, what);
        // The spacing is the finest at which the widest label fits: half of it would not.
        EXPECT_TRUE(r.flags.empty());
    }
}

TEST(ReadableRuler, NoLabelIsCutOrRunsIntoAnother)
{
    // Sweep views across an hour and widths, in every format.
    for (int width : {69, 150, 400, 1569}) {
        const Rect band{15, 100, 15 + width, 116};
        for (TimeFormat f : {TimeFormat::Seconds, TimeFormat::Clock, TimeFormat::Frames}) {
            for (int32_t start : {0, 1, 44099, 5000000, 150000000}) {
                for (int32_t length : {10, 999, 44100, 3000000, 8759999}) {
                    if (int64_t{start} + length >= 158760000) continue;
                    Ruler r;
                    ASSERT_TRUE(buildReadableRuler(viewOf(158760000, start, start + length), 44100, band, f, nullptr,
                                                   widthOf, r));
                    const std::string what = std::to_string(width) + " " + std::to_string(int(f)) + " " +
                                             std::to_string(start) + "+" + std::to_string(length);
                    expectReadable(r, band, what);
                    if (width >= 150) {
                        EXPECT_FALSE(r.labels.empty()) << what;
                    }
                }
            }
        }
    }
    // A label whose tick is near the right edge ends at the edge instead of being cut.
    const Rect band{15, 100, 215, 116};
    Ruler r;
    ASSERT_TRUE(buildReadableRuler(viewOf(100000, 0, 20000), 1000, band, TimeFormat::Seconds, nullptr, widthOf, r));
    ASSERT_FALSE(r.labels.empty());
    EXPECT_EQ(r.labels.back().x + widthOf(r.labels.back().text) - 1, band.right) << r.labels.back().text;
}

TEST(ReadableRuler, CueFlags)
{
    const Rect band{15, 441, 415, 457};
    CueList cues;
    ASSERT_TRUE(cues.add("Verse", "", 8000));          // 2 s of 10: x = 95
    ASSERT_TRUE(cues.add("", "", 20000));              // no name: "Cue 1", x = 215, left of its pole
    ASSERT_TRUE(cues.add("A long name", "", 21000));   // x = 225, room enough on its right
    ASSERT_TRUE(cues.add("Squeezed name", "", 37000)); // x = 385: cut to the room on its left
    ASSERT_TRUE(cues.add("End", "", 40000));           // at the right edge: left of its pole
    ASSERT_TRUE(cues.add("Outside", "", 45000));       // beyond the view: no flag
    Ruler r;
    ASSERT_TRUE(buildReadableRuler(viewOf(45000, 0, 40000), 4000, band, TimeFormat::Seconds, &cues, widthOf, r));
    struct Flag {
        int x;
        const char* text;
        int left, right;
    };
    const Flag expected[] = {
        {95, "Verse", 96, 96 + widthOf("Verse") + 4 - 1},
        {215, "Cue 1", 215 - widthOf("Cue 1") - 4, 214},
        {225, "A long name", 226, 226 + widthOf("A long name") + 4 - 1},
        {385, "Squeeze", 384 - widthOf("Squeeze") - 4 + 1, 384},
        {415, "End", 415 - widthOf("End") - 4, 414},
    };
    ASSERT_EQ(r.flags.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(r.flags[i].x, expected[i].x) << i;
        EXPECT_EQ(r.flags[i].text, expected[i].text) << i;
        EXPECT_EQ(r.flags[i].box.left, expected[i].left) << i;
        EXPECT_EQ(r.flags[i].box.right, expected[i].right) << i;
        EXPECT_EQ(r.flags[i].box.top, band.top + 2);
        EXPECT_EQ(r.flags[i].box.bottom, band.bottom - 1);
        if (i > 0) {
            EXPECT_GT(r.flags[i].box.left, std::max(r.flags[i - 1].x, r.flags[i - 1].box.right)) << i;
        }
    }
    expectReadable(r, band, "flags");
    EXPECT_FALSE(r.labels.empty());
}

TEST(ZoomField, WhatTheNewerOptionsAdd)
{
    auto s = sonorell::testing::makeTestSound(SampleWidth::Bits16, 2, 44100, std::vector<int32_t>(2 * 441000, 0));
    s->startMarker = 44100;
    s->finishMarker = 2745225;
    const struct {
        int gain;
        TimeFormat format;
        std::optional<int64_t> pointer;
        const char* text;
    } cases[] = {
        {1, TimeFormat::Classic, 5, "Zoom:  1 : 10      "},  // exactly the first release's
        {4, TimeFormat::Classic, std::nullopt, "Zoom:  1 : 10        \u00D74"},
        {1, TimeFormat::Clock, std::nullopt, "Zoom:  1 : 10         Block 0:00:01.000 - 0:01:02.250"},
        {1, TimeFormat::Seconds, 88200, "Zoom:  1 : 10         Block 1.000 - 62.250   Pointer 2.000"},
        {2, TimeFormat::Frames, 7, "Zoom:  1 : 10        \u00D72   Block 44100 - 2745225   Pointer 7"},
    };
    for (const auto& c : cases) EXPECT_EQ(zoomFieldText(*s, 10.0, 0, c.gain, c.format, c.pointer), c.text);
    auto empty = sonorell::testing::makeTestSound(SampleWidth::Bits16, 1, 8000, {});
    EXPECT_EQ(zoomFieldText(*empty, 1.0, 0, 4, TimeFormat::Clock, 3), "Undefined");
}

// A field too narrow for the zoom text: the zoom shortens first, then the additions go
// from the last; the colons of the times are not taken for the zoom's.
TEST(ZoomField, ShorterFormsDropTheAdditionsFromTheLast)
{
    using Forms = std::vector<std::string>;
    EXPECT_EQ(shorterZoomTexts("Zoom:  1 : 0.25"), (Forms{"Zoom: 1 : 0.25", "1 : 0.25", "0.25"}));
    EXPECT_EQ(shorterZoomTexts("Zoom:  1 : 10      "), (Forms{"Zoom: 1 : 10", "1 : 10", "10"}));
    const std::string clock = "Block 0:00:01.000 - 0:01:02.250";
    const std::string pointer = "Pointer 0:00:00.007";
    EXPECT_EQ(shorterZoomTexts("Zoom:  1 : 10        \u00D72   " + clock + "   " + pointer),
              (Forms{"Zoom: 1 : 10   \u00D72   " + clock + "   " + pointer,
                     "1 : 10   \u00D72   " + clock + "   " + pointer, "1 : 10   \u00D72   " + clock,
                     "1 : 10   \u00D72", "1 : 10", "10"}));
    EXPECT_EQ(shorterZoomTexts("Zoom:  1 : 10         " + clock),
              (Forms{"Zoom: 1 : 10   " + clock, "1 : 10   " + clock, "1 : 10", "10"}));
    EXPECT_TRUE(shorterZoomTexts("Undefined").empty());
}

}  // namespace
