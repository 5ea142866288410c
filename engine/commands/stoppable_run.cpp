/*
 * Runs a table command so that a user's stop leaves the sound as it was before the command.
 * runStoppable picks the means before the command starts. With undo on, a LevelWatch stands in for
 * services().undo, counts the levels saved for the command's sound, and sets stopAllowed only
 * while there is exactly one. With undo off, a SoundCopy of the frames and bookkeeping is taken
 * first, and StoppableWork allows stopping. After a stop, either that level is taken back or the
 * copy is put back.
 */
#include "commands/stoppable_run.h"

#include <algorithm>
#include <cstring>

#include "program/services.h"

namespace sonorell {

namespace {

// Stands in for the undo store while a command runs, passing everything on, and watches
// the levels taken for the command's sound: stopping is allowed while exactly one is
// there, the one that can put the sound back.
class LevelWatch final : public UndoService {
public:
    // Installing itself in the constructor and restoring the wrapped store in the destructor means
    // the watch's lifetime must nest inside the command's run. Copying is deleted so the store is
    // never restored twice.
    LevelWatch(UndoService& store, const Sound& sound) : store_(store), sound_(sound)
    {
        services().undo = this;
    }
    ~LevelWatch() override { services().undo = &store_; }
    LevelWatch(const LevelWatch&) = delete;
    LevelWatch& operator=(const LevelWatch&) = delete;

    bool save(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart, int32_t rangeCount) override
    {
        // The real store decides first. Saves for other sounds pass through untouched. Example: a
        // first accepted save with a snapshot gives levels_ 1 and stopAllowed true; any later save
        // gives 2, and stopping stays off.
        const bool goAhead = store_.save(name, sound, kind, rangeStart, rangeCount);
        if (&sound == &sound_) {
            if (goAhead && store_.ownsSnapshot(sound)) ++levels_;
            else levels_ = 2;  // no level to go back to: the command runs to its end
            services().stopAllowed = levels_ == 1;
        }
        return goAhead;
    }
    void restore(Sound& sound) override
    {
        store_.restore(sound);
        forget(sound);
    }
    void discard(Sound& sound) override
    {
        store_.discard(sound);
        forget(sound);
    }
    void takeBack(Sound& sound) override
    {
        store_.takeBack(sound);
        forget(sound);
    }
    bool ownsSnapshot(const Sound& sound) const override { return store_.ownsSnapshot(sound); }
    std::string_view snapshotName() const override { return store_.snapshotName(); }
    bool saveValues(std::string_view name, Sound& sound) override { return store_.saveValues(name, sound); }
    bool keepsHistories() const override { return store_.keepsHistories(); }
    void abandon(Sound& sound) override
    {
        store_.abandon(sound);
        forget(sound);
    }
    void redo(Sound& sound) override { store_.redo(sound); }
    bool ownsRedo(const Sound& sound) const override { return store_.ownsRedo(sound); }
    std::string undoLabel(const Sound& sound) const override { return store_.undoLabel(sound); }
    std::string redoLabel(const Sound& sound) const override { return store_.redoLabel(sound); }

    // levels_ alone cannot show whether the store still holds the snapshot, so the store is asked
    // too.
    bool levelTaken() const { return levels_ == 1 && store_.ownsSnapshot(sound_); }

private:
    // A restore, discard, take-back or abandon of the command's sound ends stopping for the rest
    // of the run. With levels_ 0 nothing was counted yet, so nothing changes.
    void forget(const Sound& sound)
    {
        if (&sound != &sound_ || levels_ == 0) return;
        levels_ = 2;
        services().stopAllowed = false;
    }

    UndoService& store_;
    const Sound& sound_;
    int levels_ = 0;
};

}  // namespace

void takeBackStoppedLevel(Sound& sound)
{
    // The level goes back as Undo would put it back, and leaves nothing to redo.
    if (UndoService* store = services().undo) store->takeBack(sound);
}

RunOutcome runStoppable(const CommandInfo& info, CommandContext& context)
{
    if (info.run == nullptr) return RunOutcome::Failed;
    Sound& sound = context.sound;
    Services& s = services();
    UndoService* store = s.undo;
    // Undo counts as off both without a store and when undo is disallowed.
    const bool undoOn = store != nullptr && s.allowUndo;

    // Stopping starts disallowed. Without undo, only a successful copy enables it; if memory is
    // short, the command runs to its end.
    StoppableWork work(false);
    std::optional<SoundCopy> copy;
    if (!undoOn) {
        copy.emplace();
        if (copy->take(sound)) work.allow(true);
        else copy.reset();
    }
    bool ran = false;
    bool levelTaken = false;
    {
        std::optional<LevelWatch> watch;
        if (undoOn) watch.emplace(*store, sound);
        ran = info.run(context);
        // Read while the watch still exists, because it queries the store through the watch.
        levelTaken = watch && watch->levelTaken();
    }
    // Unless stopped, the command's own result decides Done or Failed.
    if (!work.stopped()) return ran ? RunOutcome::Done : RunOutcome::Failed;
    // By now the watch is destroyed, so services().undo is the real store again.
    if (levelTaken) takeBackStoppedLevel(sound);
    else if (copy) copy->putBack(sound);
    return RunOutcome::Stopped;
}

// ---------------------------------------------------------------- SoundCopy

bool SoundCopy::take(Sound& sound)
{
    blockBytes_ = sound.blockBytes();
    // Bytes in use are (frameCount + 1) × frameBytes, with a negative count taken as 0, capped at
    // the block size. If the product overflows, the whole block is used. Example: 100 frames of 4
    // bytes give 404 bytes.
    const auto used = checkedBytes(int64_t{std::max(sound.frameCount, 0)} + 1, sound.frameBytes());
    const std::size_t bytes = used ? std::min(*used, blockBytes_) : blockBytes_;
    // Releasing first means a failed take keeps no stale frames.
    frames_.release();
    if (bytes > 0) {
        if (!allocationAllowed(bytes) || !frames_.resize(bytes)) return false;
        BlockLock lock(sound);
        if (!lock) return false;
        std::memcpy(frames_.data(), lock.data(), bytes);
    }
    fileType_ = sound.fileType;
    format_ = sound.format;
    frameCount_ = sound.frameCount;
    sampleRate_ = sound.sampleRate;
    channels_ = sound.channels;
    bitsPerSample_ = sound.bitsPerSample;
    blockAlign_ = sound.blockAlign;
    channelMode_ = sound.channelMode;
    channelOffset_ = sound.channelOffset;
    lowerQuality_ = sound.lowerQuality;
    modifyOutsideBlock_ = sound.modifyOutsideBlock;
    modified_ = sound.modified;
    startMarker_ = sound.startMarker;
    finishMarker_ = sound.finishMarker;
    viewStart_ = sound.viewStart;
    viewEnd_ = sound.viewEnd;
    cues_ = sound.cues;
    fileStamp_ = sound.fileStamp;
    return true;
}

bool SoundCopy::putBack(Sound& sound) const
{
    const std::size_t bytes = frames_.size();
    // A block that shrank is grown back before copying. If growth fails, nothing has been changed
    // yet.
    if (sound.blockBytes() < bytes && !sound.setBlockBytes(bytes)) return false;
    if (bytes > 0) {
        BlockLock lock(sound);
        if (!lock) return false;
        std::memcpy(lock.data(), frames_.data(), bytes);
    }
    // A block that grew goes back to its size; should that fail, the larger one serves.
    if (blockBytes_ == 0) sound.releaseBlock();
    else if (sound.blockBytes() > blockBytes_) sound.setBlockBytes(blockBytes_);
    sound.fileType = fileType_;
    sound.format = format_;
    sound.frameCount = frameCount_;
    sound.sampleRate = sampleRate_;
    sound.channels = channels_;
    sound.bitsPerSample = bitsPerSample_;
    sound.blockAlign = blockAlign_;
    sound.channelMode = channelMode_;
    sound.channelOffset = channelOffset_;
    sound.lowerQuality = lowerQuality_;
    sound.modifyOutsideBlock = modifyOutsideBlock_;
    sound.startMarker = startMarker_;
    sound.finishMarker = finishMarker_;
    sound.viewStart = viewStart_;
    sound.viewEnd = viewEnd_;
    sound.cues = cues_;
    sound.fileStamp = fileStamp_;
    // The modified flag goes through setModified, after all the fields are back.
    sound.setModified(modified_);
    return true;
}

}  // namespace sonorell
