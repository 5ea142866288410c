/*
 * Keeps one process-wide Services record, reached through services(), with optional hooks for
 * progress, messages, playback and undo. The free functions here forward to those hooks. Each one
 * does nothing, or returns a neutral answer, when its hook is null. SoundRegistry maps a fixed
 * number of slots to Sound windows. UndoLabel sets the shared undo label for the length of a
 * scope. ServicesOverride puts back the whole record when it ends.
 */
#include "program/services.h"

#include <algorithm>

namespace sonorell {

Services& services()
{
    // A function-local static, built on the first call. Every forwarder below reads and changes
    // this one instance.
    static Services instance;
    return instance;
}

// The answer used when no message sink can ask: the choice that does not go ahead. Ok is returned
// only when Ok is the sole button.
Answer safeAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return Answer::Ok;
    case MessageButtons::OkCancel: return Answer::Cancel;
    case MessageButtons::YesNo: return Answer::No;
    case MessageButtons::YesNoCancel: return Answer::Cancel;
    }
    // Reached only for a value outside the listed enumerators.
    return Answer::Cancel;
}

// ---------------------------------------------------------------- registry
void SoundRegistry::clearRegistry() { slots_.fill(nullptr); }

int SoundRegistry::registerWindow(Sound* sound)
{
    // The lowest free slot wins. When all kSlots slots are taken the result is -1, and no window
    // is registered.
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[static_cast<std::size_t>(i)] == nullptr) {
            slots_[static_cast<std::size_t>(i)] = sound;
            return i;
        }
    }
    return -1;
}

void SoundRegistry::unregisterWindow(int slot)
{
    // An out-of-range slot, such as the -1 of a failed registration, is ignored.
    if (slot >= 0 && slot < kSlots) slots_[static_cast<std::size_t>(slot)] = nullptr;
}

bool SoundRegistry::isSlotUsed(int slot) const { return windowInSlot(slot) != nullptr; }

Sound* SoundRegistry::windowInSlot(int slot) const
{
    if (slot < 0 || slot >= kSlots) return nullptr;
    return slots_[static_cast<std::size_t>(slot)];
}

int SoundRegistry::slotOf(const Sound* sound) const
{
    if (sound == nullptr) return -1;
    auto it = std::find(slots_.begin(), slots_.end(), sound);
    return it == slots_.end() ? -1 : static_cast<int>(it - slots_.begin());
}

// ---------------------------------------------------------------- progress
void beginProgress(std::string_view caption, int32_t total)
{
    Services& s = services();
    // A begin while the meter is already shown is ignored, so the first caption and total stay.
    if (s.progress == nullptr || s.meterShown) return;
    s.meterShown = true;
    s.meterTotal = total;
    s.progress->progressShown(caption, total);
}

void updateProgress(int32_t position)
{
    Services& s = services();
    if (s.progress == nullptr || !s.meterShown) return;
    // A negative position counts back from the total: total 100 and position -10 show 90. The
    // result is then clamped to 0..total, and a negative total clamps to 0. The sum is taken in 64
    // bits so it cannot overflow.
    int64_t shown = position < 0 ? int64_t{s.meterTotal} + position : int64_t{position};
    shown = std::clamp<int64_t>(shown, 0, std::max<int32_t>(s.meterTotal, 0));
    s.progress->progressMoved(static_cast<int32_t>(shown), s.meterTotal);
}

void endProgress()
{
    Services& s = services();
    // An end without a matching begin reaches no hook.
    if (s.progress == nullptr || !s.meterShown) return;
    s.meterShown = false;
    s.progress->progressEnded();
}

bool progressCancelled()
{
    Services& s = services();
    // The hook is asked only while the cancellable count is above zero.
    return s.progress != nullptr && s.cancellable > 0 && s.progress->cancelRequested();
}

// ---------------------------------------------------------------- messages
Answer showMessage(std::string_view caption, std::string_view text, MessageButtons buttons,
                   MessageIcon icon)
{
    MessageSink* sink = services().messages;
    if (sink == nullptr) return safeAnswer(buttons);
    return sink->showMessage(caption, text, buttons, icon);
}

// ---------------------------------------------------------------- playback
bool isPlayingSound(const Sound& sound)
{
    PlaybackInterlock* p = services().player;
    return p != nullptr && p->isPlayingSound(sound);
}

void stopDevice(bool fromDevice)
{
    if (PlaybackInterlock* p = services().player) p->stopDevice(fromDevice);
}

bool currentSoundIs(const Sound& sound)
{
    PlaybackInterlock* p = services().player;
    return p != nullptr && p->currentSoundIs(sound);
}

void clearCurrentSound()
{
    if (PlaybackInterlock* p = services().player) p->clearCurrentSound();
}

void stopIfPlaying(const Sound& sound)
{
    // The device is stopped only when this sound is the one playing.
    if (isPlayingSound(sound)) stopDevice(false);
}

void beginSampleChange(const Sound& sound)
{
    if (PlaybackInterlock* p = services().player) p->beginSampleChange(sound);
}

void endSampleChange()
{
    if (PlaybackInterlock* p = services().player) p->endSampleChange();
}

// ---------------------------------------------------------------- undo
bool prepareUndo(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart,
                 int32_t rangeCount)
{
    Services& s = services();
    // Without an undo service, the edit goes ahead and nothing is saved.
    if (s.undo == nullptr) return true;
    if (!s.allowUndo) {
        // With undo turned off, the sound's history is discarded and the edit still goes ahead.
        s.undo->discard(sound);
        return true;
    }
    const bool goAhead = s.undo->save(name, sound, kind, rangeStart, rangeCount);
    // When the service refuses a snapshot, the refusal is counted and false tells the caller not
    // to edit.
    if (!goAhead) ++s.refusedSnapshots;
    return goAhead;
}

bool prepareValuesUndo(std::string_view name, Sound& sound)
{
    Services& s = services();
    if (s.undo == nullptr) return true;
    if (!s.allowUndo) {
        // Unlike prepareUndo, this discards only when the service keeps histories.
        if (s.undo->keepsHistories()) s.undo->discard(sound);
        return true;
    }
    const bool goAhead = s.undo->saveValues(name, sound);
    if (!goAhead) ++s.refusedSnapshots;
    return goAhead;
}

void discardUndo(Sound& sound)
{
    if (UndoService* u = services().undo) u->discard(sound);
}

void abandonUndo(Sound& sound)
{
    if (UndoService* u = services().undo) u->abandon(sound);
}

UndoLabel::UndoLabel(std::string_view label, int command)
{
    Services& s = services();
    // Only the outermost UndoLabel with a non-empty label (or a nonzero command) sets the shared
    // value. Nested ones leave it alone, and each destructor clears only what its own constructor
    // set.
    label_ = s.undoLabel.empty() && !label.empty();
    command_ = s.undoCommand == 0 && command != 0;
    if (label_) s.undoLabel = label;
    if (command_) s.undoCommand = command;
}

UndoLabel::~UndoLabel()
{
    Services& s = services();
    if (label_) s.undoLabel = {};
    if (command_) s.undoCommand = 0;
}

// ---------------------------------------------------------------- override
ServicesOverride::ServicesOverride() : saved_(services()) {}
// The record copied at construction is assigned back, so any hooks changed in between are undone.
ServicesOverride::~ServicesOverride() { services() = saved_; }

}  // namespace sonorell
