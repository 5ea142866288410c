#pragma once
// Moving a run of frames inside a sound's own block, the step every length-changing edit
// and the undo store are built on.

#include <cstdint>

#include "core/sound.h"

namespace sonorell {

// Moves `count` frames from frame `source` to frame `destination` inside the block,
// correctly when the runs overlap in either direction. In channel mode 0 on a stereo
// sound whole frames move; on a mono sound, and in mode 1 or 2, only the edited channel's
// sample of each frame moves and the other channel stays where it is. Does not set the
// modified flag (the callers do).
//
// True at once when count ≤ 0 or source = destination. False when the block cannot be
// locked, or when either run does not lie inside the sound's frames 0 .. frameCount − 1
// (nothing is moved then).
bool moveFrames(Sound& sound, int32_t source, int32_t destination, int32_t count);

}  // namespace sonorell
