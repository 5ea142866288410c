/*
 * Builds the text and sort key of a cue list line, and moves a sound's start or finish marker,
 * naming the reason when it cannot. Text and key both come from lineTime, so lines sort by the
 * millisecond they show, with the id breaking ties. placeMarker changes the sound only when the
 * new pair is valid.
 */
#include "view/cue_lines.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/cue_list.h"
#include "core/sound.h"
#include "core/text_encoding.h"

namespace sonorell::view {

namespace {

// The time a line shows: whole seconds and milliseconds, both cut toward zero.
struct LineTime {
    bool negative = false;
    int64_t seconds = 0;  // whole seconds, without sign
    int64_t ms = 0;
};

LineTime lineTime(int32_t position, int32_t rate)
{
    LineTime t;
    // A rate of zero or below shows 0. For example, 66150 at 44100 gives 1.5 s (1 s, 500 ms), and
    // −22050 gives negative, 0 s, 500 ms.
    const double seconds = rate > 0 ? static_cast<double>(position) / rate : 0.0;
    t.negative = seconds < 0.0;
    const double magnitude = std::fabs(seconds);
    const double whole = std::trunc(magnitude);
    t.seconds = static_cast<int64_t>(whole);
    t.ms = static_cast<int64_t>((magnitude - whole) * 1000.0);
    return t;
}

}  // namespace

std::string cueLineText(const CuePoint& cue, int32_t rate)
{
    const LineTime t = lineTime(cue.position, rate);
    char head[96];
    // Example: 125.25 s with id 3 gives "002:05.250  0000003 - ". Minutes are padded to three
    // digits, not cut to them.
    std::snprintf(head, sizeof head, "%s%03" PRId64 ":%02" PRId64 ".%03" PRId64 "  %07" PRId32 " - ",
                  t.negative ? "-" : "", t.seconds / 60, t.seconds % 60, t.ms, cue.id);
    const std::string name = bytesToUtf8(cue.name);
    // The name is converted from its bytes to UTF-8, then cut to 20 by utf8Prefix.
    return head + std::string(utf8Prefix(name, 20));
}

CueLineKey cueLineKey(const CuePoint& cue, int32_t rate)
{
    const LineTime t = lineTime(cue.position, rate);
    // The key is signed milliseconds, so −0.5 s gives −500.
    const int64_t ms = t.seconds * 1000 + t.ms;
    return CueLineKey{t.negative ? -ms : ms, cue.id};
}

MarkerPlacement placeMarker(Sound& sound, int32_t position, bool startMarker)
{
    // The marker not being moved keeps its current value.
    const int32_t start = startMarker ? position : sound.startMarker;
    const int32_t finish = startMarker ? sound.finishMarker : position;
    // This needs 0 ≤ start < finish < frameCount: with frameCount 1000 and finish 400, a start of
    // 400 is refused.
    if (start >= 0 && start < finish && finish < sound.frameCount) {
        sound.startMarker = start;
        sound.finishMarker = finish;
        return MarkerPlacement::Moved;
    }
    // Any refused start that is not negative is reported as after the finish, even one past the
    // end.
    if (startMarker) return start < 0 ? MarkerPlacement::StartOutside : MarkerPlacement::StartAfterFinish;
    // A refused finish below frameCount, a negative one included, is reported as before the start.
    return position < sound.frameCount ? MarkerPlacement::FinishBeforeStart : MarkerPlacement::FinishOutside;
}

std::string markerPlacementMessage(MarkerPlacement placement)
{
    switch (placement) {
    case MarkerPlacement::Moved: return {};
    case MarkerPlacement::StartAfterFinish: return "Cannot place start marker after finish marker.";
    case MarkerPlacement::FinishBeforeStart: return "Cannot place finish marker before start marker.";
    case MarkerPlacement::FinishOutside: return "Cannot place finish marker outside file limits.";
    case MarkerPlacement::StartOutside: return "Cannot place start marker outside file limits.";
    }
    // This is reached only by a value outside the enumerators.
    return {};
}

}  // namespace sonorell::view
