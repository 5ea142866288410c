// Small files whose headers claim far more than they hold, or impossible shapes: every
// reader, at both widths, must refuse them with a code from 1 to 11 (or read what is
// really there) without asking for memory the file could never fill, and the opener must
// either hand back such a sound or ask for raw parameters.

#include <gtest/gtest.h>

#include "program/services.h"
#include "formats/matlab_file.h"
#include "formats/open_sound.h"
#include "formats/sndfile_file.h"
#include "formats/sun_file.h"
#include "formats/svx8_file.h"
#include "formats/voc_file.h"
#include "formats/wave_file.h"
#include "support/fakes.h"
#include "support/format_fixtures.h"

namespace sonorell {
namespace {

using namespace testing;

// One case: the label SCOPED_TRACE shows when a check fails, and the complete bytes written to
// disk for it.
struct HostileFile {
    const char* name;
    std::vector<uint8_t> bytes;
};

// The fixed opening of a VOC file, shared by the three VOC cases, which then add only the block
// that overstates its size or repeats without end.
std::vector<uint8_t> vocHeader()
{
    return Bytes().str("Creative Voice File").u8(0x1A).le16(0x1A).le16(0x010A).le16(0x1129).data;
}

// Each case is a header of its kind with one field pushed far beyond the bytes that follow, or an
// impossible shape such as zero channels, a block alignment of 0 or a repeat with no end. The
// FLAC, AIFF and Ogg cases reach only the libsndfile reader. The list is rebuilt on every call.
std::vector<HostileFile> hostileFiles()
{
    // Just under 2^31 (2147483632 bytes), the size most cases claim for data, a header offset or a
    // whole RIFF form, while the bytes that really follow number a handful.
    const uint32_t huge = 0x7FFFFFF0;
    return {
        {"wave data claims 2 GB", waveForm({riffChunk("fmt ", fmtBody(1, 1, 8000, 2, 16)),
                                            riffChunk("data", {1, 2, 3, 4}, huge)})},
        {"wave riff claims 2 GB", waveForm({riffChunk("fmt ", fmtBody(1, 2, 8000, 4, 16)),
                                            riffChunk("data", {1, 2, 3, 4})}, huge)},
        {"wave adpcm fact claims 2^31 frames",
         waveForm({riffChunk("fmt ", fmtBody(2, 1, 8000, 256, 4,
                                             Bytes().le16(32).le16(500).le16(7)
                                                 .le16(256).le16(0).le16(512).le16(0xFF00)
                                                 .le16(0).le16(0).le16(192).le16(64)
                                                 .le16(240).le16(0).le16(460).le16(0xFF30)
                                                 .le16(392).le16(0xFF18).data)),
                   riffChunk("fact", Bytes().le32(0x7FFFFFFF).data),
                   riffChunk("data", std::vector<uint8_t>(20, 0x11))})},
        {"wave adpcm block align 0",
         waveForm({riffChunk("fmt ", fmtBody(2, 2, 8000, 0, 4, Bytes().le16(4).le16(0xFFFF).le16(0xFFFF).data)),
                   riffChunk("fact", Bytes().le32(1000).data), riffChunk("data", {1, 2, 3})})},
        {"wave zero channels and bits", waveForm({riffChunk("fmt ", fmtBody(1, 0, 0, 0, 0)),
                                                  riffChunk("data", {1, 2})})},
        {"voc sound block claims 16 MB", Bytes().bytes(vocHeader()).u8(1).u8(0xFF).u8(0xFF).u8(0xFF)
                                             .u8(0x83).u8(0).zeros(6).data},
        {"voc type 9 claims 16 MB in stereo 16-bit",
         Bytes().bytes(vocHeader()).u8(9).u8(0xFF).u8(0xFF).u8(0xFF).le32(44100).u8(16).u8(2)
             .le16(4).zeros(4).zeros(8).data},
        {"voc repeat without end", Bytes().bytes(vocHeader()).u8(6).u8(2).u8(0).u8(0).le16(0xFFFF)
                                       .u8(1).u8(4).u8(0).u8(0).u8(0x83).u8(0).u8(1).u8(2).data},
        {"sun data claims 2 GB", Bytes().str(".snd").be32(24).be32(huge).be32(3).be32(8000).be32(1)
                                     .zeros(4).data},
        {"sun 2^32 - 1 channels", Bytes().str(".snd").be32(24).be32(8).be32(2).be32(8000)
                                      .be32(0xFFFFFFFF).zeros(8).data},
        {"sun header offset 2 GB", Bytes().str(".snd").be32(huge).be32(8).be32(2).be32(8000).be32(1)
                                       .zeros(8).data},
        {"8svx one-shot claims 2 GB",
         Bytes().str("FORM").be32(52).str("8SVX").str("VHDR").be32(20).be32(0x7FFFFFFF).be32(0)
             .be32(0).be16(8000).u8(1).u8(0).be32(0x10000).str("BODY").be32(huge).zeros(4).data},
        {"8svx delta-compressed body claims 2 GB",
         Bytes().str("FORM").be32(52).str("8SVX").str("VHDR").be32(20).be32(0x7FFFFFFF).be32(0)
             .be32(0).be16(8000).u8(1).u8(1).be32(0x10000).str("BODY").be32(huge).zeros(4).data},
        {"matlab 2^31 rows of doubles",
         Bytes().le32(0).le32(0x7FFFFFFF).le32(1).le32(0).le32(5).str("data").u8(0).zeros(16).data},
        {"matlab rate matrix then 2^31 stereo 16-bit columns",
         Bytes().le32(0).le32(1).le32(1).le32(0).le32(11).str("samplerate").u8(0).leDouble(8000)
             .le32(30).le32(2).le32(0x7FFFFFFF).le32(0).le32(5).str("data").u8(0).zeros(8).data},
        {"matlab big-endian 2^31 rows",
         Bytes().be32(1000).be32(0x7FFFFFFF).be32(1).be32(0).be32(5).str("data").u8(0).zeros(16).data},
        {"matlab name length 2 GB",
         Bytes().le32(0).le32(1).le32(1).le32(0).le32(11).str("samplerate").u8(0).leDouble(8000)
             .le32(0).le32(100).le32(1).le32(0).le32(huge).str("x").data},
        // Read through libsndfile: headers that state far more samples than follow.
        {"flac stream info claims 2^36 frames",
         Bytes().str("fLaC").u8(0x80).u8(0).u8(0).u8(34).be16(4096).be16(4096).zeros(6)
             .bytes({0x0A, 0xC4, 0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).zeros(16)
             .bytes({0xFF, 0xF8, 0x69, 0x18, 0x00, 0x00}).zeros(30).data},
        {"aiff comm claims 2^31 frames",
         Bytes().str("FORM").be32(46 + 16).str("AIFF").str("COMM").be32(18).be16(2).be32(0x7FFFFFFF).be16(16)
             .bytes({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}).str("SSND").be32(8 + 16).zeros(8).zeros(16).data},
        {"ogg page without a stream", Bytes().str("OggS").u8(0).u8(2).zeros(8).le32(1).le32(0).le32(0).u8(1).u8(30)
                                          .u8(1).str("vorbis").zeros(23).data},
    };
}

// Every reader is tried on every case at both widths, whether or not the case is of its format, so
// each reader also meets files of other kinds; then the opener is tried on the same file through
// detection.
TEST(HostileInputTest, EveryReaderRefusesWithAKnownCodeWithoutHugeAllocations)
{
    TempDir dir;
    // The override lasts for the test and caps allocations through the services at 1 MiB (1 << 20
    // = 1048576 bytes), so a reader that sized a buffer from a 2 GB claim would end with NoMemory,
    // which the checks below reject.
    ServicesOverride limit;
    // Each file is under 200 bytes; nothing honest needs more than this to read one.
    limit->allocationLimit = 1 << 20;
    using Reader = void (*)(Sound&, const std::string&);
    // All six readers share one signature, so a plain function pointer holds each; the label goes
    // into the trace.
    const std::pair<const char*, Reader> readers[] = {
        {"wave", &WaveFile::read}, {"voc", &VocFile::read}, {"sun", &SunFile::read},
        {"8svx", &Svx8File::read}, {"matlab", &MatlabFile::read}, {"libsndfile", &SndfileFile::read}};
    for (const HostileFile& file : hostileFiles()) {
        SCOPED_TRACE(file.name);
        // The Matlab reader looks only at *.mat files; the others ignore the name.
        const auto path = dir / "hostile.mat";
        writeFile(path, file.bytes);
        for (SampleWidth width : {SampleWidth::Bits8, SampleWidth::Bits16}) {
            SCOPED_TRACE(width == SampleWidth::Bits8 ? "8-bit" : "16-bit");
            for (const auto& [name, read] : readers) {
                SCOPED_TRACE(name);
                // readWith runs one reader on the path at this width and returns the Sound it
                // filled, even when the read failed.
                auto sound = readWith(read, path, width);
                // Codes run from 0 for success up to 11; anything above is not a code the program
                // knows.
                EXPECT_LE(sound->error, 11);
                // Refusing with NoMemory would mean the reader asked for what the header claimed
                // rather than what the file holds.
                EXPECT_NE(sound->error, LoadError::NoMemory);
                // A reader may instead read what is really there; then the decoded frames may take
                // at most four times the file's size, e.g. 600 bytes for a 150-byte file. The cast
                // makes the product a size_t.
                if (sound->error == 0) {
                    EXPECT_LE(static_cast<std::size_t>(sound->frameCount) * sound->frameBytes(),
                              4 * file.bytes.size());
                }
            }
            // The opener runs detection on the same file at the same width.
            OpenResult opened = openSoundFile(path.string(), width);
            // Exactly one outcome is allowed: a sound, failed or not, with no request for raw
            // parameters, or no sound and such a request.
            if (opened.sound) {
                EXPECT_FALSE(opened.needsRawParameters);
                EXPECT_LE(opened.sound->error, 11);
                EXPECT_NE(opened.sound->error, LoadError::NoMemory);
            } else {
                EXPECT_TRUE(opened.needsRawParameters);
            }
        }
    }
}

}  // namespace
}  // namespace sonorell
