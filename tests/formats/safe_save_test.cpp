// The file system side of saving: symbolic links (followed, and refused where another
// user may have planted them), the private temporary file, what the saved file keeps of
// the old one (owner, group, mode, extended attributes, ACLs, hard links), files that may
// not be replaced, leftovers of dead saves, and long names.
//
// The tests run as root in CI and as a plain user elsewhere. "Another user" is uid and
// gid 65534 (nobody): files are given to it with chown, and a save runs as it in a forked
// child that drops its privileges. A plain user can do neither; those cases print that
// they were not run and why.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "core/sound_types.h"
#include "formats/file_io.h"
#include "formats/open_sound.h"
#include "formats/save_target.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;

constexpr uid_t kOther = 65534;
constexpr uid_t kThird = 65533;

bool isRoot() { return ::geteuid() == 0; }

void notRun(const char* what, const char* why) { std::printf("not run as a plain user: %s (%s)\n", what, why); }

// A 16-bit mono sound to be saved as WAVE to `path`.
std::unique_ptr<Sound> soundFor(const std::filesystem::path& path, int frames = 2000)
{
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 8000, testSignal(frames, 1));
    sound->setFileName(path.string());
    sound->fileType = SoundFileType::Wave;
    sound->format = SoundFormat::Signed16;
    sound->setModified(true);
    return sound;
}

// The samples of a WAVE file, or nothing when it does not open.
std::vector<int32_t> samplesIn(const std::filesystem::path& path)
{
    auto r = openSoundFile(path.string(), SampleWidth::Bits16);
    if (!r.sound || r.sound->error != 0) return {};
    return samplesOf(*r.sound);
}

struct stat statOf(const std::filesystem::path& p, bool follow = true)
{
    struct stat st {};
    if ((follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) ADD_FAILURE() << "no file " << p;
    return st;
}

// Runs `body` in a child process as uid/gid `id` (when root; as oneself otherwise) and
// returns its exit status; 99 when the user could not be changed.
int runAs(uid_t id, const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (id != ::geteuid()) {
            const gid_t gid = id;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(id, id, id) != 0)
                ::_exit(99);
        }
        int result = 100;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 98;
    return WEXITSTATUS(status);
}

// Entries of a folder whose names a save uses for its temporary files and copies.
int saveFilesIn(const std::filesystem::path& dir)
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        n += save_detail::isSaveTempName(name) || save_detail::isSaveTempName(name, save_detail::kBackupSuffix);
    }
    return n;
}

// ---------------------------------------------------------------- planted links

struct PlantedCase {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;   // kOther, or the test's own user (0 here means "me")
    uid_t linkOwner;     // the same convention
    uid_t saver;         // who saves: 0 means "me"
    bool followed;
};

// In a sticky folder that everybody may write to, a save follows a symbolic link only
// when the link belongs to the saver or to the folder's owner, as the kernel's
// protected-symlinks rule has it. Otherwise another user could make the save overwrite
// any file the saver may write (its own settings, or anything at all for root).
TEST(SafeSaveTest, PlantedSymbolicLinksInSharedFoldersAreNotFollowed)
{
    const uid_t me = ::geteuid();
    const PlantedCase cases[] = {
        {"a stranger's link in a shared folder", 01777, 0, kOther, 0, false},
        {"one's own link in a shared folder", 01777, 0, 0, 0, true},
        {"the folder owner's link", 01777, kOther, kOther, 0, true},
        {"a stranger's link in a folder that is not sticky", 0777, 0, kOther, 0, true},
        {"a stranger's link in a sticky folder others cannot write", 01755, 0, kOther, 0, true},
        {"the victim is a plain user, the link a third user's", 01777, 0, kThird, kOther, false},
        {"a plain user's own link", 01777, 0, kOther, kOther, true},
    };
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool needsRoot = c.folderOwner != 0 || c.linkOwner != 0 || c.saver != 0;
        if (needsRoot && !isRoot()) {
            notRun(c.name, "files cannot be given to another user");
            continue;
        }
        TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const auto pub = dir / "pub";
        const auto home = dir / "home";
        std::filesystem::create_directory(pub);
        std::filesystem::create_directory(home);
        const uid_t saver = c.saver == 0 ? me : c.saver;
        // The victim's precious file, writable by the saver.
        const auto secret = home / "secret.conf";
        writeText(secret, "precious=1\n");
        ASSERT_EQ(::chown(home.c_str(), saver, saver), 0);
        ASSERT_EQ(::chown(secret.c_str(), saver, saver), 0);
        const auto link = pub / "out.wav";
        std::filesystem::create_symlink(secret, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner == 0 ? me : c.linkOwner, c.linkOwner == 0 ? me : c.linkOwner), 0);
        ASSERT_EQ(::chown(pub.c_str(), c.folderOwner == 0 ? me : c.folderOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(pub.c_str(), c.folderMode), 0);

        auto sound = soundFor(link);
        std::string cause;
        const int saved = runAs(saver, [&] {
            const SaveStatus status = saveSound(*sound);
            if (!status) std::fprintf(stderr, "%s\n", saveErrorText(status).c_str());
            if (!status && status.cause.find("symbolic link") == std::string::npos) return 3;
            return status ? 1 : 0;
        });
        ASSERT_NE(saved, 99) << "could not become the saver";
        EXPECT_EQ(saved, c.followed ? 1 : 0);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        if (c.followed) {
            EXPECT_EQ(samplesIn(secret), samplesOf(*sound));
        } else {
            EXPECT_EQ(readText(secret), "precious=1\n");
        }
        EXPECT_EQ(saveFilesIn(pub), 0);
        EXPECT_EQ(saveFilesIn(home), 0);
    }
}

// ---------------------------------------------------------------- links in general

struct LinkCase {
    const char* name;
    std::string linkText;  // relative to the folder of the link, or absolute
    bool targetExists;
};

// A save follows symbolic links: the link stays, and the file it names is replaced, or
// created when it does not exist yet (a dangling link).
TEST(SafeSaveTest, SymbolicLinksAreFollowedAndStay)
{
    TempDir dir;
    const auto real = dir / "real";
    std::filesystem::create_directory(real);
    const LinkCase cases[] = {
        {"a link to a file", (real / "a.wav").string(), true},
        {"a relative link", "real/b.wav", true},
        {"a link through a linked folder", "alias/c.wav", true},
        {"a dangling link", (real / "new1.wav").string(), false},
        {"a dangling relative link", "real/new2.wav", false},
        {"a link to a link", "second-link", true},
    };
    std::filesystem::create_directory_symlink("real", dir / "alias");
    writeFile(real / "d.wav", pcmWave(1, 8000, 8, {1, 2, 3}));
    std::filesystem::create_symlink(real / "d.wav", dir / "second-link");
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto link = dir / "link.wav";
        std::filesystem::remove(link);
        std::filesystem::create_symlink(c.linkText, link);
        const std::filesystem::path named = c.linkText;
        if (c.targetExists && !std::filesystem::exists(link))
            writeFile(std::filesystem::weakly_canonical(named.is_absolute() ? named : dir / named), pcmWave(1, 8000, 8, {9}));
        auto sound = soundFor(link);
        const SaveStatus status = saveSound(*sound);
        ASSERT_TRUE(status) << saveErrorText(status);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), c.linkText);
        const auto target = std::filesystem::canonical(link);
        EXPECT_EQ(samplesIn(target), samplesOf(*sound));
        EXPECT_EQ(status.path, target.string());
        EXPECT_EQ(saveFilesIn(dir.path()), 0);
        EXPECT_EQ(saveFilesIn(real), 0);
    }
    // A link to a folder, and a loop, are refused with the system's reasons.
    std::filesystem::create_directory_symlink(real, dir / "folder.wav");
    std::filesystem::create_symlink("loop2", dir / "loop1");
    std::filesystem::create_symlink("loop1", dir / "loop2");
    for (const char* name : {"folder.wav", "loop1"}) {
        auto sound = soundFor(dir / name);
        const SaveStatus status = saveSound(*sound);
        EXPECT_FALSE(status) << name;
        EXPECT_FALSE(status.cause.empty());
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "folder.wav"));
}

// ---------------------------------------------------------------- the temporary file

// The temporary file is readable by its owner only until it takes the target's mode
// just before the rename, so no other user can read a private file's new contents
// meanwhile, nor the copy an interrupted save would leave.
TEST(SafeSaveTest, TemporaryFileIsPrivateUntilTheRename)
{
    TempDir dir;
    for (const mode_t mode : {mode_t{0644}, mode_t{0600}, mode_t{0664}}) {
        SCOPED_TRACE(mode);
        const auto path = dir / "t.wav";
        writeFile(path, {1, 2, 3});
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        SafeFileWriter writer;
        ASSERT_TRUE(writer.open(path.string()));
        ASSERT_EQ(writer.write("abcdef", 6), 6u);
        const auto temp = writer.temporaryPath();
        EXPECT_TRUE(save_detail::isSaveTempName(std::filesystem::path(temp).filename().string())) << temp;
        EXPECT_EQ(std::filesystem::path(temp).parent_path(), dir.path());
        EXPECT_EQ(statOf(temp).st_mode & 07777, 0600u);
        ASSERT_TRUE(writer.commit());
        EXPECT_EQ(statOf(path).st_mode & 07777, mode);
        EXPECT_EQ(readText(path), "abcdef");
    }
    // A new file gets the mode the umask allows.
    const mode_t mask = ::umask(027);
    SafeFileWriter writer;
    ASSERT_TRUE(writer.open((dir / "new.wav").string()));
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(statOf(dir / "new.wav").st_mode & 07777, 0640u);
    ::umask(mask);
}

// ---------------------------------------------------------------- what the file keeps

// An ACL as the kernel stores it in "system.posix_acl_access": the owner rw, user
// 65534 rw, the group r, mask rw, others nothing.
std::vector<uint8_t> aclGivingNobodyAccess()
{
    Bytes b;
    b.le32(2);  // version
    auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) { b.le16(tag).le16(perm).le32(id); };
    entry(0x01, 6, 0xFFFFFFFF);  // user::rw-
    entry(0x02, 6, kOther);      // user:65534:rw-
    entry(0x04, 4, 0xFFFFFFFF);  // group::r--
    entry(0x10, 6, 0xFFFFFFFF);  // mask::rw-
    entry(0x20, 0, 0xFFFFFFFF);  // other::---
    return b.data;
}

std::optional<std::vector<uint8_t>> xattrOf(const std::filesystem::path& p, const char* name)
{
    std::vector<uint8_t> value(4096);
    const ssize_t n = ::getxattr(p.c_str(), name, value.data(), value.size());
    if (n < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// The saved file keeps the old file's owner, group, mode and extended attributes, the
// POSIX ACL among them.
TEST(SafeSaveTest, SavedFileKeepsOwnerGroupModeAndAttributes)
{
    TempDir dir;
    const auto path = dir / "kept.wav";
    writeFile(path, pcmWave(1, 8000, 8, {1, 2, 3}));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string origin = "recorded in the field";
    ASSERT_EQ(::setxattr(path.c_str(), "user.origin", origin.data(), origin.size(), 0), 0) << std::strerror(errno);
    const auto acl = aclGivingNobodyAccess();
    ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
        << std::strerror(errno);
    if (isRoot()) ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
    else notRun("the owner and group of another user are kept", "files cannot be given to another user");
    const struct stat before = statOf(path);
    const auto aclBefore = xattrOf(path, "system.posix_acl_access");
    ASSERT_TRUE(aclBefore);

    auto sound = soundFor(path);
    const SaveStatus status = saveSound(*sound);
    ASSERT_TRUE(status) << saveErrorText(status);
    const struct stat after = statOf(path);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    const auto originAfter = xattrOf(path, "user.origin");
    ASSERT_TRUE(originAfter);
    EXPECT_EQ(std::string(originAfter->begin(), originAfter->end()), origin);
    EXPECT_EQ(xattrOf(path, "system.posix_acl_access"), aclBefore);
    EXPECT_EQ(samplesIn(path), samplesOf(*sound));
}

// A rename cannot keep hard links: a file with more than one is rewritten in place,
// after a full copy of it was made beside it. The copy is put back when the write fails
// and removed when it succeeds; every name keeps seeing the same file.
TEST(SafeSaveTest, HardLinkedFilesAreRewrittenInPlace)
{
    TempDir dir;
    const auto path = dir / "a.wav";
    const auto other = dir / "b.wav";
    const auto original = pcmWave(1, 8000, 8, std::vector<uint8_t>(3000, 42));
    for (const int frames : {100, 5000}) {  // shorter and longer than the old file
        SCOPED_TRACE(frames);
        std::filesystem::remove(other);
        writeFile(path, original);
        std::filesystem::create_hard_link(path, other);
        const ino_t inode = statOf(path).st_ino;
        auto sound = soundFor(path, frames);

        // A write that fails midway puts the old contents back.
        for (const uint64_t limit : {uint64_t{0}, uint64_t{60}, uint64_t{150}}) {
            ScopedDiskLimit disk(limit);
            const SaveStatus failed = saveSound(*sound);
            EXPECT_FALSE(failed);
            EXPECT_TRUE(failed.keptCopy.empty());
            EXPECT_EQ(readFile(path), original);
            EXPECT_EQ(readFile(other), original);
            EXPECT_EQ(saveFilesIn(dir.path()), 0);
        }
        const SaveStatus status = saveSound(*sound);
        ASSERT_TRUE(status) << saveErrorText(status);
        EXPECT_EQ(statOf(path).st_ino, inode);
        EXPECT_EQ(statOf(other).st_ino, inode);
        EXPECT_EQ(statOf(path).st_nlink, 2u);
        EXPECT_EQ(samplesIn(other), samplesOf(*sound));
        EXPECT_EQ(saveFilesIn(dir.path()), 0);
    }
}

// ---------------------------------------------------------------- files that may not be replaced

// A plain user replacing another user's file in a shared folder would give the file to
// himself; the save is refused instead, and says why.
TEST(SafeSaveTest, OwnershipThatCannotBeKeptIsRefused)
{
    if (!isRoot()) {
        notRun("a save that would take a file from its owner", "files cannot be given to another user");
        return;
    }
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        const char* says;
    } cases[] = {
        {"another user's file", 0, 0, "another user"},
        {"a file of a group the saver is not in", kOther, 0, "group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "shared.wav";
        const auto original = pcmWave(1, 8000, 8, {7, 7, 7});
        writeFile(path, original);
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        auto sound = soundFor(path);
        const int saved = runAs(kOther, [&] {
            const SaveStatus status = saveSound(*sound);
            if (status) return 1;
            return status.cause.find(c.says) != std::string::npos ? 0 : 2;
        });
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(readFile(path), original);
        EXPECT_EQ(statOf(path).st_uid, c.owner);
        EXPECT_EQ(statOf(path).st_gid, c.group);
        EXPECT_EQ(saveFilesIn(dir.path()), 0);
    }
}

// A read-only file is refused, as an editor refuses it, root's saves included.
TEST(SafeSaveTest, ReadOnlyFilesAreRefused)
{
    TempDir dir;
    const auto path = dir / "ro.wav";
    const auto original = pcmWave(1, 8000, 8, {5, 6});
    for (const mode_t mode : {mode_t{0444}, mode_t{0400}, mode_t{0555}}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove(path);
        writeFile(path, original);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        auto sound = soundFor(path);
        const SaveStatus status = saveSound(*sound);
        EXPECT_FALSE(status);
        EXPECT_NE(status.cause.find("read-only"), std::string::npos) << status.cause;
        EXPECT_TRUE(status.targetExisted);
        EXPECT_NE(saveErrorText(status).find("The original file is unchanged."), std::string::npos);
        EXPECT_EQ(readFile(path), original);
        EXPECT_EQ(saveFilesIn(dir.path()), 0);
        EXPECT_FALSE(exportSound(*sound, SoundFileType::Wave, SoundFormat::Signed16, 1, path.string()));
    }
    // The same for a plain user, whose own file is read-only to himself.
    if (isRoot()) {
        ::chmod(dir.path().c_str(), 0777);
        ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        auto sound = soundFor(path);
        EXPECT_EQ(runAs(kOther, [&] { return saveSound(*sound) ? 1 : 0; }), 0);
        EXPECT_EQ(readFile(path), original);
    }
}

// A save whose final rename fails reports the failure and leaves no temporary file.
TEST(SafeSaveTest, FailedRenameLeavesNoTemporaryFile)
{
    TempDir dir;
    const auto path = dir / "target.wav";
    SafeFileWriter writer;
    ASSERT_TRUE(writer.open(path.string()));
    ASSERT_EQ(writer.write("data", 4), 4u);
    // Meanwhile a folder that is not empty takes the target's name: rename must fail.
    std::filesystem::create_directory(path);
    writeText(path / "inside", "x");
    EXPECT_FALSE(writer.commit());
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(writer.status().cause.empty());
    EXPECT_EQ(saveFilesIn(dir.path()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

// ---------------------------------------------------------------- leftovers and names

// A save's temporary file has a recognisable name; a later save into the same folder
// removes those of saves that died (no process holds them locked) and that belong to
// the same user, and nothing else.
TEST(SafeSaveTest, LaterSavesRemoveTheTemporariesOfDeadSaves)
{
    TempDir dir;
    auto make = [&](const char* name) {
        writeText(dir / name, "left over");
        ::chmod((dir / name).c_str(), 0600);
        return dir / name;
    };
    const auto dead = make(".sonorell-Ab12Cd.tmp");
    const auto live = make(".sonorell-Live01.tmp");
    const auto copy = make(".sonorell-Copy01.bak");        // a full copy of a file: the user's data
    const auto notes = make(".sonorell-notes-of-mine.tmp");  // not a name a save gives
    const auto plain = make("Ab12Cd.tmp");
    std::optional<std::filesystem::path> foreign;
    if (isRoot()) {
        foreign = make(".sonorell-Other1.tmp");
        ASSERT_EQ(::chown(foreign->c_str(), kOther, kOther), 0);
    } else {
        notRun("another user's temporary file stays", "files cannot be given to another user");
    }
    // A save that is still running holds its temporary file locked.
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    auto sound = soundFor(dir / "song.wav");
    ASSERT_TRUE(saveSound(*sound));
    EXPECT_FALSE(std::filesystem::exists(dead));
    for (const auto& kept : {live, copy, notes, plain}) EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    if (foreign) {
        EXPECT_TRUE(std::filesystem::exists(*foreign));
    }
    ::close(held);
}

// The temporary name is short, so that a file of the longest name a folder allows can be
// saved as well as opened.
TEST(SafeSaveTest, LongestNamesCanBeSaved)
{
    TempDir dir;
    for (const std::size_t length : {std::size_t{234}, std::size_t{250}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".wav";
        auto sound = soundFor(dir / name);
        const SaveStatus status = saveSound(*sound);
        ASSERT_TRUE(status) << saveErrorText(status);
        EXPECT_EQ(samplesIn(dir / name), samplesOf(*sound));
        sound->setModified(true);
        EXPECT_TRUE(saveSound(*sound));  // replacing it works too
    }
    EXPECT_EQ(saveFilesIn(dir.path()), 0);
}

}  // namespace
}  // namespace sonorell
