/*
 * Puts into one sentence why Paste or Mix cannot use an image, for the user to act on. describe
 * checks the header fields in turn, reading the first 16 bytes of the "fmt " chunk itself so that
 * each message can name the offending value. It then calls parseClipboardImage to find the data
 * chunk, and convertedFrameCount to see whether any frame is left at the sound's rate. An empty
 * string means no problem was found.
 */
#include "edit/clipboard_check.h"

#include <new>

#include "core/byte_io.h"
#include "edit/clipboard_image.h"
#include "formats/riff.h"

namespace sonorell {

namespace {

constexpr std::string_view kSubject = "The sound on the clipboard ";

std::string sentence(std::string_view predicate) { return std::string(kSubject) + std::string(predicate); }

std::string describe(std::span<const uint8_t> image, int32_t soundRate)
{
    if (image.data() == nullptr || image.empty()) return "The clipboard holds no sound data.";
    MemoryInput input(image.data(), image.size());
    RiffReader reader(input);
    const auto form = reader.findForm(fourCC("WAVE"));
    if (!form) return sentence("is not a RIFF WAVE image.");
    const auto fmt = reader.findChunk(*form, fourCC("fmt "));
    uint8_t format[16];
    if (!fmt || fmt->size < 16 || !reader.readData(*fmt, format, sizeof format))
        return sentence("has a damaged header: its format chunk is missing or too short.");
    const uint16_t tag = readLE16(format);
    const uint16_t channels = readLE16(format + 2);
    const uint32_t rate = readLE32(format + 4);
    const uint16_t blockAlign = readLE16(format + 12);
    const uint16_t bits = readLE16(format + 14);
    if (tag != 1) return sentence("is not PCM (its format tag is " + std::to_string(tag) + ").");
    if (channels < 1 || channels > 2)
        return sentence("has " + std::to_string(channels) + " channels; Paste and Mix take mono and stereo sounds.");
    if (bits < 8 || bits > 32)
        return sentence("has samples of " + std::to_string(bits) + " bits; Paste and Mix take 8 to 32 bits.");
    if (rate < 1000)
        return sentence("has a sampling rate of " + std::to_string(rate) + " Hz; Paste and Mix take 1000 Hz or more.");
    // A stereo 24-bit image, for example, needs a block align of 2 × 3 = 6.
    if (blockAlign != channels * ((bits + 7) / 8))
        return sentence("has a damaged header: its block size does not fit its samples.");
    ClipSource clip;
    if (!parseClipboardImage(image, clip)) return sentence("has a damaged header: it has no data chunk.");
    if (clip.frames == 0) return sentence("holds no frames.");
    // Only a count of zero is reported here; a nullopt from convertedFrameCount (a rate below 1)
    // gives no sentence. Example: 1 frame at 48000 Hz into 8000 Hz gives (16000 + 48000) ÷ 96000 =
    // 0.
    const auto frames = convertedFrameCount(clip.frames, clip.rate, soundRate);
    if (frames && *frames == 0)
        return sentence("holds " + std::to_string(clip.frames) + (clip.frames == 1 ? " frame" : " frames") + " at " +
                        std::to_string(clip.rate) + " Hz, not one frame at this sound's " + std::to_string(soundRate) +
                        " Hz.");
    return {};
}

}  // namespace

std::string clipboardImageProblem(std::span<const uint8_t> image, int32_t soundRate)
{
    try {
        return describe(image, soundRate);
    } catch (const std::bad_alloc&) {
        return {};  // the command's own message follows
    }
}

}  // namespace sonorell
