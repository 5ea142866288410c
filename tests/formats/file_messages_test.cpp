// With "Detailed Messages" on, a file that cannot be opened is named with the cause, and
// a save that fails gives the memory and disk-space advice only when memory or space is
// the cause. Nothing on disk changes in any of these cases.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "formats/file_io.h"
#include "formats/open_sound.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;

// Every entry of a folder with what it holds: a file's bytes, a folder's or a pipe's kind.
std::map<std::string, std::vector<uint8_t>> snapshot(const std::filesystem::path& folder)
{
    // Entries are keyed by their path relative to the folder, so comparing two snapshots shows any
    // entry added, removed or changed, in subfolders too.
    std::map<std::string, std::vector<uint8_t>> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const auto name = e.path().lexically_relative(folder).string();
        // Anything that is not a regular file is recorded as one byte of its file type and is
        // never opened, so a pipe is listed without being read.
        if (e.is_regular_file()) entries[name] = readFile(e.path());
        else entries[name] = {static_cast<uint8_t>(e.status().type())};
    }
    return entries;
}

struct OpenCase {
    const char* name;
    const char* file;
    std::function<void(const std::filesystem::path&)> make;
    // The expected text sits between "Could not open <path>: " and the closing period.
    std::string cause;  // after "Could not open <path>: "
    // Such a case is skipped when running with effective user id 0.
    bool notForRoot = false;  // a case root never meets (it opens any file)
};

// What the editor and the tool show for a file: the sound's message, or for a file that
// nothing recognises the plain cause (empty, too short), or nothing (raw parameters).
std::string messageFor(const std::filesystem::path& path)
{
    // Three outcomes: a sound that carries its own message, a cause for a file nothing can read,
    // or a hand-off to the raw-parameters dialog.
    OpenResult result = openSoundFile(path.string(), SampleWidth::Bits16);
    // A sound is returned even when opening failed, and its message is what the editor shows.
    if (result.sound) return fileErrorMessage(*result.sound);
    if (result.needsRawParameters) {
        // Only a file with a cause, such as an empty one or one too short for its header, gets an
        // open-error text; any other raw candidate falls through.
        if (auto cause = unreadableFileCause(path.string())) return openErrorText(path.string(), *cause);
    }
    return "(raw parameters)";
}

TEST(FileMessages, OpeningNamesTheFileAndTheCause)
{
    TempDir dir;
    ServicesOverride scope;
    scope->detailedMessages = true;
    const bool root = ::geteuid() == 0;
    const OpenCase cases[] = {
        {"missing", "missing.wav", [](auto&) {}, std::strerror(ENOENT)},
        {"a folder", "folder.wav", [](auto& p) { std::filesystem::create_directory(p); }, "it is a folder"},
        {"a pipe", "pipe.wav", [](auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is not a regular file"},
        {"no permission", "locked.wav",
         [](auto& p) {
             writeFile(p, pcmWave(1, 8000, 8, {1, 2, 3, 4, 5, 6, 7, 8}));
             ::chmod(p.c_str(), 0);
         },
         std::strerror(EACCES), true},
        {"empty", "empty.raw", [](auto& p) { writeFile(p, {}); }, "the file is empty"},
        {"too short for its header", "short.wav", [](auto& p) { writeFile(p, {'R', 'I', 'F', 'F', 36, 0}); },
         "the file is too short for a RIFF WAVE header (6 bytes)"},
        {"too short, inside the signature", "short.voc", [](auto& p) { writeText(p, "Creative Voi"); },
         "the file is too short for a Creative Voice header (12 bytes)"},
        {"six channels", "six.wav",
         [](auto& p) {
             writeFile(p, waveForm({riffChunk("fmt ", fmtBody(1, 6, 8000, 12, 16)),
                                    riffChunk("data", std::vector<uint8_t>(1200, 0))}));
         },
         "This file has 6 channels; Sonorell edits mono and stereo sounds"},
        {"an encoding nothing reads", "truespeech.wav",
         [](auto& p) {
             writeFile(p, waveForm({riffChunk("fmt ", fmtBody(0x22, 1, 8000, 32, 1, Bytes().le16(0).data)),
                                    riffChunk("fact", Bytes().le32(240).data),
                                    riffChunk("data", std::vector<uint8_t>(320, 1))}));
         },
         "RIFF WAVE, TrueSpeech: this encoding is not supported"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With the file-mode bits ignored, the "no permission" file would open, so its expected
        // cause could not hold.
        if (c.notForRoot && root) continue;
        const auto path = dir / c.file;
        // Every case's entry stays in the one folder, so each snapshot also holds the entries
        // earlier cases made.
        c.make(path);
        const auto before = snapshot(dir.path());
        // For "a folder" the expected text is "Could not open <dir>/folder.wav: it is a folder."
        EXPECT_EQ(messageFor(path), "Could not open " + path.string() + ": " + c.cause + ".");
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    // What only the raw parameters can read still goes to them.
    writeText(dir / "notes.txt", "these are not samples, just a few words of text\n");
    // A text file is neither empty nor too short for any header, so it has no cause and still
    // reaches the raw parameters.
    EXPECT_EQ(messageFor(dir / "notes.txt"), "(raw parameters)");
}

// With the option off the first release's texts stand.
TEST(FileMessages, WithoutTheOptionTheTextsAreTheFirstOnes)
{
    TempDir dir;
    // A missing file still yields a sound, which holds the short message.
    OpenResult missing = openSoundFile((dir / "missing.wav").string(), SampleWidth::Bits16);
    ASSERT_NE(missing.sound, nullptr);
    EXPECT_EQ(fileErrorMessage(*missing.sound), "Could not open file or file not found.");
    auto cut = pcmWave(1, 8000, 8, std::vector<uint8_t>(100, 7));
    // Dropping the last 40 bytes leaves the file shorter than its header states, so it opens with
    // truncatedFile set.
    cut.resize(cut.size() - 40);
    writeFile(dir / "cut.wav", cut);
    OpenResult opened = openSoundFile((dir / "cut.wav").string(), SampleWidth::Bits8);
    ASSERT_NE(opened.sound, nullptr);
    ASSERT_TRUE(opened.sound->truncatedFile);
    EXPECT_EQ(truncatedFileText(*opened.sound), kTruncatedFileText);
    // The option is turned on after opening, so the detailed text is chosen when it is asked for,
    // not when the file is read.
    ServicesOverride scope;
    scope->detailedMessages = true;
    EXPECT_EQ(truncatedFileText(*opened.sound),
              (dir / "cut.wav").string() + " is shorter than its header says, as a recording that was cut short "
                                           "is.  The sound data it holds were read; saving writes a complete file.");
}

struct SaveCase {
    const char* name;
    bool detailed;
    // Creates whatever the case needs inside the folder and returns the path to export to.
    std::function<std::string(const std::filesystem::path&)> prepare;  // returns the target
    // Whether the three lines of memory and disk advice lead the text.
    bool advice;
    std::string ending;  // the text after the first lines
};

constexpr std::string_view kAdvice =
    "Unable to save file due to memory/disk error.\nMake sure there is enough free space on the disk.\n"
    "Closing an application to free memory may also help.\n";

TEST(FileMessages, SaveErrorsAdviseOnMemoryAndSpaceOnlyWhenThatIsTheCause)
{
    TempDir dir;
    // 4000 mono 16-bit frames hold 8000 bytes of samples, more than both the 100-byte disk limit
    // and the 1000-byte allocation limit set below.
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(4000, 1000));
    const SaveCase cases[] = {
        {"the disk is full", true,
         [&](auto& d) { return (d / "full.wav").string(); }, true, ": No space left on device.\nNo file was written."},
        {"memory is short", true, [&](auto& d) { return (d / "short.wav").string(); }, true,
         ": Cannot allocate memory.\nNo file was written."},
        {"a read-only file", true,
         [&](auto& d) {
             writeFile(d / "ro.wav", pcmWave(1, 8000, 8, {1, 2, 3}));
             ::chmod((d / "ro.wav").c_str(), 0444);
             return (d / "ro.wav").string();
         },
         false, ": the file is read-only.\nThe original file is unchanged."},
        {"a folder that is not there", true, [&](auto& d) { return (d / "nowhere" / "x.wav").string(); }, false,
         std::string(": ") + std::strerror(ENOENT) + ".\nNo file was written."},
        {"a read-only file, option off", false, [&](auto& d) { return (d / "ro.wav").string(); }, true,
         ": the file is read-only.\nThe original file is unchanged."},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServicesOverride scope;
        scope->detailedMessages = c.detailed;
        const std::string target = c.prepare(dir.path());
        const auto before = snapshot(dir.path());
        SaveStatus status;
        {
            // The limit lives in this inner block, so it is lifted before the snapshot reads the
            // folder.
            std::optional<ScopedDiskLimit> full;
            if (std::string_view(c.name) == "the disk is full") full.emplace(100);
            // The memory limit is set on the services of this pass only.
            if (std::string_view(c.name) == "memory is short") scope->allocationLimit = 1000;
            status = exportSound(*sound, SoundFileType::Wave, SoundFormat::Signed16, 1, target);
        }
        ASSERT_FALSE(status.ok);
        const std::string text = saveErrorText(status);
        // For the read-only case with the option on, the expected text is "Unable to save
        // file.\n", then the target path, then ": the file is read-only.\nThe original file is
        // unchanged."
        EXPECT_EQ(text, (c.advice ? std::string(kAdvice) : std::string("Unable to save file.\n")) + target + c.ending);
        // A failed export must leave every entry as it was, with no partial or temporary file
        // added.
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

}  // namespace
}  // namespace sonorell
