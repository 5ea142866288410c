// The Cue Points dialog's lines, their order, and where Set may put a marker.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cue_list.h"
#include "core/sound.h"
#include "support/fakes.h"
#include "view/cue_lines.h"

using namespace sonorell;
using namespace sonorell::view;

namespace {

CuePoint cue(int32_t id, int32_t position, std::string name = "New")
{
    return CuePoint{id, position, std::move(name), ""};
}

TEST(CueLines, TimeIdAndTheFirstTwentyCharactersOfTheName)
{
    const struct {
        CuePoint cue;
        int32_t rate;
        const char* line;
    } cases[] = {
        {cue(3, 100000), 44100, "000:02.267  0000003 - New"},
        {cue(0, 0), 8000, "000:00.000  0000000 - New"},
        {cue(12, 44100 * 125 + 44), 44100, "002:05.000  0000012 - New"},  // 0.99 ms is cut, not rounded
        {cue(7, 11025 * 3599 + 11024), 11025, "059:59.999  0000007 - New"},
        {cue(1, 100, "A name longer than twenty characters"), 1000, "000:00.100  0000001 - A name longer than t"},
        {cue(1, 100, ""), 1000, "000:00.100  0000001 - "},
        // Characters, not bytes; names that are no UTF-8 read as Windows-1252.
        {cue(2, 0, "\xc3\xa9t\xc3\xa9 \xe2\x98\x80 \xc3\xa9t\xc3\xa9 \xe2\x98\x80 \xc3\xa9t\xc3\xa9 \xe2\x98\x80 \xc3\xa9t\xc3\xa9"), 8000,
         "000:00.000  0000002 - \xc3\xa9t\xc3\xa9 \xe2\x98\x80 \xc3\xa9t\xc3\xa9 \xe2\x98\x80 \xc3\xa9t\xc3\xa9 \xe2\x98\x80 "
         "\xc3\xa9t"},
        {cue(4, 0, "Caf\xe9 \x80"), 8000, "000:00.000  0000004 - Caf\xc3\xa9 \xe2\x82\xac"},
        // Later than 999 minutes (low rates only): more minute digits; before frame 0: a sign.
        {cue(5, 2000000000), 4000, "8333:20.000  0000005 - New"},
        {cue(6, -4000), 4000, "-000:01.000  0000006 - New"},
    };
    for (const auto& c : cases) EXPECT_EQ(cueLineText(c.cue, c.rate), c.line) << c.line;
    // The id begins at index 12 while the time field has its twelve characters.
    EXPECT_EQ(cueLineText(cue(42, 123456), 22050).substr(12, 7), "0000042");
}

TEST(CueLines, OrderIsTimeThenId)
{
    const int32_t rate = 4000;
    std::vector<CuePoint> cues = {cue(10000000, 8000), cue(9, 8000), cue(2, 2000000000), cue(3, 999 * 60 * 4000),
                                  cue(1, 4), cue(0, 7)};
    std::sort(cues.begin(), cues.end(),
              [&](const CuePoint& a, const CuePoint& b) { return cueLineKey(a, rate) < cueLineKey(b, rate); });
    std::vector<int32_t> ids;
    for (const CuePoint& c : cues) ids.push_back(c.id);
    // Frames 4 and 7 both show 000:00.001: the lower id first; a text sort would put the
    // 8333-minute cue before the 999-minute one and id 10000000 before 9.
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 9, 10000000, 3, 2}));
}

TEST(CueLines, SetPlacesAMarkerOnlyWhereTheBlockStaysWhole)
{
    const struct {
        int32_t position;
        bool start;
        MarkerPlacement result;
        int32_t newStart;
        int32_t newFinish;
    } cases[] = {
        {100, true, MarkerPlacement::Moved, 100, 800},
        {799, true, MarkerPlacement::Moved, 799, 800},
        {800, true, MarkerPlacement::StartAfterFinish, 200, 800},  // never equal to the finish
        {900, true, MarkerPlacement::StartAfterFinish, 200, 800},
        {-5, true, MarkerPlacement::StartOutside, 200, 800},
        {999, false, MarkerPlacement::Moved, 200, 999},
        {201, false, MarkerPlacement::Moved, 200, 201},
        {200, false, MarkerPlacement::FinishBeforeStart, 200, 800},
        {1000, false, MarkerPlacement::FinishOutside, 200, 800},
    };
    for (const auto& c : cases) {
        auto s = sonorell::testing::makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(1000, 0));
        s->startMarker = 200;
        s->finishMarker = 800;
        s->setModified(false);
        EXPECT_EQ(placeMarker(*s, c.position, c.start), c.result) << c.position;
        EXPECT_EQ(s->startMarker, c.newStart) << c.position;
        EXPECT_EQ(s->finishMarker, c.newFinish) << c.position;
        EXPECT_FALSE(s->modified);
    }
    EXPECT_EQ(markerPlacementMessage(MarkerPlacement::StartAfterFinish), "Cannot place start marker after finish marker.");
    EXPECT_EQ(markerPlacementMessage(MarkerPlacement::FinishBeforeStart), "Cannot place finish marker before start marker.");
    EXPECT_EQ(markerPlacementMessage(MarkerPlacement::FinishOutside), "Cannot place finish marker outside file limits.");
    EXPECT_EQ(markerPlacementMessage(MarkerPlacement::StartOutside), "Cannot place start marker outside file limits.");
    EXPECT_EQ(markerPlacementMessage(MarkerPlacement::Moved), "");
}

}  // namespace
