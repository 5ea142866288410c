#pragma once
// Undo for the whole program.
//
// With one level (the "Undo Levels" setting at 1) the store keeps one snapshot for the
// whole program. Before an operation changes a sound it asks for a snapshot of exactly
// what it will change: the frames go to the undo file, the sound's bookkeeping (length,
// markers, view, rate, channel mode, modified flag) stays in memory. `restore` puts the
// snapshot back. A new snapshot from any sound replaces the old. There is no redo.
//
// With more levels each sound has its own history: the levels of its changes, newest on
// top, and the levels that give back what its undos took (redo), which a new change
// clears. A level keeps only what its change changed (see undo_level.h); the frames of
// all levels share the undo file (see level_file.h). A history holds at most "Undo
// Levels" levels; past the disk budget the oldest levels of all sounds go first, never
// the one being made. Undoing saves the frames it overwrites as the redo level first, so
// that a redo costs what the undo did.
//
// Snapshots and histories belong to their sounds by the sound's id, which no later sound
// shares, and go when that sound is destroyed.
//
// The store reports facts only: whether there is a snapshot, whose, and its name
// ("volume"), or for a history what Undo and Redo would give back. It tells its owner
// whenever that changes; the editor words the menu items. A HistoryListener hears of
// every level made, put back or dropped.
//
// The undo file is made once, with exclusive creation and owner-only permissions, in the
// temporary directory with a name "sru" and six letters or digits, and stays open (under
// an advisory lock) for the store's whole life; its path is recorded under
// "Undo File"/"Temp". A later store removes the files of runs that ended without cleaning
// up, whether the settings name them or not; a termination signal removes the file too.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <deque>
#include <map>
#include <optional>

#include "edit/level_file.h"
#include "edit/undo_level.h"
#include "program/services.h"

namespace sonorell {

class SettingsStore;
struct AppOptions;

// The kinds of news a HistoryListener hears.
enum class HistoryEvent : uint8_t {
    Saved,      // a change's level is now the newest (the change follows)
    Undone,     // the newest level was put back; the redo level (if kept) is on the redo list
    Redone,     // the newest redo level was put back; its undo level is on top again
    Dropped,    // levels went without being put back (limit, budget, a new change, a failure)
    Forgotten,  // the whole history went (its sound closed, undo turned off, levels changed)
};

// Hears of every change of every history (a journal of the changes, say). Called after
// the history changed, on the thread that changed it.
class HistoryListener {
public:
    virtual ~HistoryListener() = default;
    // `level`: for Saved the level saved; for Undone and Redone the level that now leads
    // back (the redo level made by the undo, the undo level made by the redo; nullptr when
    // it could not be kept); nullptr for Dropped and Forgotten.
    virtual void historyChanged(uint64_t soundId, HistoryEvent event, const UndoLevel* level) = 0;
};

// One sound's history. Both lists have their oldest level first.
struct SoundHistory {
    std::deque<UndoLevel> undo;  // back: what Undo gives back
    std::deque<UndoLevel> redo;  // back: what Redo gives back
};

class UndoStore final : public UndoService {
public:
    // Called after every save, restore, redo and discard, and whenever a snapshot or level
    // is dropped: the owner reads the new state (hasSnapshot, ownsSnapshot, name, or the
    // labels of a history) and shows it. It also comes while a sound that owned the
    // snapshot is being destroyed, so it should read the store and not that sound.
    using ChangeNotice = std::function<void()>;

    // The limits of the histories: "Undo Levels" (1 keeps the one snapshot) and the disk
    // budget in bytes for the frames of all levels.
    static constexpr int kMaxLevels = 100;
    static constexpr uint64_t kDefaultDiskBudget = uint64_t{2} << 30;
    struct Limits {
        int levels = 1;
        uint64_t diskBudget = kDefaultDiskBudget;
        bool operator==(const Limits&) const = default;
    };

    struct Options {
        std::filesystem::path tempDirectory = defaultTempDirectory();
        UndoFileIo* io = nullptr;  // nullptr: plain POSIX transfers
        Limits limits{};
    };

    // Removes a leftover named in the settings, makes the undo file and records its path.
    // nullptr when the file cannot be made (the program then runs with undo off). The
    // settings store must outlive the undo store.
    static std::unique_ptr<UndoStore> create(SettingsStore& settings, ChangeNotice notice);
    static std::unique_ptr<UndoStore> create(SettingsStore& settings, ChangeNotice notice, Options options);
    // Deletes the undo file and, when it still names this file, the "Temp" key.
    ~UndoStore() override;
    UndoStore(const UndoStore&) = delete;
    UndoStore& operator=(const UndoStore&) = delete;

    // $TMPDIR when it is an absolute path, else /tmp.
    static std::filesystem::path defaultTempDirectory();
    // Deletes `named` only when it is an undo file of a run that is over: a regular file
    // directly inside `tempDirectory`, named "sru" and six letters or digits as the
    // store names its files, owned by this user, readable and writable by its owner only,
    // with no other link, and that no process holds locked (a running store keeps its
    // file locked). True when it was deleted.
    static bool removeLeftover(const std::filesystem::path& named, const std::filesystem::path& tempDirectory);
    // Deletes every such leftover in `tempDirectory`: also those whose path never reached
    // the settings (a settings folder that could not be written) or was overwritten by
    // another run. Returns how many were deleted.
    static int removeLeftovers(const std::filesystem::path& tempDirectory);
    // True for a file name of the form the store gives its undo files.
    static bool isUndoFileName(std::string_view name);

    // ------------------------------------------------------------ limits
    // Levels are clamped to 1 .. kMaxLevels, the budget to at least 1 byte. Going from one
    // level to more or back drops every snapshot and history; otherwise the histories are
    // cut to the new limits, oldest levels first.
    void setLimits(Limits limits);
    const Limits& limits() const { return limits_; }
    bool keepsHistories() const override { return limits_.levels > 1; }

    // ------------------------------------------------------------ UndoService
    bool save(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart,
              int32_t rangeCount) override;
    bool saveValues(std::string_view name, Sound& sound) override;
    // Undo: puts the snapshot, or the newest level of the sound's history, back.
    void restore(Sound& sound) override;
    void redo(Sound& sound) override;
    void discard(Sound& sound) override;
    void abandon(Sound& sound) override;
    bool ownsSnapshot(const Sound& sound) const override;
    bool ownsRedo(const Sound& sound) const override;
    std::string_view snapshotName() const override;
    std::string undoLabel(const Sound& sound) const override;
    std::string redoLabel(const Sound& sound) const override;

    // ------------------------------------------------------------ one level
    bool hasSnapshot() const;
    UndoKind kind() const { return snapshot_.kind; }
    // The operation's name while a snapshot exists ("volume"), empty otherwise.
    std::string_view name() const { return snapshotName(); }
    const std::filesystem::path& path() const { return path_; }

    // ------------------------------------------------------------ histories
    // The sound's history, nullptr when it has none.
    const SoundHistory* history(const Sound& sound) const;
    // The bytes the levels of all histories keep on disk.
    uint64_t diskBytes() const { return used_; }
    // Who hears of every change of the histories (nullptr: nobody). Must outlive the store
    // or be taken away first.
    void setListener(HistoryListener* listener) { listener_ = listener; }
    // What keeps the frames of new levels: the undo file unless replaced (nullptr puts the
    // undo file back). Must outlive every level it kept.
    void setKeeper(LevelKeeper* keeper) { keeper_ = keeper != nullptr ? keeper : &*levelFile_; }

private:
    UndoStore(SettingsStore& settings, ChangeNotice notice, Options options);
    void notifyChange();
    bool openFile();
    // The one snapshot.
    bool saveSnapshot(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart, int32_t rangeCount);
    void restoreSnapshot(Sound& sound);
    bool writeRun(Sound& sound, int32_t first, int32_t count);
    void drop();
    // The histories.
    bool saveLevel(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart, int32_t rangeCount);
    // Undo (from the undo list to the redo list) or redo (the other way).
    void step(Sound& sound, bool undo);
    SoundHistory* historyOf(const Sound& sound);
    // Drops the oldest levels of all histories until `bytes` more fit the budget.
    void makeRoom(uint64_t bytes);
    void dropOldest(std::deque<UndoLevel>& levels, uint64_t soundId);
    void forget(uint64_t soundId);
    void forgetAll();
    void tell(uint64_t soundId, HistoryEvent event, const UndoLevel* level);

    SettingsStore& settings_;
    ChangeNotice notice_;
    std::filesystem::path tempDirectory_;
    UndoFileIo defaultIo_;
    UndoFileIo* io_;
    std::filesystem::path path_;
    int fd_ = -1;
    int cleanupTicket_ = -1;  // the undo file goes when a termination signal ends the program
    Limits limits_;

    // The one snapshot: its frames from the file's start.
    UndoLevel snapshot_;
    uint64_t soundId_ = 0;  // Sound::id() of its sound; 0 none

    // The histories by Sound::id().
    std::optional<LevelFile> levelFile_;  // made with the undo file
    LevelKeeper* keeper_ = nullptr;
    std::map<uint64_t, SoundHistory> histories_;
    uint64_t used_ = 0;  // the bytes the levels of histories_ keep
    uint64_t sequence_ = 0;
    HistoryListener* listener_ = nullptr;
};

// The store's limits as the settings give them ("Undo Levels", "Undo Disk Budget").
UndoStore::Limits undoLimitsOf(const AppOptions& options);

// Whether the Undo command can act on this sound: undo is on, the program has a store,
// and the store's snapshot (or the sound's history) has something to give back.
bool undoAvailable(const Sound& sound);
// Whether the Redo command can: undo is on and the sound's history has a redo level.
bool redoAvailable(const Sound& sound);
// The snapshot's name ("volume") while undoAvailable(sound), empty otherwise.
std::string_view undoName(const Sound& sound);
// What Undo and Redo would give back, for a history's menu ("Volume", "Cut"); empty when
// the command is not available.
std::string undoText(const Sound& sound);
std::string redoText(const Sound& sound);

// The Undo command on the active sound: nothing unless undoAvailable; otherwise stops
// playback of that sound and restores the snapshot (or the newest level). True when a
// restore ran (the caller refreshes the window).
bool undoCommand(Sound* active);
// The Redo command: the same with redoAvailable and the newest redo level.
bool redoCommand(Sound* active);

}  // namespace sonorell
