// Reading and writing RIFF WAVE files: the structure checks, widths, µLaw, ADPCM, cue
// points and the kept "INFO" list.

#include <gtest/gtest.h>

#include <cstring>

#include "core/adpcm.h"
#include "core/encodings.h"
#include "edit/edit_ops.h"
#include "formats/riff.h"
#include "formats/wave_file.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;

std::unique_ptr<Sound> readWave(const std::vector<uint8_t>& bytes, SampleWidth width)
{
    TempDir dir;
    writeFile(dir / "t.wav", bytes);
    return readWith(static_cast<void (*)(Sound&, const std::string&)>(&WaveFile::read), dir / "t.wav", width);
}

std::vector<uint8_t> adpcmExtra(uint16_t samplesPerBlock, uint16_t count)
{
    Bytes b;
    b.le16(static_cast<uint16_t>(4 + 4 * count)).le16(samplesPerBlock).le16(count);
    for (uint16_t i = 0; i < count; ++i) {
        const auto& c = kAdpcmCoefficients[i % kAdpcmCoefficients.size()];
        b.le16(static_cast<uint16_t>(c.coef1)).le16(static_cast<uint16_t>(c.coef2));
    }
    return b.data;
}

std::vector<uint8_t> fact(uint32_t frames) { return riffChunk("fact", Bytes().le32(frames).data); }

struct MalformedCase {
    const char* name;
    std::vector<uint8_t> bytes;
    SampleWidth width;
    uint16_t error;
};

TEST(WaveFileTest, MalformedAndMismatchedFilesGiveTheirErrorCodes)
{
    const std::vector<uint8_t> data8(100, 128);
    const std::vector<uint8_t> data16(100, 0);
    const auto fmt8 = riffChunk("fmt ", fmtBody(1, 1, 8000, 1, 8));
    const auto data = riffChunk("data", data8);
    const auto muFmt = riffChunk("fmt ", fmtBody(7, 1, 8000, 1, 8, Bytes().le16(0).data));
    const auto adFmt = riffChunk("fmt ", fmtBody(2, 1, 8000, 256, 4, adpcmExtra(500, 7)));
    const MalformedCase cases[] = {
        {"not a RIFF file", Bytes().str("RIFX").le32(4).str("WAVE").data, SampleWidth::Bits8, 2},
        {"RIFF of another form", Bytes().str("RIFF").le32(4).str("AVI ").data, SampleWidth::Bits8, 2},
        {"fmt of 12 bytes", waveForm({riffChunk("fmt ", std::vector<uint8_t>(12, 1)), data}), SampleWidth::Bits8, 3},
        {"PCM fmt of 14 bytes", waveForm({riffChunk("fmt ", Bytes().le16(1).le16(1).le32(8000).le32(8000).le16(1).data), data}), SampleWidth::Bits8, 3},
        {"no fmt", waveForm({data}), SampleWidth::Bits8, 3},
        {"no data", waveForm({fmt8}), SampleWidth::Bits8, 8},
        {"8-bit PCM at 16 bits", pcmWave(1, 8000, 8, data8), SampleWidth::Bits16, 2},
        {"16-bit PCM at 8 bits", pcmWave(1, 8000, 16, data16), SampleWidth::Bits8, 2},
        {"3 channels", waveForm({riffChunk("fmt ", fmtBody(1, 3, 8000, 3, 8)), data}), SampleWidth::Bits8, 7},
        {"24-bit PCM", waveForm({riffChunk("fmt ", fmtBody(1, 1, 8000, 3, 24)), data}), SampleWidth::Bits16, 7},
        {"block align disagrees", waveForm({riffChunk("fmt ", fmtBody(1, 2, 8000, 1, 8)), data}), SampleWidth::Bits8, 3},
        {"rate 0", waveForm({riffChunk("fmt ", fmtBody(1, 1, 0, 1, 8)), data}), SampleWidth::Bits8, 3},
        {"no channels", waveForm({riffChunk("fmt ", fmtBody(1, 0, 8000, 0, 8)), data}), SampleWidth::Bits8, 3},
        {"unknown tag", waveForm({riffChunk("fmt ", fmtBody(3, 1, 8000, 4, 32)), data}), SampleWidth::Bits16, 7},
        {"µLaw of 16 bits", waveForm({riffChunk("fmt ", fmtBody(7, 1, 8000, 1, 16)), data}), SampleWidth::Bits16, 7},
        {"µLaw with 3 channels", waveForm({riffChunk("fmt ", fmtBody(7, 3, 8000, 3, 8)), data}), SampleWidth::Bits16, 7},
        {"µLaw block align 2 for mono", waveForm({riffChunk("fmt ", fmtBody(7, 1, 8000, 2, 8)), data}), SampleWidth::Bits16, 3},
        {"ADPCM with 3 channels", waveForm({riffChunk("fmt ", fmtBody(2, 3, 8000, 768, 4, adpcmExtra(500, 7))), fact(10), data}), SampleWidth::Bits16, 7},
        {"ADPCM of 8 bits", waveForm({riffChunk("fmt ", fmtBody(2, 1, 8000, 256, 8, adpcmExtra(500, 7))), fact(10), data}), SampleWidth::Bits16, 7},
        {"ADPCM with 6 coefficients", waveForm({riffChunk("fmt ", fmtBody(2, 1, 8000, 256, 4, adpcmExtra(500, 6))), fact(10), data}), SampleWidth::Bits16, 3},
        {"ADPCM coefficients cut short", waveForm({riffChunk("fmt ", fmtBody(2, 1, 8000, 256, 4, Bytes().le16(32).le16(500).le16(7).le32(256).data)), fact(10), data}), SampleWidth::Bits16, 3},
        {"ADPCM frames overrun the block", waveForm({riffChunk("fmt ", fmtBody(2, 1, 8000, 256, 4, adpcmExtra(4000, 7))), fact(10), data}), SampleWidth::Bits16, 3},
        {"ADPCM without fact", waveForm({adFmt, data}), SampleWidth::Bits16, 9},
        {"ADPCM with fact 0", waveForm({adFmt, fact(0), data}), SampleWidth::Bits16, 8},
        {"ADPCM with data but no frames", waveForm({adFmt, fact(10), riffChunk("data", {})}), SampleWidth::Bits16, 8},
        {"a chunk overruns before the data", waveForm({fmt8, riffChunk("LIST", Bytes().str("INFO").data, 500), data}), SampleWidth::Bits8, 3},
        {"fact of 2 bytes", waveForm({adFmt, riffChunk("fact", {1, 0}), data}), SampleWidth::Bits16, 3},
        {"cue count overruns", waveForm({fmt8, data, riffChunk("cue ", Bytes().le32(0x0AAAAAAB).zeros(24).data)}), SampleWidth::Bits8, 3},
        {"cue chunk of 2 bytes", waveForm({fmt8, data, riffChunk("cue ", {0, 0})}), SampleWidth::Bits8, 3},
        {"labl shorter than its id", waveForm({fmt8, data, riffChunk("LIST", Bytes().str("adtl").bytes(riffChunk("labl", {1, 0})).data)}), SampleWidth::Bits8, 3},
        {"adtl sub-chunk overruns", waveForm({fmt8, data, riffChunk("LIST", Bytes().str("adtl").str("labl").le32(100).le32(1).data)}), SampleWidth::Bits8, 3},
        {"LIST without a type", waveForm({fmt8, data, riffChunk("LIST", {1, 2})}), SampleWidth::Bits8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = readWave(c.bytes, c.width);
        EXPECT_EQ(sound->error, c.error);
        EXPECT_FALSE(sound->hasBlock());
        EXPECT_TRUE(sound->cues.empty());
    }
}

struct CutCase {
    const char* name;
    std::vector<uint8_t> bytes;
    SampleWidth width;
    int32_t frames;
    bool truncated;
};

// A file that holds less than its header claims (a recording that crashed, or one whose
// sizes were never filled in) opens with the whole frames it holds, and says so. A data
// chunk of no bytes is an empty sound.
TEST(WaveFileTest, FilesCutShortOpenWithTheFramesTheyHold)
{
    std::vector<uint8_t> data8(100);
    for (std::size_t i = 0; i < data8.size(); ++i) data8[i] = static_cast<uint8_t>(i * 7);
    const auto fmt8 = riffChunk("fmt ", fmtBody(1, 1, 8000, 1, 8));
    const auto fmt16 = riffChunk("fmt ", fmtBody(1, 2, 8000, 4, 16));
    const auto muFmt = riffChunk("fmt ", fmtBody(7, 1, 8000, 1, 8, Bytes().le16(0).data));
    const auto adFmt = riffChunk("fmt ", fmtBody(2, 1, 8000, 256, 4, adpcmExtra(500, 7)));
    std::vector<uint8_t> block(256, 0);
    block[1] = 16;  // delta
    std::vector<uint8_t> twoBlocks = block;
    twoBlocks.insert(twoBlocks.end(), block.begin(), block.end());
    const CutCase cases[] = {
        {"data beyond the RIFF chunk", waveForm({fmt8, riffChunk("data", data8, 5000)}), SampleWidth::Bits8, 100, true},
        {"data of 2 GiB", waveForm({fmt8, riffChunk("data", data8, 0x80000000ll)}, 0xFFFFFFF0ll), SampleWidth::Bits8, 100, true},
        {"data beyond the end of the file", waveForm({fmt8, riffChunk("data", data8, 1000)}, 2000), SampleWidth::Bits8, 100, true},
        {"sizes an unfinished recorder left", waveForm({fmt8, riffChunk("data", data8, 0xFFFFFFFFll)}, 0xFFFFFFFFll),
         SampleWidth::Bits8, 100, true},
        {"RIFF size left at 0", waveForm({fmt8, riffChunk("data", data8, 0xFFFFFFFFll)}, 0), SampleWidth::Bits8, 100, true},
        {"a RIFF size too small for complete data", waveForm({fmt8, riffChunk("data", data8)}, 40), SampleWidth::Bits8, 100, false},
        {"cut inside a stereo frame", waveForm({fmt16, riffChunk("data", std::vector<uint8_t>(102, 1), 4000)}),
         SampleWidth::Bits16, 25, true},
        {"cut inside a chunk after the data", waveForm({fmt8, riffChunk("data", data8),
                                                        riffChunk("LIST", Bytes().str("INFO").zeros(10).data, 300)}),
         SampleWidth::Bits8, 100, true},
        {"cut before the first frame", waveForm({fmt16, riffChunk("data", {1, 2}, 4000)}), SampleWidth::Bits16, 0, true},
        {"µLaw cut short", waveForm({muFmt, fact(500), riffChunk("data", data8, 500)}), SampleWidth::Bits16, 100, true},
        {"ADPCM cut after two blocks", waveForm({adFmt, fact(5000), riffChunk("data", twoBlocks, 2560)}),
         SampleWidth::Bits16, 1000, true},
        {"empty data", waveForm({fmt8, riffChunk("data", {})}), SampleWidth::Bits8, 0, false},
        {"empty ADPCM data", waveForm({adFmt, fact(0), riffChunk("data", {})}), SampleWidth::Bits16, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = readWave(c.bytes, c.width);
        ASSERT_EQ(sound->error, 0);
        EXPECT_EQ(sound->frameCount, c.frames);
        EXPECT_EQ(sound->truncatedFile, c.truncated);
        // 8-bit PCM: the very bytes of the file.
        const bool pcm8 = std::equal(fmt8.begin(), fmt8.end(), c.bytes.begin() + 12);
        if (pcm8 && c.frames == 100) {
            EXPECT_EQ(blockBytes(*sound), data8);
        }
    }
}

// An ADPCM data chunk that ends in a bare block header holds the two frames of that
// header after its full blocks.
TEST(WaveFileTest, AdpcmTrailingHeaderHoldsTwoFrames)
{
    TempDir dir;
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        // At 8000 Hz a block holds 500 frames: two full blocks and a header alone.
        auto sound = makeTestSound(SampleWidth::Bits16, channels, 8000, testSignal(1002, channels));
        const auto path = (dir / "trail.wav").string();
        ASSERT_TRUE(WaveFile::write(*sound, SoundFormat::Adpcm, channels, path));
        auto bytes = readFile(path);
        MemoryInput input(bytes.data(), bytes.size());
        RiffReader riff(input);
        const auto data = riff.findChunk(*riff.findForm(fourCC("WAVE")), fourCC("data"));
        ASSERT_TRUE(data);
        const uint32_t blockAlign = 256u * static_cast<uint32_t>(channels);
        ASSERT_EQ(data->size, 2 * blockAlign + 7u * static_cast<uint32_t>(channels));
        auto back = makeSound(SampleWidth::Bits16);
        WaveFile::read(*back, path);
        ASSERT_EQ(back->error, 0);
        EXPECT_EQ(back->frameCount, 1002);
        // The two frames of the header are the sound's last two samples, exactly.
        const auto a = samplesOf(*sound);
        const auto b = samplesOf(*back);
        ASSERT_EQ(b.size(), a.size());
        for (std::size_t i = a.size() - 2 * channels; i < a.size(); ++i) EXPECT_EQ(b[i], a[i]) << i;
    }
}

// Bytes that read nothing for the data: a WAVE larger than memory need not be touched.
class HugeWave final : public RandomAccessInput {
public:
    HugeWave(std::vector<uint8_t> header, uint64_t dataBytes) : header_(std::move(header)), size_(header_.size() + dataBytes) {}
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, void* data, std::size_t bytes) override
    {
        if (offset > size_ || bytes > size_ - offset) return false;
        if (offset < header_.size())
            std::memcpy(data, header_.data() + offset, std::min<std::size_t>(bytes, header_.size() - offset));
        return true;
    }

private:
    std::vector<uint8_t> header_;
    uint64_t size_;
};

// WAVE data up to the RIFF limit of 4 GiB are read (a sound made of 2^31 frames of 16-bit
// stereo is 8 GiB; a WAVE holds half of that).
TEST(WaveFileTest, DataUpTo4GiBAreRead)
{
    struct Case {
        uint32_t dataBytes;
        uint16_t channels;
    } cases[] = {{0x80000004u, 2}, {0xFFFFFFD8u, 2}, {0xC0000000u, 1}};  // the last: RIFF size 0xFFFFFFFC
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataBytes);
        const uint16_t align = static_cast<uint16_t>(2 * c.channels);
        Bytes header;
        header.str("RIFF").le32(c.dataBytes + 36).str("WAVE")
            .bytes(riffChunk("fmt ", fmtBody(1, c.channels, 44100, align, 16)))
            .str("data").le32(c.dataBytes);
        HugeWave input(header.data, c.dataBytes);
        auto sound = makeSound(SampleWidth::Bits16);
        WaveFile::read(*sound, input);
        ASSERT_EQ(sound->error, 0);
        EXPECT_EQ(static_cast<uint64_t>(sound->frameCount), c.dataBytes / align);
        EXPECT_FALSE(sound->truncatedFile);
    }
}

TEST(WaveFileTest, MissingFileIsErrorOne)
{
    auto sound = makeSound(SampleWidth::Bits8);
    WaveFile::read(*sound, "/nonexistent/x.wav");
    EXPECT_EQ(sound->error, LoadError::CannotOpen);
}

TEST(WaveFileTest, PcmReadsAtItsOwnWidth)
{
    auto s8 = readWave(pcmWave(2, 11025, 8, {0, 255, 128, 1}), SampleWidth::Bits8);
    ASSERT_EQ(s8->error, 0);
    EXPECT_EQ(s8->frameCount, 2);
    EXPECT_EQ(s8->channels, 2);
    EXPECT_EQ(s8->sampleRate, 11025);
    EXPECT_EQ(s8->format, SoundFormat::Unsigned8);
    EXPECT_EQ(s8->fileType, SoundFileType::Wave);
    EXPECT_EQ(s8->finishMarker, 1);
    EXPECT_EQ(samplesOf(*s8), (std::vector<int32_t>{-32768, 32512, 0, -32512}));

    // 12 bits in 16-bit containers: held as 16-bit samples, bitsPerSample kept.
    auto s12 = readWave(waveForm({riffChunk("fmt ", fmtBody(1, 1, 8000, 2, 12)),
                                  riffChunk("data", Bytes().le16(0x7FF0).le16(0x8000).le16(0x0010).data)}),
                        SampleWidth::Bits16);
    ASSERT_EQ(s12->error, 0);
    EXPECT_EQ(s12->format, SoundFormat::Signed16);
    EXPECT_EQ(s12->bitsPerSample, 12);
    EXPECT_EQ(samplesOf(*s12), (std::vector<int32_t>{0x7FF0, -32768, 16}));
}

TEST(WaveFileTest, ChunksAfterOddSizedChunksAreFound)
{
    // An odd "junk" chunk with its pad byte before "fmt ", and a trailing partial header.
    auto bytes = waveForm({riffChunk("junk", {1, 2, 3}), riffChunk("fmt ", fmtBody(1, 1, 8000, 1, 8)),
                           riffChunk("data", {10, 20, 30})});
    auto sound = readWave(bytes, SampleWidth::Bits8);
    ASSERT_EQ(sound->error, 0);
    EXPECT_EQ(sound->frameCount, 3);
}

TEST(WaveFileTest, MuLawDecodesAtEitherWidth)
{
    const std::vector<uint8_t> codes{0xFF, 0x80, 0x00, 0x7F};
    auto bytes = waveForm({riffChunk("fmt ", fmtBody(7, 1, 8000, 1, 8, Bytes().le16(0).data)), fact(4),
                           riffChunk("data", codes)});
    auto s16 = readWave(bytes, SampleWidth::Bits16);
    ASSERT_EQ(s16->error, 0);
    EXPECT_EQ(s16->blockAlign, 2);
    EXPECT_FALSE(s16->lowerQuality);
    EXPECT_EQ(s16->format, SoundFormat::MuLaw);
    EXPECT_EQ(samplesOf(*s16), (std::vector<int32_t>{0, 31616, -31616, 0}));
    auto s8 = readWave(bytes, SampleWidth::Bits8);
    ASSERT_EQ(s8->error, 0);
    EXPECT_TRUE(s8->lowerQuality);
    EXPECT_EQ(s8->blockAlign, 1);
}

TEST(WaveFileTest, CuesTakeTheFirstRecordOfAnIdAndMayLackTexts)
{
    Bytes cue;
    cue.le32(3);
    for (auto [id, pos] : {std::pair{7u, 10u}, std::pair{7u, 20u}, std::pair{9u, 30u}})
        cue.le32(id).le32(pos).str("data").le32(0).le32(0).le32(pos);
    Bytes adtl;
    adtl.str("adtl")
        .bytes(riffChunk("labl", Bytes().le32(7).str("first").u8(0).str("hidden").data))
        .bytes(riffChunk("note", Bytes().le32(7).str("no NUL at all").data))
        .bytes(riffChunk("labl", Bytes().le32(7).str("second label").u8(0).data));
    auto sound = readWave(waveForm({riffChunk("fmt ", fmtBody(1, 1, 8000, 1, 8)),
                                    riffChunk("data", std::vector<uint8_t>(50, 128)),
                                    riffChunk("cue ", cue.data), riffChunk("LIST", adtl.data)}),
                          SampleWidth::Bits8);
    ASSERT_EQ(sound->error, 0);
    ASSERT_EQ(sound->cues.count(), 2);
    EXPECT_EQ(sound->cues[0].id, 7);
    EXPECT_EQ(sound->cues[0].position, 10);
    EXPECT_EQ(sound->cues[0].name, "first");
    EXPECT_EQ(sound->cues[0].note, "no NUL at all");
    EXPECT_EQ(sound->cues[1].id, 9);
    EXPECT_EQ(sound->cues[1].name, "");
    EXPECT_EQ(sound->cues[1].note, "");
}

TEST(WaveFileTest, CuesLabelsAndNotesSurviveASaveInReverseOrder)
{
    TempDir dir;
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 22050, testSignal(3000, 2));
    sound->cues.add("A", "note a", 100, 1);
    sound->cues.add("B odd", "", 200, 2);
    sound->cues.add("", "note c", 2999, 3);
    const auto path = (dir / "cues.wav").string();
    ASSERT_TRUE(WaveFile::write(*sound, SoundFormat::Signed16, 2, path));

    // The file holds C, B, A in the "cue " chunk.
    auto bytes = readFile(path);
    MemoryInput input(bytes.data(), bytes.size());
    RiffReader riff(input);
    auto form = riff.findForm(fourCC("WAVE"));
    ASSERT_TRUE(form);
    auto cue = riff.findChunk(*form, fourCC("cue "));
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->size, 4u + 3 * 24);
    EXPECT_EQ(readLE32(bytes.data() + cue->dataOffset + 4), 3u);
    EXPECT_EQ(readLE32(bytes.data() + cue->dataOffset + 4 + 24), 2u);
    // "LIST" "INFO" comes after "data" and before "cue ".
    auto info = riff.findChunk(*form, fourCC("LIST"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->listType, fourCC("INFO"));
    EXPECT_LT(info->dataOffset, cue->dataOffset);

    auto back = makeSound(SampleWidth::Bits16);
    WaveFile::read(*back, path);
    ASSERT_EQ(back->error, 0);
    ASSERT_EQ(back->cues.count(), 3);
    const char* names[] = {"", "B odd", "A"};
    const char* notes[] = {"note c", "", "note a"};
    const int32_t positions[] = {2999, 200, 100};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->cues[i].name, names[i]);
        EXPECT_EQ(back->cues[i].note, notes[i]);
        EXPECT_EQ(back->cues[i].position, positions[i]);
        EXPECT_EQ(back->cues[i].id, 3 - i);
    }
    EXPECT_EQ(samplesOf(*back), samplesOf(*sound));
}

TEST(WaveFileTest, KeptInfoListIsWrittenBackUnchanged)
{
    const auto infoBody = Bytes().str("INAM").le32(5).str("Name").u8(0).u8(0).str("ICMT").le32(2).str("hi").data;
    auto bytes = waveForm({riffChunk("fmt ", fmtBody(1, 1, 8000, 1, 8)), riffChunk("data", {1, 2, 3, 4}),
                           riffChunk("LIST", Bytes().str("INFO").bytes(infoBody).data)});
    TempDir dir;
    writeFile(dir / "in.wav", bytes);
    auto sound = makeSound(SampleWidth::Bits8);
    WaveFile::read(*sound, (dir / "in.wav").string());
    ASSERT_EQ(sound->error, 0);
    ASSERT_TRUE(WaveFile::write(*sound, SoundFormat::Unsigned8, 1, (dir / "out.wav").string()));
    // A PCM file with no cues comes back byte for byte.
    EXPECT_EQ(readFile(dir / "out.wav"), bytes);

    // A sound from another format gets the "ISFT" text instead.
    sound->fileType = SoundFileType::Voc;
    ASSERT_TRUE(WaveFile::write(*sound, SoundFormat::Unsigned8, 1, (dir / "isft.wav").string()));
    auto out = readFile(dir / "isft.wav");
    const std::string text(out.begin(), out.end());
    EXPECT_NE(text.find(std::string("ISFT")), std::string::npos);
    EXPECT_NE(text.find(std::string(WaveFile::kSoftwareText)), std::string::npos);
    EXPECT_EQ(text.find("INAM"), std::string::npos);
}

// The chunks of a WAVE file, in order: id and body (for "LIST", the list type first).
std::vector<std::pair<std::string, std::vector<uint8_t>>> chunksOf(const std::vector<uint8_t>& bytes)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    MemoryInput input(bytes.data(), bytes.size());
    RiffReader riff(input);
    const auto form = riff.findForm(fourCC("WAVE"));
    if (!form) return out;
    RiffChunk chunk;
    for (uint64_t at = form->childrenOffset(); riff.chunkAt(at, form->end(), chunk) == RiffReader::Status::Found;
         at = chunk.next()) {
        const std::string id(reinterpret_cast<const char*>(bytes.data() + chunk.dataOffset - 8), 4);
        out.emplace_back(id, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(chunk.dataOffset),
                                                  bytes.begin() + static_cast<std::ptrdiff_t>(chunk.end())));
    }
    return out;
}

// Chunks the reader does not interpret go back into the file unchanged when the sound is
// saved as WAVE; those that speak of sample positions only while the length is unchanged.
TEST(WaveFileTest, ChunksWeDoNotInterpretAreWrittenBack)
{
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> kept = {
        {"bext", Bytes().str("Broadcast description").zeros(11).data},
        {"iXML", Bytes().str("<BWFXML><PROJECT>x</PROJECT></BWFXML>").data},  // odd size
        {"axml", Bytes().str("<ebuCore/>").data},
        {"id3 ", Bytes().str("ID3").u8(3).zeros(6).data},
        {"ID3 ", Bytes().str("ID3").u8(4).zeros(6).data},
        {"_PMX", Bytes().str("<x:xmpmeta/>").data},
        {"abcd", Bytes().le32(0xDEADBEEF).u8(1).data},
        {"LIST", Bytes().str("exif").str("ever").le32(4).str("0220").data},
    };
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> positional = {
        {"smpl", Bytes().zeros(36).le32(0).data},
        {"inst", Bytes().u8(60).u8(0).u8(0).u8(0).u8(127).u8(1).u8(127).data},
        {"plst", Bytes().le32(1).le32(1).le32(40).le32(1).data},
    };
    std::vector<std::vector<uint8_t>> chunks;
    chunks.push_back(riffChunk("fmt ", fmtBody(1, 1, 8000, 2, 16)));
    chunks.push_back(riffChunk(kept[0].first, kept[0].second));
    chunks.push_back(riffChunk(kept[1].first, kept[1].second));
    std::vector<uint8_t> data(200);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    chunks.push_back(riffChunk("data", data));
    for (std::size_t i = 2; i < kept.size(); ++i) chunks.push_back(riffChunk(kept[i].first, kept[i].second));
    for (const auto& [id, body] : positional) chunks.push_back(riffChunk(id, body));
    chunks.push_back(riffChunk("LIST", Bytes().str("INFO").bytes(riffChunk("INAM", Bytes().str("song").u8(0).data)).data));
    TempDir dir;
    writeFile(dir / "in.wav", waveForm(chunks));
    auto sound = makeSound(SampleWidth::Bits16);
    WaveFile::read(*sound, (dir / "in.wav").string());
    ASSERT_EQ(sound->error, 0);
    sound->cues.add("cue", "", 5, 1);

    auto has = [](const auto& written, const std::string& id, const std::vector<uint8_t>& body) {
        return std::find(written.begin(), written.end(), std::pair{id, body}) != written.end();
    };
    for (const bool sameLength : {true, false}) {
        SCOPED_TRACE(sameLength ? "same length" : "one frame less");
        if (!sameLength) {
            sound->startMarker = sound->finishMarker = 50;
            ASSERT_TRUE(deleteBlock(*sound));
        }
        ASSERT_TRUE(WaveFile::write(*sound, SoundFormat::Signed16, 1, (dir / "out.wav").string()));
        const auto written = chunksOf(readFile(dir / "out.wav"));
        for (const auto& [id, body] : kept) EXPECT_TRUE(has(written, id, body)) << id;
        for (const auto& [id, body] : positional) EXPECT_EQ(has(written, id, body), sameLength) << id;
        // The chunks that stood before the data still do; the data, INFO, cues follow.
        std::vector<std::string> order;
        for (const auto& [id, body] : written) order.push_back(id);
        const auto at = [&](const std::string& id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
        EXPECT_LT(at("bext"), at("data"));
        EXPECT_LT(at("iXML"), at("data"));
        EXPECT_GT(at("axml"), at("data"));
        EXPECT_TRUE(has(written, "LIST", Bytes().str("INFO").bytes(riffChunk("INAM", Bytes().str("song").u8(0).data)).data));
        EXPECT_LT(at("data"), at("cue "));
        // And the peers read the file.
        ASSERT_TRUE(peerInstalled("sndfile-info"));
        EXPECT_EQ(runCommand("sndfile-info '" + (dir / "out.wav").string() + "' >/dev/null 2>&1"), 0);
        ASSERT_TRUE(peerInstalled("sox"));
        EXPECT_EQ(runCommand("sox '" + (dir / "out.wav").string() + "' -n stat 2>/dev/null"), 0);
    }
}

TEST(WaveFileTest, AdpcmLayoutFollowsTheRate)
{
    struct Case {
        int32_t rate;
        int channels;
        int blockAlign;
        int samplesPerBlock;
    };
    for (const Case c : {Case{22050, 1, 512, 1012}, Case{8000, 1, 256, 500}, Case{44100, 2, 2048, 2036},
                         Case{11025, 2, 512, 500}}) {
        EXPECT_EQ(WaveFile::adpcmBlockAlign(c.rate, c.channels), c.blockAlign);
        EXPECT_EQ(WaveFile::adpcmSamplesPerBlock(c.blockAlign, c.channels), c.samplesPerBlock);
    }
}

TEST(WaveFileTest, AdpcmRoundTripKeepsCuePositions)
{
    TempDir dir;
    for (SampleWidth width : {SampleWidth::Bits16, SampleWidth::Bits8}) {
        auto sound = makeTestSound(width, 1, 22050, testSignal(5000, 1));
        sound->cues.add("x", "", 1500, 4);
        const auto path = (dir / "a.wav").string();
        ASSERT_TRUE(WaveFile::write(*sound, SoundFormat::Adpcm, 2, path));
        auto bytes = readFile(path);
        MemoryInput input(bytes.data(), bytes.size());
        RiffReader riff(input);
        auto form = riff.findForm(fourCC("WAVE"));
        auto cue = riff.findChunk(*form, fourCC("cue "));
        ASSERT_TRUE(cue);
        EXPECT_EQ(readLE32(bytes.data() + cue->dataOffset + 4 + 16), 512u);  // block start
        EXPECT_EQ(readLE32(bytes.data() + cue->dataOffset + 4 + 20), 488u);  // offset in block
        auto fmt = riff.findChunk(*form, fourCC("fmt "));
        EXPECT_EQ(fmt->size, 50u);
        EXPECT_EQ(readLE16(bytes.data() + fmt->dataOffset + 2), 1u);  // the sound's channels

        auto back = makeSound(width);
        WaveFile::read(*back, path);
        ASSERT_EQ(back->error, 0);
        EXPECT_EQ(back->frameCount, 5000);
        EXPECT_EQ(back->format, SoundFormat::Adpcm);
        EXPECT_EQ(back->lowerQuality, width == SampleWidth::Bits8);
        ASSERT_EQ(back->cues.count(), 1);
        EXPECT_EQ(back->cues[0].position, 1500);
        // The codec is lossy; the decoded sound follows the original closely.
        const auto a = samplesOf(*sound);
        const auto b = samplesOf(*back);
        double err = 0;
        for (std::size_t i = 0; i < a.size(); ++i) err += std::abs(a[i] - b[i]);
        EXPECT_LT(err / a.size(), 600.0);
    }
}

TEST(WaveFileTest, AdpcmFactCountIsCappedByTheData)
{
    // One block of 256 bytes holds 500 frames; a fact count of a million must not size
    // the sound.
    std::vector<uint8_t> block(256, 0);
    block[0] = 0;          // predictor
    block[1] = 16;         // delta
    auto bytes = waveForm({riffChunk("fmt ", fmtBody(2, 1, 8000, 256, 4, adpcmExtra(500, 7))), fact(1000000),
                           riffChunk("data", block)});
    auto sound = readWave(bytes, SampleWidth::Bits16);
    ASSERT_EQ(sound->error, 0);
    EXPECT_EQ(sound->frameCount, 500);
}

TEST(WaveFileTest, WriterRefusesWhatItCannotWrite)
{
    TempDir dir;
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 8000, testSignal(10, 1));
    const auto path = (dir / "x.wav").string();
    EXPECT_FALSE(WaveFile::write(*sound, SoundFormat::Signed8, 1, path));
    EXPECT_FALSE(WaveFile::write(*sound, SoundFormat::Signed16, 3, path));
    EXPECT_FALSE(WaveFile::write(*sound, SoundFormat::Signed16, 1, ""));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WaveFileTest, NewSoundHasTheRequestedShape)
{
    auto sound = makeSound(SampleWidth::Bits16);
    ASSERT_TRUE(WaveFile::initNew(*sound, 22050, 1.5, 16, true));
    EXPECT_EQ(sound->frameCount, 33075);
    EXPECT_EQ(sound->blockAlign, 4);
    EXPECT_EQ(sound->finishMarker, 33074);
    EXPECT_EQ(sound->format, SoundFormat::Signed16);
    EXPECT_EQ(sound->fileType, SoundFileType::Wave);

    ServicesOverride limit;
    limit->allocationLimit = 1000;
    auto big = makeSound(SampleWidth::Bits8);
    EXPECT_FALSE(WaveFile::initNew(*big, 22050, 10, 8, false));
    EXPECT_EQ(big->error, LoadError::NoMemory);
}

TEST(WaveFileTest, ShortageWhileReadingIsErrorFour)
{
    auto bytes = pcmWave(1, 8000, 8, std::vector<uint8_t>(5000, 1));
    ServicesOverride limit;
    limit->allocationLimit = 4000;
    auto sound = readWave(bytes, SampleWidth::Bits8);
    EXPECT_EQ(sound->error, LoadError::NoMemory);
}

TEST(WaveFileTest, ImagesInMemoryReadAndWrite)
{
    auto sound = makeTestSound(SampleWidth::Bits8, 1, 8000, testSignal(100, 1));
    MemoryImageSink image;
    ASSERT_TRUE(WaveFile::write(*sound, SoundFormat::Unsigned8, 1, image));
    MemoryInput input(image.data(), image.size());
    auto back = makeSound(SampleWidth::Bits8);
    WaveFile::read(*back, input);
    ASSERT_EQ(back->error, 0);
    EXPECT_EQ(samplesOf(*back), samplesOf(*sound));
    EXPECT_FALSE(back->fileName.has_value());
}

}  // namespace
}  // namespace sonorell
