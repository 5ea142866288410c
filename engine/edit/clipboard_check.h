#pragma once
// What is wrong with clipboard audio that Paste or Mix cannot use, in words the user can
// act on: Paste and Mix say it instead of doing nothing or blaming memory.

#include <cstdint>
#include <span>
#include <string>

namespace sonorell {

// Empty when `image` is a sound Paste and Mix can use that gives at least one frame at
// `soundRate`; otherwise one sentence naming what is wrong: no data at all, not a RIFF
// WAVE image, a damaged header (no "fmt " chunk, a block size that does not fit the
// samples, no "data" chunk), not PCM, a channel count or sample size not taken, a
// sampling rate below 1000 Hz (0 included), no frames, or so few frames at so high a rate
// that not one is left at the sound's rate.
std::string clipboardImageProblem(std::span<const uint8_t> image, int32_t soundRate);

}  // namespace sonorell
