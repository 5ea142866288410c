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
    // Asked after every move: true once the user has asked the work to stop (a Cancel
    // button or key beside the meter). Honoured only while the work may be stopped
    // (StoppableWork); a sink without such a control never asks.
    virtual bool stopRequested() { return false; }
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
enum class UndoKind : uint16_t {
    None = 0,
    InPlace = 1,
    Removed = 2,
    TrimmedBoth = 3,
    TrimmedChannel = 4,
    Inserted = 5,
    Declined = 6,
};

// What operations need of the one undo store (implemented by UndoStore).
class UndoService {
public:
    virtual ~UndoService() = default;
    // True: the operation may go ahead. False: it must change nothing.
    virtual bool save(std::string_view name, Sound& sound, UndoKind kind,
                      int32_t rangeStart, int32_t rangeCount) = 0;
    virtual void restore(Sound& sound) = 0;
    virtual void discard(Sound& sound) = 0;
    virtual bool ownsSnapshot(const Sound& sound) const = 0;
    // The operation's name while there is a snapshot ("volume"); empty otherwise.
    virtual std::string_view snapshotName() const { return {}; }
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
    // How many operations were abandoned because their snapshot was refused (the user
    // declined to go on without one); a caller running a batch stops on a change.
    uint32_t refusedSnapshots = 0;
    SoundRegistry registry;
    // Largest sample or work block that may be allocated; lets tests simulate a shortage.
    std::size_t allocationLimit = static_cast<std::size_t>(INT32_MAX) * 4u;

    // Meter state kept here so that every caller gets the same rules.
    bool meterShown = false;
    int32_t meterTotal = 0;
    // Whether the running work may be stopped from the meter now, and whether it was
    // asked to (see StoppableWork).
    bool stopAllowed = false;
    bool workStopped = false;
};

// The one program-wide instance.
Services& services();

// Progress, through the meter when there is one.
void beginProgress(std::string_view caption, int32_t total);
// Negative: counts back from the total. False once the work has been asked to stop (the
// sink's stopRequested while stopping is allowed): the caller ends its loop early.
bool updateProgress(int32_t position);
void endProgress();
// True once the running work has been asked to stop. Loops that show no meter of their
// own (an inner step of a larger operation) ask this at their own pace.
bool progressStopped();

// Work that the user may stop from the meter while this lives: it starts with no stop
// asked, and stopping is allowed as the owner says (a command that changes a sound allows
// it only while it can put the sound back). Loops stop early once asked (updateProgress
// answers false, Meter::run ends); whoever made the scope then reads stopped() and undoes
// what the work did. At its end the permission and the request are as they were before it.
class StoppableWork {
public:
    explicit StoppableWork(bool allowed = true);
    ~StoppableWork();
    StoppableWork(const StoppableWork&) = delete;
    StoppableWork& operator=(const StoppableWork&) = delete;
    void allow(bool allowed);
    bool stopped() const;

private:
    bool savedAllowed_;
    bool savedStopped_;
};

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
// Drops this sound's snapshot (an operation that took one and then failed).
void discardUndo(Sound& sound);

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
