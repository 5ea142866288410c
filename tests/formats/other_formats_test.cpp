// VOC, Sun/NeXT, 8SVX, Matlab and raw files: structure checks and round trips.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/encodings.h"
#include "formats/matlab_file.h"
#include "formats/sun_file.h"
#include "formats/svx8_file.h"
#include "formats/voc_file.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;
using ReaderFn = void (*)(Sound&, const std::string&);

std::unique_ptr<Sound> readBytes(ReaderFn reader, const std::vector<uint8_t>& bytes, SampleWidth width,
                                 const char* name = "t.bin")
{
    TempDir dir;
    writeFile(dir / name, bytes);
    return readWith(reader, dir / name, width);
}

// ---------------------------------------------------------------- VOC

Bytes vocHeader(uint16_t version = 0x010A)
{
    Bytes b;
    // The 26-byte VOC header: the 19-character signature and 0x1A fill 20 bytes, then come the
    // header size 26, the version and a check word of 0x1233 minus the version. For version 0x010A
    // the check word is 0x1129, the value the broken-signature case below writes by hand.
    b.str("Creative Voice File").u8(0x1A).le16(26).le16(version).le16(static_cast<uint16_t>(0x1233 - version));
    return b;
}
Bytes& vocBlock(Bytes& b, uint8_t type, const std::vector<uint8_t>& body)
{
    // A block is its type byte, the body length as a three-byte little-endian number, then the
    // body; the casts drop any length bits above 24, so bodies must stay under 16 MiB.
    b.u8(type).u8(static_cast<uint8_t>(body.size())).u8(static_cast<uint8_t>(body.size() >> 8))
        .u8(static_cast<uint8_t>(body.size() >> 16)).bytes(body);
    return b;
}
std::vector<uint8_t> type9(uint32_t rate, uint8_t channels, uint16_t codec, std::vector<uint8_t> samples)
{
    Bytes b;
    // A type 9 body: 32-bit rate, a bits byte fixed at 16 whatever the codec, the channel count,
    // the 16-bit codec and four zero bytes, so samples start 12 bytes into the body.
    b.le32(rate).u8(16).u8(channels).le16(codec).le32(0).bytes(samples);
    return b.data;
}

// One malformed input and the error code the reader must set for it; the width is the one the
// sound is created with, since some readers refuse data that does not fit it.
struct CodeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    SampleWidth width;
    uint16_t error;
};

TEST(VocFileTest, BlocksGiveTheirErrorCodes)
{
    // Wraps the given blocks in a valid header and a zero terminator byte, so only the listed
    // blocks can cause the error.
    auto file = [](std::initializer_list<std::pair<uint8_t, std::vector<uint8_t>>> blocks) {
        Bytes b = vocHeader();
        for (const auto& [t, body] : blocks) vocBlock(b, t, body);
        b.u8(0);
        return b.data;
    };
    // A type 1 body: time constant 166, a zero byte, then four 8-bit samples.
    const std::vector<uint8_t> pcm{166, 0, 1, 2, 3, 4};
    // Codes as the cases show them: 2 when the input is not taken as VOC or does not fit the
    // width; 3 for a bad check word, block type 25, rate 0, three channels, a block past the end,
    // a type 1 block shorter than its two header bytes, or samples before any format; 7 and 11 for
    // codecs 6 and 1; 8 when no block holds samples; 10 when a later block changes the format,
    // stereo to mono or µLaw to plain 8-bit.
    const CodeCase cases[] = {
        {"no signature", Bytes().str("Creative Voice Fil!").u8(0x1A).le16(26).le16(0x10A).le16(0x1129).data, SampleWidth::Bits8, 2},
        {"short header", Bytes().str("Creative").data, SampleWidth::Bits8, 2},
        {"bad check word", Bytes().str("Creative Voice File").u8(0x1A).le16(26).le16(0x10A).le16(0x1234).data, SampleWidth::Bits8, 3},
        {"type 1 at 16 bits", file({{1, pcm}}), SampleWidth::Bits16, 2},
        {"codec 1", file({{9, type9(8000, 1, 1, {1, 2})}}), SampleWidth::Bits8, 11},
        {"codec 6", file({{9, type9(8000, 1, 6, {1, 2})}}), SampleWidth::Bits8, 7},
        {"type 25", file({{25, {1}}}), SampleWidth::Bits8, 3},
        {"no samples", file({{5, {65, 0}}}), SampleWidth::Bits8, 8},
        {"type 8 mode change", file({{8, {0x3A, 0xD2, 0, 1}}, {1, pcm}, {8, {0x3A, 0xD2, 0, 0}}, {1, pcm}}), SampleWidth::Bits8, 10},
        {"8-bit block after µLaw", file({{9, type9(8000, 1, 7, {1, 2})}, {1, pcm}}), SampleWidth::Bits8, 10},
        {"type 9 rate 0", file({{9, type9(0, 1, 0, {1, 2})}}), SampleWidth::Bits8, 3},
        {"type 9 with 3 channels", file({{9, type9(8000, 3, 0, {1, 2, 3})}}), SampleWidth::Bits8, 3},
        {"block overruns the file", Bytes(vocHeader()).u8(2).u8(100).u8(0).u8(0).bytes({1, 2, 3}).data, SampleWidth::Bits8, 3},
        {"type 1 shorter than its header", file({{1, {166}}}), SampleWidth::Bits8, 3},
        {"samples but no format", file({{2, {1, 2, 3}}}), SampleWidth::Bits8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = readBytes(&VocFile::read, c.bytes, c.width);
        EXPECT_EQ(sound->error, c.error);
        // Whatever the error, a failed read leaves the sound without a sample block.
        EXPECT_FALSE(sound->hasBlock());
    }
}

TEST(VocFileTest, ReadsSimpleExtendedAndNewBlocks)
{
    Bytes simple = vocHeader();
    // Time constant 166 gives 1000000 / (256 − 166) = 11111 Hz.
    vocBlock(simple, 1, {166, 0, 10, 20});
    vocBlock(simple, 12, {9, 9});  // skipped
    // A type 2 block carries only samples in the format of the block before it, so its byte
    // follows 10 and 20.
    vocBlock(simple, 2, {30});
    simple.u8(0);
    auto s = readBytes(&VocFile::read, simple.data, SampleWidth::Bits8);
    ASSERT_EQ(s->error, 0);
    EXPECT_EQ(s->sampleRate, 11111);
    EXPECT_EQ(s->channels, 1);
    EXPECT_EQ(blockBytes(*s), (std::vector<uint8_t>{10, 20, 30}));

    Bytes stereo = vocHeader();
    // The type 8 block sets time constant 0xD23A and, by its last byte, stereo for the type 1
    // block after it; that block's own 166 is not used for the rate.
    vocBlock(stereo, 8, {0x3A, 0xD2, 0, 1});
    vocBlock(stereo, 1, {166, 0, 1, 2, 3, 4});
    stereo.u8(0);
    auto st = readBytes(&VocFile::read, stereo.data, SampleWidth::Bits8);
    ASSERT_EQ(st->error, 0);
    EXPECT_EQ(st->channels, 2);
    // 256000000 / (65536 − 0xD23A) = 256000000 / 11718, about 21846, halved for two channels gives
    // 10923.
    EXPECT_EQ(st->sampleRate, 10923);
    EXPECT_EQ(st->frameCount, 2);

    Bytes mu = vocHeader(0x0114);
    // Version 0x0114 with a type 9 block of codec 7; read at 16 bits, 0xFF gives 0 and 0x80 gives
    // 31616, the values the raw µLaw case below also expects.
    vocBlock(mu, 9, type9(8000, 1, 7, {0xFF, 0x80}));
    mu.u8(0);
    auto m = readBytes(&VocFile::read, mu.data, SampleWidth::Bits16);
    ASSERT_EQ(m->error, 0);
    EXPECT_EQ(samplesOf(*m), (std::vector<int32_t>{0, 31616}));
}

TEST(VocFileTest, WriterChoosesTheBlockTypeAndSplitsLargeSounds)
{
    TempDir dir;
    auto mono = makeTestSound(SampleWidth::Bits8, 1, 22050, testSignal(100, 1));
    ASSERT_TRUE(VocFile::write(*mono, SoundFormat::Unsigned8, 1, (dir / "a.voc").string()));
    auto a = readFile(dir / "a.voc");
    EXPECT_EQ(readLE16(a.data() + 22), 0x010A);
    EXPECT_EQ(a[26], 1);
    // Offset 26 is the first block's type and 30 its time constant: 256 − 1000000 / 22050 = 256 −
    // 45 = 211.
    EXPECT_EQ(a[30], 211);
    // Asking for two channels switches to version 0x0114 and a type 9 block, even for this mono
    // sound.
    ASSERT_TRUE(VocFile::write(*mono, SoundFormat::Unsigned8, 2, (dir / "b.voc").string()));
    auto b = readFile(dir / "b.voc");
    EXPECT_EQ(readLE16(b.data() + 22), 0x0114);
    EXPECT_EQ(b[26], 9);
    // Offset 34 is 30 + 4: the block header fills 26 to 29 and the 32-bit rate 30 to 33.
    EXPECT_EQ(b[34], 8);  // bits stated for 8-bit data

    // A rate too low for a time constant is written as a type 9 block.
    auto slow = makeTestSound(SampleWidth::Bits8, 1, 2000, testSignal(100, 1));
    // 256 − 1000000 / 2000 would be −244, which no byte holds; the type 9 block stores 2000
    // itself, and the read gets it back exactly.
    ASSERT_TRUE(VocFile::write(*slow, SoundFormat::Unsigned8, 1, (dir / "slow.voc").string()));
    EXPECT_EQ(readFile(dir / "slow.voc")[26], 9);
    auto back = readWith(&VocFile::read, dir / "slow.voc", SampleWidth::Bits8);
    ASSERT_EQ(back->error, 0);
    EXPECT_EQ(back->sampleRate, 2000);

    // 8000000 sample bytes: a first block of 0x700000 bytes, a type 2 block of the rest.
    auto big = makeTestSound(SampleWidth::Bits16, 2, 44100, std::vector<int32_t>(4000000, 7));
    // 4000000 samples over two channels are 2000000 frames of 4 bytes at 16 bits.
    ASSERT_TRUE(VocFile::write(*big, SoundFormat::Signed16, 2, (dir / "big.voc").string()));
    auto c = readFile(dir / "big.voc");
    // 26 for the header, 4 for the block header, 12 type 9 fields, 7340032 samples, 4 for the type
    // 2 header, the remaining 8000000 − 7340032 = 659968 bytes and the terminator byte.
    ASSERT_EQ(c.size(), 26u + 4 + 12 + 7340032 + 4 + 659968 + 1);
    EXPECT_EQ(c[26], 9);
    // The first block's 24-bit length counts its 12 type 9 fields with the samples; the type 2
    // length below counts samples alone.
    EXPECT_EQ(c[26 + 1] | (c[26 + 2] << 8) | (c[26 + 3] << 16), 7340032 + 12);
    EXPECT_EQ(c[34], 16);
    const std::size_t second = 26 + 4 + 12 + 7340032;
    EXPECT_EQ(c[second], 2);
    EXPECT_EQ(c[second + 1] | (c[second + 2] << 8) | (c[second + 3] << 16), 659968);
    EXPECT_EQ(c.back(), 0);
    auto bigBack = readWith(&VocFile::read, dir / "big.voc", SampleWidth::Bits16);
    ASSERT_EQ(bigBack->error, 0);
    EXPECT_EQ(bigBack->frameCount, 2000000);
    // Both blocks read back as one sound with every sample unchanged.
    EXPECT_EQ(samplesOf(*bigBack), samplesOf(*big));
}

// ---------------------------------------------------------------- Sun

Bytes sunHeader(bool big, uint32_t offset, uint32_t size, uint32_t encoding, uint32_t rate, uint32_t channels)
{
    // Six 32-bit fields, 24 bytes: magic, data offset, data size, encoding, rate and channels. big
    // writes '.snd' with big-endian fields, otherwise the reversed 'dns.' with little-endian ones.
    Bytes b;
    if (big) b.str(".snd").be32(offset).be32(size).be32(encoding).be32(rate).be32(channels);
    else b.str("dns.").le32(offset).le32(size).le32(encoding).le32(rate).le32(channels);
    return b;
}

TEST(SunFileTest, HeadersGiveTheirErrorCodes)
{
    // Error 2 for files not taken as Sun or whose encoding does not fit the width, 5 for a header
    // cut to 12 bytes, 3 for a data offset under 24 or past the end and for rate 0, 7 for encoding
    // 27 and for 0 or 3 channels.
    const CodeCase cases[] = {
        {"not a Sun file", Bytes().str("RIFF").zeros(30).data, SampleWidth::Bits8, 2},
        {"tiny file", Bytes().str("ab").data, SampleWidth::Bits8, 2},
        {"short header", Bytes().str(".snd").zeros(8).data, SampleWidth::Bits8, 5},
        {"encoding 27", sunHeader(true, 24, 4, 27, 8000, 1).zeros(4).data, SampleWidth::Bits8, 7},
        {"signed 8-bit at 16", sunHeader(true, 24, 4, 2, 8000, 1).zeros(4).data, SampleWidth::Bits16, 2},
        {"16-bit at 8", sunHeader(true, 24, 4, 3, 8000, 1).zeros(4).data, SampleWidth::Bits8, 2},
        {"data offset 20", sunHeader(true, 20, 4, 1, 8000, 1).zeros(4).data, SampleWidth::Bits8, 3},
        {"data offset beyond the file", sunHeader(true, 4000, 4, 1, 8000, 1).zeros(4).data, SampleWidth::Bits8, 3},
        {"no channels", sunHeader(true, 24, 4, 1, 8000, 0).zeros(4).data, SampleWidth::Bits8, 7},
        {"3 channels", sunHeader(true, 24, 6, 1, 8000, 3).zeros(6).data, SampleWidth::Bits8, 7},
        {"rate 0", sunHeader(true, 24, 4, 1, 0, 1).zeros(4).data, SampleWidth::Bits8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readBytes(&SunFile::read, c.bytes, c.width)->error, c.error);
    }
}

TEST(SunFileTest, ByteOrdersAnnotationAndUnknownSize)
{
    // Encoding 3 is 16-bit: 8 big-endian bytes are four samples, two stereo frames, with 0xFFFF
    // and 0x8000 read as −1 and −32768.
    auto big = readBytes(&SunFile::read, sunHeader(true, 24, 8, 3, 8000, 2).be16(1).be16(2).be16(0xFFFF).be16(0x8000).data,
                         SampleWidth::Bits16);
    ASSERT_EQ(big->error, 0);
    EXPECT_EQ(big->frameCount, 2);
    EXPECT_EQ(samplesOf(*big), (std::vector<int32_t>{1, 2, -1, -32768}));
    auto little = readBytes(&SunFile::read, sunHeader(false, 24, 4, 3, 8000, 1).le16(5).le16(0xFFFE).data,
                            SampleWidth::Bits16);
    ASSERT_EQ(little->error, 0);
    EXPECT_EQ(samplesOf(*little), (std::vector<int32_t>{5, -2}));

    TempDir dir;
    // Data offset 40 leaves bytes 24 to 39 as annotation text, and size 0xFFFFFFFF makes the
    // reader take everything after the offset, three bytes here.
    auto annotated = sunHeader(true, 40, 0xFFFFFFFF, 2, 8000, 1).str("sixteen bytes!!!").bytes({0x80, 0, 0x7F}).data;
    writeFile(dir / "a.au", annotated);
    auto sound = readWith(&SunFile::read, dir / "a.au", SampleWidth::Bits8);
    ASSERT_EQ(sound->error, 0);
    EXPECT_EQ(sound->frameCount, 3);
    // Encoding 2 bytes are signed; the block stores them with the sign bit flipped, so 0x80, 0,
    // 0x7F become 0, 128, 255.
    EXPECT_EQ(blockBytes(*sound), (std::vector<uint8_t>{0, 128, 255}));
    ASSERT_TRUE(SunFile::write(*sound, SoundFormat::Signed8, 1, (dir / "b.au").string()));
    auto out = readFile(dir / "b.au");
    // A sound read from a Sun file is written with its offset of 40 and its annotation, and the
    // data go back to signed bytes.
    EXPECT_EQ(readBE32(out.data() + 4), 40u);
    EXPECT_EQ(std::string(out.begin() + 24, out.begin() + 40), "sixteen bytes!!!");
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 40, out.end()), (std::vector<uint8_t>{0x80, 0, 0x7F}));
    sound->fileType = SoundFileType::Wave;  // an exported sound carries no annotation
    ASSERT_TRUE(SunFile::write(*sound, SoundFormat::Signed8, 1, (dir / "c.au").string()));
    // With the file type set to Wave the data start right after the 24-byte header.
    EXPECT_EQ(readBE32(readFile(dir / "c.au").data() + 4), 24u);
}

TEST(SunFileTest, WriterConvertsTo8000Hz)
{
    TempDir dir;
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 22050, testSignal(22050, 1));
    // One second at 22050 Hz is written at 8000 Hz, so 22050 frames become 8000.
    ASSERT_TRUE(SunFile::write(*sound, SoundFormat::Signed16, 1, (dir / "r.au").string()));
    auto back = readWith(&SunFile::read, dir / "r.au", SampleWidth::Bits16);
    ASSERT_EQ(back->error, 0);
    EXPECT_EQ(back->sampleRate, 8000);
    EXPECT_EQ(back->frameCount, 8000);
    EXPECT_FALSE(SunFile::write(*sound, SoundFormat::Unsigned8, 1, (dir / "x.au").string()));
}

// ---------------------------------------------------------------- 8SVX

Bytes svxChunk(Bytes& b, std::string_view id, const std::vector<uint8_t>& body, bool pad = true)
{
    // Writes the four-character id, the big-endian body size without pad, the body, and a zero pad
    // after an odd body unless pad is false, which lets tests build files whose odd chunks lack
    // the pad.
    b.str(id).be32(static_cast<uint32_t>(body.size())).bytes(body);
    if (pad && body.size() % 2) b.u8(0);
    return b;
}
std::vector<uint8_t> vhdr(uint16_t rate, uint8_t compression = 0, uint32_t repeat = 0)
{
    // A 20-byte VHDR: a zero first count, the repeat count, another zero, the 16-bit rate, the
    // byte 3, the compression byte and 0x8000 as volume; the write test below finds these at file
    // offsets 20 to 39.
    return Bytes().be32(0).be32(repeat).be32(0).be16(rate).u8(3).u8(compression).be32(0x8000).data;
}
std::vector<uint8_t> svxFile(std::initializer_list<std::pair<const char*, std::vector<uint8_t>>> chunks, bool pad = true)
{
    Bytes body;
    body.str("8SVX");
    for (const auto& [id, data] : chunks) svxChunk(body, id, data, pad);
    Bytes b;
    // The FORM size counts the '8SVX' type and every chunk with its pads; the FORM itself gets no
    // pad.
    b.str("FORM").be32(static_cast<uint32_t>(body.size())).bytes(body.data);
    return b.data;
}

TEST(Svx8FileTest, ChunksGiveTheirErrorCodes)
{
    // Error 2 for a non-IFF file, a FORM of another type and any read at 16 bits; 7 for a nonzero
    // compression byte; 3 for a missing or 16-byte VHDR, rate 0, and a chunk past the end whether
    // or not it is BODY; 8 when no BODY exists.
    const CodeCase cases[] = {
        {"not IFF", Bytes().str("RIFF").be32(4).str("WAVE").data, SampleWidth::Bits8, 2},
        {"another form", Bytes().str("FORM").be32(4).str("AIFF").data, SampleWidth::Bits8, 2},
        {"compressed", svxFile({{"VHDR", vhdr(8000, 1)}, {"BODY", {1, 2}}}), SampleWidth::Bits8, 7},
        {"no VHDR", svxFile({{"BODY", {1, 2}}}), SampleWidth::Bits8, 3},
        {"VHDR of 16 bytes", svxFile({{"VHDR", std::vector<uint8_t>(16, 1)}, {"BODY", {1, 2}}}), SampleWidth::Bits8, 3},
        {"rate 0", svxFile({{"VHDR", vhdr(0)}, {"BODY", {1, 2}}}), SampleWidth::Bits8, 3},
        {"no BODY", svxFile({{"VHDR", vhdr(8000)}}), SampleWidth::Bits8, 8},
        {"chunk overruns", Bytes().str("FORM").be32(100).str("8SVX").str("BODY").be32(1000).zeros(4).data, SampleWidth::Bits8, 3},
        {"at 16 bits", svxFile({{"VHDR", vhdr(8000)}, {"BODY", {1, 2}}}), SampleWidth::Bits16, 2},
        {"an overrunning chunk that is not the sound", Bytes().str("FORM").be32(100).str("8SVX")
             .bytes(svxFile({{"VHDR", vhdr(8000)}})).str("NAME").be32(1000).zeros(4).data, SampleWidth::Bits8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readBytes(&Svx8File::read, c.bytes, c.width)->error, c.error);
    }
}

TEST(Svx8FileTest, OddChunksWithAndWithoutPadAndKeptChunks)
{
    for (bool pad : {true, false}) {
        SCOPED_TRACE(pad ? "padded" : "unpadded");
        // Odd lengths in the first NAME and first BODY mean the unpadded run checks that the
        // following chunks are still found without pad bytes.
        auto bytes = svxFile({{"NAME", {'a', 'b', 'c'}}, {"NAME", {'x', 'y'}}, {"VHDR", vhdr(16000, 0, 7)},
                              {"BODY", {0x80, 0x00, 0x7F}}, {"BODY", {0x01}}},
                             pad);
        TempDir dir;
        writeFile(dir / "a.iff", bytes);
        auto sound = readWith(&Svx8File::read, dir / "a.iff", SampleWidth::Bits8);
        ASSERT_EQ(sound->error, 0);
        EXPECT_EQ(sound->sampleRate, 16000);
        // Both BODY chunks join in order; signed bytes are stored with the sign bit flipped, so
        // 0x80, 0, 0x7F, 1 become 0, 128, 255, 129.
        EXPECT_EQ(blockBytes(*sound), (std::vector<uint8_t>{0, 128, 255, 129}));
        EXPECT_EQ(sound->format, SoundFormat::Signed8);

        sound->sampleRate = 12000;
        ASSERT_TRUE(Svx8File::write(*sound, SoundFormat::Signed8, 1, (dir / "b.iff").string()));
        auto out = readFile(dir / "b.iff");
        // FORM, VHDR with the kept repeat count and volume, NAME "abc" padded, BODY.
        EXPECT_EQ(readBE32(out.data() + 4), out.size() - 8);
        // FORM header 0–7, '8SVX' 8–11, VHDR id and size 12–19 and its 20-byte body 20–39 put the
        // frame count at 20, the rate at 32 and the volume at 36.
        EXPECT_EQ(readBE32(out.data() + 20), 4u);      // one-shot: the frame count
        EXPECT_EQ(readBE32(out.data() + 24), 7u);      // repeat count kept
        EXPECT_EQ(readBE16(out.data() + 32), 12000u);  // the sound's rate
        EXPECT_EQ(readBE32(out.data() + 36), 0x8000u); // volume kept
        // Only the first NAME, 'abc', is written: size 3 at 44, text 48 to 50, pad at 51, so BODY
        // starts at 52 and 'xy' is not carried over.
        EXPECT_EQ(std::string(out.begin() + 40, out.begin() + 44), "NAME");
        EXPECT_EQ(readBE32(out.data() + 44), 3u);
        EXPECT_EQ(out[51], 0);  // pad
        EXPECT_EQ(std::string(out.begin() + 52, out.begin() + 56), "BODY");
        auto back = readWith(&Svx8File::read, dir / "b.iff", SampleWidth::Bits8);
        ASSERT_EQ(back->error, 0);
        EXPECT_EQ(blockBytes(*back), blockBytes(*sound));
    }
}

// The FORM chunk counts everything after its header, the pad byte of an odd BODY too.
TEST(Svx8FileTest, FormSizeIsTheFileLessEightBytes)
{
    TempDir dir;
    // Mono 3 and 1001 frames give odd BODY sizes that need a pad, and stereo doubles them to even;
    // in every case the file length is even and the FORM size is that length less 8.
    for (const int channels : {1, 2}) {
        for (const int frames : {3, 4, 1001}) {
            SCOPED_TRACE(std::to_string(channels) + " channel(s), " + std::to_string(frames) + " frames");
            auto sound = makeTestSound(SampleWidth::Bits8, channels, 8000, testSignal(frames, channels));
            ASSERT_TRUE(Svx8File::write(*sound, SoundFormat::Signed8, channels, (dir / "o.iff").string()));
            const auto out = readFile(dir / "o.iff");
            EXPECT_EQ(out.size() % 2, 0u);
            EXPECT_EQ(readBE32(out.data() + 4), out.size() - 8);
        }
    }
}

TEST(Svx8FileTest, StereoIsMixedForOneChannelAndKeptForTwo)
{
    TempDir dir;
    // Two stereo frames at 16 bits: (1000, 3000) and (−512, 0).
    auto stereo = makeTestSound(SampleWidth::Bits16, 2, 8000, {1000, 3000, -512, 0});
    // One channel (Export's only choice): the mean of both.
    ASSERT_TRUE(Svx8File::write(*stereo, SoundFormat::Signed8, 1, (dir / "m.iff").string()));
    auto back = readWith(&Svx8File::read, dir / "m.iff", SampleWidth::Bits8);
    ASSERT_EQ(back->error, 0);
    EXPECT_EQ(back->channels, 1);
    // Each frame is averaged, 2000 and −256, and only the high byte is kept; reading back scales
    // by 256, so 7 × 256 = 1792 and −1 × 256 = −256.
    EXPECT_EQ(samplesOf(*back), (std::vector<int32_t>{(2000 >> 8) * 256, (-256 >> 8) * 256}));
    // Two channels (Save of a stereo 8SVX sound): a "CHAN" of 6, then the left channel's
    // body and the right's, read back as the same frames.
    ASSERT_TRUE(Svx8File::write(*stereo, SoundFormat::Signed8, 2, (dir / "s.iff").string()));
    const auto bytes = readFile(dir / "s.iff");
    const std::string text(bytes.begin(), bytes.end());
    const auto chan = text.find("CHAN");
    ASSERT_NE(chan, std::string::npos);
    EXPECT_EQ(readBE32(bytes.data() + chan + 8), 6u);
    const auto body = text.find("BODY");
    ASSERT_NE(body, std::string::npos);
    // The BODY holds all left high bytes then all right ones: 1000 >> 8 = 3, −512 >> 8 = −2
    // (0xFE), 3000 >> 8 = 11, 0.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + body + 8, bytes.begin() + body + 12),
              (std::vector<uint8_t>{1000 >> 8, static_cast<uint8_t>(-512 >> 8), 3000 >> 8, 0}));
    auto both = readWith(&Svx8File::read, dir / "s.iff", SampleWidth::Bits8);
    ASSERT_EQ(both->error, 0);
    EXPECT_EQ(both->channels, 2);
    // The reader interleaves the halves back into frames: (768, 2816) and (−512, 0).
    EXPECT_EQ(samplesOf(*both), (std::vector<int32_t>{(1000 >> 8) * 256, (3000 >> 8) * 256, (-512 >> 8) * 256, 0}));
    auto fast = makeTestSound(SampleWidth::Bits8, 1, 96000, testSignal(10, 1));
    // 96000 exceeds 65535, the most the 16-bit rate field read at offset 32 above can hold; the
    // write fails and leaves no file.
    EXPECT_FALSE(Svx8File::write(*fast, SoundFormat::Signed8, 1, (dir / "f.iff").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "f.iff"));
}

// ---------------------------------------------------------------- Matlab

Bytes matHeader(int32_t type, int32_t rows, int32_t columns, std::string_view name, bool swapped = false,
                int32_t imaginary = 0)
{
    Bytes b;
    // Type, rows, columns, imaginary flag and the name length counting its NUL, little-endian or,
    // when swapped, big-endian; the name and NUL follow, so data start 20 bytes plus the name
    // length in.
    const int32_t f[5] = {type, rows, columns, imaginary, static_cast<int32_t>(name.size() + 1)};
    for (int32_t v : f) swapped ? b.be32(static_cast<uint32_t>(v)) : b.le32(static_cast<uint32_t>(v));
    b.str(name).u8(0);
    return b;
}

TEST(MatlabFileTest, HeadersGiveTheirErrorCodes)
{
    // 160 zero bytes, ten stereo frames of doubles, so each case fails on its header rather than
    // on missing data.
    const std::vector<uint8_t> values(10 * 2 * 8, 0);
    // Error 7 for an unknown type, an imaginary part, type 10, a shape that is neither 1 or 2 rows
    // nor a single column, zero or negative sizes and a name length of 30; 2 for 16-bit data at 8
    // bits; 8 for 4 frames or 1; 5 for a header cut to 8 bytes.
    const CodeCase cases[] = {
        {"type 3000", matHeader(3000, 1, 10, "x").bytes(values).data, SampleWidth::Bits16, 7},
        {"imaginary part", matHeader(0, 1, 10, "x", false, 1).bytes(values).data, SampleWidth::Bits16, 7},
        {"precision 1", matHeader(10, 1, 10, "x").bytes(values).data, SampleWidth::Bits16, 7},
        {"1000 x 2", matHeader(0, 1000, 2, "x").bytes(values).data, SampleWidth::Bits16, 7},
        {"3 x 10", matHeader(0, 3, 10, "x").bytes(values).data, SampleWidth::Bits16, 7},
        {"no rows", matHeader(0, 0, 10, "x").bytes(values).data, SampleWidth::Bits16, 7},
        {"no columns", matHeader(0, 10, 0, "x").bytes(values).data, SampleWidth::Bits16, 7},
        {"negative columns", matHeader(0, 1, -10, "x").bytes(values).data, SampleWidth::Bits16, 7},
        {"name of 30 bytes", matHeader(0, 1, 10, std::string(29, 'n')).bytes(values).data, SampleWidth::Bits16, 7},
        {"16-bit at 8", matHeader(30, 1, 10, "x").bytes(values).data, SampleWidth::Bits8, 2},
        {"four frames", matHeader(0, 1, 4, "x").bytes(values).data, SampleWidth::Bits16, 8},
        {"one frame", matHeader(0, 2, 1, "x").bytes(values).data, SampleWidth::Bits16, 8},
        {"short header", Bytes().le32(0).le32(1).data, SampleWidth::Bits16, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readBytes(&MatlabFile::read, c.bytes, c.width, "t.mat")->error, c.error);
    }
    // The reader goes by the file name: a .wav name gives error 2, while the upper-case .MAT is
    // accepted.
    EXPECT_EQ(readBytes(&MatlabFile::read, matHeader(0, 1, 10, "x").bytes(values).data, SampleWidth::Bits16, "t.wav")->error, 2);
    EXPECT_EQ(readBytes(&MatlabFile::read, matHeader(0, 1, 10, "x").bytes(values).data, SampleWidth::Bits16, "T.MAT")->error, 0);
}

TEST(MatlabFileTest, ShapesOrdersAndSpecialValues)
{
    // 2 x 6 doubles: stereo, 6 frames, 11025 Hz.
    Bytes d = matHeader(0, 2, 6, "snd");
    const double inf = std::numeric_limits<double>::infinity();
    // Twelve doubles of a 2 × 6 matrix, stored column by column, so consecutive values alternate
    // left and right.
    for (double x : {0.5, -0.5, 1.0, -2.0, std::nan(""), inf, -inf, 0.0, 0.25, 0.0, 0.0, 0.0}) d.leDouble(x);
    auto s = readBytes(&MatlabFile::read, d.data, SampleWidth::Bits16, "a.mat");
    ASSERT_EQ(s->error, 0);
    EXPECT_EQ(s->channels, 2);
    EXPECT_EQ(s->frameCount, 6);
    EXPECT_EQ(s->sampleRate, 11025);
    EXPECT_TRUE(s->lowerQuality);
    // Values are scaled by 32767 and lose their fraction: 0.5 gives 16383 and 0.25 gives 8191; 1.0
    // and +∞ give 32767, −2.0 and −∞ clip to −32768, and NaN gives 0. With no rate matrix the rate
    // is 11025.
    EXPECT_EQ(samplesOf(*s), (std::vector<int32_t>{16383, -16383, 32767, -32768, 0, 32767, -32768, 0, 8191, 0, 0, 0}));
    ASSERT_NE(dynamic_cast<const MatlabPreserved*>(s->preservedInfo()), nullptr);
    EXPECT_EQ(dynamic_cast<const MatlabPreserved*>(s->preservedInfo())->view(), "snd");

    // Big-endian 16-bit, 6 x 1: mono.
    Bytes be = matHeader(1030, 6, 1, "v", true);
    for (uint16_t v : {1, 2, 0xFFFF, 0x8000, 0x7FFF, 0}) be.be16(v);
    auto b = readBytes(&MatlabFile::read, be.data, SampleWidth::Bits16, "b.mat");
    ASSERT_EQ(b->error, 0);
    // The sound keeps the swapped 16-bit format it was read in.
    EXPECT_EQ(b->format, SoundFormat::Signed16Swapped);
    EXPECT_EQ(samplesOf(*b), (std::vector<int32_t>{1, 2, -1, -32768, 32767, 0}));

    // Unsigned 16-bit: 0x8000 is silence.
    Bytes u = matHeader(40, 1, 5, "u");
    for (uint16_t v : {0x8000, 0, 0xFFFF, 0x8001, 0x7FFF}) u.le16(v);
    auto us = readBytes(&MatlabFile::read, u.data, SampleWidth::Bits16, "u.mat");
    ASSERT_EQ(us->error, 0);
    // Type 40 values have 0x8000 subtracted: 0 gives −32768, 0xFFFF 32767, 0x7FFF −1.
    EXPECT_EQ(samplesOf(*us), (std::vector<int32_t>{0, -32768, 32767, 1, -1}));

    // A name without its NUL is cut to fit.
    Bytes n;
    // Name length 20 followed by twenty 'q' bytes with no NUL, then five doubles.
    n.le32(0).le32(1).le32(5).le32(0).le32(20).str(std::string(20, 'q'));
    for (int i = 0; i < 5; ++i) n.leDouble(0.0);
    auto named = readBytes(&MatlabFile::read, n.data, SampleWidth::Bits16, "n.mat");
    ASSERT_EQ(named->error, 0);
    // Twenty stored bytes give a 19-character name, the last byte taking the place of the NUL.
    EXPECT_EQ(dynamic_cast<const MatlabPreserved*>(named->preservedInfo())->view(), std::string(19, 'q'));
}

TEST(MatlabFileTest, LeadingSampleRateMatrixGivesTheRate)
{
    struct Case {
        double rate;
        int32_t expected;
    };
    // A leading 1 × 1 double named 'samplerate' sets the rate of the 'wavedata' matrix after it;
    // 22050.5 and 500 both leave the default 11025.
    for (const Case c : {Case{44100.0, 44100}, Case{22050.5, 11025}, Case{500.0, 11025}}) {
        Bytes b = matHeader(0, 1, 1, "samplerate");
        b.leDouble(c.rate);
        b.bytes(matHeader(30, 1, 5, "wavedata").data);
        for (int i = 0; i < 5; ++i) b.le16(static_cast<uint16_t>(i * 100));
        auto s = readBytes(&MatlabFile::read, b.data, SampleWidth::Bits16, "r.mat");
        ASSERT_EQ(s->error, 0);
        EXPECT_EQ(s->sampleRate, c.expected);
        EXPECT_EQ(s->frameCount, 5);
    }
    // A 1 x 1 matrix of another name is the sound itself (too short: error 8).
    Bytes other = matHeader(0, 1, 1, "other");
    other.leDouble(44100.0);
    EXPECT_EQ(readBytes(&MatlabFile::read, other.data, SampleWidth::Bits16, "o.mat")->error, 8);
}

TEST(MatlabFileTest, WriterNamesAndRoundTrips)
{
    TempDir dir;
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 8000, testSignal(50, 2));
    struct Case {
        int encoding;
        int32_t type;
    };
    // Encodings 6 to 9 are written as 16-bit types 30, 40, 1030 and 1040; 11 and 12 as types 0 and
    // 1000, holding values that may come back one step off.
    for (const Case c : {Case{6, 30}, Case{7, 40}, Case{8, 1030}, Case{9, 1040}, Case{11, 0}, Case{12, 1000}}) {
        SCOPED_TRACE(c.encoding);
        const auto path = dir / "w.mat";
        ASSERT_TRUE(MatlabFile::write(*sound, c.encoding, 2, path.string()));
        auto bytes = readFile(path);
        // Types of 1000 and above have a big-endian header, so the type field is read that way.
        const bool swapped = c.type >= 1000;
        EXPECT_EQ(static_cast<int32_t>(swapped ? readBE32(bytes.data()) : readLE32(bytes.data())), c.type);
        // Five 4-byte fields put the name at offset 20; its NUL lets the bytes be read as a C
        // string.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 20)), "wavedata");
        auto back = readWith(&MatlabFile::read, path, SampleWidth::Bits16);
        ASSERT_EQ(back->error, 0);
        auto want = samplesOf(*sound);
        auto got = samplesOf(*back);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], c.encoding >= 11 ? 1 : 0);
        // Saved again as Matlab it keeps its own name.
        back->fileType = SoundFileType::Matlab;
    }
    Bytes named = matHeader(30, 1, 5, "mine");
    for (int i = 0; i < 5; ++i) named.le16(0);
    writeFile(dir / "n.mat", named.data);
    auto s = readWith(&MatlabFile::read, dir / "n.mat", SampleWidth::Bits16);
    // A sound read from a matrix named 'mine' is written back under that name instead of
    // 'wavedata'.
    ASSERT_TRUE(MatlabFile::write(*s, 6, 1, (dir / "n2.mat").string()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(readFile(dir / "n2.mat").data() + 20)), "mine");
}

// ---------------------------------------------------------------- raw

TEST(RawFileTest, EncodingsDecodeToWorkingSamples)
{
    struct Case {
        const char* name;
        int encoding;
        bool stereo;
        std::vector<uint8_t> bytes;
        SampleWidth width;
        std::vector<int32_t> samples;
    };
    // In 16-bit terms unsigned 8 is (x − 128) × 256 and signed 8 is x × 256; 12-bit values move up
    // four bits, so unsigned 0x0FFF is (0xFFF − 0x800) × 16 = 32752 and signed 1 is 16, while
    // unsigned 0xF800 reads as 0, its top four bits ignored.
    const Case cases[] = {
        {"unsigned 8", 0, false, {0, 128, 255, 1, 2, 3, 4, 5}, SampleWidth::Bits8, {-32768, 0, 32512, -32512, -32256, -32000, -31744, -31488}},
        {"signed 8", 1, false, {0, 128, 255, 127, 0, 0, 0, 0}, SampleWidth::Bits8, {0, -32768, -256, 32512, 0, 0, 0, 0}},
        {"signed 16 stereo", 6, true, Bytes().le16(1).le16(0xFFFF).le16(0x8000).le16(0x7FFF).data, SampleWidth::Bits16, {1, -1, -32768, 32767}},
        {"swapped signed 16", 8, false, Bytes().be16(1).be16(0xFFFF).be16(0x8000).be16(0x7FFF).data, SampleWidth::Bits16, {1, -1, -32768, 32767}},
        {"unsigned 16", 7, false, Bytes().le16(0x8000).le16(0).le16(0xFFFF).le16(0x8001).data, SampleWidth::Bits16, {0, -32768, 32767, 1}},
        {"swapped unsigned 16", 9, false, Bytes().be16(0x8000).be16(0).be16(0xFFFF).be16(0x8001).data, SampleWidth::Bits16, {0, -32768, 32767, 1}},
        {"unsigned 12", 3, false, Bytes().le16(0x0800).le16(0xF800).le16(0).le16(0x0FFF).data, SampleWidth::Bits16, {0, 0, -32768, 32752}},
        {"swapped signed 12", 4, false, Bytes().be16(0x07FF).be16(0xF800).be16(1).be16(0).data, SampleWidth::Bits16, {32752, -32768, 16, 0}},
        {"µLaw", 10, false, {0xFF, 0x80, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}, SampleWidth::Bits16, {0, 31616, -31616, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "r.snd", c.bytes);
        auto sound = makeSound(c.width);
        // Raw files carry no header, so rate, channel layout and encoding are passed in; the
        // sound's format becomes the encoding number itself.
        RawFile::read(*sound, (dir / "r.snd").string(), 8000, c.stereo, c.encoding);
        ASSERT_EQ(sound->error, 0);
        EXPECT_EQ(sound->format, c.encoding);
        EXPECT_EQ(sound->fileType, SoundFileType::Raw);
        EXPECT_EQ(samplesOf(*sound), c.samples);
    }
}

TEST(RawFileTest, RefusesTinyFilesBadRatesAndWrongWidths)
{
    TempDir dir;
    // 'seven' holds 7 bytes, too few, giving error 8; 'eight' holds 4000.
    writeFile(dir / "seven", std::vector<uint8_t>(7, 1));
    writeFile(dir / "eight", std::vector<uint8_t>(4000, 1));
    struct Case {
        const char* file;
        int32_t rate;
        int encoding;
        SampleWidth width;
        uint16_t error;
    };
    // Rate 0 gives 3, encoding 11 gives 11, unsigned 8 at 16 bits and signed 16 at 8 bits give 2,
    // a missing file gives 1.
    for (const Case c : {Case{"seven", 8000, 0, SampleWidth::Bits8, 8}, Case{"eight", 0, 0, SampleWidth::Bits8, 3},
                         Case{"eight", 8000, 11, SampleWidth::Bits16, 11}, Case{"eight", 8000, 0, SampleWidth::Bits16, 2},
                         Case{"eight", 8000, 6, SampleWidth::Bits8, 2}, Case{"missing", 8000, 0, SampleWidth::Bits8, 1}}) {
        SCOPED_TRACE(c.file);
        auto sound = makeSound(c.width);
        RawFile::read(*sound, (dir / c.file).string(), c.rate, false, c.encoding);
        EXPECT_EQ(sound->error, c.error);
    }
    auto stereo = makeSound(SampleWidth::Bits16);
    RawFile::read(*stereo, (dir / "eight").string(), 8000, true, 6);
    ASSERT_EQ(stereo->error, 0);
    // 4000 bytes of signed 16-bit stereo are 1000 frames of 4 bytes.
    EXPECT_EQ(stereo->frameCount, 1000);
}

// ---------------------------------------------------------------- files cut short

struct CutCase {
    const char* name;
    ReaderFn reader;
    std::vector<uint8_t> bytes;
    SampleWidth width;
    int32_t frames;
    bool truncated;
    // The Matlab cases pass 't.mat' since that reader checks the file name.
    const char* file = "t.bin";
};

// A file that holds less than its header claims opens with the whole frames it holds,
// and says so; one that states no data at all is an empty sound.
TEST(FilesCutShort, OpenWithTheFramesTheyHold)
{
    Bytes voc8 = vocHeader();
    vocBlock(voc8, 1, {166, 0, 10, 20, 30, 40, 50});
    // The body is 166, 0 and five samples; removing the last two bytes leaves 10, 20 and 30.
    voc8.data.erase(voc8.data.end() - 2, voc8.data.end());  // the file ends inside the block
    Bytes voc16 = vocHeader(0x0114);
    vocBlock(voc16, 9, type9(8000, 2, 4, std::vector<uint8_t>(40, 1)));
    voc16.data.erase(voc16.data.end() - 7, voc16.data.end());  // 33 of 40 bytes: 8 whole frames
    // Sun: size 400 with 4 bytes present gives 4 frames; 10 bytes of 16-bit stereo give 2 whole
    // frames; an unknown size takes all 5 bytes without truncation; size 0 opens empty. Matlab:
    // 165 bytes of 2 × 1000 doubles give 10 frames of 16 bytes, and 15 bytes of 16-bit give 7.
    const CutCase cases[] = {
        {"Sun data size beyond the file", &SunFile::read, sunHeader(true, 24, 400, 1, 8000, 1).zeros(4).data,
         SampleWidth::Bits8, 4, true},
        {"Sun 16-bit stereo cut inside a frame", &SunFile::read, sunHeader(true, 24, 4000, 3, 8000, 2).zeros(10).data,
         SampleWidth::Bits16, 2, true},
        {"Sun size unknown (0xFFFFFFFF)", &SunFile::read, sunHeader(true, 24, 0xFFFFFFFF, 2, 8000, 1).zeros(5).data,
         SampleWidth::Bits8, 5, false},
        {"Sun with no data", &SunFile::read, sunHeader(true, 24, 0, 1, 8000, 1).data, SampleWidth::Bits8, 0, false},
        {"VOC cut inside an 8-bit block", &VocFile::read, voc8.data, SampleWidth::Bits8, 3, true},
        {"VOC cut inside a 16-bit stereo block", &VocFile::read, voc16.data, SampleWidth::Bits16, 8, true},
        {"8SVX BODY beyond the file", &Svx8File::read,
         [] {
             // Cutting 40 bytes off a 100-byte BODY leaves 60 samples, while the FORM and BODY
             // sizes still claim the full length.
             auto b = svxFile({{"VHDR", vhdr(8000)}, {"BODY", std::vector<uint8_t>(100, 5)}});
             b.erase(b.end() - 40, b.end());
             return b;
         }(), SampleWidth::Bits8, 60, true},
        {"8SVX with an empty BODY", &Svx8File::read, svxFile({{"VHDR", vhdr(8000)}, {"BODY", {}}}),
         SampleWidth::Bits8, 0, false},
        {"Matlab values beyond the file", &MatlabFile::read, matHeader(0, 2, 1000, "x").zeros(8 * 2 * 10 + 5).data,
         SampleWidth::Bits16, 10, true, "t.mat"},
        {"Matlab 16-bit cut short", &MatlabFile::read, matHeader(30, 1, 1000, "x").zeros(2 * 7 + 1).data,
         SampleWidth::Bits16, 7, true, "t.mat"},
        {"Matlab matrix of no columns", &MatlabFile::read, matHeader(0, 2, 0, "x").data, SampleWidth::Bits16, 0,
         false, "t.mat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = readBytes(c.reader, c.bytes, c.width, c.file);
        ASSERT_EQ(sound->error, 0);
        EXPECT_EQ(sound->frameCount, c.frames);
        // truncatedFile separates files that lost data from those whose size was stated as unknown
        // or zero.
        EXPECT_EQ(sound->truncatedFile, c.truncated);
    }
}

// The stored bytes of the 12-bit encodings survive a raw load and save unchanged: the
// byte order of the swapped ones, and the clear top four bits of the unsigned ones.
TEST(RawFileTest, TwelveBitDataSurviveALoadAndASave)
{
    TempDir dir;
    // Five stored values per encoding; the unsigned ones keep the top four bits clear, the signed
    // ones carry the sign there, as in 0xFABC and 0xF800.
    struct Case {
        int encoding;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {SoundFormat::Unsigned12Swapped, Bytes().be16(0x0ABC).be16(0x0123).be16(0x0800).be16(0x0FFF).be16(0).data},
        {SoundFormat::Signed12Swapped, Bytes().be16(0x0123).be16(0xFABC).be16(0x07FF).be16(0xF800).be16(1).data},
        {SoundFormat::Unsigned12, Bytes().le16(0x0ABC).le16(0x0123).le16(0x0800).le16(0x0FFF).le16(0).data},
        {SoundFormat::Signed12, Bytes().le16(0x0123).le16(0xFABC).le16(0x07FF).le16(0xF800).le16(1).data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        auto data = c.bytes;
        for (int i = 0; i < 3; ++i) data.insert(data.end(), c.bytes.begin(), c.bytes.end());  // 20 values
        writeFile(dir / "in.raw", data);
        auto sound = makeSound(SampleWidth::Bits16);
        RawFile::read(*sound, (dir / "in.raw").string(), 8000, false, c.encoding);
        ASSERT_EQ(sound->error, 0);
        ASSERT_TRUE(RawFile::write(*sound, c.encoding, 1, (dir / "out.raw").string()));
        // Comparing whole files also checks the length: 20 values of 2 bytes, 40 bytes.
        EXPECT_EQ(readFile(dir / "out.raw"), data);
    }
}

}  // namespace
}  // namespace sonorell
