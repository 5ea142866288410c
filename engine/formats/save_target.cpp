/*
 * Resolves a save path by walking it one part at a time, following symbolic links itself so that
 * it can apply the protected-symlinks rule and a limit on links, and then checks the file it
 * reaches. It also handles temporary files guarded by flock. createLockedTemporary makes and locks
 * one, and removeDeadTemporaries deletes only those it can lock itself, so the file of a save that
 * is still running is left in place. The metadata helpers give the open temporary the target's
 * owner, group and extended attributes, and its mode last. copyWholeFile copies by offset without
 * moving either descriptor.
 */
#include "formats/save_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

namespace sonorell::save_detail {

namespace {

// Every link followed counts, over the whole walk, nested links included.
constexpr int kMaxLinks = 40;  // as the kernel's own limit of links followed

// The six characters that take the place of XXXXXX are accepted only from this set, so a name with
// any other character there is never taken for a temporary.
bool isTempCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Avoids a double slash when the folder is "/": join("/", "a") gives "/a". An empty folder gives
// the bare name.
std::string join(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Unlike folderOf, a path with no slash or only a leading one gives "/". So ".." at the root stays
// there: parentOf("/a") is "/".
std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// Empty pieces from repeated or trailing slashes are dropped, so "a//b/" gives "a" and "b". With
// atFront the pieces go, in their own order, before what is still to be walked.
void splitInto(const std::string& path, std::deque<std::string>& parts, bool atFront)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at <= path.size()) {
        const auto slash = path.find('/', at);
        const auto end = slash == std::string::npos ? path.size() : slash;
        if (end > at) pieces.push_back(path.substr(at, end - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    if (atFront) parts.insert(parts.begin(), pieces.begin(), pieces.end());
    else parts.insert(parts.end(), pieces.begin(), pieces.end());
}

// The buffer doubles while getcwd reports ERANGE. Any other error gives an empty string, with
// errno left for the caller.
std::string currentFolder()
{
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The link's target text, or nullopt with errno set.
std::optional<std::string> linkText(const std::string& link, off_t sizeHint)
{
    // The size from lstat is a first guess, plus one byte so that a full buffer can be told from a
    // whole result. A size of 0 starts at PATH_MAX.
    std::size_t room = sizeHint > 0 ? static_cast<std::size_t>(sizeHint) + 1 : PATH_MAX;
    while (true) {
        std::vector<char> buffer(room);
        const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        // readlink does not report truncation, so only a result shorter than the buffer is taken
        // as whole. Otherwise the room doubles and the link is read again.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        room *= 2;
    }
}

// The kernel's protected-symlinks rule: in a sticky folder that everybody may write to,
// a link is followed only by its owner, or when it belongs to the folder's owner.
bool mayFollow(const struct stat& link, const struct stat& folder)
{
    // The rule applies only when the folder has both the sticky bit and the write bit for others.
    // A folder with just one of them follows every link.
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (!shared) return true;
    return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

mode_t currentUmask()
{
    // Read without changing it: setting and restoring it races with other threads.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            // The Umask line is octal, and only the permission bits of its value are kept.
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                std::fclose(status);
                return static_cast<mode_t>(value & 0777);
            }
        }
        std::fclose(status);
    }
    // Reached only when /proc gives no Umask line. The mask can be read only by setting it, so 022
    // is set and the old mask put straight back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Device and inode together identify a file, so a name that was replaced between two looks is
// noticed.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// The length must be exactly prefix, six characters and suffix: 10 + 6 + 4 = 20 for a ".tmp" name.
bool isSaveTempName(std::string_view name, std::string_view suffix)
{
    if (name.size() != kTempPrefix.size() + 6 + suffix.size()) return false;
    if (!name.starts_with(kTempPrefix) || !name.ends_with(suffix)) return false;
    for (std::size_t i = kTempPrefix.size(); i < kTempPrefix.size() + 6; ++i)
        if (!isTempCharacter(name[i])) return false;
    return true;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

SaveStatus resolveSaveTarget(const std::string& path, SaveTarget& target)
{
    // target is reset first, so a refusal never leaves fields from an earlier call.
    target = SaveTarget{};
    if (path.empty()) return SaveStatus::failure(path, "no file name was given");
    try {
        // done is always absolute. A relative path is preceded by the parts of the current folder,
        // so the walk starts at the root.
        std::string done = "/";
        std::deque<std::string> todo;
        if (path.front() != '/') {
            const std::string here = currentFolder();
            if (here.empty()) return SaveStatus::systemError(path, errno);
            splitInto(here, todo, false);
        }
        splitInto(path, todo, false);
        int links = 0;
        while (!todo.empty()) {
            const std::string part = std::move(todo.front());
            todo.pop_front();
            if (part == ".") continue;
            // ".." goes up from the text walked so far, in which links are already resolved, so it
            // leaves a link's target rather than the link's own folder.
            if (part == "..") {
                done = parentOf(done);
                continue;
            }
            const std::string candidate = join(done, part);
            struct stat entry {};
            if (::lstat(candidate.c_str(), &entry) != 0) {
                // A missing part ends the walk: what is left is created (the file) or
                // reported by the save itself (a folder).
                done = candidate;
                for (const std::string& rest : todo) done = join(done, rest);
                todo.clear();
                continue;
            }
            if (!S_ISLNK(entry.st_mode)) {
                done = candidate;
                continue;
            }
            // The 41st link returns ELOOP.
            if (++links > kMaxLinks) return SaveStatus::systemError(path, ELOOP);
            struct stat folder {};
            // The folder holding the link is done itself, already resolved. Its mode and owner
            // decide whether the link may be followed.
            if (::stat(done.c_str(), &folder) != 0) return SaveStatus::systemError(candidate, errno);
            if (!mayFollow(entry, folder))
                return SaveStatus::failure(
                    candidate, "this symbolic link lies in a shared folder (sticky and writable by everybody) "
                               "and belongs neither to you nor to the folder's owner, so it is not followed");
            const auto text = linkText(candidate, entry.st_size);
            if (!text) return SaveStatus::systemError(candidate, errno);
            // An empty link text names nothing and is reported as ENOENT.
            if (text->empty()) return SaveStatus::systemError(candidate, ENOENT);
            // An absolute target restarts from the root, and a relative one goes on from the
            // link's folder, which is still done. Example: link /a/b pointing to c, with d still
            // to walk, puts c and d before the rest and walks them from /a.
            if (text->front() == '/') done = "/";
            splitInto(*text, todo, true);
        }
        target.path = done;
    } catch (const std::bad_alloc&) {
        return SaveStatus::systemError(path, ENOMEM);
    }

    struct stat info {};
    // ENOENT means the file is to be created. Any other failure of lstat ends the save.
    if (::lstat(target.path.c_str(), &info) == 0) {
        target.exists = true;
        target.info = info;
        auto refused = [&](SaveStatus status) {
            status.targetExisted = true;
            return status;
        };
        // Refusals of an existing file set targetExisted, so saveErrorText says the original is
        // unchanged.
        if (S_ISDIR(info.st_mode)) return refused(SaveStatus::systemError(target.path, EISDIR));
        if (!S_ISREG(info.st_mode)) return refused(SaveStatus::failure(target.path, "it is not a regular file"));
        // A read-only file is refused, as an editor refuses it; root writes anywhere, so
        // for root a file is read-only when nobody may write it.
        const bool readOnly = ::geteuid() == 0 ? (info.st_mode & 0222) == 0
                                               : ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0;
        if (readOnly) {
            // When faccessat failed because the file system is mounted read-only, that is reported
            // instead of the file's own mode.
            if (errno == EROFS) return refused(SaveStatus::systemError(target.path, EROFS));
            return refused(SaveStatus::failure(target.path, "the file is read-only"));
        }
    } else if (errno != ENOENT) {
        return SaveStatus::systemError(target.path, errno);
    }
    SaveStatus ok = SaveStatus::success(target.path);
    ok.targetExisted = target.exists;
    return ok;
}

void removeDeadTemporaries(const std::string& folder)
{
    // Opening the folder once and working relative to its descriptor keeps every check and the
    // unlink on the same folder, even if its path changes meanwhile.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* list = ::fdopendir(dir);
    if (list == nullptr) {
        ::close(dir);
        return;
    }
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(list)) {
        const char* name = entry->d_name;
        if (!isSaveTempName(name)) continue;
        struct stat before {};
        // Only regular files of this user with a ".tmp" temporary's name are considered, and links
        // are not followed.
        if (::fstatat(dir, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode) ||
            before.st_uid != me)
            continue;
        // O_NOFOLLOW refuses a link put in place after the check. O_NONBLOCK keeps the open from
        // waiting on a special file.
        const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        // A save that is still running holds its temporary file locked.
        if (::fstat(fd, &opened) == 0 && sameFile(before, opened) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // After locking, the name is checked once more. If it now names another file, that
            // file is left alone.
            struct stat again {};
            if (::fstatat(dir, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, again))
                ::unlinkat(dir, name, 0);
        }
        ::close(fd);
    }
    ::closedir(list);
}

int createLockedTemporary(const std::string& folder, std::string_view suffix, std::string& path)
{
    // Up to 100 names are tried. After that EEXIST is reported.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = join(folder, std::string(kTempPrefix) + "XXXXXX" + std::string(suffix));
        // mkostemps creates exclusively, with mode 0600.
        const int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
        // A failure of mkostemps itself ends the attempts at once, with its own errno.
        if (fd < 0) return -1;
        struct stat opened {};
        struct stat entry {};
        // Another save's clean-up may have taken the file for a dead one before it was
        // locked; then it is made again. Where the file system has no locks at all, the
        // file goes unlocked (and no clean-up can lock, so none removes it).
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        // The name must still lead to the descriptor's file. Otherwise this file is dropped and a
        // new name is tried.
        if (locked && ::fstat(fd, &opened) == 0 && ::lstat(pattern.c_str(), &entry) == 0 && sameFile(opened, entry)) {
            path = std::move(pattern);
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

SaveStatus checkOwnershipKept(int fd, const SaveTarget& target)
{
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) return SaveStatus::systemError(target.path, errno);
    // Nothing needs changing when the temporary already has the target's owner and group.
    if (mine.st_uid == target.info.st_uid && mine.st_gid == target.info.st_gid) return SaveStatus::success();
    if (::fchown(fd, target.info.st_uid, target.info.st_gid) == 0) return SaveStatus::success();
    if (errno == EPERM) {
        // On EPERM the text names whichever differs, the owner first.
        const bool otherOwner = mine.st_uid != target.info.st_uid;
        return SaveStatus::failure(target.path, otherOwner
                                                    ? "the file belongs to another user, and a saved copy could not keep that owner"
                                                    : "the file belongs to a group you are not in, and a saved copy could not keep that group");
    }
    return SaveStatus::systemError(target.path, errno);
}

SaveStatus takeOverMetadata(int fd, const SaveTarget& from)
{
    // Ownership comes first, so a refusal there stops before any attribute is copied.
    if (SaveStatus owner = checkOwnershipKept(fd, from); !owner) return owner;
    // Extended attributes, the POSIX ACL ("system.posix_acl_access") among them.
    const char* path = from.path.c_str();
    try {
        ssize_t listSize = ::llistxattr(path, nullptr, 0);
        // ENOTSUP and ENODATA count as a file with no attributes.
        if (listSize < 0 && errno != ENOTSUP && errno != ENODATA) return SaveStatus::systemError(from.path, errno);
        if (listSize > 0) {
            std::vector<char> names(static_cast<std::size_t>(listSize));
            // The list is read again into a buffer of the size just reported. A list that grew
            // meanwhile fails here with ERANGE and ends the save.
            listSize = ::llistxattr(path, names.data(), names.size());
            if (listSize < 0) return SaveStatus::systemError(from.path, errno);
            std::vector<char> value;
            for (std::size_t at = 0; at < static_cast<std::size_t>(listSize);) {
                const char* name = names.data() + at;
                // The list holds names, each ended by a zero byte, and at steps past the name and
                // its terminator.
                at += std::strlen(name) + 1;
                ssize_t size = ::lgetxattr(path, name, nullptr, 0);
                if (size < 0) {
                    if (errno == ENODATA) continue;  // removed meanwhile
                    return SaveStatus::systemError(from.path, errno);
                }
                // The room is one byte more than the reported size. A value that grew beyond it
                // makes lgetxattr fail with ERANGE.
                value.resize(static_cast<std::size_t>(size) + 1);
                size = ::lgetxattr(path, name, value.data(), value.size());
                if (size < 0) return SaveStatus::systemError(from.path, errno);
                // Values are read from the target's path without following links, and written to
                // the open descriptor.
                if (::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
                    // Security labels are the system's to give (a new file in the folder
                    // gets its own); every other attribute must be kept.
                    if (std::strncmp(name, "security.", 9) == 0) continue;
                    return SaveStatus::failure(from.path, std::string("its extended attribute ") + name +
                                                              " could not be kept (" + systemErrorText(errno) + ")");
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return SaveStatus::systemError(from.path, ENOMEM);
    }
    // The permission bits last: changing the owner clears the set-user-ID bits.
    if (::fchmod(fd, from.info.st_mode & 07777) != 0) return SaveStatus::systemError(from.path, errno);
    return SaveStatus::success();
}

// The umask is read, not assumed: with umask 022 the file gets 0644.
bool giveNewFileMode(int fd) { return ::fchmod(fd, 0666 & ~currentUmask()) == 0; }

bool copyWholeFile(int fromFd, int toFd, uint64_t& copied)
{
    // copied is the offset reached, so after a failure it tells how far the copy got. pread and
    // pwrite leave the file positions of both descriptors as they were.
    copied = 0;
    std::vector<char> buffer;
    try {
        // A buffer of 1 MiB. If it cannot be had, the copy fails with ENOMEM.
        buffer.resize(1 << 20);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    while (true) {
        const ssize_t n = ::pread(fromFd, buffer.data(), buffer.size(), static_cast<off_t>(copied));
        // An interrupted read is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(n)) {
            const ssize_t w = ::pwrite(toFd, buffer.data() + done, static_cast<std::size_t>(n) - done,
                                       static_cast<off_t>(copied + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write of zero bytes is taken as a full disk, so errno is not left stale.
                if (w == 0) errno = ENOSPC;
                return false;
            }
            done += static_cast<std::size_t>(w);
        }
        // copied advances only after the whole piece is written, so the next pread starts right
        // after it.
        copied += static_cast<uint64_t>(n);
    }
}

}  // namespace sonorell::save_detail
