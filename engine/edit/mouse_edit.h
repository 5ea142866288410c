#pragma once
// Drawing samples with the mouse: the sound window's pencil writes one sample at a time
// while the button is held. The edit's snapshot ("mouse edit") covers the frames of the
// view, taken once when the pencil goes down; each write stops the player first when it
// is playing this sound, so the pencil never writes under a running device.

#include <cstdint>

namespace sonorell {

class Sound;

// Starts a mouse edit over frames first … last (the view, both included): stops the
// player when it plays this sound, then takes the InPlace snapshot "mouse edit" (with
// undo off, a stale snapshot of this sound is dropped instead). False when the range
// does not lie inside the sound or the snapshot was refused: the edit must not start.
bool beginMouseEdit(Sound& sound, int32_t first, int32_t last);

// Stores one working sample as it is kept (8-bit 0 … 255, 16-bit −32768 … 32767, either
// saturated to that range; a sound of 32 bits or float takes a 16-bit value at its own
// scale) into channel 0 (left or mono) or 1 (right) of a frame. Stops
// the player first when it plays this sound. The modified flag is the caller's, set once
// when the edit ends. False (nothing written) outside the sound or its channels, or when
// the block cannot be locked.
bool storeMouseSample(Sound& sound, int32_t frame, int channel, int32_t value);

}  // namespace sonorell
