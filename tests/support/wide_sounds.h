#pragma once
// Sounds of the new widths (32-bit integer and float) for the tests, and signals that use
// what those widths hold: 24-bit values at both ends of their range, 32-bit values with
// their low bits set, floats above full scale.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/sound.h"

namespace sonorell::testing {

// A sound of width W holding `samples` (interleaved) at `rate`; markers span the whole
// sound, fileType WAVE.
template <class W>
std::unique_ptr<Sound> makeSoundOf(int channels, int32_t rate, const std::vector<typename W::Sample>& samples)
{
    auto sound = makeSound(W::width);
    sound->channels = static_cast<uint16_t>(channels);
    sound->sampleRate = rate;
    sound->bitsPerSample = static_cast<uint16_t>(sound->workingBits());
    sound->blockAlign = static_cast<uint16_t>(sound->frameBytes());
    const auto frames = static_cast<int32_t>(samples.size() / static_cast<std::size_t>(channels));
    if (!sound->setBlockBytes(static_cast<std::size_t>(frames + 1) * sound->frameBytes())) return nullptr;
    sound->frameCount = frames;
    {
        BlockLock block(*sound);
        std::copy(samples.begin(), samples.end(), block.template samples<W>());
    }
    sound->startMarker = 0;
    sound->finishMarker = frames > 0 ? frames - 1 : 0;
    sound->viewStart = 0;
    sound->viewEnd = sound->finishMarker;
    return sound;
}

// The first frameCount frames of a sound of width W.
template <class W>
std::vector<typename W::Sample> samplesAs(Sound& sound)
{
    BlockLock block(sound);
    const auto* p = block.template samples<W>();
    return std::vector<typename W::Sample>(p, p + static_cast<std::size_t>(sound.frameCount) * sound.channels);
}

// 24-bit values left-justified in 32 bits (v << 8): a swept tone with its low bits in use,
// both full-scale ends and zero among them.
std::vector<int32_t> signal24(int frames, int channels);
// 32-bit values using every bit.
std::vector<int32_t> signal32(int frames, int channels);
// Floats at full scale 1.0 with values above it (up to ±3.5), tiny ones and zero.
std::vector<float> signalFloat(int frames, int channels);

}  // namespace sonorell::testing
