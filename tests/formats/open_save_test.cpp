// Detection order with the width retry, the raw path, New, Save and Export, and saves
// that fail without touching the old file.

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

#include "core/encodings.h"
#include "formats/file_io.h"
#include "formats/open_sound.h"
#include "formats/riff.h"
#include "formats/wave_file.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;

// Detection goes by content, not names: a WAVE under .dat is still WAVE, and a PCM file whose
// stored width differs from the preferred one comes back at its stored width. A file no reader
// accepts asks for raw parameters, and a path that cannot be opened gives a sound carrying an
// error.
TEST(OpenSoundTest, DetectionRetriesTheOtherWidthAndFallsBackToRaw)
{
    TempDir dir;
    // Two 16-bit samples, 1 and 2, so the file holds only 16-bit PCM while its case opens it with
    // 8 bits preferred.
    writeFile(dir / "w16.wav", pcmWave(1, 8000, 16, Bytes().le16(1).le16(2).data));
    writeFile(dir / "w8.dat", pcmWave(1, 8000, 8, {1, 2, 3}));
    // Format tag 7 with a two-byte extra field and two data bytes; unlike the PCM files, its cases
    // expect it at whichever width is preferred.
    writeFile(dir / "mu.wav", waveForm({riffChunk("fmt ", fmtBody(7, 1, 8000, 1, 8, Bytes().le16(0).data)),
                                        riffChunk("data", {0xFF, 0x80})}));
    // Eleven bytes of text: no reader takes it, and the raw open below turns it into frames.
    writeFile(dir / "text.txt", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    // A fmt chunk of twelve zeros and no data chunk; despite the .wav name its case expects a
    // request for raw parameters, not an error.
    writeFile(dir / "damaged.wav", waveForm({riffChunk("fmt ", std::vector<uint8_t>(12, 0))}));
    // A Sun header with data offset 24, 2 data bytes, encoding field 3, 8000 Hz and one channel,
    // then the two bytes; its case expects 16 bits though 8 is preferred.
    writeFile(dir / "x.au", Bytes().str(".snd").be32(24).be32(2).be32(3).be32(8000).be32(1).be16(7).data);
    // A Matlab matrix record named "m" followed by ten zero bytes; it too opens at 16 bits with 8
    // preferred.
    writeFile(dir / "m.mat", Bytes().le32(30).le32(1).le32(5).le32(0).le32(2).str("m").u8(0).zeros(10).data);

    // raw means the opener should ask for parameters and give no sound; error is the code expected
    // on the returned sound; fileType and width are checked only when that code is 0.
    struct Case {
        const char* file;
        SampleWidth preferred;
        bool raw;
        int error;
        uint16_t fileType;
        SampleWidth width;
    };
    // missing.wav is never written, so the open fails with code 1, yet a sound still comes back
    // and no raw parameters are asked for.
    const Case cases[] = {
        {"w16.wav", SampleWidth::Bits8, false, 0, SoundFileType::Wave, SampleWidth::Bits16},
        {"w8.dat", SampleWidth::Bits16, false, 0, SoundFileType::Wave, SampleWidth::Bits8},
        {"mu.wav", SampleWidth::Bits8, false, 0, SoundFileType::Wave, SampleWidth::Bits8},
        {"mu.wav", SampleWidth::Bits16, false, 0, SoundFileType::Wave, SampleWidth::Bits16},
        {"x.au", SampleWidth::Bits8, false, 0, SoundFileType::Sun, SampleWidth::Bits16},
        {"m.mat", SampleWidth::Bits8, false, 0, SoundFileType::Matlab, SampleWidth::Bits16},
        {"text.txt", SampleWidth::Bits8, true, 0, 0, SampleWidth::Bits8},
        {"damaged.wav", SampleWidth::Bits8, true, 0, 0, SampleWidth::Bits8},
        {"missing.wav", SampleWidth::Bits8, false, 1, 0, SampleWidth::Bits8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto result = openSoundFile((dir / c.file).string(), c.preferred);
        // Checked for every case, so a file that opens must not also ask for raw parameters.
        EXPECT_EQ(result.needsRawParameters, c.raw);
        if (c.raw) {
            EXPECT_EQ(result.sound, nullptr);
            continue;
        }
        ASSERT_NE(result.sound, nullptr);
        EXPECT_EQ(result.error(), c.error);
        // Type and width are not checked on a sound that failed to open.
        if (c.error == 0) {
            EXPECT_EQ(result.sound->fileType, c.fileType);
            EXPECT_EQ(result.sound->width(), c.width);
        }
    }

    // The raw path at 8000 Hz, mono, signed 16-bit, with 8 bits preferred; the encoding given
    // makes the sound 16-bit anyway.
    auto raw = openRawSound((dir / "text.txt").string(), 8000, 1, SoundFormat::Signed16, SampleWidth::Bits8);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->error, 0);
    EXPECT_TRUE(raw->is16());
    // Eleven bytes at two bytes a frame give 5 frames; the odd last byte is dropped.
    EXPECT_EQ(raw->frameCount, 5);
}

// With allocations capped at 50 bytes, below the 100 sample bytes of the file, the opener still
// returns a Sound; it holds the NoMemory code, whose text is checked below.
TEST(OpenSoundTest, NoMemoryForTheObjectOpensNothing)
{
    TempDir dir;
    writeFile(dir / "w.wav", pcmWave(1, 8000, 8, std::vector<uint8_t>(100, 1)));
    ServicesOverride limit;
    limit->allocationLimit = 50;
    auto result = openSoundFile((dir / "w.wav").string(), SampleWidth::Bits8);
    ASSERT_NE(result.sound, nullptr);
    EXPECT_EQ(result.error(), LoadError::NoMemory);
    EXPECT_EQ(fileErrorText(result.error()),
              "Insufficient memory.  There is not enough free memory to open or create the file.");
}

TEST(OpenSoundTest, NewSoundIsSilentAndUnmodified)
{
    // 22050 Hz for 10 seconds is 220500 frames; a new sound has no file name and is not marked
    // modified.
    auto sound = newSound(22050, 10, 8, false);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->error, 0);
    EXPECT_EQ(sound->frameCount, 220500);
    EXPECT_FALSE(sound->modified);
    EXPECT_FALSE(sound->fileName.has_value());
    const auto bytes = blockBytes(*sound);
    // Silence in 8-bit samples is the unsigned midpoint, 128, in every byte.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 128; }));
    // Half a second at 8000 Hz is 4000 frames; in stereo that is 8000 samples, all 0 at 16 bits.
    auto stereo16 = newSound(8000, 0.5, 16, true);
    ASSERT_EQ(stereo16->error, 0);
    EXPECT_EQ(samplesOf(*stereo16), std::vector<int32_t>(8000, 0));
}

// Save writes a modified sound back in the type it was opened as and clears the modified flag;
// reopening gives the same samples.
TEST(OpenSoundTest, SaveWritesItsOwnFormatAndClearsModified)
{
    TempDir dir;
    // Sun header: offset 24, 4 data bytes, encoding field 2, 8000 Hz, one channel, then the four
    // bytes.
    writeFile(dir / "a.au", Bytes().str(".snd").be32(24).be32(4).be32(2).be32(8000).be32(1).bytes({1, 2, 3, 4}).data);
    auto opened = openSoundFile((dir / "a.au").string(), SampleWidth::Bits8);
    ASSERT_EQ(opened.error(), 0);
    Sound& sound = *opened.sound;
    sound.setModified(true);
    ASSERT_TRUE(saveSound(sound));
    EXPECT_FALSE(sound.modified);
    auto again = openSoundFile((dir / "a.au").string(), SampleWidth::Bits8);
    ASSERT_EQ(again.error(), 0);
    EXPECT_EQ(samplesOf(*again.sound), samplesOf(sound));

    // A new sound has no file name, so Save has nowhere to write and fails.
    auto untitled = newSound(8000, 1, 8, false);
    EXPECT_FALSE(saveSound(*untitled));
    // A sound from makeSound given only a file name also fails to save, though the name ends in
    // .wav.
    auto unknown = makeSound(SampleWidth::Bits8);
    unknown->setFileName((dir / "u.wav").string());
    EXPECT_FALSE(saveSound(*unknown));
}

// Every format and attribute in the export tables writes a file that opens back with 400 frames
// and the expected channel count, and exporting never changes the sound's own name or type.
TEST(OpenSoundTest, EveryExportChoiceReadsBack)
{
    TempDir dir;
    // 400 stereo 16-bit frames at 8000 Hz; the name and WAVE type set below are what Export must
    // leave alone.
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 8000, testSignal(400, 2));
    sound->fileType = SoundFileType::Wave;
    sound->setFileName("/keep/this.wav");
    int n = 0;
    for (int format : exportFormats()) {
        for (const ExportAttribute& a : exportAttributes(format)) {
            SCOPED_TRACE(exportFormatText(format) + " " + exportAttributeText(a));
            // n gives each export its own file, with the extension of its format.
            const auto path = (dir / ("e" + std::to_string(n++) + "." + std::string(formatExtension(format)))).string();
            ASSERT_TRUE(exportSound(*sound, format, a.encoding, a.channels, path));
            std::unique_ptr<Sound> back;
            // Raw files carry no header, so they are read back with the rate, channels and
            // encoding that wrote them.
            if (format == SoundFileType::Raw) {
                // Any attribute whose channels field is not 1 is read back as stereo.
                const int channels = a.channels == 1 ? 1 : 2;
                if (a.encoding >= SoundFormat::Double) continue;  // doubles are not read as raw
                back = openRawSound(path, 8000, channels, a.encoding, SampleWidth::Bits16);
            } else {
                auto result = openSoundFile(path, SampleWidth::Bits16);
                back = std::move(result.sound);
            }
            ASSERT_NE(back, nullptr);
            ASSERT_EQ(back->error, 0);
            // 8SVX files always come back mono, whatever the attribute.
            const int channels = format == SoundFileType::Amiga8svx ? 1 : (a.channels == 1 ? 1 : 2);
            EXPECT_EQ(back->channels, channels);
            EXPECT_EQ(back->frameCount, 400);
        }
    }
    EXPECT_EQ(sound->fileName, "/keep/this.wav");
    EXPECT_EQ(sound->fileType, SoundFileType::Wave);
}

// A sound of no frames (everything deleted) saves in every format and reopens as an
// empty sound, not as a file without sound data.
TEST(OpenSoundTest, EmptySoundsSaveAndReopenInEveryFormat)
{
    // Both widths, every format and attribute, from a stereo sound of zero frames marked as WAVE.
    TempDir dir;
    int n = 0;
    for (const SampleWidth width : {SampleWidth::Bits16, SampleWidth::Bits8}) {
        auto sound = makeTestSound(width, 2, 8000, {});
        sound->fileType = SoundFileType::Wave;
        ASSERT_EQ(sound->frameCount, 0);
        for (int format : exportFormats()) {
            for (const ExportAttribute& a : exportAttributes(format)) {
                SCOPED_TRACE(exportFormatText(format) + " " + exportAttributeText(a));
                const auto path = (dir / ("z" + std::to_string(n++) + "." + std::string(formatExtension(format)))).string();
                const SaveStatus status = exportSound(*sound, format, a.encoding, a.channels, path);
                // FLAC, Opus and MP3 (through libsndfile) refuse an empty sound, and say so.
                if (const std::string problem = writeProblem(*sound, format, a.encoding); !problem.empty()) {
                    // The refusal text is built from the format's name; the export must then fail
                    // and leave no file at the path.
                    EXPECT_EQ(problem, std::string(formatName(format)) + " files cannot hold an empty sound.");
                    EXPECT_FALSE(status);
                    EXPECT_FALSE(std::filesystem::exists(path));
                    continue;
                }
                // saveErrorText explains a failed status in the assertion message.
                ASSERT_TRUE(status) << saveErrorText(status);
                const int channels = format == SoundFileType::Amiga8svx ? 1 : (a.channels == 1 ? 1 : 2);
                std::unique_ptr<Sound> back;
                if (format == SoundFileType::Raw) {
                    if (a.encoding >= SoundFormat::Double) continue;  // doubles are not read as raw
                    back = openRawSound(path, 8000, channels, a.encoding, SampleWidth::Bits16);
                } else {
                    back = openSoundFile(path, SampleWidth::Bits16).sound;
                }
                ASSERT_NE(back, nullptr);
                ASSERT_EQ(back->error, 0) << fileErrorText(back->error);
                EXPECT_EQ(back->frameCount, 0);
                EXPECT_EQ(back->channels, channels);
                // Zero frames make a complete file, not one cut short.
                EXPECT_FALSE(back->truncatedFile);
            }
        }
    }
}

// Saving a sound that was not changed, to the file it came from, leaves the file's bytes
// alone: a lossy encoding is never encoded again by a plain Save.
TEST(OpenSoundTest, UnchangedSoundKeepsItsFile)
{
    // All four cases share one path; each is exported from the same 6000-frame mono source, so
    // only the format, encoding and opening width differ.
    TempDir dir;
    auto source = makeTestSound(SampleWidth::Bits16, 1, 8000, testSignal(6000, 1));
    struct Case {
        const char* name;
        int format;
        int encoding;
        SampleWidth width;
    } cases[] = {
        {"MS ADPCM", SoundFileType::Wave, SoundFormat::Adpcm, SampleWidth::Bits16},
        {"µLaw opened at 8 bits", SoundFileType::Wave, SoundFormat::MuLaw, SampleWidth::Bits8},
        {"VOC µLaw opened at 8 bits", SoundFileType::Voc, SoundFormat::MuLaw, SampleWidth::Bits8},
        {"Sun 16-bit", SoundFileType::Sun, SoundFormat::Signed16, SampleWidth::Bits16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "lossy.snd";
        // Removed first so the export writes a new file and the previous case's copy plays no
        // part.
        std::filesystem::remove(path);
        ASSERT_TRUE(exportSound(*source, c.format, c.encoding, 1, path.string()));
        const auto original = readFile(path);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        auto opened = openSoundFile(path.string(), c.width);
        ASSERT_EQ(opened.error(), 0);
        Sound& sound = *opened.sound;
        ASSERT_FALSE(sound.modified);
        // Ten saves, to show that repeating an unchanged Save never rewrites the file either.
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(saveSound(sound));
        EXPECT_EQ(readFile(path), original);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // Same inode and the same nanoseconds of modification time: the file was neither replaced
        // nor written.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

        // A changed sound is written.
        sound.setModified(true);
        ASSERT_TRUE(saveSound(sound));
        EXPECT_FALSE(sound.modified);
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // A new inode: a real save puts a new file in place of the old one instead of writing into
        // it.
        EXPECT_NE(after.st_ino, before.st_ino);
        // So is an unchanged sound whose file was changed by someone else meanwhile.
        const auto ours = readFile(path);
        // Ten bytes written by another hand; the sound is still unmodified, yet Save writes its
        // own bytes back.
        writeFile(path, std::vector<uint8_t>(10, 1));
        ASSERT_TRUE(saveSound(sound));
        EXPECT_EQ(readFile(path), ours);
        // And one saved under another name.
        ASSERT_TRUE(sound.setFileName((dir / "copy.snd").string()));
        ASSERT_TRUE(saveSound(sound));
        EXPECT_EQ(readFile(dir / "copy.snd"), ours);
    }
}

// A file cut short opens as a changed sound: a Save writes a complete file.
TEST(OpenSoundTest, FileCutShortOpensChangedAndSavesWhole)
{
    // The header still claims all four samples while the file ends early.
    TempDir dir;
    const auto path = dir / "cut.wav";
    auto bytes = pcmWave(1, 8000, 16, Bytes().le16(100).le16(200).le16(300).le16(400).data);
    // Four samples make 8 data bytes; removing 3 leaves 5, two whole samples and one stray byte,
    // so 100 and 200 are read.
    bytes.erase(bytes.end() - 3, bytes.end());  // the file ends inside the third frame
    writeFile(path, bytes);
    auto opened = openSoundFile(path.string(), SampleWidth::Bits16);
    ASSERT_EQ(opened.error(), 0);
    EXPECT_TRUE(opened.sound->truncatedFile);
    EXPECT_TRUE(opened.sound->modified);
    EXPECT_EQ(samplesOf(*opened.sound), (std::vector<int32_t>{100, 200}));
    ASSERT_TRUE(saveSound(*opened.sound));
    auto again = openSoundFile(path.string(), SampleWidth::Bits16);
    ASSERT_EQ(again.error(), 0);
    EXPECT_FALSE(again.sound->truncatedFile);
    // The saved file holds exactly the two frames read, so it is neither cut nor marked changed.
    EXPECT_FALSE(again.sound->modified);
    EXPECT_EQ(samplesOf(*again.sound), (std::vector<int32_t>{100, 200}));
}

// Fixes the order and texts of the export tables: 10 formats with FLAC, Ogg, Opus and MP3 at 6 to
// 9, 7 WAVE attributes, 18 raw ones and a single 8SVX one.
TEST(OpenSoundTest, ExportTableTexts)
{
    EXPECT_EQ(exportFormatText(SoundFileType::Wave), "Wave (*.wav)");
    EXPECT_EQ(exportFormats().size(), 10u);
    EXPECT_EQ(exportFormatText(exportFormats()[6]), "FLAC (*.flac)");
    EXPECT_EQ(exportFormatText(exportFormats()[7]), "Ogg (*.ogg)");
    EXPECT_EQ(exportFormatText(exportFormats()[8]), "Opus (*.opus)");
    EXPECT_EQ(exportFormatText(exportFormats()[9]), "MP3 (*.mp3)");
    EXPECT_EQ(exportAttributeText(exportAttributes(SoundFileType::Flac)[3]), "Stereo signed 16-bit");
    EXPECT_EQ(exportAttributeText(exportAttributes(SoundFileType::Ogg)[0]), "Mono Vorbis");
    EXPECT_EQ(exportAttributeText(exportAttributes(SoundFileType::Mp3)[1]), "Stereo MP3");
    EXPECT_EQ(exportAttributes(SoundFileType::Wave).size(), 7u);
    EXPECT_EQ(exportAttributeText(exportAttributes(SoundFileType::Wave)[6]), "ADPCM");
    EXPECT_EQ(exportAttributeText(exportAttributes(SoundFileType::Wave)[4]), "Mono \xC2\xB5Law");
    EXPECT_EQ(exportAttributeText(exportAttributes(SoundFileType::Matlab)[3]), "Stereo byte swapped signed 16-bit");
    EXPECT_EQ(exportAttributes(SoundFileType::Raw).size(), 18u);
    EXPECT_EQ(exportAttributes(SoundFileType::Amiga8svx).size(), 1u);
}

// Each disk limit is below what the file needs: 100000 stereo 16-bit frames are 400000 sample
// bytes, more than even 399000. Every failed save must keep the old bytes and the modified flag
// and leave no temporary file beside them.
TEST(SafeWriteTest, FailedSaveLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    const auto path = dir / "keep.wav";
    auto original = pcmWave(1, 8000, 8, std::vector<uint8_t>(1000, 77));
    writeFile(path, original);
    ::chmod(path.c_str(), 0640);
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 44100, testSignal(100000, 2));
    sound->setFileName(path.string());
    sound->fileType = SoundFileType::Wave;
    sound->format = SoundFormat::Signed16;
    sound->setModified(true);
    for (uint64_t limit : {0ull, 10ull, 70000ull, 399000ull}) {
        SCOPED_TRACE(limit);
        ScopedDiskLimit full(limit);
        EXPECT_FALSE(saveSound(*sound));
        EXPECT_TRUE(sound->modified);
        EXPECT_EQ(readFile(path), original);
        // One entry in the folder: the file itself, with no partial temporary left.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
    // With no limit the save succeeds and replaces the contents.
    ASSERT_TRUE(saveSound(*sound));
    EXPECT_NE(readFile(path), original);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits, so a save keeps the old file's 0640 mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The writer buffers, so a patch may land on bytes already on disk or still in memory; nothing
// appears at the path until commit.
TEST(SafeWriteTest, WriterPatchesBufferedAndWrittenBytes)
{
    TempDir dir;
    const auto path = (dir / "p.bin").string();
    SafeFileWriter w;
    ASSERT_TRUE(w.open(path));
    std::vector<uint8_t> big(200000, 1);
    // 4 + 200000 + 3 = 200007 bytes are written in all.
    ASSERT_EQ(w.write("abcd", 4), 4u);
    ASSERT_EQ(w.write(big.data(), big.size()), big.size());
    ASSERT_EQ(w.write("xyz", 3), 3u);
    EXPECT_TRUE(w.patch(1, "BC", 2));       // on disk
    EXPECT_TRUE(w.patch(200005, "Y", 1));   // still buffered
    // Two bytes at 200006 would end at 200008, past the 200007 written, so the patch is refused
    // whole.
    EXPECT_FALSE(w.patch(200006, "zz", 2)); // beyond what was written
    // Before commit nothing exists under the file's name.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(w.commit());
    auto bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 200007u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "aBCd");
    EXPECT_EQ(std::string(bytes.end() - 3, bytes.end()), "xYz");
    SafeFileWriter bad;
    // open fails when the folder does not exist.
    EXPECT_FALSE(bad.open((dir / "no/such/folder/x").string()));
}

// Writes far longer than the writer's buffer go out in pieces, each started on its way to
// the device; the file holds every byte in order, and a disk that fills part-way through
// fails the whole save. Reading it back, long enough to be split between two threads,
// gives every byte at its place.
TEST(SafeWriteTest, LongWritesAndReadsArriveWholeOrNotAtAll)
{
    // One path for both passes; the failed pass leaves nothing there, so the second starts clean.
    TempDir dir;
    const auto path = (dir / "long.bin").string();
    // 41 MiB plus 12345 bytes, a size that is not a whole number of MiB; each byte depends on its
    // index, so a piece out of place would show.
    std::vector<uint8_t> big((std::size_t{41} << 20) + 12345);
    for (std::size_t k = 0; k < big.size(); ++k) big[k] = static_cast<uint8_t>(k * 2654435761u >> 24);
    std::vector<uint8_t> expected{'h', 'e', 'a', 'd'};
    expected.insert(expected.end(), big.begin(), big.end());
    // The expected file: "head", the big block, then 3000 bytes of k mod 256.
    for (std::size_t k = 0; k < 3000; ++k) expected.push_back(static_cast<uint8_t>(k));

    for (const bool full : {true, false}) {
        SCOPED_TRACE(full);
        std::optional<ScopedDiskLimit> limit;
        // 12 MiB of room against about 41 MiB to write.
        if (full) limit.emplace(uint64_t{12} << 20);
        SafeFileWriter w;
        ASSERT_TRUE(w.open(path));
        w.write("head", 4);
        w.write(big.data(), big.size());
        // The tail comes from the expected buffer's own last 3000 bytes, written 1000 at a time.
        for (std::size_t k = 0; k < 3000; k += 1000) w.write(expected.data() + 4 + big.size() + k, 1000);
        if (full) {
            EXPECT_FALSE(w.commit());
            EXPECT_FALSE(std::filesystem::exists(path));
            // The folder is left empty: no file and no temporary.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
        } else {
            ASSERT_TRUE(w.commit());
            EXPECT_TRUE(readFile(path) == expected);
            InputFile in;
            ASSERT_TRUE(in.open(path));
            std::vector<uint8_t> back(expected.size() - 3);
            // From byte 3 to exactly the last byte.
            ASSERT_TRUE(in.readAt(3, back.data(), back.size()));
            EXPECT_TRUE(std::equal(back.begin(), back.end(), expected.begin() + 3));
            // Starting at 4, the same length ends one byte past the file, so the read fails.
            EXPECT_FALSE(in.readAt(4, back.data(), back.size()));  // one byte past the end
        }
    }
}

// The writer pads odd chunks to even length but records their true size, and fills in the form's
// size when it is closed.
TEST(RiffTest, ChunkSizesArePaddedAndFixedOnClose)
{
    MemoryImageSink image;
    RiffWriter w(image);
    ASSERT_TRUE(w.createChunk(fourCC("RIFF"), fourCC("TEST")));
    ASSERT_TRUE(w.writeChunk(fourCC("odd "), "abc", 3));
    ASSERT_TRUE(w.writeChunk(fourCC("even"), "ab", 2));
    // Closes the RIFF form; with nothing left open, a second ascend fails.
    ASSERT_TRUE(w.ascend());
    EXPECT_FALSE(w.ascend());
    // 12 for the form header and type, 8 + 3 + 1 pad for "odd ", 8 + 2 for "even": 34 bytes.
    ASSERT_EQ(image.size(), 12u + 8 + 4 + 8 + 2);
    MemoryInput input(image.data(), image.size());
    RiffReader r(input);
    auto form = r.findForm(fourCC("TEST"));
    ASSERT_TRUE(form);
    // The form size counts everything after its own 8-byte header: 34 - 8 = 26.
    EXPECT_EQ(form->size, image.size() - 8);
    auto odd = r.findChunk(*form, fourCC("odd "));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->size, 3u);
    auto even = r.findChunk(*form, fourCC("even"));
    ASSERT_TRUE(even);
    // After the 12-byte form head, the 8-byte "odd " header with its 4 padded bytes, and the
    // 8-byte "even" header: offset 32.
    EXPECT_EQ(even->dataOffset, 12u + 8 + 4 + 8);
    EXPECT_FALSE(r.findChunk(*form, fourCC("none")));
    // The form's type is TEST, so no WAVE form is found.
    EXPECT_FALSE(r.findForm(fourCC("WAVE")));

    // A chunk claiming more than its parent holds overruns; none is read through it.
    auto bad = riffChunk("RIFF", Bytes().str("TEST").str("big ").le32(1000).data);
    MemoryInput badInput(bad.data(), bad.size());
    RiffReader br(badInput);
    auto badForm = br.findForm(fourCC("TEST"));
    ASSERT_TRUE(badForm);
    RiffChunk c;
    // chunkAt walks the form's children up to its end and reports a status; here the first child's
    // claim goes past that end.
    EXPECT_EQ(br.chunkAt(badForm->childrenOffset(), badForm->end(), c), RiffReader::Status::Overruns);
}

}  // namespace
}  // namespace sonorell
