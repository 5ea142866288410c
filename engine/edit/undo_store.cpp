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
#include "edit/move_frames.h"

namespace sonorell {

namespace {

constexpr std::string_view kSection = "Undo File";
constexpr std::string_view kKey = "Temp";
constexpr std::string_view kPrefix = "sru";
constexpr std::string_view kCaption = "Undo Error";
constexpr std::size_t kPathBuffer = 4096;
constexpr std::size_t kNameLimit = 19;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void showUndoError(std::string_view text)
{
    showMessage(kCaption, text, MessageButtons::Ok, MessageIcon::Exclamation);
}

}  // namespace

// ---------------------------------------------------------------- the file layer

std::size_t UndoFileIo::write(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, std::min(size - done, kLargestFileWrite));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t UndoFileIo::read(int fd, void* data, std::size_t size)
{
    auto* p = static_cast<uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool UndoFileIo::truncate(int fd)
{
    return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
}

bool UndoFileIo::rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }

// ---------------------------------------------------------------- creation and destruction

std::filesystem::path UndoStore::defaultTempDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    if (dir != nullptr && *dir == '/') return dir;
    return "/tmp";
}

bool UndoStore::isUndoFileName(std::string_view name)
{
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
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat opened {};
    // A file another program still holds is its live undo file.
    if (::fstat(fd, &opened) == 0 && sameFile(entry, opened) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat again {};
        if (::fstatat(dir, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(entry, again))
            removed = ::unlinkat(dir, name, 0) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace

bool UndoStore::removeLeftover(const std::filesystem::path& named, const std::filesystem::path& tempDirectory)
{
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
    name_.reserve(kNameLimit + 1);
}

std::unique_ptr<UndoStore> UndoStore::create(SettingsStore& settings, ChangeNotice notice)
{
    return create(settings, std::move(notice), Options{});
}

std::unique_ptr<UndoStore> UndoStore::create(SettingsStore& settings, ChangeNotice notice, Options options)
{
    try {
        std::unique_ptr<UndoStore> store(new UndoStore(settings, std::move(notice), std::move(options)));
        const std::string leftover = settings.readProfileString(kSection, kKey, "", kPathBuffer);
        if (!leftover.empty()) removeLeftover(leftover, store->tempDirectory_);
        removeLeftovers(store->tempDirectory_);
        if (!store->openFile()) return nullptr;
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = (tempDirectory_ / "sruXXXXXX").string();
        // mkostemp creates exclusively (O_EXCL) with owner-only permissions.
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return false;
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
        cleanupTicket_ = registerRemoval(path_.native());
        return true;
    }
    return false;
}

UndoStore::~UndoStore()
{
    if (fd_ >= 0) {
        struct stat opened {};
        struct stat entry {};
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

bool UndoStore::hasSnapshot() const { return kind_ != UndoKind::None && kind_ != UndoKind::Declined; }

bool UndoStore::ownsSnapshot(const Sound& sound) const { return hasSnapshot() && soundId_ == sound.id(); }

std::string_view UndoStore::snapshotName() const
{
    return hasSnapshot() ? std::string_view(name_) : std::string_view();
}

void UndoStore::notifyChange()
{
    if (!notice_) return;
    try {
        notice_();
    } catch (const std::bad_alloc&) {
    }
}

void UndoStore::drop()
{
    kind_ = UndoKind::None;
    soundId_ = 0;
}

// ---------------------------------------------------------------- transfers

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

bool UndoStore::readRun(Sound& sound, int32_t first, int32_t count)
{
    if (count <= 0) return true;
    const auto bytes = checkedBytes(count, sound.frameBytes());
    BlockLock block(sound);
    if (!block || !bytes) return false;
    uint8_t* to = block.data() + static_cast<std::size_t>(first) * static_cast<std::size_t>(sound.frameBytes());
    return io_->read(fd_, to, *bytes) == *bytes;
}

// ---------------------------------------------------------------- save

bool UndoStore::rangesFitSave(const Sound& sound) const
{
    const int64_t frames = sound.frameCount;
    const int64_t start = rangeStart_;
    const int64_t count = rangeCount_;
    if (frames < 0 || start < 0 || count < 0) return false;
    switch (kind_) {
    case UndoKind::InPlace: return start <= frames;  // the count is cut to the sound's end
    case UndoKind::Removed:
    case UndoKind::TrimmedBoth:
    case UndoKind::TrimmedChannel: return start + count <= frames;
    case UndoKind::Inserted: return start <= frames && frames + count <= INT32_MAX;
    default: return false;
    }
}

bool UndoStore::save(std::string_view name, Sound& sound, UndoKind kind, int32_t rangeStart, int32_t rangeCount)
{
    name_.assign(name.substr(0, kNameLimit));
    soundId_ = sound.id();
    kind_ = kind;
    frames_ = sound.frameCount;
    startMarker_ = sound.startMarker;
    finishMarker_ = sound.finishMarker;
    viewStart_ = sound.viewStart;
    viewEnd_ = sound.viewEnd;
    rate_ = sound.sampleRate;
    channelMode_ = sound.channelMode;
    modified_ = sound.modified;
    frameBytes_ = sound.frameBytes();
    rangeStart_ = rangeStart;
    rangeCount_ = rangeCount;

    // A range outside the sound cannot be saved; the operation must not go ahead.
    if (!rangesFitSave(sound)) {
        drop();
        notifyChange();
        return false;
    }
    if (kind_ == UndoKind::InPlace && int64_t{rangeStart_} + rangeCount_ > frames_)
        rangeCount_ = frames_ - rangeStart_;

    if (!io_->truncate(fd_)) {
        showUndoError("Cannot create Undo file.");
        drop();
        notifyChange();
        return false;
    }

    bool written = true;
    switch (kind_) {
    case UndoKind::InPlace:
    case UndoKind::Removed: written = writeRun(sound, rangeStart_, rangeCount_); break;
    case UndoKind::TrimmedBoth:
    case UndoKind::TrimmedChannel:
        written = writeRun(sound, 0, rangeStart_) && writeRun(sound, frames_ - rangeCount_, rangeCount_);
        break;
    default: break;
    }
    if (!written) {
        const Answer answer = showMessage(kCaption, "Could not write to Undo file.  Continue?",
                                          MessageButtons::YesNo, MessageIcon::Question);
        kind_ = answer == Answer::Yes ? UndoKind::None : UndoKind::Declined;
    }

    const bool goAhead = kind_ != UndoKind::Declined;
    if (!hasSnapshot()) drop();
    notifyChange();
    return goAhead;
}

// ---------------------------------------------------------------- restore

bool UndoStore::rangesFitRestore(const Sound& sound) const
{
    if (sound.frameBytes() != frameBytes_) return false;
    const int64_t m = sound.frameCount;
    const int64_t d = frames_;
    const int64_t start = rangeStart_;
    const int64_t count = rangeCount_;
    const bool wholeFrames = channelMode_ == kBothChannels || sound.channels == 1;
    switch (kind_) {
    case UndoKind::InPlace:
        // Frames that the block gains back must all come from the file.
        return m >= d || (start <= m && start + count >= d);
    case UndoKind::Removed: return m == (wholeFrames ? d - count : d);
    case UndoKind::TrimmedBoth: return m == d - start - count;
    case UndoKind::TrimmedChannel: return m == d;
    case UndoKind::Inserted: return m == d + count;
    default: return false;
    }
}

void UndoStore::restore(Sound& sound)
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
    if (!rangesFitRestore(sound)) {
        drop();
        notifyChange();
        return;
    }

    const int32_t m = sound.frameCount;
    const int32_t d = frames_;
    if (m != d && kind_ != UndoKind::Inserted) {
        if (!sound.resizeBlock(d - m)) {
            showUndoError("Insufficient memory for Undo.");
            return;
        }
        sound.frameCount = d;
    }
    sound.setChannelMode(channelMode_);

    bool moved = true;
    bool readOk = true;
    switch (kind_) {
    case UndoKind::InPlace: readOk = readRun(sound, rangeStart_, rangeCount_); break;
    case UndoKind::Removed:
        moved = moveFrames(sound, rangeStart_, rangeStart_ + rangeCount_, d - rangeCount_ - rangeStart_);
        readOk = readRun(sound, rangeStart_, rangeCount_);
        break;
    case UndoKind::TrimmedBoth:
        moved = moveFrames(sound, 0, rangeStart_, m);
        [[fallthrough]];
    case UndoKind::TrimmedChannel:
        readOk = readRun(sound, 0, rangeStart_) && readRun(sound, d - rangeCount_, rangeCount_);
        break;
    case UndoKind::Inserted:
        moved = moveFrames(sound, rangeStart_ + rangeCount_, rangeStart_, d - rangeStart_);
        // Shrinking in place; should it fail, the larger block serves as well.
        sound.resizeBlock(d - m);
        sound.frameCount = d;
        break;
    default: break;
    }
    if (!readOk) showUndoError("Could not read from Undo file.");

    sound.startMarker = startMarker_;
    sound.finishMarker = finishMarker_;
    sound.viewStart = viewStart_;
    sound.viewEnd = viewEnd_;
    sound.sampleRate = rate_;
    // After a failed transfer the samples are not the recorded ones.
    sound.setModified(readOk && moved ? modified_ : true);
    drop();
    notifyChange();
}

void UndoStore::discard(Sound& sound)
{
    if (soundId_ != sound.id() || kind_ == UndoKind::None) return;
    drop();
    notifyChange();
}

bool undoAvailable(const Sound& sound)
{
    const Services& s = services();
    return s.allowUndo && s.undo != nullptr && s.undo->ownsSnapshot(sound);
}

std::string_view undoName(const Sound& sound)
{
    return undoAvailable(sound) ? services().undo->snapshotName() : std::string_view();
}

bool undoCommand(Sound* active)
{
    if (active == nullptr || !undoAvailable(*active)) return false;
    stopIfPlaying(*active);
    services().undo->restore(*active);
    return true;
}

}  // namespace sonorell
