#pragma once
// A command of the table run so that the user may stop it from the progress meter, and
// the sound is then exactly as it was before the command.
//
// Putting the sound back needs one of two things, decided before the command runs:
//  - with undo on, the undo level the command itself takes: stopping is allowed from the
//    moment that level exists (a command that takes none, or a second one, or whose level
//    is refused or dropped, runs on to its end);
//  - with undo off, or without an undo store, a copy of the sound made first (SoundCopy):
//    stopping is allowed throughout; when memory for the copy is short the command runs
//    to its end without it.
// The stop itself reaches the command's loops through the services (ProgressSink::
// stopRequested, StoppableWork): they end early, and the result is then undone here.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "commands/command_table.h"
#include "core/cue_list.h"
#include "core/memory.h"
#include "core/sound.h"

namespace sonorell {

enum class RunOutcome : uint8_t {
    Done,     // the command did its work (or had nothing to do)
    Failed,   // it failed and has said why
    Stopped,  // the user stopped it; the sound is as it was before
};

RunOutcome runStoppable(const CommandInfo& info, CommandContext& context);

// Takes back the undo level that a stopped command made on `sound`, leaving nothing to
// redo: the one place where a stop meets the undo store.
void takeBackStoppedLevel(Sound& sound);

// Everything a command may change in a sound, kept aside: the frames and the bookkeeping
// (length, layout, markers, view, rate, channel mode, flags, cue points).
class SoundCopy {
public:
    // False when memory for the frames is short (nothing is kept then).
    bool take(Sound& sound);
    // Makes `sound` equal to what was taken. False when the sound had shrunk and its
    // block cannot grow back (the sound is then left as it was found).
    bool putBack(Sound& sound) const;

private:
    ByteBlock frames_;
    std::size_t blockBytes_ = 0;
    uint16_t fileType_ = 0;
    uint16_t format_ = 0;
    int32_t frameCount_ = 0;
    int32_t sampleRate_ = 0;
    uint16_t channels_ = 0;
    uint16_t bitsPerSample_ = 0;
    uint16_t blockAlign_ = 0;
    uint16_t channelMode_ = 0;
    uint16_t channelOffset_ = 0;
    bool lowerQuality_ = false;
    bool modifyOutsideBlock_ = true;
    bool modified_ = false;
    int32_t startMarker_ = 0;
    int32_t finishMarker_ = 0;
    int32_t viewStart_ = 0;
    int32_t viewEnd_ = 0;
    CueList cues_;
    std::optional<FileStamp> fileStamp_;
};

}  // namespace sonorell
