/*
 * Opens the run's INPUT, either a new silent sound from new:RATE,SECONDS,BITS,CHANNELS or a file
 * through the editor's open path with a raw-data fallback. It also carries out save, saveas and
 * export, which addFileCommands registers as handlers. Name tables map the command-line words for
 * encodings and formats to their codes, and checkedLong and checkedReal pass numbers through the
 * editor's prompt checks. Each failure shows the editor's message where it has one and then ends
 * the run, so a handler that returns has succeeded.
 */
#include "cli/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "program/field_checks.h"
#include "program/services.h"
#include "core/sound_types.h"
#include "formats/open_sound.h"

namespace sonorell::cli {

namespace {

struct NamedCode {
    std::string_view name;
    int code;
};

constexpr std::array<NamedCode, 17> kEncodings{{
    {"u8", 0}, {"s8", 1}, {"s12", 2}, {"u12", 3}, {"s12be", 4}, {"u12be", 5}, {"s16", 6},
    {"u16", 7}, {"s16be", 8}, {"u16be", 9}, {"ulaw", 10}, {"double", 11}, {"doublebe", 12},
    {"adpcm", 13}, {"vorbis", SoundFormat::Vorbis}, {"opus", SoundFormat::Opus}, {"mp3", SoundFormat::Mp3},
}};

// A name may appear in both tables, such as opus or mp3; each lookup searches only one table.
constexpr std::array<NamedCode, 10> kFormats{{
    {"wav", SoundFileType::Wave}, {"voc", SoundFileType::Voc}, {"au", SoundFileType::Sun},
    {"iff", SoundFileType::Amiga8svx}, {"mat", SoundFileType::Matlab}, {"raw", SoundFileType::Raw},
    {"flac", SoundFileType::Flac}, {"ogg", SoundFileType::Ogg}, {"opus", SoundFileType::Opus},
    {"mp3", SoundFileType::Mp3},
}};

// A linear search where the first match wins, with nullopt when no entry has the name.
template <std::size_t N>
std::optional<int> lookup(const std::array<NamedCode, N>& table, const std::string& name)
{
    for (const auto& entry : table)
        if (entry.name == name) return entry.code;
    return std::nullopt;
}

// A file error ends the run after the message the editor shows.
[[noreturn]] void fileError(int code)
{
    showMessage("File Error", fileErrorText(code));
    Session::fail();
}

// The same as above, for an error carried by the opened sound, whose message can depend on the
// sound.
[[noreturn]] void fileError(const Sound& sound)
{
    showMessage("File Error", fileErrorMessage(sound));
    Session::fail();
}

void openNew(Session& session, const std::string& fields)
{
    std::array<std::string, 4> parts;
    std::size_t at = 0;
    // Exactly four fields: a comma must follow each of the first three and none may follow the
    // fourth. "44100,2,16" fails at the third field for lack of a comma; "1,2,3,4,5" fails at the
    // fourth for having one.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t comma = fields.find(',', at);
        if ((comma == std::string::npos) != (i == parts.size() - 1))
            Session::usage("new: takes RATE,SECONDS,BITS,CHANNELS");
        parts[i] = fields.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma + 1;
    }
    // Bounds and messages are those of the prompts named Rate and Time; a value out of range gets
    // the prompt's message and a usage error.
    const int32_t rate = checkedLong("Rate", parts[0], 4000, 48000);
    const int32_t seconds = checkedLong("Time", parts[1], 1, 3600);
    if (parts[2] != "8" && parts[2] != "16") Session::usage("new: BITS must be 8 or 16");
    if (parts[3] != "1" && parts[3] != "2") Session::usage("new: CHANNELS must be 1 or 2");
    // Only 8 or 16 bits reach newSound here, and the channel count is passed as a stereo flag.
    session.sound = newSound(rate, seconds, parts[2] == "8" ? 8 : 16, parts[3] == "2");
    if (!session.sound) Session::fail("not enough memory");
    // A sound can come back with an error code set, which ends the run through the file-error
    // message.
    if (session.sound->error != 0) fileError(session.sound->error);
}

void openFile(Session& session, const std::string& path)
{
    const Options& options = session.options();
    OpenResult result = openSoundFile(path, options.width);
    // The opener asks for raw parameters when it could not read the file by its format; what
    // follows depends on the cause.
    if (result.needsRawParameters) {
        // An empty file, or one too short for the header it starts with, is named with
        // its cause; raw parameters would find nothing in it.
        if (services().detailedMessages) {
            if (const auto cause = unreadableFileCause(path)) {
                showMessage("File Error", openErrorText(path, *cause));
                Session::fail();
            }
        }
        // The hint to read the file as raw data is only for files nothing recognises.
        if (!options.raw && result.recognised) {
            if (services().detailedMessages) {
                showMessage("File Error", openErrorText(path, kDamagedFileCause));
                Session::fail();
            }
            fileError(LoadError::Corrupt);
        }
        if (!options.raw)
            Session::fail(path + ": not recognised as a sound file; give --raw ENCODING,CHANNELS,RATE to read it as raw data");
        result.sound = openRawSound(path, options.raw->rate, options.raw->channels,
                                    options.raw->encoding, options.width);
    }
    if (!result.sound) Session::fail("not enough memory");
    if (result.sound->error != 0) fileError(*result.sound);
    // A truncated file only brings a warning; the run goes on with what was read.
    if (result.sound->truncatedFile) showMessage(kTruncatedFileCaption, truncatedFileText(*result.sound));
    session.sound = std::move(result.sound);
}

// The warning the menu's Save gives before a format that drops cue points.
void warnAboutCues(const Sound& sound)
{
    if (sound.cues.count() > 0 && !keepsCuePoints(sound.fileType, sound.format))
        showMessage("Cue Points Warning",
                    "Cue points are saved only in Wave files.  If you wish to preserve the cue "
                    "points, use the Export command to save this file as a Wave.");
}

void saveInto(Session& session, const std::optional<std::string>& path)
{
    Sound& sound = *session.sound;
    // saveas sets the new name before any check below, so those checks judge the sound under that
    // name.
    if (path) {
        if (!sound.setFileName(*path)) Session::fail("not enough memory");
    } else if (!sound.fileName) {
        Session::usage("save: the sound has no file name yet; use saveas PATH");
    }
    // The steps follow the menu's Save: the cue warning, format problems, the question, then the
    // write.
    warnAboutCues(sound);
    if (const std::string problem = writeProblem(sound, sound.fileType, sound.format); !problem.empty()) {
        showMessage("Save Error", problem);
        Session::fail();
    }
    // A No keeps the file as it is and ends the run.
    if (!confirmSave(sound)) Session::fail();
    if (const SaveStatus status = saveSound(sound); !status) {
        showMessage("Save Error", saveErrorText(status));
        Session::fail();
    }
}

void save(Session& session, const CommandInfo&, std::span<const ParamValue>)
{
    saveInto(session, std::nullopt);
}

void saveAs(Session& session, const CommandInfo&, std::span<const ParamValue> values)
{
    saveInto(session, std::get<std::string>(values[0]));
}

// "export PATH FORMAT ENCODING CHANNELS".
void exportTo(Session& session, const CommandInfo&, std::span<const ParamValue> values)
{
    const std::string& path = std::get<std::string>(values[0]);
    const std::string& formatName = std::get<std::string>(values[1]);
    const std::string& encodingText = std::get<std::string>(values[2]);
    const std::string& channelsText = std::get<std::string>(values[3]);
    // Each word is checked before the combination, so a misspelt word gets its own message.
    const auto format = lookup(kFormats, formatName);
    if (!format) Session::usage("export: unknown format " + formatName);
    const auto encoding = encodingByName(encodingText);
    if (!encoding) Session::usage("export: unknown encoding " + encodingText);
    int channels = 0;
    if (channelsText == "1") channels = 1;
    else if (channelsText == "2") channels = 2;
    else if (channelsText == "same") channels = 3;
    else Session::usage("export: CHANNELS must be 1, 2 or same");

    // Only the combinations the Export dialog offers; "same" matches either count, and a
    // fixed count matches an attribute that follows the sound when the sound has it.
    Sound& sound = *session.sound;
    const int own = sound.channels > 1 ? 2 : 1;
    bool offered = false;
    for (const ExportAttribute& a : exportAttributes(*format)) {
        if (a.encoding != *encoding) continue;
        // A stereo sound asking for 2 matches an attribute of 2 or of 3; a mono sound asking for 2
        // matches only an attribute of 2.
        if (channels == 3 || a.channels == channels || (a.channels == 3 && channels == own)) offered = true;
    }
    if (!offered) Session::usage("export: " + formatName + " does not offer " + encodingText + " with " + channelsText + " channel(s)");
    if (const std::string problem = writeProblem(sound, *format, *encoding); !problem.empty()) {
        showMessage("Export Error", problem);
        Session::fail();
    }
    if (const SaveStatus status = exportSound(sound, *format, *encoding, channels, path); !status) {
        showMessage("Export Error", saveErrorText(status));
        Session::fail();
    }
}

}  // namespace

std::optional<int> encodingByName(const std::string& name)
{
    return lookup(kEncodings, name);
}

std::vector<std::string_view> encodingNames()
{
    std::vector<std::string_view> names;
    for (const auto& entry : kEncodings) names.push_back(entry.name);
    return names;
}

std::vector<std::string_view> formatNames()
{
    std::vector<std::string_view> names;
    for (const auto& entry : kFormats) names.push_back(entry.name);
    return names;
}

int32_t checkedLong(const char* field, const std::string& text, int32_t minimum, int32_t maximum)
{
    int32_t value = 0;
    // The refusal's message comes from checkLongEntry, as in the prompts, so the usage error adds
    // no text of its own; checkedReal works the same way.
    if (!checkLongEntry(field, text, minimum, maximum, value)) Session::usage({});
    return value;
}

double checkedReal(const char* field, const std::string& text, double minimum, double maximum)
{
    double value = 0;
    if (!checkRealEntry(field, text, minimum, maximum, value)) Session::usage({});
    return value;
}

std::vector<uint8_t> readImageFile(const std::string& path)
{
    // Opening does not wait for a pipe's writer; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Session::fail(path + ": " + std::strerror(errno));
    struct stat info {};
    std::string problem;
    // A FIFO or device is refused after opening, and the size is checked before any memory is
    // taken.
    if (::fstat(fd, &info) != 0) problem = path + ": " + std::strerror(errno);
    else if (!S_ISREG(info.st_mode)) problem = path + " is not a regular file";
    else if (static_cast<uint64_t>(info.st_size) > kLargestImage)
        problem = path + " is larger than 4 GiB, more than any WAVE file holds";
    std::vector<uint8_t> bytes;
    if (problem.empty()) {
        try {
            // An allocation failure becomes a message instead of escaping as an exception.
            bytes.resize(static_cast<std::size_t>(info.st_size));
        } catch (const std::bad_alloc&) {
            problem = path + ": not enough memory to read it";
        }
    }
    for (std::size_t done = 0; problem.empty() && done < bytes.size();) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted read is retried; an end of file before the size fstat gave means the file
        // shrank during the read.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            problem = path + ": " + (n < 0 ? std::strerror(errno) : "the file became shorter while it was read");
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // The descriptor is closed on every path before the run can end.
    if (!problem.empty()) Session::fail(problem);
    return bytes;
}

void openInput(Session& session, const std::string& input)
{
    session.inputName = input;
    // rfind at position 0 tests only for the new: prefix, so a path that contains new: elsewhere
    // is opened as a file.
    if (input.rfind("new:", 0) == 0) openNew(session, input.substr(4));
    else openFile(session, input);
}

void addFileCommands(FrontEndHandlers& handlers)
{
    // Plain assignment, so these replace any handler already stored under the same name.
    handlers["save"] = save;
    handlers["saveas"] = saveAs;
    handlers["export"] = exportTo;
}

}  // namespace sonorell::cli
