#pragma once
// One level of undo: what a change took from a sound, and how to put it back.
//
// A level is a description plus, for most kinds, saved frames:
//   kind         what putting it back does (UndoKind);
//   name, label  the operation's own word ("volume") and what the menu says ("Volume");
//   range        the first frame and the frame count the kind works on;
//   edit mode    the channel editing mode the change was made in, which putting it back
//                works in (a level made by an undo keeps the mode of the change it undid);
//   values       the sound's bookkeeping to give back: length, markers, view, rate, channel
//                mode, modified flag, the file the samples matched, and in a history of more
//                than one level also the cue points and the format;
//   runs         where the saved frames go back in the sound, in the order they were saved
//                (whole frames of the block, all channels, frames × frame bytes each);
//   data         where those frames are kept (LevelData), none for an insertion or values.
//
// Putting a level back can also make the level that undoes that (`inverseOf`): the frames
// it will overwrite are saved first, so that a redo costs what the undo cost. The kinds
// and their ways back:
//   InPlace        ↔ InPlace over what the sound then holds from range start
//   Removed        → Inserted (whole frames) or RemovedAgain (one channel edited)
//   TrimmedBoth    ↔ TrimmedAgain
//   TrimmedChannel ↔ TrimmedChannel
//   Inserted       ↔ Reinserted
//   Values         ↔ Values

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/cue_list.h"
#include "core/sample_width.h"
#include "program/services.h"

namespace sonorell {

class Sound;

// A run of whole frames of a sound's block.
struct FrameRun {
    int32_t first = 0;
    int32_t count = 0;
    bool operator==(const FrameRun&) const = default;
};

// Where a level's frames are kept. The undo store keeps them in its undo file; another
// keeper may read them from elsewhere (the frames of the file a sound was read from, say,
// while they are unchanged since).
class LevelData {
public:
    virtual ~LevelData() = default;
    // Reads `bytes` bytes that start `offset` bytes into the level's frames (its runs back
    // to back). Reads come in order, from offset 0 on. False when fewer bytes came.
    virtual bool read(uint64_t offset, uint8_t* to, std::size_t bytes) = 0;
    // The bytes kept on disk for it, which count against the undo disk budget.
    virtual uint64_t diskBytes() const = 0;
};

// Saves frames of a sound as LevelData.
class LevelKeeper {
public:
    virtual ~LevelKeeper() = default;
    // Keeps the runs of whole frames back to back. nullptr when they could not all be kept.
    virtual std::unique_ptr<LevelData> keep(Sound& sound, std::span<const FrameRun> runs) = 0;
};

// The identity of the file a sound's samples matched (its FileStamp without the name).
struct FileIdentity {
    bool present = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedSeconds = 0, modifiedNanoseconds = 0, changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity fileIdentityOf(const Sound& sound);

// The bookkeeping a level gives back.
struct SoundValues {
    int32_t frames = 0;
    int32_t startMarker = 0, finishMarker = 0, viewStart = 0, viewEnd = 0;
    int32_t rate = 0;
    uint16_t channelMode = 0;
    bool modified = false;
    FileIdentity file;
    int frameBytes = 0;
    // In a history of more than one level only (`full`): the cue points and the format.
    bool full = false;
    CueList cues;
    uint16_t fileType = 0, format = 0, channels = 0, bitsPerSample = 0, blockAlign = 0;
    bool lowerQuality = false;
    SampleWidth width = SampleWidth::Bits16;
};

struct UndoLevel {
    UndoKind kind = UndoKind::None;
    std::string name;   // "volume"
    std::string label;  // "Volume"
    int32_t rangeStart = 0;
    int32_t rangeCount = 0;
    uint16_t editMode = 0;
    SoundValues values;
    std::vector<FrameRun> runs;
    std::unique_ptr<LevelData> data;
    // The order levels were made in, across the program (older ones are dropped first),
    // and the command-table id of the command that made the change (0 when unknown).
    uint64_t sequence = 0;
    int command = 0;

    // The bytes of all runs.
    uint64_t frameBytes() const;
};

// The values of a sound now; `full` adds the cue points and the format (may throw
// std::bad_alloc for the cue points).
void captureValues(const Sound& sound, bool full, SoundValues& values);

// True when a level of `kind` over this range can be taken of the sound as it is.
bool rangeFitsSave(UndoKind kind, int32_t rangeStart, int32_t rangeCount, const Sound& sound);
// The runs a level keeps: for a level taken now with `frames` the sound's length then.
std::vector<FrameRun> runsOf(UndoKind kind, int32_t rangeStart, int32_t rangeCount, int32_t frames);
// True when the level can be put back on the sound as it is now.
bool levelFits(const UndoLevel& level, const Sound& sound);

// The level that undoes putting `level` back on the sound as it is now (its runs and
// values; the caller keeps its frames). Throws std::bad_alloc when memory is short.
UndoLevel inverseOf(const UndoLevel& level, const Sound& sound);

enum class ApplyResult {
    Done,
    NoMemory,    // the block could not be resized; nothing was changed
    ReadFailed,  // a read fell short; the bookkeeping was still given back
};
// Puts a level back (its frames from `data`, which may be null for kinds without frames).
// The caller has checked levelFits. The modified flag comes back as recorded, unless the
// sound has been saved since (another file identity) or a transfer failed: then it is set.
ApplyResult applyLevel(const UndoLevel& level, LevelData* data, Sound& sound);

// "volume" → "Volume", "fade in" → "Fade In".
std::string titleCase(std::string_view name);

}  // namespace sonorell
