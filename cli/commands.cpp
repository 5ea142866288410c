#include "cli/commands.h"

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>

#include "cli/input.h"
#include "core/encodings.h"

namespace sonorell::cli {

const char* const kUsageText = R"(Usage: sonorell-cli [OPTIONS] INPUT [COMMAND [ARGS...]]...

Runs the editor's commands on one sound, left to right, with an in-process clipboard.

INPUT
  PATH                          a sound file; its format is detected as the editor's Open does
  new:RATE,SECONDS,BITS,CHANNELS a new silent WAVE sound (BITS 8 or 16, CHANNELS 1 or 2)

OPTIONS
  --width 8|16                  preferred working width (default 16)
  --raw ENCODING,CHANNELS,RATE  how to read a file that no format recognises
  --quiet                       no progress bar
  --yes                         answer Yes/OK to every question (default: No/Cancel)
  --help                        this text

COMMANDS
  info                          print the sound's description as key: value lines
  select START FINISH | select all
                                mark frames START to FINISH (inclusive), or the whole sound
  channel both|left|right       the channel editing mode
  copy | cut | paste [WAVFILE] | mix PERCENT [WAVFILE] | delete | trim | insert SECONDS
  volume PERCENT | maximize | fadein PERCENT | fadeout PERCENT | invert | silence
  offset [VALUE]                without VALUE: apply the measured correction
  shape X:Y,... | pan X:Y,...   envelope points, X 0 to 1000 along the block, Y 0 to 100
  reverse | exchange | echo SECONDS PERCENT | reverb SECONDS PERCENT | mechanize PERCENT
  interpolate | lowpass50 | lowpass25 | highpass10 | highpass25
  resample RATE [nointerp] | playrate RATE | transpose FROM TO (note names C to C2)
  eval EXPRESSION [f=VALUE]     evaluate an expression into the marked block
  undo
  cue add POSITION NAME [NOTE] | cue delete ID
  save | saveas PATH | export PATH FORMAT ENCODING CHANNELS
      FORMAT: wav, voc, au, iff, mat, raw
      ENCODING: u8, s8, s16, u16, s16be, u16be, s12, u12, s12be, u12be, ulaw, double,
                doublebe, adpcm
      CHANNELS: 1, 2 or same

Messages the editor would show go to stderr as "CAPTION: text".
Exit status: 0 success, 1 an operation or file failed, 2 usage error.
)";

namespace {

Sound& soundOf(Session& s)
{
    if (!s.sound) Session::fail("no sound");
    return *s.sound;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void info(Session& s)
{
    Sound& sound = soundOf(s);
    std::printf("file: %s\n", sound.fileName ? sound.fileName->c_str() : "");
    // As the status line shows it, with the note for µLaw or ADPCM decoded to 8 bits.
    std::string format = describeFormat(sound.fileType, sound.format, sound.workingBits());
    if (sound.lowerQuality) format += "(lower quality) ";
    std::printf("format: %s\n", trimmed(format).c_str());
    std::printf("type: %d\n", sound.fileType);
    std::printf("encoding: %d\n", sound.format);
    std::printf("rate: %" PRId32 "\n", sound.sampleRate);
    std::printf("channels: %d\n", sound.channels);
    std::printf("bits: %d\n", sound.bitsPerSample);
    std::printf("frames: %" PRId32 "\n", sound.frameCount);
    const double seconds = sound.sampleRate > 0 ? static_cast<double>(sound.frameCount) / sound.sampleRate : 0.0;
    std::printf("seconds: %.3f\n", seconds);
    std::printf("start: %" PRId32 "\n", sound.startMarker);
    std::printf("finish: %" PRId32 "\n", sound.finishMarker);
    std::printf("modified: %d\n", sound.modified ? 1 : 0);
    for (const CuePoint& cue : sound.cues)
        std::printf("cue: %" PRId32 " %" PRId32 " \"%s\" \"%s\"\n", cue.id, cue.position, cue.name.c_str(), cue.note.c_str());
    std::fflush(stdout);
}

void select(Session& s)
{
    Sound& sound = soundOf(s);
    if (!s.atEnd() && s.peek() == "all") {
        s.take("all");
        sound.startMarker = 0;
        sound.finishMarker = sound.frameCount > 0 ? sound.frameCount - 1 : 0;
        return;
    }
    const int32_t start = s.takeInt("START");
    const int32_t finish = s.takeInt("FINISH");
    if (start < 0 || finish < start || finish >= sound.frameCount)
        Session::usage("select: the block must lie inside the sound (0 to " +
                       std::to_string(sound.frameCount - 1) + ")");
    sound.startMarker = start;
    sound.finishMarker = finish;
}

void channel(Session& s)
{
    Sound& sound = soundOf(s);
    const std::string which = s.take("both|left|right");
    const int mode = which == "both" ? 0 : which == "left" ? 1 : which == "right" ? 2 : -1;
    if (mode < 0) Session::usage("channel takes both, left or right");
    if (!sound.setChannelMode(mode)) Session::fail("channel: a mono sound has only both channels");
}

const CommandTable& commands()
{
    static const CommandTable table = [] {
        CommandTable t{
            {"info", info},
            {"select", select},
            {"channel", channel},
        };
        addFileCommands(t);
        addOperationCommands(t);
        return t;
    }();
    return table;
}

}  // namespace

bool isCommandName(const std::string& word)
{
    return commands().count(word) != 0;
}

bool runCommand(const std::string& name, Session& session)
{
    const auto it = commands().find(name);
    if (it == commands().end()) return false;
    it->second(session);
    return true;
}

}  // namespace sonorell::cli
