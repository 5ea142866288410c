// The clipboard image: the bytes we write, what we accept from other programs, and the
// conversion rules Paste and Mix rely on.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/sound.h"
#include "edit/clipboard_image.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

using testing::blockBytes;
using testing::makeTestSound;
using testing::readFile;
using testing::runCommand;
using testing::TempDir;
using testing::writeFile;

// Copies the block's bytes into a vector so that an image can be compared with EXPECT_EQ and
// written out with writeFile.
std::vector<uint8_t> toVector(const ByteBlock& block)
{
    return {block.data(), block.data() + block.size()};
}

// Appends the value low byte first, as RIFF stores it; 0x2B11 becomes 0x11, 0x2B.
void put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// Appends four bytes, least significant first; 11025 (0x2B11) becomes 0x11, 0x2B, 0, 0.
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
// Copies exactly four characters and no terminator, so `id` must hold at least four.
void putId(std::vector<uint8_t>& v, const char* id)
{
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(id[i]));
}

// A WAVE image written field by field, so that each field can be made wrong on purpose.
struct WaveSpec {
    // Format tag; 1 is PCM, the only tag the parser is expected to accept.
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 11025;
    uint16_t blockAlign = 1;
    uint16_t bits = 8;
    // The format chunk is cut or zero-extended to this many bytes; 14 drops the bits field and 18
    // adds two zero bytes.
    uint32_t fmtSize = 16;           // declared size of "fmt "
    std::vector<uint8_t> data = {1, 2, 3, 4};
    // Lets the declared data length differ from the bytes actually present, to test how the parser
    // trusts it.
    std::optional<uint32_t> dataSize;  // declared size (default: the bytes present)
    // Puts a LIST chunk between "fmt " and "data", so the parser must skip chunks it does not
    // know.
    bool listBeforeData = false;
    bool withData = true;
    // Replaces the form identifier that follows the RIFF size.
    const char* form = "WAVE";
};

// Lays out the form id, the format chunk, an optional LIST chunk and an optional data chunk, then
// wraps them in a RIFF header whose size is the body's length.
std::vector<uint8_t> buildWave(const WaveSpec& s)
{
    std::vector<uint8_t> body;
    putId(body, s.form);
    putId(body, "fmt ");
    put32(body, s.fmtSize);
    std::vector<uint8_t> fmt;
    put16(fmt, s.tag);
    put16(fmt, s.channels);
    put32(fmt, s.rate);
    // Byte rate is rate × block align in 32 bits; for the defaults that is 11025 × 1 = 11025.
    put32(fmt, s.rate * s.blockAlign);
    put16(fmt, s.blockAlign);
    put16(fmt, s.bits);
    fmt.resize(s.fmtSize, 0);
    body.insert(body.end(), fmt.begin(), fmt.end());
    // An odd-sized chunk is followed by one pad byte, so the next chunk starts at an even offset
    // as RIFF lays them out.
    if (s.fmtSize & 1) body.push_back(0);
    if (s.listBeforeData) {
        putId(body, "LIST");
        // The size 8 covers "INFO" and the four-byte "ab  " that follow, so the chunk takes 16
        // bytes in all.
        put32(body, 8);
        putId(body, "INFO");
        putId(body, "ab  ");
    }
    if (s.withData) {
        putId(body, "data");
        // Without an override the declared size is the byte count; the parse cases set 1000 and
        // 0xFFFFFFFF here.
        put32(body, s.dataSize.value_or(static_cast<uint32_t>(s.data.size())));
        body.insert(body.end(), s.data.begin(), s.data.end());
    }
    std::vector<uint8_t> out;
    putId(out, "RIFF");
    // The RIFF size counts everything after the 8-byte "RIFF"+size header.
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// ---------------------------------------------------------------- making

TEST(ClipboardImageMake, ThreeFrameEightBitMonoExactBytes)
{
    // Five frames of one 8-bit channel; the expected bytes below show each stored as its high byte
    // plus 128, so 0x0200 becomes 130.
    auto sound = makeTestSound(SampleWidth::Bits8, 1, 11025, {0x0100, 0x0200, 0x0300, 0x0400, 0x0500});
    // Markers are inclusive: frames 1 to 3 give a three-frame block.
    sound->startMarker = 1;
    sound->finishMarker = 3;
    const auto image = makeClipboardImage(*sound);
    ASSERT_TRUE(image);
    // 40 = 4 ("WAVE") + 24 (format chunk) + 8 (data header) + 3 samples + 1 pad byte, so the whole
    // image is 48 bytes.
    const std::vector<uint8_t> expected = {
        'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E',
        'f', 'm', 't', ' ', 16, 0, 0, 0,
        1, 0,                // PCM
        1, 0,                // mono
        0x11, 0x2B, 0, 0,    // 11025 Hz
        0x11, 0x2B, 0, 0,    // 11025 bytes per second
        1, 0,                // block align
        8, 0,                // bits
        'd', 'a', 't', 'a', 3, 0, 0, 0,
        130, 131, 132,       // frames 1 to 3
        0,                   // pad byte
    };
    EXPECT_EQ(toVector(*image), expected);
}

// `mode` is the channel mode (0 both, 1 left, 2 right, by the case names); `imageChannels` is 2
// only when both channels are copied.
struct MakeCase {
    const char* name;
    SampleWidth width;
    int channels;
    int mode;
    int32_t start, finish;
    uint16_t imageChannels, frameSize, bits;
    std::vector<uint8_t> data;  // the samples expected after the header
};

TEST(ClipboardImageMake, HeaderAndSamplesByLayout)
{
    // Frames (16-bit values): 0x0102/0x0304, 0x0506/0x0708, 0x090A/0x0B0C.
    const std::vector<int32_t> stereo = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C};
    // 16-bit samples are written little-endian (0x0506 gives 6, 5); 8-bit ones are the high byte
    // plus 128 (0x0102 gives 129, 0x0B0C gives 139). One-channel modes keep only that channel's
    // values.
    const MakeCase cases[] = {
        {"16 stereo both", SampleWidth::Bits16, 2, 0, 1, 2, 2, 4, 16, {6, 5, 8, 7, 0x0A, 9, 0x0C, 0x0B}},
        {"16 stereo left", SampleWidth::Bits16, 2, 1, 0, 2, 1, 2, 16, {2, 1, 6, 5, 0x0A, 9}},
        {"16 stereo right", SampleWidth::Bits16, 2, 2, 0, 1, 1, 2, 16, {4, 3, 8, 7}},
        {"8 stereo both", SampleWidth::Bits8, 2, 0, 0, 0, 2, 2, 8, {129, 131}},
        {"8 stereo left", SampleWidth::Bits8, 2, 1, 0, 2, 1, 1, 8, {129, 133, 137}},
        {"8 stereo right", SampleWidth::Bits8, 2, 2, 1, 2, 1, 1, 8, {135, 139}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = makeTestSound(c.width, c.channels, 22050, stereo);
        ASSERT_TRUE(sound->setChannelMode(c.mode));
        sound->startMarker = c.start;
        sound->finishMarker = c.finish;
        const auto image = makeClipboardImage(*sound);
        ASSERT_TRUE(image);
        const uint8_t* p = image->data();
        const uint32_t dataLength = static_cast<uint32_t>(c.data.size());
        // A 44-byte header, the samples, and a pad byte when their count is odd: "8 stereo left"
        // has 3 bytes and so 48 in all.
        EXPECT_EQ(image->size(), 44 + dataLength + (dataLength & 1));
        // Fixed offsets of the canonical header: 4 RIFF size, 22 channels, 24 rate, 28 byte rate,
        // 32 block align, 34 bits, 40 data size, 44 first sample.
        EXPECT_EQ(readLE32(p + 4), image->size() - 8);
        EXPECT_EQ(readLE16(p + 22), c.imageChannels);
        EXPECT_EQ(readLE32(p + 24), 22050u);
        EXPECT_EQ(readLE32(p + 28), 22050u * c.frameSize);
        EXPECT_EQ(readLE16(p + 32), c.frameSize);
        EXPECT_EQ(readLE16(p + 34), c.bits);
        EXPECT_EQ(readLE32(p + 40), dataLength);
        EXPECT_EQ(std::vector<uint8_t>(p + 44, p + 44 + dataLength), c.data);
        // The sound is not touched by a copy.
        EXPECT_FALSE(sound->modified);
        // The copy must leave no lock held on the sound.
        EXPECT_EQ(sound->lockCount(), 0);
    }
}

// Three refusals: an empty sound whose markers still name frames, a finish marker past the last
// frame, and a start after the finish.
TEST(ClipboardImageMake, RefusesWhatHasNoBlock)
{
    auto empty = makeTestSound(SampleWidth::Bits16, 1, 8000, {});
    empty->startMarker = 0;
    empty->finishMarker = 1;
    EXPECT_FALSE(makeClipboardImage(*empty));

    auto sound = makeTestSound(SampleWidth::Bits16, 1, 8000, {1, 2, 3});
    sound->finishMarker = 3;  // one past the end
    EXPECT_FALSE(makeClipboardImage(*sound));
    sound->finishMarker = 1;
    sound->startMarker = 2;  // reversed
    EXPECT_FALSE(makeClipboardImage(*sound));
}

// 200 values in stereo are 100 frames of 4 bytes, 400 bytes of samples, far over a 100-byte limit;
// the failure path must still release the lock.
TEST(ClipboardImageMake, MemoryShortageGivesNone)
{
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 8000, std::vector<int32_t>(200, 7));
    ServicesOverride services;
    services->allocationLimit = 100;
    EXPECT_FALSE(makeClipboardImage(*sound));
    EXPECT_EQ(sound->lockCount(), 0);
}

// Six values in stereo are 3 frames; a 16-bit image has its samples right after the 44-byte
// header, and its value starts at byte 0 of each sample.
TEST(ClipboardImageMake, RoundTripsThroughParse)
{
    auto sound = makeTestSound(SampleWidth::Bits16, 2, 44100, {10, -10, 20, -20, 30, -30});
    const auto image = makeClipboardImage(*sound);
    ASSERT_TRUE(image);
    ClipSource clip;
    ASSERT_TRUE(parseClipboardImage({image->data(), image->size()}, clip));
    EXPECT_EQ(clip.frames, 3u);
    EXPECT_EQ(clip.rate, 44100u);
    EXPECT_EQ(clip.channels, 2);
    EXPECT_EQ(clip.bits, 16);
    EXPECT_EQ(clip.frameSize, 4);
    EXPECT_EQ(clip.dataOffset, 44u);
    EXPECT_EQ(clip.valueOffset, 0);
}

// ---------------------------------------------------------------- parsing

struct ParseCase {
    // `valueOffset` is where, inside each sample, the two bytes that are read begin.
    const char* name;
    WaveSpec spec;
    bool accepted;
    uint32_t frames;
    uint16_t valueOffset;
};

TEST(ClipboardImageParse, AcceptsAndRefuses)
{
    // Starts from the default 8-bit mono image of four bytes and applies a single change.
    auto spec = [](auto change) {
        WaveSpec s;
        change(s);
        return s;
    };
    // Frames come from the bytes present, never the declared size: 10 bytes of 4-byte frames give
    // 2, the last 2 bytes dropped. 24-bit samples read from byte 1 and 32-bit from byte 2, their
    // top two bytes. The block align must equal channels × bytes per sample, and the rate floor
    // lies between 800 and 1000 Hz.
    const ParseCase cases[] = {
        {"8-bit mono", WaveSpec{}, true, 4, 0},
        {"compressed tag 2", spec([](WaveSpec& s) { s.tag = 2; }), false, 0, 0},
        {"extensible tag", spec([](WaveSpec& s) { s.tag = 0xFFFE; }), false, 0, 0},
        {"800 Hz", spec([](WaveSpec& s) { s.rate = 800; }), false, 0, 0},
        {"1000 Hz", spec([](WaveSpec& s) { s.rate = 1000; }), true, 4, 0},
        {"4 bits", spec([](WaveSpec& s) { s.bits = 4; }), false, 0, 0},
        {"three channels", spec([](WaveSpec& s) { s.channels = 3; s.blockAlign = 3; s.data.resize(6); }), false, 0, 0},
        {"no channels", spec([](WaveSpec& s) { s.channels = 0; }), false, 0, 0},
        {"block align 0", spec([](WaveSpec& s) { s.blockAlign = 0; }), false, 0, 0},
        {"block align not channels x bytes", spec([](WaveSpec& s) { s.blockAlign = 3; }), false, 0, 0},
        {"short format chunk", spec([](WaveSpec& s) { s.fmtSize = 14; }), false, 0, 0},
        {"long format chunk", spec([](WaveSpec& s) { s.fmtSize = 18; }), true, 4, 0},
        {"no data chunk", spec([](WaveSpec& s) { s.withData = false; }), false, 0, 0},
        {"not WAVE", spec([](WaveSpec& s) { s.form = "AVI "; }), false, 0, 0},
        {"LIST before data", spec([](WaveSpec& s) { s.listBeforeData = true; }), true, 4, 0},
        {"data claims more than present",
         spec([](WaveSpec& s) { s.dataSize = 1000; }), true, 4, 0},
        {"data claims 4 GB", spec([](WaveSpec& s) { s.dataSize = 0xFFFFFFFFu; }), true, 4, 0},
        {"16-bit stereo, partial last frame",
         spec([](WaveSpec& s) { s.channels = 2; s.bits = 16; s.blockAlign = 4; s.data.resize(10); }), true, 2, 0},
        {"12 bits in 16", spec([](WaveSpec& s) { s.bits = 12; s.blockAlign = 2; }), true, 2, 0},
        {"24 bits", spec([](WaveSpec& s) { s.bits = 24; s.blockAlign = 3; s.data.resize(9); }), true, 3, 1},
        {"32 bits", spec([](WaveSpec& s) { s.bits = 32; s.blockAlign = 4; s.data.resize(8); }), true, 2, 2},
        {"40 bits", spec([](WaveSpec& s) { s.bits = 40; s.blockAlign = 5; s.data.resize(10); }), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = buildWave(c.spec);
        ClipSource clip;
        const bool ok = parseClipboardImage(bytes, clip);
        EXPECT_EQ(ok, c.accepted);
        // Field checks apply only to images both expected and found acceptable.
        if (!ok || !c.accepted) continue;
        EXPECT_EQ(clip.frames, c.frames);
        EXPECT_EQ(clip.valueOffset, c.valueOffset);
        // The frames the parser reports must lie wholly inside the image's bytes.
        EXPECT_LE(clip.dataOffset + uint64_t{clip.frames} * clip.frameSize, bytes.size());
    }
}

// Stereo 16-bit with a LIST chunk, cut at every length from 0 bytes to the full image.
TEST(ClipboardImageParse, EveryTruncationStaysInsideTheImage)
{
    WaveSpec s;
    s.channels = 2;
    s.bits = 16;
    s.blockAlign = 4;
    s.data.assign(40, 0x55);
    s.listBeforeData = true;
    const auto full = buildWave(s);
    for (std::size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        // A copy of exactly n bytes, so that reading past it is a fault the tools can see.
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        ClipSource clip;
        if (parseClipboardImage(cut, clip)) {
            // A cut image may still parse, but then only over bytes inside the cut.
            EXPECT_LE(clip.dataOffset + uint64_t{clip.frames} * clip.frameSize, n);
        }
    }
    ClipSource clip;
    // An empty span is refused.
    EXPECT_FALSE(parseClipboardImage({}, clip));
}

// ---------------------------------------------------------------- conversion rules

TEST(ClipboardConversion, FrameCountRoundsHalfUpAndFitsSixtyFourBits)
{
    // Expected values are frames × soundRate / clipRate rounded half up, i.e. (2·f·s + c) / (2·c).
    struct Case {
        uint32_t frames, clipRate;
        int32_t soundRate;
        uint64_t expected;
    } cases[] = {
        {100, 22050, 11025, 50},
        {3, 8000, 22050, 8},  // 8.27 + 0.5
        {1, 22050, 11025, 1},  // 0.5 rounds up
        {1, 22051, 11025, 0},
        {0, 8000, 8000, 0},
        {0xFFFFFFFFu, 1000, 0x7FFFFFFF, (2u * 0xFFFFFFFFull * 0x7FFFFFFFull + 1000) / 2000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convertedFrameCount(c.frames, c.clipRate, c.soundRate), c.expected)
            << c.frames << " " << c.clipRate << " " << c.soundRate;
    }
    // A zero rate on either side gives no count.
    EXPECT_FALSE(convertedFrameCount(10, 0, 8000));
    EXPECT_FALSE(convertedFrameCount(10, 8000, 0));
}

TEST(ClipboardConversion, StepperTakesTheNearestEarlierFrame)
{
    struct Case {
        uint32_t clipRate;
        int32_t soundRate;
    } cases[] = {{22050, 11025}, {8000, 22050}, {44100, 48000}, {48000, 44100}, {11025, 11025}, {1000, 7}};
    for (const auto& c : cases) {
        ClipStepper step(c.clipRate, c.soundRate);
        for (uint64_t k = 0; k < 2000; ++k) {
            // Position k must equal floor(k × clipRate / soundRate), checked for 2000 steps so no
            // drift builds up; 8000 → 22050 at k = 3 gives 24000 / 22050 = 1.
            ASSERT_EQ(step.position(), k * c.clipRate / static_cast<uint64_t>(c.soundRate))
                << c.clipRate << " -> " << c.soundRate << " at " << k;
            step.advance();
        }
    }
}

TEST(ClipboardConversion, SampleRules)
{
    // Paste: byte -> 8-bit b, 16-bit (b - 128) * 256; word -> (w >> 8) + 128, w.
    EXPECT_EQ((pasteValue<Width8, ClipBytes8>(200)), 200);
    // (0 - 128) × 256 = -32768, and 255 gives 127 × 256 = 32512.
    EXPECT_EQ((pasteValue<Width16, ClipBytes8>(0)), -32768);
    EXPECT_EQ((pasteValue<Width16, ClipBytes8>(255)), 32512);
    EXPECT_EQ((pasteValue<Width8, ClipWords16>(-1)), 127);  // sign kept by the shift
    // -32768 >> 8 is -128, plus 128 gives 0; 32767 gives 127 + 128 = 255.
    EXPECT_EQ((pasteValue<Width8, ClipWords16>(-32768)), 0);
    EXPECT_EQ((pasteValue<Width8, ClipWords16>(32767)), 255);
    EXPECT_EQ((pasteValue<Width16, ClipWords16>(-12345)), -12345);
    // Mix: signed values.
    EXPECT_EQ((mixValue<Width8, ClipBytes8>(0)), -128);
    EXPECT_EQ((mixValue<Width16, ClipBytes8>(255)), 32512);
    // -257 is 0xFEFF, and an arithmetic shift by 8 gives -2.
    EXPECT_EQ((mixValue<Width8, ClipWords16>(-257)), -2);
    EXPECT_EQ((mixValue<Width16, ClipWords16>(20000)), 20000);
    const uint8_t le[] = {0x34, 0x92};
    // Reads little-endian as signed: 0x34, 0x92 is 0x9234, a negative 16-bit value.
    EXPECT_EQ(ClipWords16::read(le), static_cast<int16_t>(0x9234));
}

// ---------------------------------------------------------------- peers

struct PeerCase {
    const char* name;
    SampleWidth width;
    int channels;
    int mode;
    int32_t start, finish;
};

// sox reads our image as a WAVE file and finds the samples we hold in the block.
TEST(ClipboardImagePeer, SoxReadsTheImage)
{
    // The test fails, rather than being skipped, when sox is not installed.
    ASSERT_TRUE(testing::peerInstalled("sox"));
    std::vector<int32_t> values;
    // 74 values: 37 stereo frames or 74 mono frames, stepped by 1931 across the signed 16-bit
    // range.
    for (int i = 0; i < 2 * 37; ++i) values.push_back((i * 1931) % 65536 - 32768);
    const PeerCase cases[] = {
        {"16 stereo", SampleWidth::Bits16, 2, 0, 3, 30},
        {"16 stereo right channel", SampleWidth::Bits16, 2, 2, 0, 36},
        {"8 stereo left, odd length", SampleWidth::Bits8, 2, 1, 2, 4},
        {"8 mono odd length", SampleWidth::Bits8, 1, 0, 0, 2},
        {"16 mono", SampleWidth::Bits16, 1, 0, 5, 70},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = makeTestSound(c.width, c.channels, 16000, values);
        ASSERT_TRUE(sound->setChannelMode(c.mode));
        sound->startMarker = c.start;
        sound->finishMarker = c.finish;
        const auto image = makeClipboardImage(*sound);
        ASSERT_TRUE(image);
        writeFile(dir / "img.wav", toVector(*image));
        const bool is16 = c.width == SampleWidth::Bits16;
        const std::string raw = (dir / "out.raw").string();
        // Asks sox for raw signed 16-bit or unsigned 8-bit output, the same byte form the block
        // holds, so the two compare byte for byte.
        ASSERT_EQ(runCommand("sox -V1 " + (dir / "img.wav").string() + (is16 ? " -t s16 " : " -t u8 ") + raw), 0);
        const auto got = readFile(raw);

        // What the block holds for the copied channel(s).
        const auto all = blockBytes(*sound);
        const int bytes = is16 ? 2 : 1;
        std::vector<uint8_t> expected;
        // Rebuilds the copy from the block itself: for each frame of the selection, the bytes of
        // the channel(s) the mode copies, at (frame × channels + channel) × bytes.
        for (int32_t f = c.start; f <= c.finish; ++f) {
            for (int ch = 0; ch < c.channels; ++ch) {
                if (c.mode == 1 && ch != 0) continue;
                if (c.mode == 2 && ch != 1) continue;
                const auto at = static_cast<std::size_t>((f * c.channels + ch) * bytes);
                expected.insert(expected.end(), all.begin() + static_cast<std::ptrdiff_t>(at),
                                all.begin() + static_cast<std::ptrdiff_t>(at + bytes));
            }
        }
        // Odd-length cases also check that the pad byte is not taken as a sample.
        EXPECT_EQ(got, expected);
        const std::string info = (dir / "info.txt").string();
        // "sox --i -c" prints the channel count: every channel in mode 0, one otherwise.
        ASSERT_EQ(runCommand("sox --i -c " + (dir / "img.wav").string() + " > " + info), 0);
        const auto text = readFile(info);
        EXPECT_EQ(std::string(text.begin(), text.end()), std::to_string(c.mode == 0 ? c.channels : 1) + "\n");
    }
}

// A file sox writes at 24 bits is read from the top two bytes of each sample.
TEST(ClipboardImagePeer, WideSamplesFromSoxUseTheirTopBytes)
{
    ASSERT_TRUE(testing::peerInstalled("sox"));
    TempDir dir;
    const std::string wav = (dir / "wide.wav").string();
    const std::string raw = (dir / "wide.raw").string();
    // 24-bit stereo, two sine tones for 0.01 s; "-t wavpcm" asks for a plain PCM header, since the
    // extensible tag is refused.
    ASSERT_EQ(runCommand("sox -V1 -n -r 22050 -c 2 -b 24 -t wavpcm " + wav + " synth 0.01 sine 440 sine 1000 vol 0.9"), 0);
    // In signed 32-bit raw output each 24-bit sample fills the top three bytes, so bytes 2 and 3
    // hold its top 16 bits.
    ASSERT_EQ(runCommand("sox -V1 " + wav + " -t s32 " + raw), 0);
    const auto image = readFile(wav);
    const auto samples32 = readFile(raw);
    ClipSource clip;
    ASSERT_TRUE(parseClipboardImage(image, clip));
    EXPECT_EQ(clip.bits, 24);
    EXPECT_EQ(clip.channels, 2);
    // Both readings must hold the same number of samples: frames × 2 channels × 4 bytes.
    ASSERT_EQ(samples32.size(), std::size_t{clip.frames} * 2 * 4);
    for (std::size_t i = 0; i < std::size_t{clip.frames} * 2; ++i) {
        const int16_t top = static_cast<int16_t>(readLE16(&samples32[i * 4 + 2]));
        // Moves by the image's sample size (3 bytes here) and starts at `valueOffset`, so the read
        // takes each sample's top two bytes.
        const uint8_t* at = image.data() + clip.dataOffset + i * clip.bytesPerSample + clip.valueOffset;
        ASSERT_EQ(ClipWords16::read(at), top) << i;
    }
}

}  // namespace
}  // namespace sonorell
