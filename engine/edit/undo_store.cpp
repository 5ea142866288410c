/*
 * Implements UndoStore over a private, locked temporary undo file, first clearing leftover files
 * of other runs that no process still locks. With one level it keeps a single snapshot written at
 * the start of the file and read back on restore. With more it keeps an undo and a redo deque per
 * sound, with their frames kept in LevelFile extents, and holds the total disk bytes (used_)
 * within the budget by dropping the oldest levels across all sounds by sequence. The free
 * functions at the end are the menu commands, gated by services().allowUndo.
 */
#include "edit/undo_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program/settings.h"
#include "program/termination.h"
#include "core/memory.h"
#include "core/sound.h"

namespace sonorell {

namespace {

constexpr std::string_view kSection = "Undo File";
constexpr std::string_view kKey = "Temp";
constexpr std::string_view kPrefix = "sru";
constexpr std::string_view kCaption = "Undo Error";
// The longest path read back from the settings.
constexpr std::size_t kPathBuffer = 4096;
// Snapshot names are cut to this length so that they fit the capacity reserved in the constructor.
constexpr std::size_t kNameLimit = 19;

// Device and inode identify a file; they are used to confirm that a path still names the file that
// was opened.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void showUndoError(std::string_view text)
{
    showMessage(kCaption, text, MessageButtons::Ok, MessageIcon::Exclamation);
}

}  // namespace

// ---------------------------------------------------------------- creation and destruction

std::filesystem::path UndoStore::defaultTempDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is used; an empty or relative one falls back to /tmp.
    if (dir != nullptr && *dir == '/') return dir;
    return "/tmp";
}

bool UndoStore::isUndoFileName(std::string_view name)
{
    // The prefix followed by exactly six letters or digits, the shape mkostemp gives the
    // "sruXXXXXX" pattern.
    if (name.size() != kPrefix.size() + 6 || !name.starts_with(kPrefix)) return false;
    for (const char c : name.substr(kPrefix.size())) {
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

namespace {

// The checks of removeLeftover on an entry of an open folder; deletes it when they hold.
bool removeIfLeftover(int dir, const char* name)
{
    if (!UndoStore::isUndoFileName(name)) return false;
    struct stat entry {};
    // An undo file is made by mkostemp (mode 0600) and never linked elsewhere.
    if (::fstatat(dir, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode) ||
        entry.st_uid != ::geteuid() || (entry.st_mode & 07777) != 0600 || entry.st_nlink != 1)
        return false;
    // O_NOFOLLOW keeps a symlink put in place since the fstatat from being followed.
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat opened {};
    // A file another program still holds is its live undo file.
    if (::fstat(fd, &opened) == 0 && sameFile(entry, opened) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat again {};
        // The name is checked again after locking, so the unlink removes the very file that passed
        // the checks.
        if (::fstatat(dir, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(entry, again))
            removed = ::unlinkat(dir, name, 0) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace

bool UndoStore::removeLeftover(const std::filesystem::path& named, const std::filesystem::path& tempDirectory)
{
    // Only an absolute path with an undo-file name whose folder is the temp directory is
    // considered.
    if (!named.is_absolute() || !isUndoFileName(named.filename().string())) return false;
    std::error_code ec;
    if (!std::filesystem::equivalent(named.parent_path(), tempDirectory, ec) || ec) return false;
    const int dir = ::open(tempDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool removed = removeIfLeftover(dir, named.filename().c_str());
    ::close(dir);
    return removed;
}

int UndoStore::removeLeftovers(const std::filesystem::path& tempDirectory)
{
    const int dir = ::open(tempDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    // fdopendir takes ownership of its descriptor and closedir closes it, so a duplicate is listed
    // while `dir` stays open for the *at calls.
    const int listed = ::dup(dir);
    DIR* list = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (list == nullptr) {
        if (listed >= 0) ::close(listed);
        ::close(dir);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(list)) removed += removeIfLeftover(dir, entry->d_name) ? 1 : 0;
    ::closedir(list);
    ::close(dir);
    return removed;
}

UndoStore::UndoStore(SettingsStore& settings, ChangeNotice notice, Options options)
    : settings_(settings), notice_(std::move(notice)), tempDirectory_(std::move(options.tempDirectory)),
      io_(options.io != nullptr ? options.io : &defaultIo_)
{
    // Room for every name the program uses, so that recording one never allocates.
    snapshot_.name.reserve(kNameLimit + 1);
    // The same normalization as in setLimits: at least one level, and a budget of at least one
    // byte.
    limits_.levels = std::clamp(options.limits.levels, 1, kMaxLevels);
    limits_.diskBudget = std::max<uint64_t>(options.limits.diskBudget, 1);
}

std::unique_ptr<UndoStore> UndoStore::create(SettingsStore& settings, ChangeNotice notice)
{
    return create(settings, std::move(notice), Options{});
}

std::unique_ptr<UndoStore> UndoStore::create(SettingsStore& settings, ChangeNotice notice, Options options)
{
    try {
        std::unique_ptr<UndoStore> store(new UndoStore(settings, std::move(notice), std::move(options)));
        // A path recorded by an earlier run that did not remove its file.
        const std::string leftover = settings.readProfileString(kSection, kKey, "", kPathBuffer);
        if (!leftover.empty()) removeLeftover(leftover, store->tempDirectory_);
        // Both clean-ups take only unlocked files that pass removeIfLeftover's checks, so a
        // running program's file stays.
        removeLeftovers(store->tempDirectory_);
        if (!store->openFile()) return nullptr;
        // The path is recorded so that a later run can remove the file if this one does not.
        settings.writeProfileString(kSection, kKey, store->path_.string());
        return store;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool UndoStore::openFile()
{
    // The file is in the signal handler's table from the moment it exists.
    const TerminationSignalsHeld held;
    // The file is made again (up to 100 times) only when another store's clean-up removed it
    // before it was locked.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = (tempDirectory_ / "sruXXXXXX").string();
        // mkostemp creates exclusively (O_EXCL) with owner-only permissions.
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        // A failure of mkostemp itself ends the attempts.
        if (fd < 0) return false;
        // The lock is taken at once, since other stores' clean-ups treat an unlocked undo file as
        // a leftover.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::unlink(pattern.c_str());
            ::close(fd);
            return false;
        }
        // Another store's clean-up may have taken the file for a leftover before it was
        // locked; then another is made.
        struct stat opened {};
        struct stat entry {};
        if (::fstat(fd, &opened) != 0 || ::lstat(pattern.c_str(), &entry) != 0 || !sameFile(opened, entry)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = pattern;
        // The ticket is given back in the destructor with unregisterCleanup.
        cleanupTicket_ = registerRemoval(path_.native());
        // The level file shares this store's descriptor and transfer layer.
        levelFile_.emplace(fd_, *io_);
        keeper_ = &*levelFile_;
        return true;
    }
    return false;
}

UndoStore::~UndoStore()
{
    // The levels hand their extents back while the file is open.
    histories_.clear();
    if (fd_ >= 0) {
        struct stat opened {};
        struct stat entry {};
        // The path is unlinked only if it still names the open file, so a file made there since is
        // left alone.
        if (::fstat(fd_, &opened) == 0 && ::lstat(path_.c_str(), &entry) == 0 && sameFile(opened, entry))
            ::unlink(path_.c_str());
        ::close(fd_);
    }
    unregisterCleanup(cleanupTicket_);
    try {
        // Another program started since may have recorded its own file there.
        if (settings_.readProfileString(kSection, kKey, "", kPathBuffer) == path_.string())
            settings_.writeProfileString(kSection, kKey, std::nullopt);
    } catch (const std::bad_alloc&) {
    }
}

// ---------------------------------------------------------------- the state

bool UndoStore::hasSnapshot() const
{
    // Declined marks a snapshot the user refused to go on without; it counts as no snapshot.
    return snapshot_.kind != UndoKind::None && snapshot_.kind != UndoKind::Declined;
}

bool UndoStore::ownsSnapshot(const Sound& sound) const
{
    // With histories, a sound owns an undo when its undo deque is not empty.
    if (keepsHistories()) {
        const SoundHistory* h = history(sound);
        return h != nullptr && !h->undo.empty();
    }
    return hasSnapshot() && soundId_ == sound.id();
}

bool UndoStore::ownsRedo(const Sound& sound) const
{
    const SoundHistory* h = history(sound);
    return h != nullptr && !h->redo.empty();
}

std::string_view UndoStore::snapshotName() const
{
    return hasSnapshot() ? std::string_view(snapshot_.name) : std::string_view();
}

std::string UndoStore::undoLabel(const Sound& sound) const
{
    if (!keepsHistories()) return ownsSnapshot(sound) ? snapshot_.name : std::string();
    const SoundHistory* h = history(sound);
    return h != nullptr && !h->undo.empty() ? h->undo.back().label : std::string();
}

std::string UndoStore::redoLabel(const Sound& sound) const
{
    const SoundHistory* h = history(sound);
    return h != nullptr && !h->redo.empty() ? h->redo.back().label : std::string();
}

const SoundHistory* UndoStore::history(const Sound& sound) const
{
    const auto it = histories_.find(sound.id());
    return it != histories_.end() ? &it->second : nullptr;
}

SoundHistory* UndoStore::historyOf(const Sound& sound)
{
    const auto it = histories_.find(sound.id());
    return it != histories_.end() ? &it->second : nullptr;
}

void UndoStore::notifyChange()
{
    // The callback's failure to allocate is swallowed, so no caller has to handle it.
    if (!notice_) return;
    try {
        notice_();
    } catch (const std::bad_alloc&) {
    }
}

void UndoStore::tell(uint64_t soundId, HistoryEvent event, const UndoLevel* level)
{
    if (listener_ == nullptr) return;
    try {
        listener_->historyChanged(soundId, event, level);
    } catch (const std::bad_alloc&) {
    }
}

void UndoStore::drop()
{
    // Only the kind and the sound are cleared; the name and values stay until the next save.
    snapshot_.kind = UndoKind::None;
    soundId_ = 0;
}

void UndoStore::setLimits(Limits limits)
{
    limits.levels = std::clamp(limits.levels, 1, kMaxLevels);
    limits.diskBudget = std::max<uint64_t>(limits.diskBudget, 1);
    // Limits that are equal after normalization change nothing and send no notice.
    if (limits == limits_) return;
    // The snapshot empties the file from its start, while the histories keep extents in it, so
    // switching between one level and many drops everything.
    const bool modeChanged = (limits.levels > 1) != keepsHistories();
    limits_ = limits;
    if (modeChanged) {
        forgetAll();
        drop();
    } else {
        // Each deque is cut, oldest first, to the new level count, and then makeRoom(0) enforces
        // the new budget.
        for (auto& [id, h] : histories_) {
            while (h.undo.size() > static_cast<std::size_t>(limits_.levels)) dropOldest(h.undo, id);
            while (h.redo.size() > static_cast<std::size_t>(limits_.levels)) dropOldest(h.redo, id);
        }
        makeRoom(0);
    }
    notifyChange();
}

// ---------------------------------------------------------------- the one snapshot

namespace {

// The snapshot's frames, read in order from where the file was rewound to.
class SnapshotData final : public LevelData {
public:
    // Ignores the offset and reads on from the file position the restore rewound to. It reports no
    // disk bytes because the snapshot does not count against the budget.
    SnapshotData(UndoFileIo& io, int fd) : io_(io), fd_(fd) {}
    bool read(uint64_t, uint8_t* to, std::size_t bytes) override { return io_.read(fd_, to, bytes) == bytes; }
    uint64_t diskBytes() const override { return 0; }

private:
    UndoFileIo& io_;
    int fd_;
};

}  // namespace

// Writes at the current file position, so consecutive runs follow each other from the start of the
// truncated file.
bool UndoStore::writeRun(Sound& sound, int32_t first, int32_t count)
{
    if (count <= 0) return true;
    const auto bytes = checkedBytes(count, sound.frameBytes());
    BlockLock block(sound);
    if (!block || !bytes) return false;
    // Whole frames from the block's start, whatever the channel mode.
    const uint8_t* from = block.data() + static_cast<std::size_t>(first) * static_cast<std::size_t>(sound.frameBytes());
    return io_->write(fd_, from, *bytes) == *bytes;
}

bool UndoStore::saveSnapshot(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart,
                             int32_t rangeCount)
{
    UndoLevel& s = snapshot_;
    // The cut name fits the capacity reserved in the constructor.
    s.name.assign(name.substr(0, kNameLimit));
    soundId_ = sound.id();
    s.kind = kind;
    // A snapshot keeps neither cue points nor the format.
    captureValues(sound, false, s.values);
    s.editMode = sound.channelMode;
    s.rangeStart = rangeStart;
    s.rangeCount = rangeCount;

    // A range outside the sound cannot be saved; the operation must not go ahead.
    if (!rangeFitsSave(kind, rangeStart, rangeCount, sound) || kind == UndoKind::Values) {
        drop();
        notifyChange();
        return false;
    }
    const int32_t frames = s.values.frames;
    // The InPlace count is cut to the sound's end: start 900 and count 200 on 1000 frames give
    // 100.
    if (kind == UndoKind::InPlace && int64_t{rangeStart} + rangeCount > frames) s.rangeCount = frames - rangeStart;

    // Truncating empties the file and moves to its start, where restoreSnapshot rewinds to read.
    if (!io_->truncate(fd_)) {
        showUndoError("Cannot create Undo file.");
        drop();
        notifyChange();
        return false;
    }

    bool written = true;
    switch (kind) {
    case UndoKind::InPlace:
    case UndoKind::Removed: written = writeRun(sound, s.rangeStart, s.rangeCount); break;
    case UndoKind::TrimmedBoth:
    case UndoKind::TrimmedChannel:
        // Head then tail, the order in which applyLevel reads them back.
        written = writeRun(sound, 0, s.rangeStart) && writeRun(sound, frames - s.rangeCount, s.rangeCount);
        break;
    // Inserted keeps no frames, only its values.
    default: break;
    }
    if (!written) {
        const Answer answer = showMessage(kCaption, "Could not write to Undo file.  Continue?",
                                          MessageButtons::YesNo, MessageIcon::Question);
        // Yes lets the operation go ahead with no snapshot; No declines it, so false is returned.
        s.kind = answer == Answer::Yes ? UndoKind::None : UndoKind::Declined;
    }

    const bool goAhead = s.kind != UndoKind::Declined;
    // A Declined or empty snapshot is cleared to None here; goAhead was taken before that.
    if (!hasSnapshot()) drop();
    notifyChange();
    return goAhead;
}

void UndoStore::restoreSnapshot(Sound& sound)
{
    if (!ownsSnapshot(sound)) return;
    if (!io_->rewind(fd_)) {
        showUndoError("Cannot open Undo file.");
        drop();
        notifyChange();
        return;
    }
    // The sound has been changed by something the snapshot knows nothing of: putting the
    // snapshot back would scramble it, so the snapshot is dropped instead.
    if (!levelFits(snapshot_, sound)) {
        drop();
        notifyChange();
        return;
    }
    SnapshotData data(*io_, fd_);
    switch (applyLevel(snapshot_, &data, sound)) {
    // The sound is unchanged and the snapshot is kept, so the undo can be tried again.
    case ApplyResult::NoMemory: showUndoError("Insufficient memory for Undo."); return;
    // The bookkeeping was still given back, and the snapshot is dropped as used.
    case ApplyResult::ReadFailed: showUndoError("Could not read from Undo file."); break;
    case ApplyResult::Done: break;
    }
    drop();
    notifyChange();
}

// ---------------------------------------------------------------- the histories

void UndoStore::dropOldest(std::deque<UndoLevel>& levels, uint64_t soundId)
{
    if (levels.empty()) return;
    // The subtraction is clamped, so used_ never wraps below zero.
    if (levels.front().data) used_ -= std::min(used_, levels.front().data->diskBytes());
    levels.pop_front();
    tell(soundId, HistoryEvent::Dropped, nullptr);
}

void UndoStore::makeRoom(uint64_t bytes)
{
    // Each pass drops the front level with the smallest sequence among every undo and redo deque.
    // The fronts are oldest because each push at the back takes a new sequence. When nothing is
    // left the loop stops, so a single level larger than the budget is still kept.
    while (used_ + bytes > limits_.diskBudget) {
        std::deque<UndoLevel>* oldest = nullptr;
        uint64_t oldestId = 0;
        for (auto& [id, h] : histories_) {
            for (std::deque<UndoLevel>* levels : {&h.undo, &h.redo}) {
                if (!levels->empty() && (oldest == nullptr || levels->front().sequence < oldest->front().sequence)) {
                    oldest = levels;
                    oldestId = id;
                }
            }
        }
        if (oldest == nullptr) return;
        dropOldest(*oldest, oldestId);
    }
}

void UndoStore::forget(uint64_t soundId)
{
    const auto it = histories_.find(soundId);
    if (it == histories_.end()) return;
    for (const std::deque<UndoLevel>* levels : {&it->second.undo, &it->second.redo})
        for (const UndoLevel& level : *levels)
            if (level.data) used_ -= std::min(used_, level.data->diskBytes());
    histories_.erase(it);
    tell(soundId, HistoryEvent::Forgotten, nullptr);
}

void UndoStore::forgetAll()
{
    while (!histories_.empty()) forget(histories_.begin()->first);
    // With every history erased no LevelData remains, which LevelFile::clear requires.
    used_ = 0;
    if (levelFile_) levelFile_->clear();
}

namespace {

// Keeps a level's frames through `keeper`; false when they could not all be kept.
bool keepFrames(LevelKeeper& keeper, Sound& sound, UndoLevel& level)
{
    // Kinds without runs (Inserted, Values) keep no data and always succeed.
    if (level.runs.empty()) return true;
    level.data = keeper.keep(sound, level.runs);
    return level.data != nullptr;
}

bool userGoesOnWithoutLevel()
{
    return showMessage(kCaption, "Could not write to Undo file.  Continue?", MessageButtons::YesNo,
                       MessageIcon::Question) == Answer::Yes;
}

}  // namespace

bool UndoStore::saveLevel(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart, int32_t rangeCount)
{
    // A range outside the sound cannot be saved; the operation must not go ahead (the
    // history is still right: nothing changes).
    if (!rangeFitsSave(kind, rangeStart, rangeCount, sound)) return false;
    const uint64_t id = sound.id();
    // The InPlace count is clipped at the sound's end, as in saveSnapshot.
    if (kind == UndoKind::InPlace && int64_t{rangeStart} + rangeCount > sound.frameCount)
        rangeCount = sound.frameCount - rangeStart;

    bool kept = false;
    UndoLevel level;
    SoundHistory* h = nullptr;
    try {
        // A sound without a history gets an empty one here; the allocation can throw and is caught
        // below.
        h = &histories_[id];
        const std::string_view label = services().undoLabel;
        level.name.assign(name);
        // A label set in the services takes the place of the title-cased name.
        level.label = label.empty() ? titleCase(name) : std::string(label);
        captureValues(sound, true, level.values);
        level.kind = kind;
        level.rangeStart = rangeStart;
        level.rangeCount = rangeCount;
        level.editMode = sound.channelMode;
        level.command = services().undoCommand;
        level.sequence = ++sequence_;
        level.runs = runsOf(kind, rangeStart, rangeCount, sound.frameCount);
        // Room is made before keeping, by the level's run bytes, so the new frames fit within the
        // budget.
        makeRoom(level.frameBytes());
        kept = keepFrames(*keeper_, sound, level);
    } catch (const std::bad_alloc&) {
        kept = false;
    }
    if (!kept) {
        if (!userGoesOnWithoutLevel()) {
            notifyChange();
            return false;
        }
        // The change goes ahead unrecorded: the older levels no longer lead anywhere.
        forget(id);
        notifyChange();
        return true;
    }

    // A new change: what the undos took is not given back any more.
    if (!h->redo.empty()) {
        for (const UndoLevel& r : h->redo)
            if (r.data) used_ -= std::min(used_, r.data->diskBytes());
        h->redo.clear();
        tell(id, HistoryEvent::Dropped, nullptr);
    }
    // The disk bytes are read before the level is moved into the deque.
    const uint64_t bytes = level.data ? level.data->diskBytes() : 0;
    try {
        h->undo.push_back(std::move(level));
    } catch (const std::bad_alloc&) {
        // Without room for the level the change would be lost to undo: it is declined.
        notifyChange();
        return false;
    }
    used_ += bytes;
    while (h->undo.size() > static_cast<std::size_t>(limits_.levels)) dropOldest(h->undo, id);
    tell(id, HistoryEvent::Saved, &h->undo.back());
    notifyChange();
    return true;
}

void UndoStore::step(Sound& sound, bool undo)
{
    SoundHistory* h = historyOf(sound);
    if (h == nullptr) return;
    std::deque<UndoLevel>& from = undo ? h->undo : h->redo;
    std::deque<UndoLevel>& to = undo ? h->redo : h->undo;
    if (from.empty()) return;
    const uint64_t id = sound.id();

    // The level is taken out first so that makeRoom cannot drop it. Its bytes are subtracted now
    // and added back on each path that returns it.
    UndoLevel level = std::move(from.back());
    from.pop_back();
    const uint64_t levelBytes = level.data ? level.data->diskBytes() : 0;
    used_ -= std::min(used_, levelBytes);
    // The sound has been changed by something the history knows nothing of: every level
    // would scramble it.
    if (!levelFits(level, sound)) {
        // A level that no longer fits the sound means the sound was changed outside the history,
        // so the whole history of this sound is forgotten.
        forget(id);
        notifyChange();
        return;
    }

    // The way back, with the frames the step will overwrite.
    bool kept = false;
    UndoLevel inverse;
    try {
        // The inverse keeps the frames this step will overwrite, so it is made before applyLevel.
        inverse = inverseOf(level, sound);
        inverse.sequence = ++sequence_;
        makeRoom(inverse.frameBytes());
        kept = keepFrames(*keeper_, sound, inverse);
    } catch (const std::bad_alloc&) {
        kept = false;
    }
    // makeRoom may have dropped levels, never the one taken out, and keeps the history.
    if (!kept && !userGoesOnWithoutLevel()) {
        from.push_back(std::move(level));
        used_ += levelBytes;
        notifyChange();
        return;
    }

    switch (applyLevel(level, level.data.get(), sound)) {
    case ApplyResult::NoMemory:
        showUndoError("Insufficient memory for Undo.");
        from.push_back(std::move(level));
        used_ += levelBytes;
        notifyChange();
        return;
    // Part of the sound may already be written back, so no level of this sound is trusted any
    // more.
    case ApplyResult::ReadFailed:
        showUndoError("Could not read from Undo file.");
        forget(id);
        notifyChange();
        return;
    case ApplyResult::Done: break;
    }

    const UndoLevel* back = nullptr;
    if (kept) {
        const uint64_t bytes = inverse.data ? inverse.data->diskBytes() : 0;
        try {
            to.push_back(std::move(inverse));
            used_ += bytes;
            back = &to.back();
        } catch (const std::bad_alloc&) {
            kept = false;
        }
    }
    // Without the inverse, for example an undo that left nothing to redo, the whole other list is
    // cleared.
    if (!kept && !to.empty()) {
        // Without the way back the other list no longer leads anywhere.
        for (const UndoLevel& l : to)
            if (l.data) used_ -= std::min(used_, l.data->diskBytes());
        to.clear();
        tell(id, HistoryEvent::Dropped, nullptr);
    }
    // `back` is null when no inverse was stored.
    tell(id, undo ? HistoryEvent::Undone : HistoryEvent::Redone, back);
    notifyChange();
}

// ---------------------------------------------------------------- UndoService

bool UndoStore::save(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart, int32_t rangeCount)
{
    // The number of levels picks the mode: histories for more than one, otherwise the snapshot.
    if (keepsHistories()) return saveLevel(name, sound, kind, rangeStart, rangeCount);
    return saveSnapshot(name, sound, kind, rangeStart, rangeCount);
}

bool UndoStore::saveValues(std::string_view name, Sound& sound)
{
    // The snapshot mode records no values-only changes, and true lets the operation go ahead.
    if (!keepsHistories()) return true;
    return saveLevel(name, sound, UndoKind::Values, 0, 0);
}

void UndoStore::restore(Sound& sound)
{
    if (keepsHistories()) step(sound, true);
    else restoreSnapshot(sound);
}

void UndoStore::redo(Sound& sound)
{
    // With one level there is no redo, so the call does nothing.
    if (keepsHistories()) step(sound, false);
}

void UndoStore::discard(Sound& sound)
{
    // Both the history and a snapshot of this sound are dropped, each with its own notice.
    if (histories_.count(sound.id()) != 0) {
        forget(sound.id());
        notifyChange();
    }
    if (soundId_ != sound.id() || snapshot_.kind == UndoKind::None) return;
    drop();
    notifyChange();
}

void UndoStore::abandon(Sound& sound)
{
    if (!keepsHistories()) {
        discard(sound);
        return;
    }
    SoundHistory* h = historyOf(sound);
    if (h == nullptr || h->undo.empty()) return;
    // Removes only the newest undo level of the sound, without applying it, and gives back its
    // disk bytes.
    if (h->undo.back().data) used_ -= std::min(used_, h->undo.back().data->diskBytes());
    h->undo.pop_back();
    tell(sound.id(), HistoryEvent::Dropped, nullptr);
    notifyChange();
}

// ---------------------------------------------------------------- the commands

UndoStore::Limits undoLimitsOf(const AppOptions& options)
{
    // The budget is given in MiB, at least 1, and shifted into bytes: 64 gives 67,108,864.
    return {options.undoLevels, static_cast<uint64_t>(std::max(options.undoBudgetMiB, 1)) << 20};
}

bool undoAvailable(const Sound& sound)
{
    const Services& s = services();
    return s.allowUndo && s.undo != nullptr && s.undo->ownsSnapshot(sound);
}

bool redoAvailable(const Sound& sound)
{
    const Services& s = services();
    return s.allowUndo && s.undo != nullptr && s.undo->ownsRedo(sound);
}

std::string_view undoName(const Sound& sound)
{
    // The snapshot's name, which is empty when there is no snapshot.
    return undoAvailable(sound) ? services().undo->snapshotName() : std::string_view();
}

std::string undoText(const Sound& sound)
{
    return undoAvailable(sound) ? services().undo->undoLabel(sound) : std::string();
}

std::string redoText(const Sound& sound)
{
    return redoAvailable(sound) ? services().undo->redoLabel(sound) : std::string();
}

bool undoCommand(Sound* active)
{
    if (active == nullptr || !undoAvailable(*active)) return false;
    // Playback is stopped before the block is rewritten. True means the command ran.
    stopIfPlaying(*active);
    services().undo->restore(*active);
    return true;
}

bool redoCommand(Sound* active)
{
    if (active == nullptr || !redoAvailable(*active)) return false;
    stopIfPlaying(*active);
    services().undo->redo(*active);
    return true;
}

}  // namespace sonorell
