#include "formats/open_sound.h"

#include <sys/stat.h>

#include <array>
#include <new>

#include "core/encodings.h"
#include "formats/matlab_file.h"
#include "formats/reader_support.h"
#include "formats/sun_file.h"
#include "formats/svx8_file.h"
#include "formats/voc_file.h"
#include "formats/wave_file.h"

namespace sonorell {

using formats_detail::refuseSave;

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

// A sound read from a file that stood still while it was read matches that file; one
// cut short does not (saving it writes a complete file).
void noteSource(Sound& sound, const std::string& path, const std::optional<FileStamp>& before)
{
    if (sound.error != LoadError::Success) return;
    if (sound.truncatedFile) {
        sound.setModified(true);
        return;
    }
    const auto after = stampOf(path);
    if (before && after && *before == *after) sound.fileStamp = after;
}

// Reads with `read` at `width`; null when no sound object can be made.
std::unique_ptr<Sound> attempt(Reader read, const std::string& path, SampleWidth width)
{
    auto sound = makeSound(width);
    if (sound) read(*sound, path);
    return sound;
}

SaveStatus writeAs(Sound& sound, int fileType, int encoding, int channels, const std::string& path)
{
    switch (fileType) {
    case SoundFileType::Wave: return WaveFile::write(sound, encoding, channels, path);
    case SoundFileType::Voc: return VocFile::write(sound, encoding, channels, path);
    case SoundFileType::Sun: return SunFile::write(sound, encoding, channels, path);
    case SoundFileType::Amiga8svx: return Svx8File::write(sound, encoding, channels, path);
    case SoundFileType::Raw: return RawFile::write(sound, encoding, channels, path);
    case SoundFileType::Matlab: return MatlabFile::write(sound, encoding, channels, path);
    default: return refuseSave(path, "this format cannot be written");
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
    const auto before = stampOf(path);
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
        noteSource(*sound, path, before);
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
    const auto before = stampOf(path);
    auto sound = makeSound(rawWidthFor(encoding, preferred));
    if (sound) {
        RawFile::read(*sound, path, rate, channels == 2, encoding);
        noteSource(*sound, path, before);
    }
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

SaveStatus saveSound(Sound& sound)
{
    if (!sound.fileName || sound.fileName->empty()) return SaveStatus::failure({}, "the sound has no file name");
    const std::string& path = *sound.fileName;
    // Saving an unchanged sound to its unchanged file would only re-encode it, which
    // costs quality in a lossy encoding; the file is left as it is.
    if (!sound.modified && sound.fileStamp && sound.fileStamp->path == path) {
        const auto now = stampOf(path);
        if (now && *now == *sound.fileStamp) {
            SaveStatus kept = SaveStatus::success(path);
            kept.targetExisted = true;
            return kept;
        }
    }
    SaveStatus status = writeAs(sound, sound.fileType, sound.format, sound.channels, path);
    if (!status) return status;
    sound.setModified(false);
    sound.fileStamp = stampOf(path);
    return status;
}

SaveStatus exportSound(Sound& sound, int fileType, int encoding, int channels, const std::string& path)
{
    if (channels == 3) channels = sound.channels > 1 ? 2 : 1;
    return writeAs(sound, fileType, encoding, channels, path);
}

std::optional<FileStamp> stampOf(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    FileStamp stamp;
    try {
        stamp.path = path;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<uint64_t>(info.st_size);
    stamp.modifiedSeconds = info.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
    stamp.changedSeconds = info.st_ctim.tv_sec;
    stamp.changedNanoseconds = info.st_ctim.tv_nsec;
    return stamp;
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
