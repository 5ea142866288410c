#pragma once
// Test helpers for the effects: an in-memory undo service, a fixture that installs it with
// the progress and message fakes, and sound builders.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "program/services.h"
#include "core/sound.h"
#include "support/fakes.h"

namespace sonorell::testing {

// Keeps the declared frames (all channels) and the bookkeeping in memory, and puts them
// back as the undo store does for an InPlace snapshot.
class MemoryUndo final : public UndoService {
public:
    bool save(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart,
              int32_t rangeCount) override
    {
        ++saves;
        lastName = std::string(name);
        lastKind = kind;
        lastStart = rangeStart;
        lastCount = rangeCount;
        if (refuse) {
            owner = nullptr;
            return false;
        }
        owner = &sound;
        frames = sound.frameCount;
        start = sound.startMarker;
        finish = sound.finishMarker;
        viewStart = sound.viewStart;
        viewEnd = sound.viewEnd;
        rate = sound.sampleRate;
        mode = sound.channelMode;
        modified = sound.modified;
        data.clear();
        if (rangeCount > 0) {
            const std::size_t fb = static_cast<std::size_t>(sound.frameBytes());
            const uint8_t* p = sound.lock();
            if (p != nullptr)
                data.assign(p + static_cast<std::size_t>(rangeStart) * fb,
                        p + static_cast<std::size_t>(rangeStart + rangeCount) * fb);
            sound.unlock();
        }
        return true;
    }

    void restore(Sound& sound) override
    {
        if (owner != &sound) return;
        const std::size_t fb = static_cast<std::size_t>(sound.frameBytes());
        if (sound.frameCount != frames) {
            ASSERT_TRUE(sound.setBlockBytes((static_cast<std::size_t>(frames) + 1) * fb));
            sound.frameCount = frames;
        }
        sound.setChannelMode(mode);
        uint8_t* p = sound.lock();
        if (!data.empty()) std::memcpy(p + static_cast<std::size_t>(lastStart) * fb, data.data(), data.size());
        sound.unlock();
        sound.startMarker = start;
        sound.finishMarker = finish;
        sound.viewStart = viewStart;
        sound.viewEnd = viewEnd;
        sound.sampleRate = rate;
        sound.setModified(modified);
        owner = nullptr;
    }

    void discard(Sound& sound) override
    {
        ++discards;
        if (owner == &sound) owner = nullptr;
    }

    bool ownsSnapshot(const Sound& sound) const override { return owner == &sound; }

    bool refuse = false;
    int saves = 0;
    int discards = 0;
    std::string lastName;
    UndoKind lastKind = UndoKind::None;
    int32_t lastStart = 0;
    int32_t lastCount = 0;
    const Sound* owner = nullptr;

private:
    int32_t frames = 0, start = 0, finish = 0, viewStart = 0, viewEnd = 0, rate = 0;
    int mode = 0;
    bool modified = false;
    std::vector<uint8_t> data;
};

// Installs the undo, progress, message and player fakes with undo on.
class EffectTest : public ::testing::Test {
protected:
    EffectTest()
    {
        services().undo = &undo;
        services().allowUndo = true;
        services().progress = &progress;
        services().messages = &messages;
        services().player = &player;
    }

    ServicesOverride restoreServices;  // declared first: restores the services last
    MemoryUndo undo;
    RecordingProgress progress;
    RecordingMessages messages;
    FakePlayer player;
};

// Everything Undo must give back.
struct SoundState {
    std::vector<uint8_t> bytes;
    int32_t frames, rate, start, finish, viewStart, viewEnd;
    bool modified;
    bool operator==(const SoundState&) const = default;
};

inline SoundState stateOf(Sound& s)
{
    return {blockBytes(s), s.frameCount, s.sampleRate, s.startMarker, s.finishMarker,
            s.viewStart, s.viewEnd, s.modified};
}

// A channel-editing case: channels and mode.
struct Layout {
    int channels;
    int mode;
    const char* name;
};

inline constexpr Layout kLayouts[] = {
    {1, 0, "mono"}, {2, 0, "stereo"}, {2, 1, "left"}, {2, 2, "right"}};

inline constexpr SampleWidth kWidths[] = {SampleWidth::Bits8, SampleWidth::Bits16};

inline const char* widthName(SampleWidth w) { return w == SampleWidth::Bits16 ? "16-bit" : "8-bit"; }

// A reproducible varied signal, 16-bit values (multiples of 256 survive 8 bits exactly).
inline std::vector<int32_t> testSignal(int64_t samples, uint32_t seed = 1)
{
    std::vector<int32_t> v(static_cast<std::size_t>(samples));
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto& s : v) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<int32_t>((x >> 8) & 0xFFFF) - 32768;
    }
    return v;
}

inline std::unique_ptr<Sound> layoutSound(SampleWidth width, const Layout& layout, int64_t frames,
                                        int32_t rate = 22050, uint32_t seed = 1)
{
    auto s = makeTestSound(width, layout.channels, rate, testSignal(frames * layout.channels, seed));
    if (s) s->setChannelMode(layout.mode);
    return s;
}

// The working samples as signed values v (byte − 128 at 8 bits).
inline std::vector<int32_t> valuesOf(Sound& s)
{
    std::vector<int32_t> out = samplesOf(s);
    if (!s.is16()) {
        for (auto& v : out) v /= 256;
    }
    return out;
}

// The stored value for a computed r through the width's clipping rule, as a signed value.
inline int32_t clipValue(int64_t r, bool is16)
{
    const int64_t lo = is16 ? -32768 : -128;
    const int64_t hi = is16 ? 32767 : 127;
    return static_cast<int32_t>(r < lo ? lo : (r > hi ? hi : r));
}

// Index of sample c of frame i in the interleaved values.
inline std::size_t at(const Sound& s, int64_t frame, int channel)
{
    return static_cast<std::size_t>(frame * s.channels + channel);
}

// Whether the frame's channel c lies in the block and is edited by the sound's mode.
inline bool edited(const Sound& s, int64_t frame, int channel)
{
    if (frame < s.startMarker || frame > s.finishMarker) return false;
    if (s.channelMode == 0) return true;
    return channel == s.channelMode - 1;
}

}  // namespace sonorell::testing
