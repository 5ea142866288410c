// Every file reader on one input: the opener's detection order at both working widths,
// each reader on its own (so that a reader's refusal is checked even where the opener
// would hide it behind the raw path), the raw path for a few encodings, and saving a
// loaded sound back in its own format and opening the result. The input is written to a
// file named *.mat: the Matlab reader looks only at such files, the others ignore the name.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/sound.h"
#include "formats/matlab_file.h"
#include "formats/open_sound.h"
#include "formats/sndfile_file.h"
#include "formats/sun_file.h"
#include "formats/svx8_file.h"
#include "formats/voc_file.h"
#include "formats/wave_file.h"
#include "fuzz_support.h"

using namespace sonorell;
using sonorell::fuzz::check;

namespace {

// A loaded sound is whole; a refused one says why with a code of the table.
void checkSound(const Sound* sound)
{
    if (sound == nullptr) return;
    check(sound->error <= 11, "load error outside 0 .. 11", sound->error);
    if (sound->error != 0) return;
    check(sound->channels == 1 || sound->channels == 2, "channels", sound->channels);
    check(sound->frameCount >= 0, "frame count", sound->frameCount);
    check(sound->hasBlock(), "loaded sound without a block");
    check(sound->blockBytes() >= static_cast<std::size_t>(sound->frameCount) * sound->frameBytes(),
          "block shorter than its frames", static_cast<long>(sound->blockBytes()));
    check(sound->blockAlign == sound->frameBytes(), "block align", sound->blockAlign);
}

void saveAndReopen(Sound& sound)
{
    static const std::string path = fuzz::scratch().file("saved.mat");
    sound.setFileName(path);
    if (!saveSound(sound)) return;
    OpenResult again = openSoundFile(path, sound.width());
    checkSound(again.sound.get());
}

constexpr int kRawEncodings[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const std::string path = fuzz::scratch().file("input.mat");
    fuzz::writeFileBytes(path, data, size);

    for (SampleWidth width : {SampleWidth::Bits8, SampleWidth::Bits16}) {
        OpenResult opened = openSoundFile(path, width);
        checkSound(opened.sound.get());
        check(!(opened.sound && opened.needsRawParameters), "both a sound and the raw path");
        // Some writers convert to a fixed rate (Sun files are always written at 8000 Hz), so
        // a tiny file at a few hertz would become hundreds of megabytes: only ordinary rates
        // are saved back.
        if (opened.sound && opened.sound->error == 0 && width == SampleWidth::Bits16 &&
            opened.sound->sampleRate >= 4000)
            saveAndReopen(*opened.sound);

        using Reader = void (*)(Sound&, const std::string&);
        for (Reader read : {&WaveFile::read, &VocFile::read, &SunFile::read, &Svx8File::read,
                            &MatlabFile::read, &SndfileFile::read}) {
            auto sound = makeSound(width);
            if (!sound) continue;
            read(*sound, path);
            checkSound(sound.get());
        }
    }

    // The raw path: three encodings chosen by the first byte, the channel count by its
    // low bit.
    const unsigned pick = size > 0 ? data[0] : 0;
    const int channels = (pick & 1) ? 2 : 1;
    for (int i = 0; i < 3; ++i) {
        const int encoding = kRawEncodings[(pick / 2 + i * 5) % std::size(kRawEncodings)];
        auto sound = openRawSound(path, 8000, channels, encoding,
                                  i == 1 ? SampleWidth::Bits8 : SampleWidth::Bits16);
        checkSound(sound.get());
    }
    return 0;
}
