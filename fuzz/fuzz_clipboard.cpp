// The clipboard image reader, then Paste and Mix of the image into small sounds of both
// widths.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/sound.h"
#include "edit/clipboard_image.h"
#include "edit/edit_ops.h"
#include "formats/open_sound.h"
#include "fuzz_support.h"

using namespace sonorell;
using sonorell::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::span<const uint8_t> image(data, size);
    ClipSource source;
    if (!parseClipboardImage(image, source)) return 0;
    check(source.channels == 1 || source.channels == 2, "channels", source.channels);
    check(source.bits >= 8 && source.bits <= 32, "bits", source.bits);
    check(source.rate >= 1000, "rate", source.rate);
    check(source.frameSize == source.channels * source.bytesPerSample, "frame size", source.frameSize);
    check(source.dataOffset + uint64_t{source.frames} * source.frameSize <= size,
          "frames past the image's end", static_cast<long>(source.frames));

    // Paste into a 16-bit stereo sound, mix into an 8-bit mono one (and the reverse for
    // odd sizes), both of 40 frames at 8000 Hz with the block in the middle.
    const bool swap = (size & 1) != 0;
    for (int bits : {16, 8}) {
        const bool stereo = (bits == 16) != swap;
        auto sound = newSound(8000, 0.005, bits, stereo);
        check(sound && sound->error == 0, "new sound");
        const int32_t frames = sound->frameCount;
        sound->startMarker = 10;
        sound->finishMarker = 19;
        if (bits == 16) pasteClipboard(*sound, image);
        else mixClipboard(*sound, image, 150);
        check(sound->frameCount >= frames, "paste or mix shortened the sound", sound->frameCount);
        check(sound->blockBytes() >= static_cast<std::size_t>(sound->frameCount) * sound->frameBytes(),
              "block shorter than its frames");
    }
    return 0;
}
