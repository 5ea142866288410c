/*
 * Decides, for the active sound window, whether each command-table entry is available.
 * commandEnabled answers Always entries at once and refuses every other entry when there is no
 * sound or its load failed. Otherwise it reads the view once (frames, ratio, whether the view
 * starts at the start marker) and tests the entry's rule, using the two local helpers for the
 * ratio zooms. channelButtonEnabled and nextChannelMode serve the channel button on their own.
 */
#include "view/enabling.h"

#include <cmath>

#include "core/sound.h"
#include "core/sound_types.h"
#include "view/view_geometry.h"

namespace sonorell::view {

namespace {

bool near(double x, double y) { return std::fabs(x - y) < 0.001; }

// The sound is longer than the view the ratio would give.
bool longerThanRatio(double ratio, int w, int64_t frames)
{
    // For ρ ≥ 1 the test is ρ × w < frames: ρ 2 and w 500 need more than 1000 frames.
    if (ratio >= 1) return ratio * w < static_cast<double>(frames);
    if (ratio <= 0) return frames > 0;
    // Below 1 the width is divided by 1/ρ rounded to a whole number: ρ 0.2 and w 500 need more
    // than 100 frames.
    const int64_t divisor = std::llround(1.0 / ratio);
    return (divisor > 0 ? w / divisor : w) < frames;
}

}  // namespace

bool commandEnabled(const CommandInfo& command, const EnableState& state)
{
    if (command.enable == Enable::Always) return true;
    const Sound* sound = state.sound;
    if (sound == nullptr || sound->error != LoadError::Success) return false;

    const ViewState v = viewStateOf(*sound);
    const int64_t frames = v.frames;
    const bool samples = frames > 0;
    // A width of 0 or less becomes 1, so the ratio and length tests always work with a positive
    // width.
    const int w = state.graphWidth > 0 ? state.graphWidth : 1;
    const double r = viewRatio(v, w);
    const bool atStart = v.viewStart == v.startMarker;

    switch (command.enable) {
    case Enable::Always:
    case Enable::Window: return true;
    case Enable::Samples: return samples;
    case Enable::Stereo: return samples && sound->channels >= 2;
    case Enable::Clipboard: return state.clipboardHasSound;
    case Enable::Undo: return state.undoOwnsSound;
    case Enable::Redo: return state.redoOwnsSound;
    case Enable::Trim: return samples && (v.startMarker != 0 || v.finishMarker != frames - 1);
    case Enable::ZoomBlock:
        return samples && (v.viewStart != v.startMarker || v.viewEnd != v.finishMarker);
    case Enable::Unzoom: return samples && (v.viewStart != 0 || v.viewEnd != frames - 1);
    case Enable::ZoomRatio:
        return samples && longerThanRatio(command.zoomRatio, w, frames) &&
               !(near(r, command.zoomRatio) && atStart);
    case Enable::ZoomUser:
        // u × w is compared with the frame count for any u, below 1 as well, and where the view
        // starts is not looked at.
        return samples && state.userZoom * w < static_cast<double>(frames) && !near(r, state.userZoom);
    }
    return false;
}

bool channelButtonEnabled(const EnableState& state)
{
    const Sound* sound = state.sound;
    return sound != nullptr && sound->error == LoadError::Success && sound->frameCount > 0 &&
           sound->channels >= 2;
}

int nextChannelMode(int mode, int channels)
{
    if (channels < 2) return kBothChannels;
    switch (mode) {
    case kBothChannels: return kLeftChannel;
    case kLeftChannel: return kRightChannel;
    default: return kBothChannels;
    }
}

}  // namespace sonorell::view
