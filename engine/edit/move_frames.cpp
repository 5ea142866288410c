/*
 * Moves a run of frames inside a sound's block. moveFrames checks that both runs and the block
 * cover the sound's frames, then dispatches on the sample width to moveFramesOf. That function
 * moves whole frames with memmove when every channel is edited, or one channel's samples with a
 * stride through moveChannel.
 */
#include "edit/move_frames.h"

#include <cstring>

namespace sonorell {

namespace {

// One channel of a stereo block: `stride` samples apart, copied in the direction that
// keeps an overlapping run intact.
template <class W>
void moveChannel(typename W::Sample* from, typename W::Sample* to, std::size_t count, std::size_t stride)
{
    // A forward copy is used when the source lies after the destination, and a backward copy
    // otherwise, so no sample is overwritten before it is read. For example, moving 4 frames from
    // 0 to 2 copies frame 3 to 5 first.
    if (from > to) {
        for (std::size_t i = 0; i < count; ++i) to[i * stride] = from[i * stride];
    } else {
        for (std::size_t i = count; i-- > 0;) to[i * stride] = from[i * stride];
    }
}

template <class W>
bool moveFramesOf(Sound& sound, int32_t source, int32_t destination, int32_t count)
{
    using Sample = typename W::Sample;
    BlockLock block(sound);
    if (!block) return false;
    const std::size_t channels = sound.channels;
    // The right channel starts channelOffset samples into each frame; the left channel, and whole
    // frames, start at 0.
    const std::size_t offset = sound.channelMode == kRightChannel ? sound.channelOffset : 0;
    Sample* base = block.template samples<W>() + offset;
    Sample* from = base + static_cast<std::size_t>(source) * channels;
    Sample* to = base + static_cast<std::size_t>(destination) * channels;
    const auto n = static_cast<std::size_t>(count);
    // When whole frames are moved the runs are contiguous, so memmove alone handles overlap in
    // either direction.
    if (channels == 1 || sound.channelMode == kBothChannels) {
        std::memmove(to, from, n * channels * sizeof(Sample));
    } else {
        moveChannel<W>(from, to, n, channels);
    }
    return true;
}

}  // namespace

bool moveFrames(Sound& sound, int32_t source, int32_t destination, int32_t count)
{
    if (count <= 0 || source == destination) return true;
    // Both runs must lie inside the sound; the block holds at least its frames.
    const int64_t frames = sound.frameCount;
    // The sums are done in 64 bits so that a source near INT32_MAX plus a count cannot wrap around
    // and pass the check.
    if (source < 0 || destination < 0 || int64_t{source} + count > frames ||
        int64_t{destination} + count > frames)
        return false;
    // The block must hold frameCount × frameBytes bytes so that every pointer computed in
    // moveFramesOf stays inside it.
    if (sound.channels == 0 ||
        static_cast<std::size_t>(frames) * static_cast<std::size_t>(sound.frameBytes()) > sound.blockBytes())
        return false;
    return withWidth(sound, [&](auto w) { return moveFramesOf<decltype(w)>(sound, source, destination, count); });
}

}  // namespace sonorell
