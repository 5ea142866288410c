/*
 * Generates interleaved test signals from one swept tone, overwriting some of frames 3 to 6 with
 * fixed values where the signal reaches them.
 */
#include "support/wide_sounds.h"

#include <cmath>

namespace sonorell::testing {

namespace {

// A tone sweeping upward, with a slow swell: every sample differs from its neighbours.
double sweep(int frame, int channel)
{
    const double t = frame / 8000.0;
    // t counts seconds at 8000 frames per second, each channel shifts the phase by its index in
    // radians, and the swell keeps the magnitude within 0.3 + 0.6 = 0.9.
    return std::sin(2.0 * 3.141592653589793 * (200.0 + 900.0 * t) * t + channel) * (0.3 + 0.6 * std::sin(t * 3.0 + 1.0));
}

}  // namespace

std::vector<int32_t> signal24(int frames, int channels)
{
    std::vector<int32_t> v;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            int32_t x = static_cast<int32_t>(std::lrint(sweep(i, c) * 8388607.0));
            if (i == 3) x = 8388607;
            if (i == 4) x = -8388608;
            if (i == 5) x = c == 0 ? 1 : -1;  // the lowest bit
            if (i == 6) x = 0;
            // Shifting through uint32_t left-justifies negative values too: -1 becomes -256.
            v.push_back(static_cast<int32_t>(static_cast<uint32_t>(x) << 8));
        }
    }
    return v;
}

std::vector<int32_t> signal32(int frames, int channels)
{
    std::vector<int32_t> v;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // The OR sets those bits in negative values as well; the 0.9 bound keeps the product
            // inside the 32-bit range.
            int64_t x = std::llrint(sweep(i, c) * 2147483647.0) | 0x55;  // low bits set
            if (i == 3) x = INT32_MAX;
            if (i == 4) x = INT32_MIN;
            if (i == 5) x = c == 0 ? 1 : -1;
            v.push_back(static_cast<int32_t>(x));
        }
    }
    return v;
}

std::vector<float> signalFloat(int frames, int channels)
{
    std::vector<float> v;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // At most 0.9 × 3.5 = 3.15 in magnitude.
            float x = static_cast<float>(sweep(i, c) * 3.5);  // well above full scale
            if (i == 3) x = 1.0f;
            if (i == 4) x = -1.0f;
            if (i == 5) x = c == 0 ? 1e-30f : -1e-30f;
            if (i == 6) x = 0.0f;
            v.push_back(x);
        }
    }
    return v;
}

}  // namespace sonorell::testing
