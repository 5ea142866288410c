#include "formats/open_sound.h"

#include <array>

#include "core/encodings.h"
#include "formats/matlab_file.h"
#include "formats/sun_file.h"
#include "formats/svx8_file.h"
#include "formats/voc_file.h"
#include "formats/wave_file.h"

namespace sonorell {

namespace {

using Reader = void (*)(Sound&, const std::string&);

struct Detector {
    Reader read;
    bool eightBitsOnly;
};

constexpr std::array<Detector, 5> kDetectionOrder{{
    {&WaveFile::read, false},
    {&VocFile::read, false},
    {&SunFile::read, false},
    {&Svx8File::read, true},
    {&MatlabFile::read, false},
}};

SampleWidth otherWidth(SampleWidth w)
{
    return w == SampleWidth::Bits8 ? SampleWidth::Bits16 : SampleWidth::Bits8;
}

// Reads with `read` at `width`; null when no sound object can be made.
std::unique_ptr<Sound> attempt(Reader read, const std::string& path, SampleWidth width)
{
    auto sound = makeSound(width);
    if (sound) read(*sound, path);
    return sound;
}

bool writeAs(Sound& sound, int fileType, int encoding, int channels, const std::string& path)
{
    switch (fileType) {
    case SoundFileType::Wave: return WaveFile::write(sound, encoding, channels, path);
    case SoundFileType::Voc: return VocFile::write(sound, encoding, channels, path);
    case SoundFileType::Sun: return SunFile::write(sound, encoding, channels, path);
    case SoundFileType::Amiga8svx: return Svx8File::write(sound, encoding, channels, path);
    case SoundFileType::Raw: return RawFile::write(sound, encoding, channels, path);
    case SoundFileType::Matlab: return MatlabFile::write(sound, encoding, channels, path);
    default: return false;
    }
}

constexpr int kExportFormats[] = {SoundFileType::Wave, SoundFileType::Voc, SoundFileType::Sun,
                                  SoundFileType::Amiga8svx, SoundFileType::Matlab, SoundFileType::Raw};

constexpr ExportAttribute kWaveAttributes[] = {{0, 1}, {0, 2}, {6, 1}, {6, 2}, {10, 1}, {10, 2}, {13, 3}};
constexpr ExportAttribute kVocAttributes[] = {{0, 1}, {0, 2}, {6, 1}, {6, 2}, {10, 1}, {10, 2}};
constexpr ExportAttribute kSunAttributes[] = {{1, 1}, {1, 2}, {6, 1}, {6, 2}, {10, 1}, {10, 2}};
constexpr ExportAttribute kSvxAttributes[] = {{1, 1}};
constexpr ExportAttribute kMatlabAttributes[] = {{6, 1}, {6, 2}, {8, 1}, {8, 2}, {7, 1}, {7, 2},
                                                 {9, 1}, {9, 2}, {11, 1}, {11, 2}, {12, 1}, {12, 2}};
constexpr ExportAttribute kRawAttributes[] = {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {6, 1}, {6, 2},
                                              {8, 1}, {8, 2}, {7, 1}, {7, 2}, {9, 1}, {9, 2},
                                              {10, 1}, {10, 2}, {11, 1}, {11, 2}, {12, 1}, {12, 2}};

}  // namespace

OpenResult openSoundFile(const std::string& path, SampleWidth preferred)
{
    OpenResult result;
    for (const Detector& format : kDetectionOrder) {
        const SampleWidth first = format.eightBitsOnly ? SampleWidth::Bits8 : preferred;
        auto sound = attempt(format.read, path, first);
        if (!sound) return result;  // no memory for the object: nothing opens, no message
        if (sound->error == LoadError::WrongType && !format.eightBitsOnly) {
            sound = attempt(format.read, path, otherWidth(first));
            if (!sound) return result;
        }
        if (sound->error == LoadError::WrongType) continue;
        if (sound->error == LoadError::Corrupt || sound->error == LoadError::Unsupported) {
            result.needsRawParameters = true;  // recognised but damaged: the raw path follows
            return result;
        }
        result.sound = std::move(sound);
        return result;
    }
    result.needsRawParameters = true;
    return result;
}

SampleWidth rawWidthFor(int encoding, SampleWidth preferred)
{
    if (encoding == SoundFormat::MuLaw) return preferred;
    return encoding <= SoundFormat::Signed8 ? SampleWidth::Bits8 : SampleWidth::Bits16;
}

std::unique_ptr<Sound> openRawSound(const std::string& path, int32_t rate, int channels, int encoding,
                                    SampleWidth preferred)
{
    auto sound = makeSound(rawWidthFor(encoding, preferred));
    if (sound) RawFile::read(*sound, path, rate, channels == 2, encoding);
    return sound;
}

std::unique_ptr<Sound> newSound(int32_t rate, double seconds, int bits, bool stereo)
{
    auto sound = makeSound(bits > 8 ? SampleWidth::Bits16 : SampleWidth::Bits8);
    if (!sound) return sound;
    if (!WaveFile::initNew(*sound, rate, seconds, bits, stereo)) return sound;
    {
        BlockLock block(*sound);
        if (block) {
            const std::size_t bytes = static_cast<std::size_t>(sound->frameCount) * sound->frameBytes();
            std::fill_n(block.data(), bytes, std::to_integer<uint8_t>(sound->silenceByte()));
        }
    }
    sound->setModified(false);
    return sound;
}

bool saveSound(Sound& sound)
{
    if (!sound.fileName || sound.fileName->empty()) return false;
    if (!writeAs(sound, sound.fileType, sound.format, sound.channels, *sound.fileName)) return false;
    sound.setModified(false);
    return true;
}

bool exportSound(Sound& sound, int fileType, int encoding, int channels, const std::string& path)
{
    if (channels == 3) channels = sound.channels > 1 ? 2 : 1;
    return writeAs(sound, fileType, encoding, channels, path);
}

std::span<const int> exportFormats() { return kExportFormats; }

std::span<const ExportAttribute> exportAttributes(int fileType)
{
    switch (fileType) {
    case SoundFileType::Wave: return kWaveAttributes;
    case SoundFileType::Voc: return kVocAttributes;
    case SoundFileType::Sun: return kSunAttributes;
    case SoundFileType::Amiga8svx: return kSvxAttributes;
    case SoundFileType::Matlab: return kMatlabAttributes;
    case SoundFileType::Raw: return kRawAttributes;
    default: return {};
    }
}

std::string exportAttributeText(const ExportAttribute& attribute)
{
    std::string text;
    if (attribute.channels == 1) text = "Mono ";
    else if (attribute.channels == 2) text = "Stereo ";
    if (isByteSwapped(attribute.encoding)) text += "byte swapped ";
    text += encodingName(attribute.encoding);
    return text;
}

std::string exportFormatText(int fileType)
{
    return std::string(formatName(fileType)) + " (*." + std::string(formatExtension(fileType)) + ")";
}

std::string_view fileErrorText(int code) { return loadErrorText(code); }

}  // namespace sonorell
