// The block edits: what each leaves in the sound, its markers and view, its messages,
// its failures, and that the undo store gives back exactly the sound it started from.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "program/settings.h"
#include "core/byte_io.h"
#include "core/sound.h"
#include "edit/clipboard_check.h"
#include "edit/clipboard_image.h"
#include "edit/edit_ops.h"
#include "edit/undo_store.h"
#include "support/fakes.h"

namespace sonorell {
namespace {

// With detailed messages off, Paste gives this one text for both an unusable image and a memory
// shortage.
constexpr std::string_view kPasteFailure =
    "Insufficient memory for paste or wave in clipboard is in an unsupported format.";

using testing::blockBytes;
using testing::FakePlayer;
using testing::makeTestSound;
using testing::RecordingMessages;
using testing::RecordingProgress;
using testing::samplesOf;
using testing::TempDir;

constexpr auto W8 = SampleWidth::Bits8;
constexpr auto W16 = SampleWidth::Bits16;

// The stored values of the block: bytes 0..255 for 8 bits, signed values for 16.
std::vector<int32_t> stored(Sound& sound)
{
    // Reads 16-bit blocks as little-endian signed pairs and gives 8-bit blocks as their unsigned
    // bytes.
    const auto bytes = blockBytes(sound);
    std::vector<int32_t> out;
    if (sound.is16()) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<int16_t>(readLE16(&bytes[i])));
    } else {
        out.assign(bytes.begin(), bytes.end());
    }
    return out;
}

// A sound from stored values (bytes for 8 bits), markers over all of it, not modified.
std::unique_ptr<Sound> soundOf(SampleWidth width, int channels, int32_t rate, const std::vector<int32_t>& values)
{
    // Inverse of the 8-bit stored form: byte 10 becomes (10 - 128) × 256 = -30208, whose high byte
    // plus 128 is 10 again.
    std::vector<int32_t> as16;
    for (int32_t v : values) as16.push_back(width == W8 ? (v - 128) * 256 : v);
    return makeTestSound(width, channels, rate, as16);
}

// Distinct, non-silent values, frame by frame.
std::unique_ptr<Sound> ramp(SampleWidth width, int channels, int32_t frames, int32_t rate = 11025)
{
    std::vector<int32_t> v;
    // 769 shares no factor with 60000, so the first 60000 values are all different; they run from
    // -29744 to 30255.
    for (int32_t i = 0; i < frames * channels; ++i) v.push_back(((i * 769 + 300) % 60000) - 30000 + 256);
    return makeTestSound(width, channels, rate, v);
}

// A PCM WAVE image with samples of 1, 2 or 3 bytes given as signed (or, for 8 bits,
// unsigned) integers.
std::vector<uint8_t> pcmImage(int bits, int channels, uint32_t rate, const std::vector<int32_t>& samples)
{
    // Bytes per sample are rounded up: 12 bits take 2, 24 bits take 3.
    const int bytes = (bits + 7) / 8;
    const auto dataLength = static_cast<uint32_t>(samples.size() * static_cast<std::size_t>(bytes));
    // Zero-filled, so the pad byte of an odd-length data chunk is 0.
    std::vector<uint8_t> out(44 + dataLength + (dataLength & 1), 0);
    std::memcpy(out.data(), "RIFF", 4);
    writeLE32(&out[4], static_cast<uint32_t>(out.size() - 8));
    std::memcpy(&out[8], "WAVEfmt ", 8);
    writeLE32(&out[16], 16);
    writeLE16(&out[20], 1);
    writeLE16(&out[22], static_cast<uint16_t>(channels));
    writeLE32(&out[24], rate);
    // Byte rate and block align both derive from channels × bytes per sample.
    writeLE32(&out[28], rate * static_cast<uint32_t>(channels * bytes));
    writeLE16(&out[32], static_cast<uint16_t>(channels * bytes));
    writeLE16(&out[34], static_cast<uint16_t>(bits));
    std::memcpy(&out[36], "data", 4);
    writeLE32(&out[40], dataLength);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Each sample is truncated to its low bytes, little-endian: 0x123456 in 24 bits gives 56
        // 34 12, and -1 gives FF FF FF.
        const auto v = static_cast<uint32_t>(samples[i]);
        for (int b = 0; b < bytes; ++b) out[44 + i * bytes + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    return out;
}

// Everything of a sound that an edit and its undo touch.
struct State {
    // The block's bytes plus every field an edit may change, so that undo can be checked against
    // all of them.
    std::vector<uint8_t> bytes;
    int32_t frames, start, finish, viewStart, viewEnd, rate;
    uint16_t mode;
    bool modified;
};

State stateOf(Sound& s)
{
    return {blockBytes(s), s.frameCount, s.startMarker, s.finishMarker, s.viewStart, s.viewEnd,
            s.sampleRate, s.channelMode, s.modified};
}

void expectState(Sound& sound, const State& want)
{
    // Compares field by field, so a failure names the field that differs.
    const State got = stateOf(sound);
    EXPECT_EQ(got.frames, want.frames);
    EXPECT_EQ(got.bytes, want.bytes);
    EXPECT_EQ(got.start, want.start);
    EXPECT_EQ(got.finish, want.finish);
    EXPECT_EQ(got.viewStart, want.viewStart);
    EXPECT_EQ(got.viewEnd, want.viewEnd);
    EXPECT_EQ(got.rate, want.rate);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.modified, want.modified);
}

// A real undo store in a temporary folder, the message and progress recorders.
class EditOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings and undo files live in the fixture's temporary folder.
        settings_ = std::make_unique<SettingsStore>(dir_ / "sonorell.ini");
        UndoStore::Options options;
        options.tempDirectory = dir_.path();
        // `io_` is null here; a subclass sets it before calling this SetUp, as the store takes it
        // when created.
        options.io = io_;
        store_ = UndoStore::create(*settings_, nullptr, options);
        // A store that cannot be created stops the test here.
        ASSERT_TRUE(store_);
        // Routes undo, messages and progress of the code under test to this fixture.
        services_->undo = store_.get();
        services_->allowUndo = true;
        services_->messages = &messages_;
        services_->progress = &progress_;
    }

    // Undo must give back exactly `before`.
    void expectUndoRestores(Sound& sound, const State& before)
    {
        // The latest snapshot must belong to this sound before it is restored.
        ASSERT_TRUE(store_->ownsSnapshot(sound));
        store_->restore(sound);
        expectState(sound, before);
        // `messages_` is not cleared by this check, so an empty list also means the edit itself
        // said nothing.
        EXPECT_TRUE(messages_.messages.empty());
    }

    // Declared first, so the folder exists before the store is built and is removed only after the
    // store is destroyed.
    TempDir dir_;
    UndoFileIo* io_ = nullptr;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<UndoStore> store_;
    RecordingMessages messages_;
    RecordingProgress progress_;
    // Declared last, so it is destroyed first and the services stop pointing at the store and
    // recorders before those go.
    ServicesOverride services_;
};

// ---------------------------------------------------------------- delete

struct DeleteCase {
    const char* name;
    SampleWidth width;
    int channels, mode;
    int32_t frames, start, finish, viewStart, viewEnd;
    int32_t wantFrames, wantStart, wantFinish, wantViewStart, wantViewEnd;
};

TEST_F(EditOpsTest, DeleteMarkersViewAndSamples)
{
    // Whole-sound deletes shrink the sound and put a two-frame block just before the cut: 10..19
    // of 100 leaves 90 frames with markers 8 and 9, and a view of 0..99 becomes 0..89. Where fewer
    // frames remain the markers shrink to 0, 0, and a view past the new end moves back to 48..49.
    // One-channel modes keep the length, markers and view.
    const DeleteCase cases[] = {
        {"10 to 19 of 100", W16, 1, 0, 100, 10, 19, 0, 99, 90, 8, 9, 0, 89},
        {"start 0", W8, 1, 0, 20, 0, 4, 0, 19, 15, 0, 1, 0, 14},
        {"start 1", W16, 1, 0, 20, 1, 4, 2, 10, 16, 1, 2, 2, 10},
        {"whole sound", W16, 2, 0, 10, 0, 9, 0, 9, 0, 0, 1, 0, 1},
        {"one frame left after start 1", W8, 1, 0, 3, 1, 2, 0, 2, 1, 0, 0, 0, 0},
        {"one frame left of two", W16, 2, 0, 2, 1, 1, 0, 1, 1, 0, 0, 0, 0},
        {"view start past the new end", W16, 1, 0, 100, 0, 49, 80, 99, 50, 0, 1, 48, 49},
        {"last two frames", W8, 2, 0, 10, 8, 9, 0, 9, 8, 6, 7, 0, 7},
        {"stereo left only", W16, 2, 1, 20, 5, 9, 0, 19, 20, 5, 9, 0, 19},
        {"stereo right only", W8, 2, 2, 20, 0, 3, 4, 12, 20, 0, 3, 4, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = ramp(c.width, c.channels, c.frames);
        ASSERT_TRUE(sound->setChannelMode(c.mode));
        sound->startMarker = c.start;
        sound->finishMarker = c.finish;
        sound->viewStart = c.viewStart;
        sound->viewEnd = c.viewEnd;
        const State before = stateOf(*sound);
        const auto old = samplesOf(*sound);

        ASSERT_TRUE(deleteCommand(*sound));
        EXPECT_EQ(sound->frameCount, c.wantFrames);
        EXPECT_EQ(sound->startMarker, c.wantStart);
        EXPECT_EQ(sound->finishMarker, c.wantFinish);
        EXPECT_EQ(sound->viewStart, c.wantViewStart);
        EXPECT_EQ(sound->viewEnd, c.wantViewEnd);
        EXPECT_TRUE(sound->modified);

        // The samples: the block removed from every channel (mode 0), or from the edited
        // channel only, whose tail falls silent.
        const int32_t length = c.finish - c.start + 1;
        std::vector<int32_t> want = old;
        for (int ch = 0; ch < c.channels; ++ch) {
            if (c.mode != 0 && ch != c.mode - 1) continue;
            // In each edited channel every frame from the start takes the value `length` frames
            // later, and the tail, which has none, becomes 0.
            for (int32_t f = c.start; f < c.frames; ++f) {
                const int32_t from = f + length;
                want[static_cast<std::size_t>(f * c.channels + ch)] =
                    from < c.frames ? old[static_cast<std::size_t>(from * c.channels + ch)] : 0;
            }
        }
        // Only a whole-sound delete shortens the sound.
        if (c.mode == 0) want.resize(static_cast<std::size_t>(c.wantFrames * c.channels));
        EXPECT_EQ(samplesOf(*sound), want);
        EXPECT_TRUE(messages_.messages.empty());

        expectUndoRestores(*sound, before);
    }
}

TEST_F(EditOpsTest, EmptySoundRefusesBlockEdits)
{
    auto sound = ramp(W16, 1, 4);
    // Deleting every frame gives an empty sound to test the block edits on.
    ASSERT_TRUE(deleteBlock(*sound));
    ASSERT_EQ(sound->frameCount, 0);
    const State empty = stateOf(*sound);

    // Delete refuses with no message, while trim reports success and changes nothing; the three
    // messages come from copy, cut and mix only.
    EXPECT_FALSE(deleteCommand(*sound));
    EXPECT_TRUE(trimCommand(*sound));
    expectState(*sound, empty);
    EXPECT_FALSE(copyCommand(*sound));
    EXPECT_FALSE(cutCommand(*sound));
    EXPECT_FALSE(mixCommand(*sound, pcmImage(16, 1, 11025, {5, 6}), 100));
    expectState(*sound, empty);
    ASSERT_EQ(messages_.messages.size(), 3u);
    EXPECT_EQ(messages_.messages[0].caption, "Copy");
    EXPECT_EQ(messages_.messages[0].text, "Insufficient memory for copy.");
    EXPECT_EQ(messages_.messages[1].caption, "Cut");
    EXPECT_EQ(messages_.messages[1].text, "Insufficient memory for cut.");
    EXPECT_EQ(messages_.messages[2].caption, "Mix");
    EXPECT_EQ(messages_.messages[2].icon, MessageIcon::Exclamation);
}

TEST_F(EditOpsTest, PasteAndInsertRefillAnEmptySound)
{
    auto sound = ramp(W16, 1, 4);
    ASSERT_TRUE(deleteBlock(*sound));
    // On an empty sound the paste becomes the whole sound, with markers over the pasted frames.
    ASSERT_TRUE(pasteCommand(*sound, pcmImage(16, 1, 11025, {7, 8, 9})));
    EXPECT_EQ(stored(*sound), (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(sound->startMarker, 0);
    EXPECT_EQ(sound->finishMarker, 2);

    auto other = ramp(W8, 2, 3);
    ASSERT_TRUE(deleteBlock(*other));
    // Inserting one frame into an empty sound must leave the block inside it and the view end at
    // or before frame 0.
    ASSERT_TRUE(insertSilence(*other, 1));
    EXPECT_EQ(other->frameCount, 1);
    EXPECT_TRUE(other->blockInside());
    EXPECT_LE(other->viewEnd, 0);
}

// ---------------------------------------------------------------- cut and copy

TEST_F(EditOpsTest, CutIsCopyThenDelete)
{
    auto sound = ramp(W16, 2, 30);
    sound->startMarker = 5;
    sound->finishMarker = 14;
    // Copying does not mark the sound modified.
    const auto copied = copyCommand(*sound);
    ASSERT_TRUE(copied);
    EXPECT_FALSE(sound->modified);
    const State before = stateOf(*sound);
    const auto cut = cutCommand(*sound);
    ASSERT_TRUE(cut);
    // The cut's image must match the copy's byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(cut->data(), cut->data() + cut->size()),
              std::vector<uint8_t>(copied->data(), copied->data() + copied->size()));
    // 30 frames less the 10 of frames 5..14 leave 20.
    EXPECT_EQ(sound->frameCount, 20);
    expectUndoRestores(*sound, before);
}

TEST_F(EditOpsTest, CutThatCannotMakeTheImageDeletesNothing)
{
    auto sound = ramp(W8, 1, 30);
    sound->startMarker = 5;
    const State before = stateOf(*sound);
    // A 10-byte cap leaves no room for the image of 25 frames.
    services_->allocationLimit = 10;
    EXPECT_FALSE(cutCommand(*sound));
    expectState(*sound, before);
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text, "Insufficient memory for cut.");
    // A failed cut takes no snapshot, so undo cannot point at a sound that never changed.
    EXPECT_FALSE(store_->hasSnapshot());
}

// ---------------------------------------------------------------- trim

struct TrimCase {
    const char* name;
    SampleWidth width;
    int channels, mode;
    int32_t frames, start, finish;
};

TEST_F(EditOpsTest, TrimKeepsOnlyTheBlock)
{
    const TrimCase cases[] = {
        {"10 to 19 of 100", W16, 1, 0, 100, 10, 19},
        {"whole sound", W8, 2, 0, 12, 0, 11},
        {"first frame", W16, 2, 0, 12, 0, 0},
        {"last frame", W8, 1, 0, 12, 11, 11},
        {"right only", W16, 2, 2, 40, 10, 19},
        {"left only, block at the end", W8, 2, 1, 40, 30, 39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = ramp(c.width, c.channels, c.frames);
        ASSERT_TRUE(sound->setChannelMode(c.mode));
        sound->startMarker = c.start;
        sound->finishMarker = c.finish;
        // A nonzero view start shows that a whole-sound trim resets the view to 0.
        sound->viewStart = 3;
        const State before = stateOf(*sound);
        const auto old = samplesOf(*sound);

        ASSERT_TRUE(trimCommand(*sound));
        EXPECT_TRUE(sound->modified);
        const int32_t length = c.finish - c.start + 1;
        if (c.mode == 0) {
            // A whole-sound trim keeps only the block, with markers and view over all of it.
            EXPECT_EQ(sound->frameCount, length);
            EXPECT_EQ(sound->startMarker, 0);
            EXPECT_EQ(sound->finishMarker, length - 1);
            EXPECT_EQ(sound->viewStart, 0);
            EXPECT_EQ(sound->viewEnd, length - 1);
            const std::vector<int32_t> want(old.begin() + c.start * c.channels,
                                            old.begin() + (c.finish + 1) * c.channels);
            EXPECT_EQ(samplesOf(*sound), want);
        } else {
            // A one-channel trim keeps length and markers and silences that channel outside the
            // block.
            EXPECT_EQ(sound->frameCount, c.frames);
            EXPECT_EQ(sound->startMarker, c.start);
            EXPECT_EQ(sound->finishMarker, c.finish);
            std::vector<int32_t> want = old;
            for (int32_t f = 0; f < c.frames; ++f) {
                // In a stereo sound, channel `mode - 1` of frame f is at index f × 2 + mode - 1.
                if (f < c.start || f > c.finish) want[static_cast<std::size_t>(f * 2 + c.mode - 1)] = 0;
            }
            EXPECT_EQ(samplesOf(*sound), want);
        }
        expectUndoRestores(*sound, before);
    }
}

// ---------------------------------------------------------------- insert

struct InsertCase {
    const char* name;
    SampleWidth width;
    int channels, mode;
    int32_t rate;
    double seconds;
    int32_t start, finish;
    int32_t wantInserted, wantFinish;
};

TEST_F(EditOpsTest, InsertSpaceBySeconds)
{
    // 0.001 s gives 11 frames at 11025 and 8 at 8000. The finish marker then closes the silence at
    // start + n - 1 (4 + 11 - 1 = 14), but with one frame inserted it stays where it was (6).
    const InsertCase cases[] = {
        {"1 ms at 11025", W16, 1, 0, 11025, 0.001, 4, 6, 11, 14},
        {"1 ms at 8000", W8, 2, 0, 8000, 0.001, 0, 9, 8, 7},
        {"one frame keeps the finish marker", W16, 1, 0, 11025, 0.0001, 4, 6, 1, 6},
        {"at the last frame", W8, 1, 0, 8000, 0.0005, 19, 19, 4, 22},
        {"left only", W16, 2, 1, 8000, 0.001, 5, 5, 8, 12},
        {"right only", W8, 2, 2, 8000, 0.001, 0, 3, 8, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = ramp(c.width, c.channels, 20, c.rate);
        ASSERT_TRUE(sound->setChannelMode(c.mode));
        sound->startMarker = c.start;
        sound->finishMarker = c.finish;
        const State before = stateOf(*sound);
        const auto old = samplesOf(*sound);

        ASSERT_TRUE(insertSpaceCommand(*sound, c.seconds));
        const int32_t n = c.wantInserted;
        // Every mode lengthens the whole sound, even when one channel is edited.
        EXPECT_EQ(sound->frameCount, 20 + n);
        EXPECT_EQ(sound->startMarker, c.start);
        EXPECT_EQ(sound->finishMarker, c.wantFinish);
        EXPECT_TRUE(sound->modified);
        // Edited channels: silence at the start marker, the rest moved right. Other
        // channel: where it was, silence at the end.
        std::vector<int32_t> want(static_cast<std::size_t>((20 + n) * c.channels), 0);
        for (int ch = 0; ch < c.channels; ++ch) {
            const bool edited = c.mode == 0 || ch == c.mode - 1;
            for (int32_t f = 0; f < 20; ++f) {
                // In edited channels frames from the start marker move right by n; every other
                // frame keeps its index, and the unedited channel's new tail stays 0.
                const int32_t to = edited && f >= c.start ? f + n : f;
                want[static_cast<std::size_t>(to * c.channels + ch)] = old[static_cast<std::size_t>(f * c.channels + ch)];
            }
        }
        EXPECT_EQ(samplesOf(*sound), want);
        expectUndoRestores(*sound, before);
    }
}

TEST_F(EditOpsTest, InsertRefusesBadTimesAndReportsShortage)
{
    auto sound = ramp(W16, 1, 20);
    const State before = stateOf(*sound);
    // A count of 0 succeeds and changes nothing; a negative count, negative or NaN seconds, and
    // 1e12 seconds (far past any 32-bit frame count) are refused.
    EXPECT_TRUE(insertSilence(*sound, 0));
    EXPECT_FALSE(insertSilence(*sound, -3));
    EXPECT_FALSE(insertSilenceSeconds(*sound, -1.0));
    EXPECT_FALSE(insertSilenceSeconds(*sound, std::nan("")));
    EXPECT_FALSE(insertSilenceSeconds(*sound, 1e12));
    expectState(*sound, before);

    // Capping allocation at the sound's current size leaves no room to grow it.
    services_->allocationLimit = sound->blockBytes();
    EXPECT_FALSE(insertSpaceCommand(*sound, 0.01));
    expectState(*sound, before);
    EXPECT_FALSE(store_->hasSnapshot());
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Insert");
    EXPECT_EQ(messages_.messages[0].text, "Insufficient memory for insert.");
}

// ---------------------------------------------------------------- paste

struct PasteCase {
    const char* name;
    int imageBits, imageChannels;
    std::vector<int32_t> image;  // two frames (bytes 0..255 for 8 bits)
    SampleWidth width;
    int channels, mode;
    std::vector<int32_t> old;   // one frame, stored values
    std::vector<int32_t> want;  // three frames, stored values
};

TEST_F(EditOpsTest, PasteConvertsWidthsAndChannels)
{
    // 8-bit 200 becomes (200 - 128) × 256 = 18432. Stereo into mono takes the truncated mean: high
    // bytes plus 128 of 0x1234 and 0x5678 are 146 and 214, mean 180; 109 and 0 give 54. In a
    // one-channel mode the other channel keeps its frames and its new tail is silence, 0 for 16
    // bits and 128 for 8. 24-bit samples use their top two bytes: 0x123456 gives 0x1234.
    const PasteCase cases[] = {
        {"8 mono -> 8 mono", 8, 1, {200, 0}, W8, 1, 0, {10}, {200, 0, 10}},
        {"8 mono -> 16 mono", 8, 1, {200, 0}, W16, 1, 0, {-7}, {18432, -32768, -7}},
        {"8 mono -> 8 stereo", 8, 1, {200, 0}, W8, 2, 0, {10, 20}, {200, 200, 0, 0, 10, 20}},
        {"8 mono -> 16 stereo left", 8, 1, {200, 0}, W16, 2, 1, {-7, 9}, {18432, 9, -32768, 0, -7, 0}},
        {"16 stereo -> 8 mono: mean of the high bytes", 16, 2, {0x1234, 0x5678, -0x1234, -32768}, W8, 1, 0,
         {10}, {180, 54, 10}},
        {"16 stereo -> 16 mono", 16, 2, {0x1234, 0x5678, -0x1234, -32768}, W16, 1, 0, {-7}, {13398, -18714, -7}},
        {"16 stereo -> 16 mono, loud", 16, 2, {32767, 32767, -32768, -32768}, W16, 1, 0, {-7},
         {32767, -32768, -7}},
        {"16 stereo -> 16 stereo right", 16, 2, {0x1234, 0x5678, -0x1234, -32768}, W16, 2, 2, {-7, 9},
         {-7, 0x5678, 0, -32768, 0, 9}},
        {"16 stereo -> 8 stereo", 16, 2, {0x1234, 0x5678, -0x1234, -32768}, W8, 2, 0, {10, 20},
         {146, 214, 109, 0, 10, 20}},
        {"16 mono -> 8 stereo right", 16, 1, {-1, 256}, W8, 2, 2, {10, 20}, {10, 127, 128, 129, 128, 20}},
        {"24 mono -> 16 mono: top bytes", 24, 1, {0x123456, -1}, W16, 1, 0, {-7}, {0x1234, -1, -7}},
        {"24 mono -> 8 mono", 24, 1, {0x123456, -1}, W8, 1, 0, {10}, {146, 127, 10}},
        {"8 stereo -> 8 mono", 8, 2, {255, 0, 101, 100}, W8, 1, 0, {10}, {127, 100, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `soundOf` puts the markers over all of the one old frame, so the paste lands at frame 0
        // and pushes the old frame to the end.
        auto sound = soundOf(c.width, c.channels, 11025, c.old);
        ASSERT_TRUE(sound->setChannelMode(c.mode));
        const State before = stateOf(*sound);
        ASSERT_TRUE(pasteCommand(*sound, pcmImage(c.imageBits, c.imageChannels, 11025, c.image)));
        EXPECT_EQ(stored(*sound), c.want);
        EXPECT_EQ(sound->startMarker, 0);
        EXPECT_EQ(sound->finishMarker, 1);
        EXPECT_TRUE(sound->modified);
        expectUndoRestores(*sound, before);
    }
}

TEST_F(EditOpsTest, PasteConvertsRates)
{
    // 100 frames at 22050 into 60 frames at 11025, at frame 30.
    std::vector<int32_t> clip;
    for (int i = 0; i < 100; ++i) clip.push_back(1000 + i);
    auto sound = ramp(W16, 1, 60);
    sound->startMarker = 30;
    sound->finishMarker = 40;
    const auto old = stored(*sound);
    const State before = stateOf(*sound);
    ASSERT_TRUE(pasteCommand(*sound, pcmImage(16, 1, 22050, clip)));
    ASSERT_EQ(sound->frameCount, 110);
    const auto now = stored(*sound);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(now[static_cast<std::size_t>(i)], old[static_cast<std::size_t>(i)]);
    for (int k = 0; k < 50; ++k) EXPECT_EQ(now[static_cast<std::size_t>(30 + k)], 1000 + 2 * k);
    // The old frames from 30 on move 50 places right.
    for (int i = 30; i < 60; ++i) EXPECT_EQ(now[static_cast<std::size_t>(50 + i)], old[static_cast<std::size_t>(i)]);
    EXPECT_EQ(sound->startMarker, 30);
    // The new block covers the 50 pasted frames, 30..79.
    EXPECT_EQ(sound->finishMarker, 79);
    // The progress recorder must show a begin ('b') captioned "Pasting" first and an end ('e')
    // last.
    ASSERT_GE(progress_.events.size(), 2u);
    EXPECT_EQ(progress_.events.front().kind, 'b');
    EXPECT_EQ(progress_.events.front().caption, "Pasting");
    EXPECT_EQ(progress_.events.back().kind, 'e');
    expectUndoRestores(*sound, before);

    // 3 frames at 8000 into 22050: 8 frames, taking 0, 0, 0, 1, 1, 1, 2, 2.
    auto up = soundOf(W16, 1, 22050, {-1});
    ASSERT_TRUE(pasteCommand(*up, pcmImage(16, 1, 8000, {10, 11, 12})));
    EXPECT_EQ(stored(*up), (std::vector<int32_t>{10, 10, 10, 11, 11, 11, 12, 12, -1}));
}

TEST_F(EditOpsTest, PasteFailuresLeaveTheSoundAlone)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        int32_t soundRate;
        std::size_t allocationLimit;  // 0: unlimited
        std::string_view text;
    } cases[] = {
        {"compressed image", [] {
             auto i = pcmImage(16, 1, 8000, {1, 2});
             // Turns the format tag from 1 (PCM) into 2.
             writeLE16(&i[20], 2);
             return i;
         }(), 8000, 0, kPasteFailure},
        {"not an image", {'R', 'I', 'F', 'F'}, 8000, 0, kPasteFailure},
        // The length limit is no shortage of memory, and the message says so.
        {"frame count past 32 bits", pcmImage(8, 1, 1000, std::vector<int32_t>(1000, 1)), 0x7FFFFFFF, 0,
         kSoundTooLongText},
        {"no memory to grow", pcmImage(16, 2, 8000, std::vector<int32_t>(64, 1)), 8000, 1, kPasteFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.messages.clear();
        auto sound = ramp(W16, 2, 10, c.soundRate);
        sound->startMarker = 3;
        const State before = stateOf(*sound);
        ServicesOverride limit;
        // Any nonzero limit caps allocation at the sound's current size, leaving no room to grow
        // it.
        if (c.allocationLimit != 0) limit->allocationLimit = sound->blockBytes();
        EXPECT_FALSE(pasteCommand(*sound, c.image));
        expectState(*sound, before);
        // No failure leaves a snapshot behind.
        EXPECT_FALSE(store_->hasSnapshot());
        ASSERT_EQ(messages_.messages.size(), 1u);
        EXPECT_EQ(messages_.messages[0].caption, "Paste");
        EXPECT_EQ(messages_.messages[0].text, c.text);
    }
}

// An insertion that would pass 2^31 - 1 frames says the sound would be too long.
TEST_F(EditOpsTest, InsertPastTheLengthLimitSaysTooLong)
{
    auto sound = ramp(W16, 1, 10, 0x7FFFFFFF);
    const State before = stateOf(*sound);
    // 2 s at 2^31 - 1 Hz is about 4.3 billion frames.
    EXPECT_FALSE(insertSpaceCommand(*sound, 2.0));
    expectState(*sound, before);
    EXPECT_FALSE(store_->hasSnapshot());
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Insert");
    EXPECT_EQ(messages_.messages[0].text, kSoundTooLongText);
}

TEST_F(EditOpsTest, PasteOfLessThanHalfAFrameChangesNothing)
{
    auto sound = ramp(W16, 1, 10, 8000);
    const State before = stateOf(*sound);
    // round(8000 / 44100) = round(0.18) = 0 frames, so the paste succeeds and leaves even the
    // modified flag untouched.
    EXPECT_TRUE(pasteCommand(*sound, pcmImage(16, 1, 44100, {5})));  // 0.18 frames
    expectState(*sound, before);
}

// ---------------------------------------------------------------- mix

struct MixCase {
    const char* name;
    int imageBits, imageChannels;
    std::vector<int32_t> image;  // two frames
    SampleWidth width;
    int channels, mode;
    int32_t percent;
    std::vector<int32_t> old;   // two frames, stored values
    std::vector<int32_t> want;
};

TEST_F(EditOpsTest, MixAddsConvertedScaledValues)
{
    // Mix adds each converted value scaled by percent, truncating toward zero, then limits the
    // sum. 8-bit 200 → 72, plus 138 - 128 = 10 gives 210; at 50 % 36 gives 174. A stereo image
    // into mono uses the truncated mean: (1001 + 2000) / 2 = 1500 and (-3 + 0) / 2 = -1. At 999 %
    // the value 1 becomes 9.99, so 9, and 128 + 9 = 137.
    const MixCase cases[] = {
        {"200% clamps before the sum", 16, 1, {20000, -20000}, W16, 1, 0, 200, {5000, -5000}, {32767, -32768}},
        {"16 -> 16 at 100%", 16, 1, {20000, 100}, W16, 1, 0, 100, {5000, 0}, {25000, 100}},
        {"8 -> 8", 8, 1, {200, 0}, W8, 1, 0, 100, {138, 128}, {210, 0}},
        {"8 -> 8 at 50%", 8, 1, {200, 0}, W8, 1, 0, 50, {138, 128}, {174, 64}},
        {"8 -> 8 at 0%", 8, 1, {200, 0}, W8, 1, 0, 0, {138, 128}, {138, 128}},
        {"8 -> 16", 8, 1, {255, 0}, W16, 1, 0, 100, {0, 0}, {32512, -32768}},
        {"16 -> 8", 16, 1, {-257, 32767}, W8, 1, 0, 100, {128, 128}, {126, 255}},
        {"16 stereo -> 16 mono", 16, 2, {1001, 2000, -3, 0}, W16, 1, 0, 100, {0, 0}, {1500, -1}},
        {"16 stereo -> 16 mono at 50%", 16, 2, {1001, 2000, -3, 0}, W16, 1, 0, 50, {0, 0}, {750, 0}},
        {"16 mono -> 16 stereo", 16, 1, {100, -100}, W16, 2, 0, 100, {1, 2, 3, 4}, {101, 102, -97, -96}},
        {"16 stereo -> 16 stereo right", 16, 2, {100, 200, 300, 400}, W16, 2, 2, 100, {1, 2, 3, 4},
         {1, 202, 3, 404}},
        {"8 stereo -> 8 stereo left", 8, 2, {138, 148, 118, 108}, W8, 2, 1, 100, {128, 128, 130, 130},
         {138, 128, 120, 130}},
        {"999%", 8, 1, {129, 127}, W8, 1, 0, 999, {128, 128}, {137, 119}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = soundOf(c.width, c.channels, 11025, c.old);
        ASSERT_TRUE(sound->setChannelMode(c.mode));
        const State before = stateOf(*sound);
        ASSERT_TRUE(mixCommand(*sound, pcmImage(c.imageBits, c.imageChannels, 11025, c.image), c.percent));
        EXPECT_EQ(stored(*sound), c.want);
        EXPECT_TRUE(sound->modified);
        expectUndoRestores(*sound, before);
    }
}

struct MixFlagCase {
    const char* name;
    bool outside;
    int32_t frames, start, finish, imageFrames;
    int32_t wantFrames, wantLastMixed;
};

TEST_F(EditOpsTest, MixAndTheModifyOutsideBlockFlag)
{
    // With the flag off the mix covers start to finish and no more (2..4 of a 6-frame image). With
    // it on, the mix runs the image's length from the start marker (2..7, or only 2..4 for a
    // 3-frame image), growing the sound when that passes its end: 90 + 30 gives 120 frames.
    const MixFlagCase cases[] = {
        {"off: stops at the finish marker", false, 10, 2, 4, 6, 10, 4},
        {"on: runs its whole length", true, 10, 2, 4, 6, 10, 7},
        {"on: grows the sound", true, 100, 90, 95, 30, 120, 119},
        {"off: never grows", false, 100, 90, 99, 30, 100, 99},
        {"on: shorter than the block", true, 10, 2, 8, 3, 10, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = ramp(W16, 1, c.frames);
        sound->startMarker = c.start;
        sound->finishMarker = c.finish;
        sound->modifyOutsideBlock = c.outside;
        const auto old = stored(*sound);
        const State before = stateOf(*sound);
        ASSERT_TRUE(mixCommand(*sound, pcmImage(16, 1, 11025, std::vector<int32_t>(static_cast<std::size_t>(c.imageFrames), 100)), 100));
        EXPECT_EQ(sound->frameCount, c.wantFrames);
        EXPECT_EQ(sound->startMarker, c.start);
        EXPECT_EQ(sound->finishMarker, c.finish);
        const auto now = stored(*sound);
        for (int32_t f = 0; f < c.wantFrames; ++f) {
            // Frames added past the old end start at 0, so after the mix they hold 100.
            const int32_t was = f < c.frames ? old[static_cast<std::size_t>(f)] : 0;
            const bool mixed = f >= c.start && f <= c.wantLastMixed;
            EXPECT_EQ(now[static_cast<std::size_t>(f)], mixed ? was + 100 : was) << "frame " << f;
        }
        ASSERT_GE(progress_.events.size(), 2u);
        EXPECT_EQ(progress_.events.front().caption, "Mixing");
        // Cleared so the next case checks only its own progress events.
        progress_.events.clear();
        expectUndoRestores(*sound, before);
    }
}

TEST_F(EditOpsTest, MixFailures)
{
    auto sound = ramp(W8, 2, 10);
    sound->startMarker = 8;
    const State before = stateOf(*sound);
    // Percent 1000 and -1 lie outside the accepted range; 999 is accepted above.
    EXPECT_FALSE(mixCommand(*sound, pcmImage(8, 1, 11025, {1, 2}), 1000));
    EXPECT_FALSE(mixCommand(*sound, pcmImage(8, 1, 11025, {1, 2}), -1));
    EXPECT_FALSE(mixCommand(*sound, pcmImage(8, 3, 11025, {1, 2, 3}), 100));
    {
        ServicesOverride limit;
        // Capped at the sound's current size, this five-frame mix cannot get the memory it needs.
        limit->allocationLimit = sound->blockBytes();
        EXPECT_FALSE(mixCommand(*sound, pcmImage(8, 1, 11025, {1, 2, 3, 4, 5}), 100));
    }
    expectState(*sound, before);
    // A mix whose length in frames does not fit 32 bits.
    auto fast = ramp(W16, 1, 10, 0x7FFFFFFF);
    fast->startMarker = 5;  // 5 + 2^31 - 1 frames
    const State fastBefore = stateOf(*fast);
    EXPECT_FALSE(mixCommand(*fast, pcmImage(8, 1, 1000, std::vector<int32_t>(1000, 1)), 100));
    expectState(*fast, fastBefore);
    EXPECT_FALSE(store_->hasSnapshot());
    // The four refusals above say "insufficient memory or unsupported format"; only the over-long
    // mix says too long.
    ASSERT_EQ(messages_.messages.size(), 5u);
    for (const auto& m : messages_.messages) {
        EXPECT_EQ(m.caption, "Mix");
        const bool last = &m == &messages_.messages.back();
        EXPECT_EQ(m.text, last ? kSoundTooLongText
                               : "Insufficient memory for mix or wave in clipboard is in an unsupported format.");
    }
}

// ---------------------------------------------------------------- shared behaviour

// The undo file's writes fail; the user's answer to "Continue?" is No.
class FailingWrites final : public UndoFileIo {
public:
    // Every write to the undo file reports 0 bytes written.
    std::size_t write(int, const void*, std::size_t) override { return 0; }
};

class EditOpsRefusedSnapshot : public EditOpsTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which builds the store with this io.
        io_ = &failing_;
        EditOpsTest::SetUp();
    }
    FailingWrites failing_;
};

TEST_F(EditOpsRefusedSnapshot, RefusedSnapshotChangesNothing)
{
    struct Case {
        const char* name;
        int mode;
        bool (*run)(Sound&);
        bool result;
    } cases[] = {
        {"delete", 0, [](Sound& s) { return deleteBlock(s); }, false},
        {"delete, left only", 1, [](Sound& s) { return deleteBlock(s); }, false},
        {"trim", 0, [](Sound& s) { return trimToBlock(s); }, true},
        {"trim, right only", 2, [](Sound& s) { return trimToBlock(s); }, true},
        {"mix", 0, [](Sound& s) { return mixClipboard(s, pcmImage(16, 1, 8000, {1, 2, 3}), 100); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.messages.clear();
        auto sound = ramp(W16, 2, 20, 8000);
        ASSERT_TRUE(sound->setChannelMode(c.mode));
        sound->startMarker = 4;
        sound->finishMarker = 9;
        const State before = stateOf(*sound);
        EXPECT_EQ(c.run(*sound), c.result);
        expectState(*sound, before);
        // The edits add no message of their own to the undo store's.
        ASSERT_EQ(messages_.messages.size(), 1u);  // the undo store's own question, nothing more
        EXPECT_EQ(messages_.messages[0].caption, "Undo Error");
    }
}

TEST_F(EditOpsTest, EditsStopPlaybackOfTheirSound)
{
    FakePlayer player;
    services_->player = &player;
    struct Case {
        const char* name;
        bool (*run)(Sound&);
    } cases[] = {
        {"delete", [](Sound& s) { return deleteBlock(s); }},
        {"trim", [](Sound& s) { return trimToBlock(s); }},
        {"insert", [](Sound& s) { return insertSilence(s, 5); }},
        {"paste", [](Sound& s) { return pasteClipboard(s, pcmImage(16, 1, 11025, {1, 2})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sound = ramp(W16, 1, 20);
        sound->startMarker = 2;
        sound->finishMarker = 5;
        // Marks this sound as the one playing, so the edit must stop it.
        player.current = sound.get();
        player.playing = true;
        player.stops = 0;
        ASSERT_TRUE(c.run(*sound));
        EXPECT_FALSE(player.playing);
        // At least one stop must reach the player.
        EXPECT_GE(player.stops, 1);
        player.current = nullptr;
    }
}

TEST_F(EditOpsTest, CuePointsKeepTheirPositions)
{
    auto sound = ramp(W16, 1, 100);
    // Cue "a" at 50 sits past the deleted block and "b" at 5 before it.
    ASSERT_TRUE(sound->cues.add("a", "", 50));
    ASSERT_TRUE(sound->cues.add("b", "", 5));
    sound->startMarker = 10;
    sound->finishMarker = 19;
    ASSERT_TRUE(deleteBlock(*sound));
    ASSERT_TRUE(pasteClipboard(*sound, pcmImage(16, 1, 11025, {1, 2, 3})));
    ASSERT_TRUE(insertSilence(*sound, 7));
    ASSERT_EQ(sound->cues.count(), 2);
    // Delete, paste and insert all leave cue positions and their order as they were.
    EXPECT_EQ(sound->cues[0].position, 50);
    EXPECT_EQ(sound->cues[1].position, 5);
}

TEST_F(EditOpsTest, WithUndoOffNoSnapshotIsKept)
{
    auto sound = ramp(W16, 1, 30);
    sound->startMarker = 3;
    sound->finishMarker = 6;
    ASSERT_TRUE(deleteBlock(*sound));
    // With undo allowed the delete kept a snapshot.
    ASSERT_TRUE(store_->hasSnapshot());
    services_->allowUndo = false;
    ASSERT_TRUE(insertSilence(*sound, 4));
    EXPECT_FALSE(store_->hasSnapshot());  // the old one would now restore the wrong sound
}

TEST_F(EditOpsTest, SilenceRange)
{
    auto sound = ramp(W8, 2, 10);
    ASSERT_TRUE(sound->setChannelMode(2));
    const auto old = samplesOf(*sound);
    // A count of 0 succeeds without marking the sound modified; frames 8..10 pass the end of 10
    // frames, and a negative start or count is refused.
    EXPECT_TRUE(silenceRange(*sound, 3, 0));
    EXPECT_FALSE(sound->modified);
    EXPECT_FALSE(silenceRange(*sound, 8, 3));
    EXPECT_FALSE(silenceRange(*sound, -1, 2));
    EXPECT_FALSE(silenceRange(*sound, 2, -2));
    EXPECT_EQ(samplesOf(*sound), old);
    // In mode 2 only the right channel of frames 8 and 9, at indices 17 and 19, is silenced.
    ASSERT_TRUE(silenceRange(*sound, 8, 2));
    EXPECT_TRUE(sound->modified);
    auto want = old;
    want[17] = want[19] = 0;
    EXPECT_EQ(samplesOf(*sound), want);
    // No lock stays held afterward.
    EXPECT_EQ(sound->lockCount(), 0);
}

// ---------------------------------------------------------------- unusable clipboard audio

struct UnusableImage {
    const char* name;
    std::vector<uint8_t> image;
    std::string says;  // after "The sound on the clipboard "
};

// With "Detailed Messages", Paste and Mix of clipboard audio that holds nothing usable say
// what is wrong with it (never a silent no-op) and change nothing; with it off, the first
// release's behaviour stands (the tests above).
TEST_F(EditOpsTest, PasteAndMixNameWhatIsWrongWithUnusableClipboardAudio)
{
    services_->detailedMessages = true;
    // Patches the tag (byte 20), channels (22), block align (32) and bits (34) of a 16-bit mono
    // image.
    auto withFormat = [](uint16_t tag, uint16_t channels, uint16_t blockAlign, uint16_t bits) {
        std::vector<uint8_t> image = pcmImage(16, 1, 8000, {1, 2, 3, 4});
        writeLE16(&image[20], tag);
        writeLE16(&image[22], channels);
        writeLE16(&image[32], blockAlign);
        writeLE16(&image[34], bits);
        return image;
    };
    std::vector<uint8_t> noData = pcmImage(16, 1, 8000, {});
    // Renames the data chunk's id, so the image has no data chunk.
    std::memcpy(&noData[36], "junk", 4);
    const UnusableImage cases[] = {
        {"no frames", pcmImage(16, 1, 8000, {}), "holds no frames."},
        {"rate 0", pcmImage(16, 1, 0, {1, 2}), "has a sampling rate of 0 Hz; Paste and Mix take 1000 Hz or more."},
        {"an absurd rate", pcmImage(8, 1, 4000000000u, {1}),
         "holds 1 frame at 4000000000 Hz, not one frame at this sound's 11025 Hz."},
        {"not RIFF", {'h', 'e', 'l', 'l', 'o'}, "is not a RIFF WAVE image."},
        {"no format chunk", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
         "has a damaged header: its format chunk is missing or too short."},
        {"not PCM", withFormat(2, 1, 2, 16), "is not PCM (its format tag is 2)."},
        {"three channels", withFormat(1, 3, 6, 16), "has 3 channels; Paste and Mix take mono and stereo sounds."},
        {"four bits", withFormat(1, 1, 1, 4), "has samples of 4 bits; Paste and Mix take 8 to 32 bits."},
        {"a block size that does not fit", withFormat(1, 1, 3, 16),
         "has a damaged header: its block size does not fit its samples."},
        {"no data chunk", noData, "has a damaged header: it has no data chunk."},
    };
    for (const UnusableImage& c : cases) {
        SCOPED_TRACE(c.name);
        // Each image goes through both Paste and Mix, and the message caption must name the
        // command.
        for (const char* command : {"Paste", "Mix"}) {
            SCOPED_TRACE(command);
            auto sound = ramp(W16, 1, 10);
            const State before = stateOf(*sound);
            messages_.messages.clear();
            const bool done = std::string(command) == "Paste" ? pasteCommand(*sound, c.image)
                                                              : mixCommand(*sound, c.image, 100);
            EXPECT_FALSE(done);
            ASSERT_EQ(messages_.messages.size(), 1u);
            EXPECT_EQ(messages_.messages[0].caption, command);
            EXPECT_EQ(messages_.messages[0].text, "The sound on the clipboard " + c.says);
            expectState(*sound, before);
        }
    }
    // Nothing on the clipboard at all.
    EXPECT_EQ(clipboardImageProblem({}, 8000), "The clipboard holds no sound data.");
    // Usable audio is pasted without a word.
    auto sound = ramp(W16, 1, 10);
    messages_.messages.clear();
    // Two frames at the sound's own rate add two frames without a message.
    EXPECT_TRUE(pasteCommand(*sound, pcmImage(16, 1, 11025, {100, 200})));
    EXPECT_EQ(sound->frameCount, 12);
    EXPECT_TRUE(messages_.messages.empty());
}

}  // namespace
}  // namespace sonorell
