#pragma once
// The one level of undo for the whole program. Before an operation changes a sound it
// asks for a snapshot of exactly what it will change: the frames go to the undo file, the
// sound's bookkeeping (length, markers, view, rate, channel mode, modified flag) stays in
// memory. `restore` puts the snapshot back. A new snapshot from any sound replaces the old.
// The snapshot belongs to its sound by the sound's id, which no later sound shares, and
// goes when that sound is destroyed.
//
// The store reports facts only: whether there is a snapshot, whose, and its name
// ("volume"). It tells its owner whenever that changes; the editor words the Undo item.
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

#include "program/services.h"

namespace sonorell {

class SettingsStore;

// The file layer of the undo file, replaceable so that tests can make transfers fail.
class UndoFileIo {
public:
    virtual ~UndoFileIo() = default;
    // Transfers up to `size` bytes at the file position; returns how many were transferred.
    virtual std::size_t write(int fd, const void* data, std::size_t size);
    virtual std::size_t read(int fd, void* data, std::size_t size);
    // Empties the file and moves to its start (a fresh snapshot).
    virtual bool truncate(int fd);
    // Moves to the start for reading (a restore).
    virtual bool rewind(int fd);
};

class UndoStore final : public UndoService {
public:
    // Called after every save, restore and discard, and whenever a snapshot is dropped:
    // the owner reads the new state (hasSnapshot, ownsSnapshot, name) and shows it. It
    // also comes while a sound that owned the snapshot is being destroyed, so it should
    // read the store and not that sound.
    using ChangeNotice = std::function<void()>;

    struct Options {
        std::filesystem::path tempDirectory = defaultTempDirectory();
        UndoFileIo* io = nullptr;  // nullptr: plain POSIX transfers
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

    // UndoService.
    bool save(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart,
              int32_t rangeCount) override;
    void restore(Sound& sound) override;
    void discard(Sound& sound) override;
    bool ownsSnapshot(const Sound& sound) const override;
    std::string_view snapshotName() const override;

    bool hasSnapshot() const;
    UndoKind kind() const { return kind_; }
    // The operation's name while a snapshot exists ("volume"), empty otherwise.
    std::string_view name() const { return snapshotName(); }
    const std::filesystem::path& path() const { return path_; }

private:
    UndoStore(SettingsStore& settings, ChangeNotice notice, Options options);
    void notifyChange();
    bool openFile();
    bool rangesFitSave(const Sound& sound) const;
    bool rangesFitRestore(const Sound& sound) const;
    // Writes or reads one run of whole frames; false on a short transfer.
    bool writeRun(Sound& sound, int32_t first, int32_t count);
    bool readRun(Sound& sound, int32_t first, int32_t count);
    void drop();

    SettingsStore& settings_;
    ChangeNotice notice_;
    std::filesystem::path tempDirectory_;
    UndoFileIo defaultIo_;
    UndoFileIo* io_;
    std::filesystem::path path_;
    int fd_ = -1;
    int cleanupTicket_ = -1;  // the undo file goes when a termination signal ends the program

    // The snapshot.
    UndoKind kind_ = UndoKind::None;
    std::string name_;
    uint64_t soundId_ = 0;  // Sound::id() of its sound; 0 none
    int32_t startMarker_ = 0;
    int32_t finishMarker_ = 0;
    int32_t viewStart_ = 0;
    int32_t viewEnd_ = 0;
    int32_t frames_ = 0;
    int32_t rate_ = 0;
    uint16_t channelMode_ = 0;
    bool modified_ = false;
    int frameBytes_ = 0;
    int32_t rangeStart_ = 0;
    int32_t rangeCount_ = 0;
};

// Whether the Undo command can act on this sound: undo is on, the program has a store,
// and the store's snapshot is this sound's.
bool undoAvailable(const Sound& sound);
// The snapshot's name ("volume") while undoAvailable(sound), empty otherwise.
std::string_view undoName(const Sound& sound);

// The Undo command on the active sound: nothing unless undoAvailable; otherwise stops
// playback of that sound and restores the snapshot. True when a restore ran (the caller
// refreshes the window).
bool undoCommand(Sound* active);

}  // namespace sonorell
