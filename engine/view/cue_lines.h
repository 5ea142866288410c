#pragma once
// The Cue Points dialog's list and its Set button, without the widgets.
//
// A cue's line is "%03d:%02d.%03d  %07ld - %.20s": minutes, seconds and milliseconds of its
// position, its id and the first 20 characters of its name, for example
// "000:02.267  0000003 - New" for frame 100000 at 44100 Hz. The time field is 12
// characters for any cue up to 999 minutes; later cues (only at low rates) get more minute
// digits. Lines stand in the order of their time, and at the same time in the order of
// their ids; the dialog keeps that order with cueLineOrder rather than comparing texts,
// which would put a cue at 1000 minutes before one at 999 and id 10000000 before 9999999.

#include <cstdint>
#include <string>
#include <string_view>

namespace sonorell {
struct CuePoint;
class Sound;
}

namespace sonorell::view {

// The line of a cue of a sound at `rate` frames per second. Names are shown as UTF-8
// (bytes that are no UTF-8 as Windows-1252).
std::string cueLineText(const CuePoint& cue, int32_t rate);

// What a line is sorted by: the milliseconds it shows (negative before the start of the
// sound), then the id.
struct CueLineKey {
    int64_t milliseconds = 0;
    int32_t id = 0;
    auto operator<=>(const CueLineKey&) const = default;
};
CueLineKey cueLineKey(const CuePoint& cue, int32_t rate);

// Set: moves the start marker (or the finish marker) onto `position` when start stays
// before finish and both inside the sound. The modified flag is not touched. (A cue read
// from a file may lie before frame 0: its position field is unsigned there.)
enum class MarkerPlacement { Moved, StartAfterFinish, FinishBeforeStart, FinishOutside, StartOutside };
MarkerPlacement placeMarker(Sound& sound, int32_t position, bool startMarker);
// "Cannot place start marker after finish marker." and its kin; "" for Moved.
std::string markerPlacementMessage(MarkerPlacement placement);

}  // namespace sonorell::view
