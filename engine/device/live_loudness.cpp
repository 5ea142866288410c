/*
 * Measures the momentary and short-term loudness up to the play position with a libebur128 meter
 * kept between ticks. update feeds only the frames since the last tick. After a jump, a change of
 * sound or a failure, it rebuilds the meter in restart and feeds the 3 s before the position. feed
 * hands the locked samples over as normalized floats, in pieces.
 */
#include "device/live_loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <vector>

#include "core/sound.h"
#include "program/field_checks.h"

namespace sonorell::device {

struct LiveLoudness::State {
    ebur128_state* meter = nullptr;
    std::vector<float> buffer;
    ~State()
    {
        if (meter != nullptr) ebur128_destroy(&meter);
    }
};

LiveLoudness::LiveLoudness() = default;
LiveLoudness::~LiveLoudness() = default;

void LiveLoudness::reset()
{
    state_.reset();
    // A next_ of −1 makes the next update start over.
    next_ = -1;
}

bool LiveLoudness::restart(const Sound& sound)
{
    state_.reset();
    // Only mono and stereo are measured. On any failure no state is left, and update returns a
    // reading of −inf.
    if (sound.sampleRate < 1 || sound.channels < 1 || sound.channels > 2) return false;
    auto state = std::make_unique<State>();
    state->meter = ebur128_init(sound.channels, static_cast<unsigned long>(sound.sampleRate), EBUR128_MODE_S);
    if (state->meter == nullptr) return false;
    soundId_ = sound.id();
    rate_ = sound.sampleRate;
    channels_ = sound.channels;
    state_ = std::move(state);
    return true;
}

bool LiveLoudness::feed(Sound& sound, int64_t from, int64_t to)
{
    constexpr int64_t kPiece = 4096;
    BlockLock lock(sound);
    if (!lock) return false;
    std::vector<float>& buffer = state_->buffer;
    // The buffer holds one piece: 4096 frames of every channel.
    buffer.resize(static_cast<std::size_t>(kPiece * channels_));
    return withWidth(sound, [&](auto w) {
        using W = decltype(w);
        const auto* q = lock.template samples<W>() + from * channels_;
        for (int64_t at = from; at < to;) {
            const int64_t n = std::min(kPiece, to - at);
            for (int64_t i = 0; i < n * channels_; ++i) buffer[static_cast<std::size_t>(i)] = static_cast<float>(W::normalized(*q++));
            if (ebur128_add_frames_float(state_->meter, buffer.data(), static_cast<std::size_t>(n)) != EBUR128_SUCCESS)
                return false;
            at += n;
        }
        return true;
    });
}

LoudnessReading LiveLoudness::update(Sound& sound, int32_t p)
{
    LoudnessReading reading;
    const int64_t end = std::clamp<int64_t>(p, 0, sound.frameCount);
    const int64_t window = int64_t{sound.sampleRate} * 3;
    const bool sameSound = state_ != nullptr && soundId_ == sound.id() && rate_ == sound.sampleRate &&
                           channels_ == sound.channels;
    // Onward by at most the window: the frames since the last tick. Anything else begins anew.
    int64_t from = next_;
    // At 44100 Hz the window is 132300 frames. With next_ 10000 and p 150000 the gap is 140000, so
    // the meter restarts and reads frames 17700 … 150000.
    if (!sameSound || next_ < 0 || end < next_ || end - next_ > window) {
        if (!restart(sound)) {
            next_ = -1;
            return reading;
        }
        from = std::max<int64_t>(0, end - window);
    }
    try {
        // A failed read or allocation forgets the meter, and the reading stays at −inf.
        if (!feed(sound, from, end)) {
            reset();
            return reading;
        }
    } catch (const std::bad_alloc&) {
        reset();
        return reading;
    }
    next_ = end;
    ebur128_loudness_momentary(state_->meter, &reading.momentary);
    ebur128_loudness_shortterm(state_->meter, &reading.shortTerm);
    return reading;
}

int loudnessBarLength(double lufs, int width)
{
    // The negated test sends both −inf and NaN to 0. −18 LUFS in 128 pixels is 42/60 = 0.7 of the
    // width, which gives 89 pixels; anything above 0 LUFS fills the bar.
    if (!(lufs > kLoudnessScopeFloor)) return 0;
    const double fraction = std::min(1.0, (lufs - kLoudnessScopeFloor) / -kLoudnessScopeFloor);
    return static_cast<int>(fraction * width);
}

std::string loudnessReadout(char which, double lufs)
{
    std::string text(1, which);
    if (!(lufs > -HUGE_VAL)) return text + "  -inf";
    return text + " " + formatRealForDisplay("%.1f", lufs) + " LUFS";
}

}  // namespace sonorell::device
