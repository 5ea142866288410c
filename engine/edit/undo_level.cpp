/*
 * Holds the logic behind undo levels, shared by the one-snapshot store and the histories.
 * captureValues and runsOf describe what a level saves. levelFits checks that the sound's current
 * length matches what the level expects. inverseOf builds the level that will redo a step.
 * applyLevel restores the length, moves frames to open or close the gaps, reads the saved runs
 * back in the order they were kept, and then gives back the bookkeeping.
 */
#include "edit/undo_level.h"

#include <algorithm>
#include <new>

#include "core/memory.h"
#include "core/sound.h"
#include "edit/move_frames.h"

namespace sonorell {

FileIdentity fileIdentityOf(const Sound& sound)
{
    FileIdentity id;
    // A sound without a stamp gives the default identity (present false), so two sounds without
    // stamps compare equal.
    if (!sound.fileStamp) return id;
    const FileStamp& s = *sound.fileStamp;
    id.present = true;
    id.device = s.device;
    id.inode = s.inode;
    id.size = s.size;
    id.modifiedSeconds = s.modifiedSeconds;
    id.modifiedNanoseconds = s.modifiedNanoseconds;
    id.changedSeconds = s.changedSeconds;
    id.changedNanoseconds = s.changedNanoseconds;
    return id;
}

// Only runs with a positive count are summed. Runs {0,100} and {900,50} with 4-byte frames give
// 600 bytes.
uint64_t UndoLevel::frameBytes() const
{
    uint64_t total = 0;
    for (const FrameRun& r : runs)
        if (r.count > 0) total += static_cast<uint64_t>(r.count) * static_cast<uint64_t>(values.frameBytes);
    return total;
}

void captureValues(const Sound& sound, bool full, SoundValues& v)
{
    v.frames = sound.frameCount;
    v.startMarker = sound.startMarker;
    v.finishMarker = sound.finishMarker;
    v.viewStart = sound.viewStart;
    v.viewEnd = sound.viewEnd;
    v.rate = sound.sampleRate;
    v.channelMode = sound.channelMode;
    v.modified = sound.modified;
    v.file = fileIdentityOf(sound);
    v.frameBytes = sound.frameBytes();
    v.full = full;
    // A level that is not full stops here; the cue and format fields keep whatever `v` already
    // held.
    if (!full) return;
    v.cues = sound.cues;
    v.fileType = sound.fileType;
    v.format = sound.format;
    v.channels = sound.channels;
    v.bitsPerSample = sound.bitsPerSample;
    v.blockAlign = sound.blockAlign;
    v.lowerQuality = sound.lowerQuality;
    v.width = sound.width();
}

bool rangeFitsSave(UndoKind kind, int32_t rangeStart, int32_t rangeCount, const Sound& sound)
{
    const int64_t frames = sound.frameCount;
    const int64_t start = rangeStart;
    const int64_t count = rangeCount;
    // Every value is widened to 64 bits so that start + count cannot overflow.
    if (frames < 0 || start < 0 || count < 0) return false;
    switch (kind) {
    // A start equal to the length is allowed and gives an empty range.
    case UndoKind::InPlace: return start <= frames;  // the count is cut to the sound's end
    case UndoKind::Removed:
    case UndoKind::TrimmedBoth:
    case UndoKind::TrimmedChannel: return start + count <= frames;
    // After the insertion the new length must still fit in int32_t.
    case UndoKind::Inserted: return start <= frames && frames + count <= INT32_MAX;
    case UndoKind::Values: return true;
    // Every other kind (None, Declined and the kinds inverseOf makes) cannot be saved directly.
    default: return false;
    }
}

// InPlace, Removed and Reinserted keep their range. Trims keep the head before rangeStart and the
// last rangeCount frames: start 100, count 50, frames 1000 gives {0,100} and {950,50}. Every other
// kind keeps no frames.
std::vector<FrameRun> runsOf(UndoKind kind, int32_t rangeStart, int32_t rangeCount, int32_t frames)
{
    switch (kind) {
    case UndoKind::InPlace:
    case UndoKind::Removed:
    case UndoKind::Reinserted: return {{rangeStart, rangeCount}};
    case UndoKind::TrimmedBoth:
    case UndoKind::TrimmedChannel: return {{0, rangeStart}, {frames - rangeCount, rangeCount}};
    default: return {};
    }
}

namespace {

// True when a change moves whole frames: every channel is edited, or the sound has only one.
bool wholeFrames(uint16_t mode, const Sound& sound) { return mode == kBothChannels || sound.channels == 1; }

}  // namespace

bool levelFits(const UndoLevel& level, const Sound& sound)
{
    // Runs are read back as whole frames of the recorded size, so a sound whose frame size has
    // changed cannot take them.
    if (sound.frameBytes() != level.values.frameBytes) return false;
    const int64_t m = sound.frameCount;
    const int64_t d = level.values.frames;
    const int64_t start = level.rangeStart;
    const int64_t count = level.rangeCount;
    if (start < 0 || count < 0 || d < 0) return false;
    const bool whole = wholeFrames(level.editMode, sound);
    // Every saved run goes back inside the sound's length after the level.
    if (start + count > d &&
        (level.kind == UndoKind::InPlace || level.kind == UndoKind::Removed || level.kind == UndoKind::Reinserted))
        return false;
    if ((start > d || count > d) && (level.kind == UndoKind::TrimmedBoth || level.kind == UndoKind::TrimmedChannel))
        return false;
    switch (level.kind) {
    case UndoKind::InPlace:
        // Frames that the block gains back must all come from the saved ones.
        return m >= d || (start <= m && start + count >= d);
    // Removing whole frames shortened the sound by the count; removing one channel's samples kept
    // its length.
    case UndoKind::Removed: return m == (whole ? d - count : d);
    case UndoKind::TrimmedBoth: return m == d - start - count;
    case UndoKind::TrimmedChannel: return m == d;
    case UndoKind::Inserted: return m == d + count;
    case UndoKind::Values: return m == d;
    case UndoKind::Reinserted: return m == d - count && start <= m;
    // Here d is the trimmed length, so the sound must now hold the head, the middle and the tail.
    case UndoKind::TrimmedAgain: return m == d + start + count;
    // This is only for a one-channel removal, whose length did not change.
    case UndoKind::RemovedAgain: return !whole && m == d && start + count <= d;
    default: return false;
    }
}

UndoLevel inverseOf(const UndoLevel& level, const Sound& sound)
{
    UndoLevel inverse;
    inverse.name = level.name;
    inverse.label = level.label;
    inverse.command = level.command;
    inverse.rangeStart = level.rangeStart;
    inverse.rangeCount = level.rangeCount;
    inverse.editMode = level.editMode;
    // The inverse records the sound as it is now, with the same full flag as the level it undoes.
    captureValues(sound, level.values.full, inverse.values);
    const int32_t m = sound.frameCount;
    const int32_t s = level.rangeStart;
    const int32_t c = level.rangeCount;
    switch (level.kind) {
    case UndoKind::InPlace: {
        // What the sound holds from the range's start that the undo overwrites or cuts off.
        const int64_t end = level.values.frames < m ? int64_t{m} : std::min<int64_t>(int64_t{s} + c, m);
        inverse.kind = UndoKind::InPlace;
        // The count is clamped at 0 for a range that starts past the sound's end.
        inverse.rangeCount = static_cast<int32_t>(std::max<int64_t>(0, end - s));
        break;
    }
    case UndoKind::Removed:
        // Putting back a whole-frame removal is redone by removing again (Inserted). Putting back
        // a one-channel removal is redone by RemovedAgain.
        inverse.kind = wholeFrames(level.editMode, sound) ? UndoKind::Inserted : UndoKind::RemovedAgain;
        break;
    case UndoKind::TrimmedBoth: inverse.kind = UndoKind::TrimmedAgain; break;
    case UndoKind::TrimmedChannel: inverse.kind = UndoKind::TrimmedChannel; break;
    case UndoKind::Inserted: inverse.kind = UndoKind::Reinserted; break;
    case UndoKind::Reinserted: inverse.kind = UndoKind::Inserted; break;
    case UndoKind::TrimmedAgain: inverse.kind = UndoKind::TrimmedBoth; break;
    case UndoKind::RemovedAgain: inverse.kind = UndoKind::Removed; break;
    // Values, and every kind not listed, becomes a level of values only.
    default: inverse.kind = UndoKind::Values; break;
    }
    // The runs are taken against the current length m, because the inverse's frames are kept
    // before the level is applied.
    inverse.runs = runsOf(inverse.kind, inverse.rangeStart, inverse.rangeCount, m);
    return inverse;
}

namespace {

// Reads the level's runs in order into the block.
class RunReader {
public:
    // offset_ advances by each run's bytes, so successive runs read consecutive bytes of the level
    // data, in the order keep wrote them back to back.
    RunReader(LevelData* data, Sound& sound) : data_(data), sound_(sound) {}
    bool read(int32_t first, int32_t count)
    {
        if (count <= 0) return true;
        const auto bytes = checkedBytes(count, sound_.frameBytes());
        BlockLock block(sound_);
        // A byte count that checkedBytes could not give, or a level without data, fails the read.
        if (data_ == nullptr || !block || !bytes) return false;
        // Whole frames from the block's start, whatever the channel mode.
        uint8_t* to = block.data() + static_cast<std::size_t>(first) * static_cast<std::size_t>(sound_.frameBytes());
        const bool ok = data_->read(offset_, to, *bytes);
        offset_ += *bytes;
        return ok;
    }

private:
    LevelData* data_;
    Sound& sound_;
    uint64_t offset_ = 0;
};

// Silence in the edited channel of frames [first, first + count) (channel mode 1 or 2).
void silenceChannel(Sound& sound, int32_t first, int32_t count)
{
    // Out-of-range or empty runs are ignored, so a zero count writes nothing.
    if (count <= 0 || first < 0 || int64_t{first} + count > sound.frameCount) return;
    BlockLock block(sound);
    if (!block) return;
    withWidth(sound, [&](auto w) {
        using W = decltype(w);
        const std::size_t channels = sound.channels;
        auto* p = block.template samples<W>() + static_cast<std::size_t>(first) * channels +
                  (sound.channelMode == kRightChannel ? sound.channelOffset : 0);
        for (int32_t i = 0; i < count; ++i) p[static_cast<std::size_t>(i) * channels] = W::silence;
    });
}

// Shortens the block to `frames` after the frames past it were moved away; a refusal to
// shrink leaves the larger block, which still holds every frame.
void shrinkBlock(Sound& sound, int32_t frames)
{
    // The frame count is set whatever resizeBlock returns.
    sound.resizeBlock(frames - sound.frameCount);
    sound.frameCount = frames;
}

}  // namespace

// Works in three phases: the length, then the frames, then the bookkeeping. The moves run under
// the level's edit mode, and the sound's recorded channel mode is set only at the end.
ApplyResult applyLevel(const UndoLevel& level, LevelData* data, Sound& sound)
{
    const int32_t m = sound.frameCount;
    const int32_t d = level.values.frames;
    const int32_t s = level.rangeStart;
    const int32_t c = level.rangeCount;
    switch (level.kind) {
    case UndoKind::InPlace:
    case UndoKind::Removed:
    case UndoKind::TrimmedBoth:
    case UndoKind::TrimmedChannel:
        // These kinds first restore length d, growing the block to make room for the frames that
        // were taken or shrinking it back. A refusal here returns before anything is changed.
        if (m != d) {
            if (!sound.resizeBlock(d - m)) return ApplyResult::NoMemory;
            sound.frameCount = d;
        }
        break;
    case UndoKind::Reinserted:
        // The new frames are silence, as after the insertion: the channel that is not
        // edited keeps them.
        if (!sound.resize(d - m)) return ApplyResult::NoMemory;
        break;
    default: break;
    }
    // moveFrames and silenceChannel work in the sound's channel mode, so the frames move the way
    // the change moved them.
    sound.setChannelMode(level.editMode);

    RunReader reader(data, sound);
    bool moved = true;
    bool readOk = true;
    switch (level.kind) {
    case UndoKind::InPlace: readOk = reader.read(s, c); break;
    case UndoKind::Removed:
    case UndoKind::Reinserted:
        // The frames after the gap move up by c to reopen it, and the read fills it. With d 1000,
        // s 100 and c 50, 850 frames move from 100 to 150, and 50 frames are read into 100 … 149.
        moved = moveFrames(sound, s, s + c, d - c - s);
        readOk = reader.read(s, c);
        break;
    case UndoKind::TrimmedBoth:
        // The m kept frames move from 0 to s. The head is then read into 0 … s−1 and the tail into
        // d−c … d−1. For example, m 850, s 100, c 50 and d 1000.
        moved = moveFrames(sound, 0, s, m);
        [[fallthrough]];
    case UndoKind::TrimmedChannel: readOk = reader.read(0, s) && reader.read(d - c, c); break;
    case UndoKind::Inserted:
        // The frames after the inserted run move down over it, and then the block is cut to d.
        moved = moveFrames(sound, s + c, s, d - s);
        shrinkBlock(sound, d);
        break;
    case UndoKind::TrimmedAgain:
        // The middle that a trim keeps moves to frame 0, and the head and tail past d are cut off.
        moved = moveFrames(sound, s, 0, d);
        shrinkBlock(sound, d);
        break;
    case UndoKind::RemovedAgain:
        // The edited channel closes up over s … s+c−1, and its last c frames become silence while
        // the other channel stays.
        moved = moveFrames(sound, s + c, s, d - s - c);
        silenceChannel(sound, d - c, c);
        break;
    default: break;
    }

    // The bookkeeping is given back even when a read failed.
    sound.startMarker = level.values.startMarker;
    sound.finishMarker = level.values.finishMarker;
    sound.viewStart = level.values.viewStart;
    sound.viewEnd = level.values.viewEnd;
    sound.sampleRate = level.values.rate;
    if (level.values.full) {
        try {
            sound.cues = level.values.cues;
        } catch (const std::bad_alloc&) {
            readOk = false;
        }
        sound.fileType = level.values.fileType;
        sound.format = level.values.format;
        sound.bitsPerSample = level.values.bitsPerSample;
        sound.blockAlign = level.values.blockAlign;
        sound.lowerQuality = level.values.lowerQuality;
    }
    sound.setChannelMode(level.values.channelMode);
    // A state recorded as unmodified matched a file; once the sound has been saved since
    // (another file now), or a transfer failed, it matches none.
    const bool sameFile = level.values.file == fileIdentityOf(sound);
    sound.setModified(readOk && moved && sameFile ? level.values.modified : true);
    // Only the reads decide the result; a failed move only forces the modified flag.
    return readOk ? ApplyResult::Done : ApplyResult::ReadFailed;
}

// Only a–z at the start or just after a space are raised; every other character, including
// non-ASCII bytes, is left as it is.
std::string titleCase(std::string_view name)
{
    std::string text(name);
    bool wordStart = true;
    for (char& ch : text) {
        if (wordStart && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        wordStart = ch == ' ';
    }
    return text;
}

}  // namespace sonorell
