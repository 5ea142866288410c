#pragma once
// Program-wide references: the progress meter, the playback interlock, the undo store,
// the message boxes and the table of open sounds. Each may be empty; an empty reference
// makes its operations harmless (no progress, no stop, no snapshot, the safe answer).
// Tests install fakes through ServicesOverride.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sonorell {

class Sound;

// ---------------------------------------------------------------- progress
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // A meter appears with the caption; `total` is the value that means finished.
    virtual void progressShown(std::string_view caption, int32_t total) = 0;
    // The bar now stands at position / total (already normalised: 0 .. total).
    virtual void progressMoved(int32_t position, int32_t total) = 0;
    virtual void progressEnded() = 0;
    // Whether the user has chosen Cancel on a meter that offers it (see
    // CancellableProgress); the sink may let the user act while it answers.
    virtual bool cancelRequested() { return false; }
};

// ---------------------------------------------------------------- messages
enum class MessageIcon { Exclamation, Question, Information, Stop };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual Answer showMessage(std::string_view caption, std::string_view text,
                               MessageButtons buttons, MessageIcon icon) = 0;
};

// The answer given when nobody can be asked: OK for a plain message, otherwise No/Cancel.
Answer safeAnswer(MessageButtons buttons);

// ---------------------------------------------------------------- playback interlock
class PlaybackInterlock {
public:
    virtual ~PlaybackInterlock() = default;
    // True while playing or recording (any state but stopped) with this as current sound.
    virtual bool isPlayingSound(const Sound& sound) const = 0;
    virtual void stopDevice(bool fromDevice) = 0;
    virtual bool currentSoundIs(const Sound& sound) const = 0;
    virtual void clearCurrentSound() = 0;
    // Holds off the device's thread while the caller changes this sound's samples (or
    // reads them while the device records into them), when the device is using the
    // sound; nests, one end per begin. Stopping the device inside releases the hold.
    virtual void beginSampleChange(const Sound& sound) { (void)sound; }
    // The same for a reader of the samples: holds only while the device records into them.
    // Ended by endSampleChange.
    virtual void beginSampleRead(const Sound& sound) { (void)sound; }
    virtual void endSampleChange() {}
};

// ---------------------------------------------------------------- undo
// What an undo level describes, and so what putting it back does. Operations declare the
// first five; a history of more than one level makes the rest itself, as the way back from
// an undo (the redo) or as a level that holds values only.
enum class UndoKind : uint16_t {
    None = 0,
    InPlace = 1,         // frames range start .. + count rewritten in place (the sound may have grown or shrunk)
    Removed = 2,         // range count frames removed at range start
    TrimmedBoth = 3,     // range start frames cut at the head, range count at the tail
    TrimmedChannel = 4,  // the same, silenced in the one channel edited
    Inserted = 5,        // range count frames inserted at range start
    Declined = 6,        // only inside a save: the user declined to go on without a level
    Values = 7,          // no frames: the rate, the cue points, the format and the markers
    Reinserted = 8,      // range count frames, kept in the level, go back in at range start
    TrimmedAgain = 9,    // the head of range start frames and the tail of range count go again
    RemovedAgain = 10,   // the edited channel's run at range start closes up again
};

// What operations need of the one undo store (implemented by UndoStore). With one level
// the store keeps one snapshot for the whole program; with more, each sound has its own
// history of levels and the way back from each undo (redo).
class UndoService {
public:
    virtual ~UndoService() = default;
    // True: the operation may go ahead. False: it must change nothing.
    virtual bool save(std::string_view name, Sound& sound, UndoKind kind,
                      int32_t rangeStart, int32_t rangeCount) = 0;
    virtual void restore(Sound& sound) = 0;
    // Drops everything the store holds for this sound (its snapshot or its history).
    virtual void discard(Sound& sound) = 0;
    virtual bool ownsSnapshot(const Sound& sound) const = 0;
    // The operation's name while there is a snapshot ("volume"); empty otherwise.
    virtual std::string_view snapshotName() const { return {}; }

    // A change of values only (the playback rate, the cue points), which only a history
    // of more than one level records; with one level nothing is taken and the snapshot
    // stays. Same answer as save.
    virtual bool saveValues(std::string_view name, Sound& sound)
    {
        (void)name;
        (void)sound;
        return true;
    }
    // True when the store keeps a history per sound (more than one level); changes the
    // one-level snapshot never covered (recording over a block) are then saved too.
    virtual bool keepsHistories() const { return false; }
    // An operation that took its level and then changed nothing (memory ran short) gives
    // that level back; the older ones stay.
    virtual void abandon(Sound& sound) { discard(sound); }
    // Redo: gives back what the last undo of this sound took.
    virtual void redo(Sound& sound) { (void)sound; }
    virtual bool ownsRedo(const Sound& sound) const
    {
        (void)sound;
        return false;
    }
    // What Undo and Redo would give back on this sound, for the menu ("Volume", "Cut");
    // empty when there is nothing.
    virtual std::string undoLabel(const Sound& sound) const
    {
        return ownsSnapshot(sound) ? std::string(snapshotName()) : std::string();
    }
    virtual std::string redoLabel(const Sound& sound) const
    {
        (void)sound;
        return {};
    }
};

// ---------------------------------------------------------------- open sound registry
class SoundRegistry {
public:
    static constexpr int kSlots = 5;

    void clearRegistry();
    // The lowest empty slot's number, or -1 when all five are taken.
    int registerWindow(Sound* sound);
    void unregisterWindow(int slot);
    bool isSlotUsed(int slot) const;
    Sound* windowInSlot(int slot) const;  // nullptr when empty or out of range
    // The slot holding this sound, or -1.
    int slotOf(const Sound* sound) const;

private:
    std::array<Sound*, kSlots> slots_{};
};

// ---------------------------------------------------------------- the services
struct Services {
    ProgressSink* progress = nullptr;
    PlaybackInterlock* player = nullptr;
    UndoService* undo = nullptr;
    MessageSink* messages = nullptr;
    bool allowUndo = false;  // the "Undo" setting; meaningless without a store
    // The settings "Detailed Messages" and "Corrected Texts" (see AppOptions); off, the
    // texts are those of the first release.
    bool detailedMessages = false;
    bool correctedTexts = false;
    // How many operations were abandoned because their snapshot was refused (the user
    // declined to go on without one); a caller running a batch stops on a change.
    uint32_t refusedSnapshots = 0;
    // The label and command of the outermost UndoLabel alive (empty and 0 when none).
    std::string_view undoLabel;
    int undoCommand = 0;
    SoundRegistry registry;
    // Largest sample or work block that may be allocated; lets tests simulate a shortage.
    std::size_t allocationLimit = static_cast<std::size_t>(INT32_MAX) * 4u;

    // Meter state kept here so that every caller gets the same rules.
    bool meterShown = false;
    int32_t meterTotal = 0;
    // More than 0 while an operation that can be abandoned runs: a meter shown then
    // offers Cancel.
    int cancellable = 0;
};

// The one program-wide instance.
Services& services();

// Progress, through the meter when there is one.
void beginProgress(std::string_view caption, int32_t total);
void updateProgress(int32_t position);  // negative: counts back from the total
void endProgress();

// While it lives, the operation under way may be abandoned: a meter shown meanwhile
// offers Cancel, and progressCancelled() says when the user chose it. Nests.
class CancellableProgress {
public:
    CancellableProgress() { ++services().cancellable; }
    ~CancellableProgress() { --services().cancellable; }
    CancellableProgress(const CancellableProgress&) = delete;
    CancellableProgress& operator=(const CancellableProgress&) = delete;
};
// True when the user chose Cancel on the meter (asked of the sink; false without one).
bool progressCancelled();

// Message boxes; without a sink the safe answer comes back.
Answer showMessage(std::string_view caption, std::string_view text,
                   MessageButtons buttons = MessageButtons::Ok,
                   MessageIcon icon = MessageIcon::Exclamation);

// Playback interlock; all harmless without a player.
bool isPlayingSound(const Sound& sound);
void stopDevice(bool fromDevice);
bool currentSoundIs(const Sound& sound);
void clearCurrentSound();
// Stops the device when it is playing or recording this sound.
void stopIfPlaying(const Sound& sound);
void beginSampleChange(const Sound& sound);
void endSampleChange();

// Holds off the device while it lives (see PlaybackInterlock::beginSampleChange): every
// write to the samples of a sound that may be playing or recording goes under one.
class SampleChangeGuard {
public:
    explicit SampleChangeGuard(const Sound& sound) : player_(services().player)
    {
        if (player_ != nullptr) player_->beginSampleChange(sound);
    }
    ~SampleChangeGuard()
    {
        if (player_ != nullptr) player_->endSampleChange();
    }
    SampleChangeGuard(const SampleChangeGuard&) = delete;
    SampleChangeGuard& operator=(const SampleChangeGuard&) = delete;

private:
    PlaybackInterlock* player_;
};

// Holds off the device while it lives when the device records into `sound`: readers of
// the samples (drawing, saving) go under one.
class SampleReadGuard {
public:
    explicit SampleReadGuard(const Sound& sound) : player_(services().player)
    {
        if (player_ != nullptr) player_->beginSampleRead(sound);
    }
    ~SampleReadGuard()
    {
        if (player_ != nullptr) player_->endSampleChange();
    }
    SampleReadGuard(const SampleReadGuard&) = delete;
    SampleReadGuard& operator=(const SampleReadGuard&) = delete;

private:
    PlaybackInterlock* player_;
};

// Takes the snapshot an operation needs before it changes a sound. With undo on, asks
// the store (false: the operation must change nothing; counted in refusedSnapshots). With undo off, a store that holds
// a snapshot of this sound drops it, since the change makes it stale.
bool prepareUndo(std::string_view name, Sound& sound, UndoKind kind,
                 int32_t rangeStart, int32_t rangeCount);
// The same for a change of values only (playback rate, cue points): a history of more than
// one level records it; the one-level snapshot is left as it is.
bool prepareValuesUndo(std::string_view name, Sound& sound);
// Drops this sound's snapshot or history (a window that closes, a sound that goes).
void discardUndo(Sound& sound);
// An operation that took its snapshot and then could not change the sound gives it back:
// the one-level snapshot goes, a history loses only that newest level.
void abandonUndo(Sound& sound);

// Names the undo level that the changes made while it lives take in a history of more than
// one level, where the menu says "Undo Cut" (without one, the level's own name is used,
// "volume" shown as "Volume"), and says which command makes them (its command-table id).
// Scopes nest; the outermost one that gives a label names the level, the outermost one that
// gives a command names the command. Empty and 0 give nothing.
class UndoLabel {
public:
    explicit UndoLabel(std::string_view label, int command = 0);
    ~UndoLabel();
    UndoLabel(const UndoLabel&) = delete;
    UndoLabel& operator=(const UndoLabel&) = delete;

private:
    bool label_ = false;
    bool command_ = false;
};

// Installs replacements for some references while it lives; restores the old ones after.
class ServicesOverride {
public:
    ServicesOverride();
    ~ServicesOverride();
    ServicesOverride(const ServicesOverride&) = delete;
    ServicesOverride& operator=(const ServicesOverride&) = delete;
    Services& operator*() { return services(); }
    Services* operator->() { return &services(); }

private:
    Services saved_;
};

}  // namespace sonorell
