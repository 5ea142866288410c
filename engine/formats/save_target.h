#pragma once
// The file system side of a safe save: which file a path really names, whether it may
// be replaced, what of it must be kept, and the temporary files beside it.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "formats/save_status.h"

namespace sonorell::save_detail {

// Temporary files of a save are named ".sonorell-XXXXXX.tmp" (short, so that a target
// of the longest name a folder allows can still be saved), full copies kept while a file
// is rewritten in place ".sonorell-XXXXXX.bak".
inline constexpr std::string_view kTempPrefix = ".sonorell-";
inline constexpr std::string_view kTempSuffix = ".tmp";
inline constexpr std::string_view kBackupSuffix = ".bak";
// True for a name of that form with `suffix`.
bool isSaveTempName(std::string_view name, std::string_view suffix = kTempSuffix);

struct SaveTarget {
    std::string path;       // symbolic links followed; the file to write or create
    bool exists = false;
    struct stat info {};    // when it exists
};

// Follows the symbolic links on the way to `path`, dangling ones included (their file
// is then created). In a sticky folder that everybody may write to, a link is followed
// only when it belongs to this user or to the folder's owner, as the kernel's
// protected-symlinks rule has it; otherwise the save is refused.
// Also refuses a target that is not a regular file or that is read-only.
SaveStatus resolveSaveTarget(const std::string& path, SaveTarget& target);

// The folder of a path ("." for a bare name).
std::string folderOf(const std::string& path);

// Removes the temporary files (".tmp") that saves of this user left in `folder` when
// they died: those no living process holds locked. Never touches anything else.
void removeDeadTemporaries(const std::string& folder);

// Creates an empty file "<folder>/.sonorell-XXXXXX<suffix>", mode 0600, locked (flock)
// so that removeDeadTemporaries knows it is alive. -1 with errno set on failure.
int createLockedTemporary(const std::string& folder, std::string_view suffix, std::string& path);

// Gives the open temporary `fd` the owner, group and extended attributes (POSIX ACLs
// included) of `from`, then its permission bits. A failure says what cannot be kept.
SaveStatus takeOverMetadata(int fd, const SaveTarget& from);
// Makes `fd` the mode a newly created file gets (0666 less the umask).
bool giveNewFileMode(int fd);
// Checks at once whether a copy of the target can be given its owner and group
// (a plain user cannot give a file to someone else).
SaveStatus checkOwnershipKept(int fd, const SaveTarget& target);

// Copies all of `fromFd` (from its start) into `toFd` at offset 0; false with errno set.
bool copyWholeFile(int fromFd, int toFd, uint64_t& copied);

}  // namespace sonorell::save_detail
