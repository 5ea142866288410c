#pragma once
// The loudness scope of the Device Controls window: the momentary (400 ms) and short-term
// (3 s) loudness of what has just played, measured with libebur128 at every timer tick, as
// a bar across the scope with a readout.
//
// A tick hands on only the frames played since the last one; a jump of the play position
// (a seek, a loop, another sound) starts the measurement again from the 3 s before it.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace sonorell {
class Sound;
}

namespace sonorell::device {

struct LoudnessReading {
    double momentary = -HUGE_VAL;  // LUFS; −inf in silence or before any sound
    double shortTerm = -HUGE_VAL;
};

class LiveLoudness {
public:
    LiveLoudness();
    ~LiveLoudness();
    LiveLoudness(const LiveLoudness&) = delete;
    LiveLoudness& operator=(const LiveLoudness&) = delete;

    // The loudness of the sound up to frame p (exclusive), every channel of it. A reading
    // of −inf when the sound cannot be read.
    LoudnessReading update(Sound& sound, int32_t p);
    // Forgets what was measured (playback stopped).
    void reset();

private:
    struct State;
    bool restart(const Sound& sound);
    bool feed(Sound& sound, int64_t from, int64_t to);

    std::unique_ptr<State> state_;
    uint64_t soundId_ = 0;
    int32_t rate_ = 0;
    int channels_ = 0;
    int64_t next_ = -1;  // the frame the next tick reads from
};

// The bar of a reading across a scope `width` pixels wide: −60 LUFS at the left edge, 0
// LUFS at the right one; 0 for −inf.
int loudnessBarLength(double lufs, int width);
// The readout: "M -18.3 LUFS", "S  -inf".
std::string loudnessReadout(char which, double lufs);

inline constexpr double kLoudnessScopeFloor = -60.0;

}  // namespace sonorell::device
