#pragma once
// The block edits of the Edit menu: silence a range, delete, cut, trim, insert silence,
// paste and mix a clipboard image; and the command-level steps around them (the messages
// a failure shows), which the command table's run functions call.
//
// Every edit honours the channel editing mode, stops playback of its sound when it
// changes the length, takes its undo snapshot first (prepareUndo; a refused snapshot
// leaves the sound unchanged and counts as success), and leaves the markers and the view
// inside the sound. An empty sound keeps markers 0 and 1; the block edits refuse it.
// Cue points are never moved by an edit.

#include <cstdint>
#include <optional>
#include <span>

#include "core/memory.h"

namespace sonorell {

class Sound;

// ---------------------------------------------------------------- operations

// Writes silence into `count` frames from `first`: every sample in channel mode 0, the
// edited channel only in mode 1 or 2; then sets the modified flag. A count of 0 writes
// nothing and is true. False (nothing written) when the range leaves the sound or the
// block cannot be locked.
bool silenceRange(Sound& sound, int32_t first, int32_t count);

// Removes the marked block ("delete", Removed). Mode 0: the sound shrinks and the block
// becomes the two frames before the deletion point (or the first frames), kept inside
// the sound. Mode 1 or 2: the edited channel closes the gap and its last frames fall
// silent; length and markers stay. True when the sound was changed; false when the block
// does not lie inside the sound or the snapshot was refused.
bool deleteBlock(Sound& sound);

// The image of the marked block, then deleteBlock. nullopt (nothing deleted) when the
// image cannot be made.
std::optional<ByteBlock> cutBlock(Sound& sound);

// Keeps only the marked block ("trim"): mode 0 shortens the sound to the block and marks
// all of it; mode 1 or 2 silences the edited channel outside the block. Always true.
bool trimToBlock(Sound& sound);

// Inserts n silent frames at the start marker ("insert", Inserted); when n > 1 the block
// then marks them. True for n = 0 and when the snapshot is refused. False (sound
// unchanged) when n < 0, the start marker does not lie in 0 .. frameCount, the sound does
// not have one or two channels, or memory for the longer sound cannot be had.
bool insertSilence(Sound& sound, int32_t n);
// insertSilence(trunc(rate × seconds)); false for a negative or non-finite time or one
// too long for the sound.
bool insertSilenceSeconds(Sound& sound, double seconds);

// Inserts the image's sound at the start marker, converted to the sound's width, channels
// and rate ("paste", Inserted); when more than one frame is pasted the block marks them.
// False (sound unchanged) when the image is unusable, the start marker does not lie in
// 0 .. frameCount, or the longer sound cannot be had (also when its frame count would not
// fit 32 bits).
bool pasteClipboard(Sound& sound, std::span<const uint8_t> image);

// Adds the image's sound, scaled by volumePercent (0 .. 999), from the start marker
// ("mix", InPlace). With the sound's modifyOutsideBlock flag off the mix stops at the
// finish marker; with it on it runs its whole length and grows the sound when it passes
// the end. False (sound unchanged) when the image is unusable, the percent is out of
// range, the block does not lie inside the sound, or the longer sound cannot be had.
bool mixClipboard(Sound& sound, std::span<const uint8_t> image, int32_t volumePercent);

// ---------------------------------------------------------------- commands
// Each shows its failure through showMessage (exclamation icon, OK) and returns what the
// operation returned; refreshing a window is left to the caller.

// The image to put on the clipboard; "Insufficient memory for copy." under "Copy".
std::optional<ByteBlock> copyCommand(Sound& sound);
// "Insufficient memory for cut." under "Cut".
std::optional<ByteBlock> cutCommand(Sound& sound);
// "Insufficient memory for paste or wave in clipboard is in an unsupported format."
// under "Paste".
bool pasteCommand(Sound& sound, std::span<const uint8_t> image);
// "Insufficient memory for mix or wave in clipboard is in an unsupported format." under
// "Mix".
bool mixCommand(Sound& sound, std::span<const uint8_t> image, int32_t volumePercent);
// No message: Delete and Trim cannot fail visibly.
bool deleteCommand(Sound& sound);
bool trimCommand(Sound& sound);
// "Insufficient memory for insert." under "Insert".
bool insertSpaceCommand(Sound& sound, double seconds);

}  // namespace sonorell
