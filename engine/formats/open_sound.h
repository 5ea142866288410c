#pragma once
// Opening, creating, saving and exporting sounds: format detection in a fixed order with
// the working-width retry, the raw-data path, the new empty sound, and the writer
// dispatch by format code.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/sample_width.h"
#include "core/sound.h"
#include "formats/save_status.h"

namespace sonorell {

struct OpenResult {
    // The loaded sound (error 0), or one whose error says why not; null when nothing
    // could be made or when raw parameters are needed.
    std::unique_ptr<Sound> sound;
    // No reader recognised the file (or one found it damaged): ask for the raw
    // parameters and call openRawSound.
    bool needsRawParameters = false;
    // With needsRawParameters: a reader recognised the file but found it damaged, so the
    // hint to read it as raw data does not apply.
    bool recognised = false;
    // The sound's error; LoadError::Cancelled when the user chose Cancel while the file
    // was read (nothing is to be said then).
    int error() const { return sound ? sound->error : 0; }
};

// An empty file named *.wav is an empty WAVE sound (22050 Hz, mono, at the preferred
// width) that Save writes as a WAVE file. Otherwise:
// Tries WAVE, VOC, Sun, 8SVX, Matlab and then libsndfile in that order. Every reader but
// 8SVX's is tried at the preferred width first and again at the other width when it
// reports error 2; 8SVX is tried once at 8 bits. A file one of our readers recognises but
// cannot read (error 3, 7 or 11) still goes to libsndfile. When libsndfile cannot read it
// either: a refused encoding or channel count comes back as a sound with error 7 (or 11)
// and its refusal; a damaged file, or one that nothing recognises, asks for raw parameters.
OpenResult openSoundFile(const std::string& path, SampleWidth preferred);

// How long opening reads before the meter appears: half a second; tests shorten it while
// one of these lives.
class ScopedOpenMeterDelay {
public:
    explicit ScopedOpenMeterDelay(std::chrono::milliseconds delay);
    ~ScopedOpenMeterDelay();
    ScopedOpenMeterDelay(const ScopedOpenMeterDelay&) = delete;
    ScopedOpenMeterDelay& operator=(const ScopedOpenMeterDelay&) = delete;

private:
    std::chrono::milliseconds saved_;
};

// The width a raw encoding is read at: 8 for encodings 0 and 1, 16 for 2 to 9, the
// preferred width for µLaw.
SampleWidth rawWidthFor(int encoding, SampleWidth preferred);
// Reads headerless data (with the meter and Cancel as openSoundFile has them). Null only
// when no sound object could be made.
std::unique_ptr<Sound> openRawSound(const std::string& path, int32_t rate, int channels, int encoding,
                                    SampleWidth preferred);

// A new WAVE sound of trunc(rate × seconds) frames of silence, not modified, titled by
// no file name. Its error is 4 when the block cannot be had; null when no object could.
std::unique_ptr<Sound> newSound(int32_t rate, double seconds, int bits, bool stereo);

// Writes the sound to its file in its format and encoding; clears `modified` on success.
// An unmodified sound whose file is still the one it was read from or last saved to
// leaves that file untouched (a lossy encoding is not encoded again).
SaveStatus saveSound(Sound& sound);

// Writes the sound to `path` in the given format, encoding and channel count (3: as the
// sound). Changes nothing in the sound.
SaveStatus exportSound(Sound& sound, int fileType, int encoding, int channels, const std::string& path);

// The stamp of the file at `path` as it stands now; nullopt when it cannot be examined.
std::optional<FileStamp> stampOf(const std::string& path);

// Before a sound is saved to its own file in its own format: when its samples hold less
// than the file did (a 24-bit, float or lossy file, or any coded file held at 8 bits),
// asks once, Yes/No with No the default, whether to save anyway ("This file had 24-bit
// samples. ..."). False when the answer is No; true when nothing needs asking (Save would
// leave an unchanged sound's file as it is) or the user agreed (then it is not asked
// again for this sound).
bool confirmSave(Sound& sound);

// Why the sound cannot be written in a format and encoding (Opus and MP3 take only some
// rates; some encodings cannot be written), as the message to show under "Save Error" or
// "Export Error"; empty when it can. Save asks with the sound's own format and encoding.
std::string writeProblem(const Sound& sound, int fileType, int encoding);

// Whether saving in this format and encoding keeps cue points (WAVE written by our own
// writer); the Save command warns before any other.
bool keepsCuePoints(int fileType, int encoding);

// What the editor shows when a file held less than its header claimed (the sound's
// truncatedFile): the caption, and the text.
inline constexpr std::string_view kTruncatedFileCaption = "File Warning";
inline constexpr std::string_view kTruncatedFileText =
    "The file is shorter than its header says, as a recording that was cut short is.  "
    "The sound data it holds were read; saving writes a complete file.";

// ---------------------------------------------------------------- the Export choices
struct ExportAttribute {
    int encoding;
    int channels;  // 1, 2, or 3 for the sound's own count
};
// Format codes in the list's order: Wave, VOC, Sun, Amiga 8SVX, Matlab, Raw, then FLAC,
// Ogg (Vorbis), Opus and MP3.
std::span<const int> exportFormats();
std::span<const ExportAttribute> exportAttributes(int fileType);
// "Mono " / "Stereo " (nothing for the sound's own count), "byte swapped " when it
// applies, then the encoding's name.
std::string exportAttributeText(const ExportAttribute& attribute);
// "<name> (*.<extension>)", as the format list shows it.
std::string exportFormatText(int fileType);

// The "File Error" message text of a load error.
std::string_view fileErrorText(int code);
// The "File Error" message for a sound that failed to load: its refusal when a reader
// said what the file is and what it does not support, else the text of its code. With
// "Detailed Messages" on, "Could not open <file>: <cause>." instead, the cause being the
// refusal, what the system says of the file (no such file, permission denied, a folder,
// not a regular file) or what the code means.
std::string fileErrorMessage(const Sound& sound);
// "Could not open <path>: <cause>."
std::string openErrorText(std::string_view path, std::string_view cause);
// The cause given for a file a reader recognised but could not read.
inline constexpr std::string_view kDamagedFileCause = "the file is damaged or of a kind Sonorell does not read";
// Why opening a file found nothing to read, when that is plain from the file alone: it
// is empty, or it starts as a known format does but is too short for that format's
// header. nullopt otherwise (then only the raw parameters can say what it holds).
std::optional<std::string> unreadableFileCause(const std::string& path);
// The "File Warning" text for a file cut short (the sound's truncatedFile); with
// "Detailed Messages" on it names the file.
std::string truncatedFileText(const Sound& sound);

// ---------------------------------------------------------------- the Open dialog
struct FileFilter {
    std::string_view description;               // "FLAC (.flac)"
    std::span<const std::string_view> patterns;  // "*.flac"
};
// The Open dialog's filters in order: "RIFF Wave (.wav)", "Sound Blaster (.voc)",
// "Sun/NeXT (.au)", "Amiga 8SVX(.iff)", "Raw/NeXT (.snd)", "Matlab (.mat)", "FLAC (.flac)",
// "Ogg (.ogg, .oga, .opus)", "MP3 (.mp3)", "AIFF (.aif, .aiff)", "All sound files" and
// "All (*.*)" ("Amiga 8SVX (.iff)" with "Corrected Texts" on). The filter chosen never
// decides the format: detection always runs.
std::span<const FileFilter> openFileFilters();

}  // namespace sonorell
