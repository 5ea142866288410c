/*
 * Opens, creates and saves sounds for every format. openSoundFile tries each built-in reader in
 * kDetectionOrder, retrying at the other sample width when a reader reports WrongType, then tries
 * libsndfile. It ranks the outcomes into a sound, a refusal or a request for raw parameters, and
 * openRawSound then reads with the caller's settings. An OpenWatch on the stack during both
 * follows read progress, shows a meter after g_meterDelay and lets Cancel stop the read. FileStamp
 * snapshots from stampOf tie a sound to its file so saveSound can leave an unchanged file alone,
 * while writeAs routes every save and export to a built-in writer or to libsndfile.
 */
#include "formats/open_sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <initializer_list>
#include <new>

#include "core/encodings.h"
#include "program/services.h"
#include "formats/matlab_file.h"
#include "formats/reader_support.h"
#include "formats/sndfile_file.h"
#include "formats/sun_file.h"
#include "formats/svx8_file.h"
#include "formats/voc_file.h"
#include "formats/wave_file.h"

namespace sonorell {

using formats_detail::refuseSave;

namespace {

using Reader = void (*)(Sound&, const std::string&);

// A reader in the detection order; an eightBitsOnly reader is only ever tried at 8 bits.
struct Detector {
    Reader read;
    bool eightBitsOnly;
};

// Order matters: the first reader that does not answer WrongType ends the search, and libsndfile
// is tried only after all of these.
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

// Delay before the open meter appears; ScopedOpenMeterDelay replaces it for the lifetime of a
// scope.
std::chrono::milliseconds g_meterDelay{500};

// Watches the reads of one open. Once it has run for half a second it shows the meter,
// which then offers Cancel, and moves it by how far into the file reading has got (a
// reader that shows a meter of its own keeps it, with Cancel). Cancel abandons the open:
// the read under way fails and the opener says nothing.
class OpenWatch final : public ReadWatcher {
public:
    // watching_ is declared last, so it registers this watcher only after the other members exist
    // and, being destroyed first, unregisters it before they go.
    OpenWatch() : start_(Clock::now()), watching_(*this) {}
    ~OpenWatch() override
    {
        // Only a meter this watch began is closed, and only while it is still up.
        if (shown_ && services().meterShown) endProgress();
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool cancelled() const { return cancelled_; }

    // Returning false stops the read under way. Looks are throttled to one per 40 ms. If another
    // meter is already up when the delay has passed, this watch never begins its own but still
    // checks for Cancel. Offset is clamped to size, so the meter stays within 1000 steps: 3 MiB of
    // 12 MiB moves it to 250.
    bool readReached(uint64_t offset, uint64_t size) override
    {
        if (cancelled_) return false;
        const Clock::time_point now = Clock::now();
        if (now - lastLook_ < kLookEvery) return true;
        lastLook_ = now;
        if (!shown_ && now - start_ < g_meterDelay) return true;
        if (!shown_ && !services().meterShown) {
            beginProgress(kOpeningCaption, kMeterSteps);
            shown_ = true;
        }
        if (shown_ && size > 0)
            updateProgress(static_cast<int32_t>(static_cast<double>(std::min(offset, size)) / static_cast<double>(size) *
                                                kMeterSteps));
        if (progressCancelled()) cancelled_ = true;
        return !cancelled_;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kLookEvery = std::chrono::milliseconds(40);
    static constexpr int32_t kMeterSteps = 1000;
    static constexpr std::string_view kOpeningCaption = "Opening";

    Clock::time_point start_;
    Clock::time_point lastLook_{};
    bool shown_ = false;
    bool cancelled_ = false;
    CancellableProgress cancellable_;
    ScopedReadWatcher watching_;
};

// A sound that says the open was abandoned.
std::unique_ptr<Sound> cancelledSound(SampleWidth width)
{
    // Null when even this object cannot be made.
    auto sound = makeSound(width);
    if (sound) sound->error = LoadError::Cancelled;
    return sound;
}

// Looks only at the part after the last slash, which needs at least five characters: a.wav and
// A.WAV pass, a bare .wav does not. Only ASCII letters are upper-cased for the comparison.
bool hasWaveExtension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() < 5) return false;
    const std::string_view ext = name.substr(name.size() - 4);
    return std::equal(ext.begin(), ext.end(), ".WAV", [](char a, char b) {
        return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
    });
}

// An empty file named *.wav (made by touch, or by a program that crashed before it wrote
// anything) is an empty WAVE sound: 22050 Hz mono at the preferred width, which Save
// writes as a WAVE file.
std::unique_ptr<Sound> emptyWave(const std::string& path, SampleWidth preferred)
{
    // Zero seconds gives no frames; a failed copy of the file name is reported as NoMemory.
    auto sound = newSound(22050, 0, preferred == SampleWidth::Bits8 ? 8 : 16, false);
    if (sound && sound->error == LoadError::Success && !sound->setFileName(path)) sound->error = LoadError::NoMemory;
    return sound;
}

// An unmodified sound whose file is still the one it was read from or last saved to:
// Save leaves that file as it is.
bool keepsItsFile(const Sound& sound)
{
    // The stamp must belong to the sound's current name, so a sound given another name does not
    // count as kept, and it must still equal a fresh stamp of that file.
    if (sound.modified || !sound.fileStamp || !sound.fileName || sound.fileStamp->path != *sound.fileName)
        return false;
    const auto now = stampOf(*sound.fileName);
    return now && *now == *sound.fileStamp;
}

// Reads with `read` at `width`; null when no sound object can be made.
std::unique_ptr<Sound> attempt(Reader read, const std::string& path, SampleWidth width)
{
    auto sound = makeSound(width);
    if (sound) read(*sound, path);
    return sound;
}

// Reads at the first width and, unless the reader takes 8 bits only, again at the other
// when it reports error 2. Null when no sound object can be made.
std::unique_ptr<Sound> attemptEitherWidth(const Detector& format, const std::string& path, SampleWidth preferred)
{
    const SampleWidth first = format.eightBitsOnly ? SampleWidth::Bits8 : preferred;
    auto sound = attempt(format.read, path, first);
    // Only WrongType triggers the retry, and the second result replaces the first even when it
    // fails too.
    if (sound && sound->error == LoadError::WrongType && !format.eightBitsOnly)
        sound = attempt(format.read, path, otherWidth(first));
    return sound;
}

// A reader recognised the file but could not read it: damaged, or of an encoding or
// layout it does not take.
bool recognisedButUnread(int error)
{
    return error == LoadError::Corrupt || error == LoadError::Unsupported ||
           error == LoadError::UnsupportedEncoding;
}

// The encodings our own writers take in each of our formats; every other combination
// with a libsndfile container goes through libsndfile.
bool ownWriterTakes(int fileType, int encoding)
{
    auto in = [&](std::initializer_list<int> codes) {
        return std::find(codes.begin(), codes.end(), encoding) != codes.end();
    };
    switch (fileType) {
    case SoundFileType::Wave: return in({0, 6, 10, 13});
    case SoundFileType::Voc: return in({0, 6, 10});
    case SoundFileType::Sun: return in({1, 6, 8, 10});
    case SoundFileType::Amiga8svx: return in({1});
    case SoundFileType::Matlab: return in({6, 7, 8, 9, 11, 12});
    case SoundFileType::Raw: return encoding >= 0 && encoding <= SoundFormat::DoubleSwapped;
    default: return false;
    }
}

// Built-in writers come first; other combinations go to libsndfile, which is asked whether the
// format can be written at all and then whether this sound can.
SaveStatus writeAs(Sound& sound, int fileType, int encoding, int channels, const std::string& path)
{
    if (!ownWriterTakes(fileType, encoding)) {
        if (!SndfileFile::writes(fileType, encoding)) return refuseSave(path, "this format cannot be written");
        if (std::string problem = SndfileFile::writeProblem(sound, fileType, encoding); !problem.empty()) {
            if (problem.back() == '.') problem.pop_back();  // the save message ends the sentence
            return refuseSave(path, std::move(problem));
        }
        return SndfileFile::write(sound, fileType, encoding, channels, path);
    }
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

// The order offered for export; each entry has an attribute list in exportAttributes.
constexpr int kExportFormats[] = {SoundFileType::Wave,   SoundFileType::Voc,  SoundFileType::Sun,
                                  SoundFileType::Amiga8svx, SoundFileType::Matlab, SoundFileType::Raw,
                                  SoundFileType::Flac,   SoundFileType::Ogg,  SoundFileType::Opus,
                                  SoundFileType::Mp3};

// Pairs of encoding number and channel count; WAVE's channel count 3 means the sound's own count,
// which exportSound resolves to 1 or 2.
constexpr ExportAttribute kWaveAttributes[] = {{0, 1}, {0, 2}, {6, 1}, {6, 2}, {10, 1}, {10, 2}, {13, 3}};
constexpr ExportAttribute kVocAttributes[] = {{0, 1}, {0, 2}, {6, 1}, {6, 2}, {10, 1}, {10, 2}};
constexpr ExportAttribute kSunAttributes[] = {{1, 1}, {1, 2}, {6, 1}, {6, 2}, {10, 1}, {10, 2}};
constexpr ExportAttribute kSvxAttributes[] = {{1, 1}};
constexpr ExportAttribute kMatlabAttributes[] = {{6, 1}, {6, 2}, {8, 1}, {8, 2}, {7, 1}, {7, 2},
                                                 {9, 1}, {9, 2}, {11, 1}, {11, 2}, {12, 1}, {12, 2}};
constexpr ExportAttribute kRawAttributes[] = {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {6, 1}, {6, 2},
                                              {8, 1}, {8, 2}, {7, 1}, {7, 2}, {9, 1}, {9, 2},
                                              {10, 1}, {10, 2}, {11, 1}, {11, 2}, {12, 1}, {12, 2}};
constexpr ExportAttribute kFlacAttributes[] = {{SoundFormat::Signed8, 1}, {SoundFormat::Signed8, 2},
                                               {SoundFormat::Signed16, 1}, {SoundFormat::Signed16, 2}};
constexpr ExportAttribute kOggAttributes[] = {{SoundFormat::Vorbis, 1}, {SoundFormat::Vorbis, 2}};
constexpr ExportAttribute kOpusAttributes[] = {{SoundFormat::Opus, 1}, {SoundFormat::Opus, 2}};
constexpr ExportAttribute kMp3Attributes[] = {{SoundFormat::Mp3, 1}, {SoundFormat::Mp3, 2}};

// The Open dialog's filters.
constexpr std::string_view kWavPatterns[] = {"*.wav"};
constexpr std::string_view kVocPatterns[] = {"*.voc"};
constexpr std::string_view kAuPatterns[] = {"*.au"};
constexpr std::string_view kIffPatterns[] = {"*.iff"};
constexpr std::string_view kSndPatterns[] = {"*.snd"};
constexpr std::string_view kMatPatterns[] = {"*.mat"};
constexpr std::string_view kFlacPatterns[] = {"*.flac"};
constexpr std::string_view kOggPatterns[] = {"*.ogg", "*.oga", "*.opus"};
constexpr std::string_view kMp3Patterns[] = {"*.mp3"};
constexpr std::string_view kAiffPatterns[] = {"*.aif", "*.aiff"};
constexpr std::string_view kSoundPatterns[] = {
    "*.wav", "*.voc", "*.au",   "*.iff", "*.8svx", "*.snd",  "*.mat", "*.flac", "*.ogg", "*.oga",
    "*.opus", "*.mp3", "*.aif", "*.aiff", "*.aifc", "*.caf", "*.w64", "*.rf64"};
constexpr std::string_view kAllPatterns[] = {"*.*"};
// openFileFilters replaces the description at index 3, so the order of these entries matters.
constexpr FileFilter kOpenFilters[] = {
    {"RIFF Wave (.wav)", kWavPatterns},
    {"Sound Blaster (.voc)", kVocPatterns},
    {"Sun/NeXT (.au)", kAuPatterns},
    {"Amiga 8SVX(.iff)", kIffPatterns},
    {"Raw/NeXT (.snd)", kSndPatterns},
    {"Matlab (.mat)", kMatPatterns},
    {"FLAC (.flac)", kFlacPatterns},
    {"Ogg (.ogg, .oga, .opus)", kOggPatterns},
    {"MP3 (.mp3)", kMp3Patterns},
    {"AIFF (.aif, .aiff)", kAiffPatterns},
    {"All sound files", kSoundPatterns},
    {"All (*.*)", kAllPatterns},
};

}  // namespace

// Sets the open meter delay until this object is destroyed, then restores the earlier value;
// nested scopes restore in reverse order.
ScopedOpenMeterDelay::ScopedOpenMeterDelay(std::chrono::milliseconds delay) : saved_(g_meterDelay)
{
    g_meterDelay = delay;
}
ScopedOpenMeterDelay::~ScopedOpenMeterDelay() { g_meterDelay = saved_; }

// The stamp is taken before any read so noteSource can tell whether the file changed while it was
// read. An empty *.wav never reaches the readers.
OpenResult openSoundFile(const std::string& path, SampleWidth preferred)
{
    OpenResult result;
    const auto before = stampOf(path);
    if (before && before->size == 0 && hasWaveExtension(path)) {
        result.sound = emptyWave(path, preferred);
        return result;
    }
    // One watch covers every attempt, so the meter and Cancel span the built-in readers and
    // libsndfile alike.
    OpenWatch watch;
    // After Cancel, whatever the reader returned is replaced by a fresh sound marked Cancelled.
    auto abandoned = [&] {
        if (!watch.cancelled()) return false;
        result.sound = cancelledSound(preferred);
        return true;
    };
    // The first of our readers that recognised the file but could not read it.
    std::unique_ptr<Sound> ours;
    // WrongType passes to the next reader. Success, or any error other than damaged or unsupported
    // content such as ReadFailed or NoData, is final. Damaged or unsupported content stops the
    // built-in readers and gives libsndfile its turn.
    for (const Detector& format : kDetectionOrder) {
        auto sound = attemptEitherWidth(format, path, preferred);
        if (abandoned()) return result;
        if (!sound) return result;  // no memory for the object: nothing opens, no message
        if (sound->error == LoadError::WrongType) continue;
        if (!recognisedButUnread(sound->error)) {
            noteSource(*sound, path, before);
            result.sound = std::move(sound);
            return result;
        }
        ours = std::move(sound);
        break;
    }

    auto other = attemptEitherWidth(Detector{&SndfileFile::read, false}, path, preferred);
    if (abandoned()) return result;
    if (!other) return result;
    if (other->error == LoadError::Success) {
        noteSource(*other, path, before);
        result.sound = std::move(other);
        return result;
    }
    // Neither could read it. A refusal that says what the file is comes first, ours
    // before libsndfile's.
    if (ours && !ours->refusal.empty()) {
        result.sound = std::move(ours);
        return result;
    }
    if (other->error != LoadError::WrongType && !other->refusal.empty()) {
        result.sound = std::move(other);
        return result;
    }
    // A built-in reader recognised the file: an unsupported encoding is reported as it is, while
    // damage or an unsupported layout asks for raw parameters with the file marked recognised.
    if (ours) {
        if (ours->error == LoadError::UnsupportedEncoding) {
            result.sound = std::move(ours);
            return result;
        }
        result.needsRawParameters = true;  // recognised but damaged: the raw path follows
        result.recognised = true;
        return result;
    }
    if (other->error == LoadError::WrongType) {
        result.needsRawParameters = true;  // nothing recognises the file
        return result;
    }
    // libsndfile recognised the file but could not read it and gave no refusal text.
    if (recognisedButUnread(other->error)) {
        result.needsRawParameters = true;
        result.recognised = true;
        return result;
    }
    // Any other libsndfile error is reported with its sound.
    result.sound = std::move(other);
    return result;
}

// Gives the width readRaw demands for the encoding, so its WrongType check passes; µLaw is read at
// either width.
SampleWidth rawWidthFor(int encoding, SampleWidth preferred)
{
    if (encoding == SoundFormat::MuLaw) return preferred;
    return encoding <= SoundFormat::Signed8 ? SampleWidth::Bits8 : SampleWidth::Bits16;
}

std::unique_ptr<Sound> openRawSound(const std::string& path, int32_t rate, int channels, int encoding,
                                    SampleWidth preferred)
{
    const auto before = stampOf(path);
    // Any channel count other than 2 reads as mono. Cancel replaces the sound with a fresh
    // cancelled one; otherwise the stamp taken before the read decides whether the sound matches
    // its file.
    auto sound = makeSound(rawWidthFor(encoding, preferred));
    if (sound) {
        OpenWatch watch;
        RawFile::read(*sound, path, rate, channels == 2, encoding);
        if (watch.cancelled()) return cancelledSound(preferred);
        noteSource(*sound, path, before);
    }
    return sound;
}

std::unique_ptr<Sound> newSound(int32_t rate, double seconds, int bits, bool stereo)
{
    // More than 8 bits gives 16-bit samples. If initNew fails, the sound is returned as initNew
    // left it.
    auto sound = makeSound(bits > 8 ? SampleWidth::Bits16 : SampleWidth::Bits8);
    if (!sound) return sound;
    if (!WaveFile::initNew(*sound, rate, seconds, bits, stereo)) return sound;
    {
        BlockLock block(*sound);
        if (block) {
            // Every byte of every frame is set to silenceByte(), so the new sound starts silent at
            // either width.
            const std::size_t bytes = static_cast<std::size_t>(sound->frameCount) * sound->frameBytes();
            std::fill_n(block.data(), bytes, std::to_integer<uint8_t>(sound->silenceByte()));
        }
    }
    sound->setModified(false);
    return sound;
}

// Writes in the sound's own file type, encoding and channel count. After success the sound is
// unmodified and its stamp is retaken, so saving it again unchanged leaves the file alone.
SaveStatus saveSound(Sound& sound)
{
    if (!sound.fileName || sound.fileName->empty()) return SaveStatus::failure({}, "the sound has no file name");
    const std::string& path = *sound.fileName;
    // Saving an unchanged sound to its unchanged file would only re-encode it, which
    // costs quality in a lossy encoding; the file is left as it is.
    if (keepsItsFile(sound)) {
        // targetExisted tells the caller the file was already there, as it always is when kept.
        SaveStatus kept = SaveStatus::success(path);
        kept.targetExisted = true;
        return kept;
    }
    SaveStatus status = writeAs(sound, sound.fileType, sound.format, sound.channels, path);
    if (!status) return status;
    sound.setModified(false);
    sound.fileStamp = stampOf(path);
    return status;
}

bool confirmSave(Sound& sound)
{
    // Only sounds read through libsndfile are asked, and only until the user answers Yes, which
    // precisionAccepted remembers. A sound kept in its unchanged file loses nothing and is not
    // asked.
    auto* kept = dynamic_cast<SndfilePreserved*>(sound.preserved.get());
    if (kept == nullptr || kept->precisionAccepted || keepsItsFile(sound)) return true;
    const std::string kind = SndfileFile::reducedPrecision(sound);
    if (kind.empty()) return true;
    const std::string bits = std::to_string(sound.workingBits());
    const std::string text = "This file had " + kind + " samples. Sonorell edits them at " + bits +
                             " bits, so saving keeps " + bits + " bits of precision. Save anyway?";
    if (showMessage("Save", text, MessageButtons::YesNo, MessageIcon::Question) != Answer::Yes) return false;
    kept->precisionAccepted = true;
    return true;
}

std::string writeProblem(const Sound& sound, int fileType, int encoding)
{
    // Empty when a built-in writer handles the pair, or when libsndfile cannot write the format at
    // all; writeAs gives that refusal instead.
    if (ownWriterTakes(fileType, encoding) || !SndfileFile::writes(fileType, encoding)) return {};
    return SndfileFile::writeProblem(sound, fileType, encoding);
}

bool keepsCuePoints(int fileType, int encoding)
{
    // False for WAVE encodings handed to libsndfile; only the built-in WAVE writer counts.
    return fileType == SoundFileType::Wave && ownWriterTakes(fileType, encoding);
}

SaveStatus exportSound(Sound& sound, int fileType, int encoding, int channels, const std::string& path)
{
    // Channel count 3, as in kWaveAttributes, means as the sound has: 2 for stereo, 1 for mono.
    if (channels == 3) channels = sound.channels > 1 ? 2 : 1;
    return writeAs(sound, fileType, encoding, channels, path);
}

std::optional<FileStamp> stampOf(const std::string& path)
{
    struct stat info {};
    // Only regular files get a stamp; an empty path, a failed stat or a folder gives none.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    FileStamp stamp;
    // Copying the path can throw bad_alloc; running out of memory gives no stamp instead of an
    // exception.
    try {
        stamp.path = path;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Device and inode tell a replaced file from the same one; size and both times, to the
    // nanosecond, tell a file rewritten in place.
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
    case SoundFileType::Flac: return kFlacAttributes;
    case SoundFileType::Ogg: return kOggAttributes;
    case SoundFileType::Opus: return kOpusAttributes;
    case SoundFileType::Mp3: return kMp3Attributes;
    default: return {};
    }
}

// Channels 1 and 2 add a Mono or Stereo prefix, while 3 adds none; byte-swapped encodings say so
// before the encoding's name.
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

namespace {

// What the system says of a file that cannot be opened for reading.
std::string whyNotOpened(const std::string& path)
{
    // Checks in order: a failed stat gives the system's text for errno, then a folder, then any
    // non-regular file, then an actual open. A file that opens here failed for some other reason,
    // so only a general cause is given.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return systemErrorText(errno);
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return systemErrorText(errno);
    ::close(fd);
    return "the file could not be opened";
}

// The cause of a load error in the words of "Could not open <file>: <cause>.".
std::string causeOf(const Sound& sound, const std::string& path)
{
    // A reader's refusal wins, with its final period dropped because openErrorText adds one.
    if (!sound.refusal.empty()) {
        std::string text = sound.refusal;
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }
    switch (sound.error) {
    case LoadError::CannotOpen: return whyNotOpened(path);
    case LoadError::Corrupt:
    case LoadError::Unsupported:
        // A file too short for the header its first bytes announce gets that plainer cause.
        if (auto plain = unreadableFileCause(path)) return *plain;
        return std::string(kDamagedFileCause);
    case LoadError::NoMemory: return "there is not enough free memory to hold its sound";
    case LoadError::ReadFailed: return "the file could not be read to its end";
    case LoadError::NoData: return "it holds no sound data";
    case LoadError::NoFact: return "its 'fact' chunk is missing, which a RIFF WAVE file of this encoding needs";
    case LoadError::MixedBlocks: return "it holds blocks of sound data in different formats";
    case LoadError::UnsupportedEncoding: return "its sound data are in an encoding Sonorell does not read";
    default: return "an input or output error";
    }
}

// Formats known by their first bytes, with the fewest bytes a header of each can have.
struct Signature {
    std::string_view magic;
    uint64_t headerBytes;
    std::string_view what;
};
// Matched only against files shorter than headerBytes; a longer file that starts with one of these
// gives no cause here.
constexpr Signature kSignatures[] = {
    {"RIFF", 44, "RIFF WAVE"},  // RIFF form, "fmt " of 16 bytes, "data" header
    {"Creative Voice File\x1A", 26, "Creative Voice"},
    {".snd", 24, "Sun/NeXT"},
    {"FORM", 12, "IFF"},
    {"fLaC", 42, "FLAC"},  // the marker and a whole STREAMINFO block
    {"OggS", 27, "Ogg"},
    {"caff", 8, "CAF"},
};

}  // namespace

// Reads only the first 32 bytes, enough for every magic. A 10-byte file starting RIFF gives "the
// file is too short for a RIFF WAVE header (10 bytes)". A 2-byte file starting RI matches too,
// since only the bytes present are compared, and the first matching signature wins.
std::optional<std::string> unreadableFileCause(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size == 0) return std::string("the file is empty");
    uint8_t head[32] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    const auto have = static_cast<std::size_t>(n);
    for (const Signature& s : kSignatures) {
        if (size >= s.headerBytes) continue;
        // The file may end inside the signature itself.
        const std::size_t compare = std::min(have, s.magic.size());
        if (std::equal(s.magic.begin(), s.magic.begin() + static_cast<std::ptrdiff_t>(compare), head,
                       [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }))
            return "the file is too short for a " + std::string(s.what) + " header (" + std::to_string(size) +
                   (size == 1 ? " byte)" : " bytes)");
    }
    return std::nullopt;
}

std::string openErrorText(std::string_view path, std::string_view cause)
{
    return "Could not open " + std::string(path) + ": " + std::string(cause) + ".";
}

std::string fileErrorMessage(const Sound& sound)
{
    // Detailed text only when that option is on and the sound has a name; otherwise the refusal or
    // the code's short text.
    if (services().detailedMessages && sound.fileName && !sound.fileName->empty())
        return openErrorText(*sound.fileName, causeOf(sound, *sound.fileName));
    if (!sound.refusal.empty()) return sound.refusal;
    return std::string(fileErrorText(sound.error));
}

std::string truncatedFileText(const Sound& sound)
{
    // Without detailed messages or a name, the fixed short text is used.
    if (!services().detailedMessages || !sound.fileName || sound.fileName->empty())
        return std::string(kTruncatedFileText);
    return *sound.fileName +
           " is shorter than its header says, as a recording that was cut short is.  "
           "The sound data it holds were read; saving writes a complete file.";
}

std::span<const FileFilter> openFileFilters()
{
    // "Corrected Texts" gives the 8SVX entry the blank the others have.
    static constexpr auto kCorrected = [] {
        std::array<FileFilter, std::size(kOpenFilters)> filters{};
        for (std::size_t i = 0; i < filters.size(); ++i) filters[i] = kOpenFilters[i];
        filters[3].description = "Amiga 8SVX (.iff)";
        return filters;
    }();
    if (services().correctedTexts) return kCorrected;
    return kOpenFilters;
}

}  // namespace sonorell
