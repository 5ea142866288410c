/*
 * Implements the sound window's pencil in two steps. beginMouseEdit checks the view range, stops
 * playback and takes an InPlace snapshot through prepareUndo. storeMouseSample then writes one
 * sample per call into the locked block, saturated to the sound's working width.
 */
#include "edit/mouse_edit.h"

#include <algorithm>

#include "core/sound.h"
#include "program/services.h"

namespace sonorell {

bool beginMouseEdit(Sound& sound, int32_t first, int32_t last)
{
    if (first < 0 || last < first || last >= sound.frameCount) return false;
    stopIfPlaying(sound);
    // Both ends are included, so first 10 and last 19 give a count of 10 frames.
    return prepareUndo("mouse edit", sound, UndoKind::InPlace, first, last - first + 1);
}

bool storeMouseSample(Sound& sound, int32_t frame, int channel, int32_t value)
{
    if (frame < 0 || frame >= sound.frameCount || channel < 0 || channel >= sound.channels) return false;
    stopIfPlaying(sound);
    BlockLock lock(sound);
    if (!lock) return false;
    const std::size_t index = static_cast<std::size_t>(frame) * sound.channels + static_cast<std::size_t>(channel);
    // The index is in samples, so the byte position is that index times the working sample size,
    // and it must lie inside the block.
    if (index * static_cast<std::size_t>(sound.workingBytes()) >= sound.blockBytes()) return false;
    withWidth(sound, [&](auto w) {
        using W = decltype(w);
        // 8-bit samples are kept unsigned, so the value is clamped to 0 … 255 and stored as it is,
        // with no scaling.
        if constexpr (W::bits == 8) {
            lock.samples<W>()[index] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        } else {
            // The 16-bit value, at 16 bits as it is, at the new widths at their scale.
            lock.samples<W>()[index] = W::from16(std::clamp(value, -32768, 32767));
        }
    });
    return true;
}

}  // namespace sonorell
