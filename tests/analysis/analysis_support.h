#pragma once
// Sounds made from real values (full scale 1.0) at any working width, and the test
// signals of the loudness measurements: sine tones of given levels and lengths.

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "core/sound.h"

namespace sonorell::testing {

// The working widths the measurements are checked at.
inline constexpr SampleWidth kAnalysisWidths[] = {SampleWidth::Bits8, SampleWidth::Bits16};

// A sound of `frames` frames whose sample of channel c (0, 1) at frame i is value(i, c),
// stored as the width stores a real value. The block spans the whole sound.
inline std::unique_ptr<Sound> soundOfValues(SampleWidth width, int channels, int32_t rate, int64_t frames,
                                            const std::function<double(int64_t, int)>& value)
{
    auto sound = makeSound(width);
    sound->channels = static_cast<uint16_t>(channels);
    sound->sampleRate = rate;
    sound->bitsPerSample = static_cast<uint16_t>(sound->workingBits());
    sound->blockAlign = static_cast<uint16_t>(sound->frameBytes());
    if (!sound->setBlockBytes(static_cast<std::size_t>(frames + 1) * static_cast<std::size_t>(sound->frameBytes())))
        return nullptr;
    sound->frameCount = static_cast<int32_t>(frames);
    withWidth(*sound, [&](auto w) {
        using W = decltype(w);
        BlockLock lock(*sound);
        auto* q = lock.template samples<W>();
        for (int64_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) *q++ = sampleFromReal<W>(value(i, c));
    });
    sound->startMarker = 0;
    sound->finishMarker = frames > 0 ? static_cast<int32_t>(frames - 1) : 0;
    sound->viewStart = 0;
    sound->viewEnd = sound->finishMarker;
    return sound;
}

// A piece of a 1000 Hz tone: its length in seconds and its peak level in dBFS.
struct ToneSegment {
    double seconds;
    double dbfs;
};

// The pieces one after another, `repeats` times, as one continuous sine (its phase runs
// on from piece to piece): one value per frame.
inline std::vector<double> toneSequence(int32_t rate, const std::vector<ToneSegment>& pieces, int repeats = 1,
                                        double frequency = 1000.0)
{
    std::vector<double> out;
    int64_t n = 0;
    for (int r = 0; r < repeats; ++r) {
        for (const ToneSegment& piece : pieces) {
            const auto frames = static_cast<int64_t>(std::llround(piece.seconds * rate));
            const double amplitude = std::pow(10.0, piece.dbfs / 20.0);
            for (int64_t i = 0; i < frames; ++i, ++n)
                out.push_back(amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate));
        }
    }
    return out;
}

// The same values in every channel.
inline std::unique_ptr<Sound> soundOfSequence(SampleWidth width, int channels, int32_t rate,
                                              const std::vector<double>& values)
{
    return soundOfValues(width, channels, rate, static_cast<int64_t>(values.size()),
                         [&](int64_t i, int) { return values[static_cast<std::size_t>(i)]; });
}

}  // namespace sonorell::testing
