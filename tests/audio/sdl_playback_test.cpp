// Playback and recording through SDL's disk driver: the bytes that reach the device are
// the sound's own, byte for byte, for every region at both widths, mono and stereo; a
// loop wraps to the region's start; pause and resume lose and repeat nothing; speed opens
// the device at the computed rate; recording lands exactly in the marked block, and loop
// recording records over it again; changes to samples while playing hold the device.

#include "disk_audio.h"

#include <thread>

#include "alsa_mixer.h"

namespace sonorell::testing {
namespace {

using namespace device;
using namespace std::chrono_literals;

// Silence is 0 for 16-bit samples and 128 for 8-bit ones, which carry a +128 offset.
uint8_t silenceOf(const Sound& s) { return s.is16() ? 0 : 128; }

// `played` is `expected` followed by nothing but silence.
void expectPlayedExactly(const std::vector<uint8_t>& played, const std::vector<uint8_t>& expected, uint8_t silence)
{
    // In this void helper an ASSERT returns only from the helper, so the calling test goes on
    // after a short result.
    ASSERT_GE(played.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin())) << "the played bytes differ";
    // Stops at the first non-silent byte after the expected ones, giving one failure with its
    // offset rather than thousands.
    for (std::size_t i = expected.size(); i < played.size(); ++i) ASSERT_EQ(played[i], silence) << "at " << i;
}

TEST_F(DiskAudioTest, TheDiskDeviceIsThere)
{
    ASSERT_TRUE(device->available());
    EXPECT_GE(device->outputCount(), 2);  // the default, and the disk file
    EXPECT_EQ(device->outputCaps(0)->name, audio::kDefaultOutputName);
    EXPECT_EQ(device->inputCaps(0)->name, audio::kDefaultInputName);
    EXPECT_EQ(device->outputCaps(0)->formats, kAllStandardFormats);
    EXPECT_EQ(engine->outputDevice, 0);
    EXPECT_EQ(engine->volume, 100);
    EXPECT_EQ(engine->balance, 0);
}

TEST_F(DiskAudioTest, EveryRegionReachesTheDeviceByteForByte)
{
    for (SampleWidth width : {SampleWidth::Bits8, SampleWidth::Bits16}) {
        for (int channels : {1, 2}) {
            for (int16_t region : {play_region::All, play_region::Window, play_region::Selected}) {
                SCOPED_TRACE(::testing::Message() << "width " << (width == SampleWidth::Bits16 ? 16 : 8) << " channels "
                                                  << channels << " region " << region);
                auto sound = patternSound(width, channels, 8000, 3000);
                sound->startMarker = 1234;
                sound->finishMarker = 2222;
                sound->viewStart = 300;
                sound->viewEnd = 2899;
                engine->playRegion = region;
                ASSERT_TRUE(engine->setCurrentSound(sound.get()));
                const DeviceEngine::Outcome out = engine->pressPlay(sound.get());
                ASSERT_TRUE(out.ok()) << engine->errorText(out.error);
                EXPECT_EQ(device->openedRate(), 8000);
                // A non-looping play ends with a single completion, and once that is delivered the
                // engine must be stopped.
                ASSERT_TRUE(deliverNext());
                ASSERT_EQ(engine->state(), TransportState::Stopped);
                // The expected frames, inclusive: All is 0…2999, Window is 300…2899 from the view,
                // and Selected is the markers 1234…2222, which is 989 frames.
                const int32_t first = region == play_region::All ? 0 : region == play_region::Window ? 300 : 1234;
                const int32_t last = region == play_region::All ? 2999 : region == play_region::Window ? 2899 : 2222;
                expectPlayedExactly(played(sound->frameBytes(), silenceOf(*sound)), frameBytes(*sound, first, last),
                                    silenceOf(*sound));
                // Cleared so the next iteration sets its own sound before the old one is destroyed
                // at the end of the loop body.
                engine->clearCurrentSound();
            }
        }
    }
}

TEST_F(DiskAudioTest, ALoopWrapsBackToTheRegionsStart)
{
    auto sound = patternSound(SampleWidth::Bits16, 2, 8000, 2000);
    sound->startMarker = 500;
    sound->finishMarker = 899;  // 400 frames
    engine->loopPlay = true;
    engine->setCurrentSound(sound.get());
    ASSERT_TRUE(engine->pressPlay(sound.get()).ok());
    const std::vector<uint8_t> block = frameBytes(*sound, 500, 899);
    // The 400 frames at 4 bytes each (16-bit stereo) make 1600 bytes. This waits for three passes
    // plus 8192 more, 12992 bytes in all.
    ASSERT_TRUE(waitForOutput(block.size() * 3 + 8192));
    EXPECT_EQ(queued(), 0u);  // a looped buffer does not end by itself
    ASSERT_TRUE(engine->pressStop().ok());
    ASSERT_TRUE(deliverNext());
    EXPECT_EQ(queued(), 0u);
    // No 16-bit stereo frame of the pattern is all zero, so only leading silence is stripped. Each
    // remaining byte i must then equal `block[i % 1600]`, across every wrap and up to the stop.
    const std::vector<uint8_t> bytes = played(4, 0);
    ASSERT_GE(bytes.size(), block.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], block[i % block.size()]) << "at " << i;
}

TEST_F(DiskAudioTest, PauseAndResumeLoseAndRepeatNothing)
{
    auto sound = patternSound(SampleWidth::Bits16, 1, 8000, 16000);
    engine->playRegion = play_region::All;
    engine->setCurrentSound(sound.get());
    ASSERT_TRUE(engine->pressPlay(sound.get()).ok());
    // 16000 mono 16-bit frames are 32000 bytes, so the pause comes about a quarter of the way in.
    ASSERT_TRUE(waitForOutput(8000));
    ASSERT_TRUE(engine->pressPause().ok());
    EXPECT_EQ(engine->state(), TransportState::Paused);
    std::this_thread::sleep_for(30ms);  // the device plays silence meanwhile
    ASSERT_TRUE(engine->pressPause().ok());
    EXPECT_EQ(engine->state(), TransportState::Playing);
    ASSERT_TRUE(deliverNext());
    std::vector<uint8_t> bytes = readFile(outFile);
    std::vector<uint8_t> sounding;
    // Drops every all-zero 16-bit sample, meaning the silence written while paused and around the
    // sound. The pattern has none, so what is left must be the whole sound exactly once.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i] != 0 || bytes[i + 1] != 0) sounding.insert(sounding.end(), {bytes[i], bytes[i + 1]});
    EXPECT_EQ(sounding, frameBytes(*sound, 0, 15999));
}

TEST_F(DiskAudioTest, SpeedOpensTheDeviceAtTheComputedRate)
{
    auto sound = patternSound(SampleWidth::Bits8, 2, 8000, 1500);
    engine->playRegion = play_region::All;
    engine->setCurrentSound(sound.get());
    for (int sixteenths : {24, 8, 1}) {
        // 24, 8 and 1 sixteenths give 98304, 32768 and 4096.
        engine->speed = sixteenths * 4096;
        ASSERT_TRUE(engine->pressPlay(sound.get()).ok());
        EXPECT_EQ(static_cast<uint32_t>(device->openedRate()), speedAdjustedRate(8000, engine->speed)) << sixteenths;
        ASSERT_TRUE(deliverNext());
        // 8-bit stereo frames are 2 bytes, with 128 as silence. The bytes must be identical at
        // every speed, and since `played` reads the whole file, each open must leave only this
        // pass in it.
        expectPlayedExactly(played(2, 128), frameBytes(*sound, 0, 1499), 128);
    }
}

TEST_F(DiskAudioTest, RecordingLandsInTheMarkedBlock)
{
    // 20000 bytes cover the block at either width: 1500 frames are 3000 bytes at 8-bit stereo and
    // 6000 at 16-bit stereo.
    std::vector<uint8_t> captured(20000);
    for (std::size_t i = 0; i < captured.size(); ++i) captured[i] = static_cast<uint8_t>(i * 13 + 7);
    writeFile(inFile, captured);
    for (SampleWidth width : {SampleWidth::Bits8, SampleWidth::Bits16}) {
        auto sound = makeTestSound(width, 2, 8000, std::vector<int32_t>(2 * 3000, 0));
        sound->startMarker = 1000;
        sound->finishMarker = 2499;
        // Cleared first so that `modified` being set afterwards can only come from `pressRecord`.
        sound->setModified(false);
        const std::vector<uint8_t> before = frameBytes(*sound, 0, 2999);
        engine->setCurrentSound(sound.get());
        ASSERT_TRUE(engine->pressRecord().ok());
        EXPECT_TRUE(sound->modified);
        ASSERT_TRUE(deliverNext());
        EXPECT_EQ(engine->state(), TransportState::Stopped);
        const std::size_t fb = static_cast<std::size_t>(sound->frameBytes());
        const std::vector<uint8_t> after = frameBytes(*sound, 0, 2999);
        // The bytes from the start marker through the finish marker must be the input file's first
        // bytes. At 16-bit stereo `fb` is 4, giving bytes 4000…9999. The bytes on both sides must
        // be unchanged.
        const std::size_t from = 1000 * fb, to = 2500 * fb;
        EXPECT_TRUE(std::equal(after.begin() + std::ptrdiff_t(from), after.begin() + std::ptrdiff_t(to), captured.begin()));
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + std::ptrdiff_t(from), before.begin()));
        EXPECT_TRUE(std::equal(after.begin() + std::ptrdiff_t(to), after.end(), before.begin() + std::ptrdiff_t(to)));
        engine->clearCurrentSound();
    }
}

TEST_F(DiskAudioTest, LoopRecordingRecordsOverTheSameBlock)
{
    std::vector<uint8_t> captured(8000);
    for (std::size_t i = 0; i < captured.size(); ++i) captured[i] = static_cast<uint8_t>(i * 29 + 3);
    writeFile(inFile, captured);
    auto sound = makeTestSound(SampleWidth::Bits8, 1, 8000, std::vector<int32_t>(4000, 0));
    sound->startMarker = 100;
    sound->finishMarker = 2099;
    engine->loopRecord = true;
    engine->setCurrentSound(sound.get());
    ASSERT_TRUE(engine->pressRecord().ok());
    // Holds back the first pass's completion so the block can be overwritten before the engine
    // learns that the pass ended.
    ASSERT_TRUE(waitCompletion());
    // Between the passes the block is overwritten; the second pass records it again.
    {
        SampleChangeGuard hold(*sound);
        // At 8-bit mono, 2000 bytes from offset 100 are exactly the marked frames 100…2099.
        std::fill_n(sound->lock() + 100, 2000, uint8_t{0x55});
        sound->unlock();
    }
    // Delivered while `loopRecord` is still on, the completion starts another pass instead of
    // stopping.
    deliverQueued();
    EXPECT_EQ(engine->state(), TransportState::Recording);
    ASSERT_TRUE(waitCompletion());
    // Turned off before the second completion is delivered, so that one stops the recording.
    engine->loopRecord = false;
    deliverQueued();
    EXPECT_EQ(engine->state(), TransportState::Stopped);
    const std::vector<uint8_t> block = frameBytes(*sound, 100, 2099);
    // The 0x55 fill must be gone, with the block again matching the first 2000 input bytes.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), captured.begin()));
}

TEST_F(DiskAudioTest, AMissingCaptureDeviceIsAnInputError)
{
    // With no input file, recording must fail with `play_error::InputDevice` and its text, and the
    // transport must stay stopped.
    std::filesystem::remove(inFile);
    auto sound = makeTestSound(SampleWidth::Bits16, 1, 8000, std::vector<int32_t>(3000, 0));
    sound->startMarker = 0;
    sound->finishMarker = 999;
    engine->setCurrentSound(sound.get());
    const DeviceEngine::Outcome out = engine->pressRecord();
    EXPECT_EQ(out.error, play_error::InputDevice);
    EXPECT_EQ(engine->errorText(out.error),
              "The device is invalid or no longer exists.  Use Options menu to select a device.");
    EXPECT_EQ(engine->state(), TransportState::Stopped);
}

TEST_F(DiskAudioTest, ClosingThePlayingSoundGivesOneHarmlessCompletion)
{
    auto sound = patternSound(SampleWidth::Bits16, 2, 8000, 80000);
    engine->setCurrentSound(sound.get());
    engine->playRegion = play_region::All;
    ASSERT_TRUE(engine->pressPlay(sound.get()).ok());
    ASSERT_TRUE(waitForOutput(4096));
    // Destroying the sound mid-play must at once leave the engine with no current sound.
    sound.reset();  // the window closed
    EXPECT_EQ(engine->currentSound(), nullptr);
    // One completion must arrive within a second. The 50 ms pause then lets any second one show up
    // before the queue and pending stops are checked.
    ASSERT_TRUE(deliverNext(1.0));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(engine->pendingStops(), 0);
    EXPECT_EQ(engine->state(), TransportState::Stopped);
}

TEST_F(DiskAudioTest, PositionsMoveForwardWithinTheRegion)
{
    auto sound = patternSound(SampleWidth::Bits16, 1, 8000, 40000);
    engine->setCurrentSound(sound.get());
    engine->playRegion = play_region::All;
    // Takes effect at the first `pressPlay` below. At this pace 40000 frames last far longer than
    // the six 25 ms polls, so playback cannot reach the end.
    setenv("SDL_DISKAUDIODELAY", "20", 1);  // 256 frames per 20 ms: about real time
    for (int16_t mode : {positioning::Samples, positioning::Bytes, positioning::Milliseconds, positioning::Estimate}) {
        engine->positioning = mode;
        ASSERT_TRUE(engine->pressPlay(sound.get()).ok());
        int32_t last = 0;
        for (int i = 0; i < 6; ++i) {
            std::this_thread::sleep_for(25ms);
            const int32_t p = engine->currentPosition();
            // Each mode is held only to non-decreasing positions within 0…39999, not to exact
            // values.
            EXPECT_GE(p, last) << mode;
            EXPECT_LE(p, 39999);
            last = p;
        }
        // The position must have moved off 0 at some point during the roughly 150 ms of polls.
        EXPECT_GT(last, 0) << mode;
        ASSERT_TRUE(engine->pressStop().ok());
        ASSERT_TRUE(deliverNext());
    }
}

// Samples change while the device reads them (and are read while it records into them)
// only under the hold; the thread sanitizer run of these tests checks that no access races.
TEST_F(DiskAudioTest, SampleChangesWhilePlayingHoldTheDevice)
{
    auto sound = patternSound(SampleWidth::Bits16, 2, 8000, 4000);
    engine->loopPlay = true;
    engine->playRegion = play_region::All;
    engine->setCurrentSound(sound.get());
    ASSERT_TRUE(engine->pressPlay(sound.get()).ok());
    // Each round XORs all 8000 int16 values, which are the 4000 stereo frames, with 0x5555 inside
    // the hold while the looped device keeps reading.
    for (int round = 0; round < 40; ++round) {
        {
            SampleChangeGuard hold(*sound);
            int16_t* samples = reinterpret_cast<int16_t*>(sound->lock());
            for (int i = 0; i < 8000; ++i) samples[i] = static_cast<int16_t>(samples[i] ^ 0x5555);
            sound->unlock();
        }
        std::this_thread::sleep_for(1ms);
    }
    // A change of length inside the hold stops the device first.
    {
        SampleChangeGuard hold(*sound);
        ASSERT_TRUE(sound->resize(100));
        // Checked inside the scope to show the stop happens at the resize, not when the hold ends.
        EXPECT_EQ(engine->state(), TransportState::Stopped);
    }
    // That stop still yields a completion, which is delivered before recording starts.
    ASSERT_TRUE(deliverNext());
    engine->loopPlay = false;

    std::vector<uint8_t> captured(16000, 0x33);
    writeFile(inFile, captured);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    sound->startMarker = 0;
    sound->finishMarker = 3999;
    ASSERT_TRUE(engine->pressRecord().ok());
    // `sum` exists only to read the samples under the hold while recording writes them; its value
    // is never used.
    long sum = 0;
    for (int round = 0; round < 20; ++round) {
        {
            SampleChangeGuard hold(*sound);
            const int16_t* samples = reinterpret_cast<const int16_t*>(sound->lock());
            for (int i = 0; i < 8000; ++i) sum += samples[i];
            sound->unlock();
        }
        std::this_thread::sleep_for(1ms);
    }
    (void)sum;
    ASSERT_TRUE(deliverNext());
}

TEST(DeviceErrors, SdlTextsGiveTheDeviceNumbers)
{
    EXPECT_EQ(audio::deviceErrorFor("Device or resource busy"), device_error::Allocated);
    // A failure to open a path and "No such device" both map to `BadDeviceId`. Any unrecognised
    // text falls back to `Error`.
    EXPECT_EQ(audio::deviceErrorFor("Couldn't open /tmp/x"), device_error::BadDeviceId);
    EXPECT_EQ(audio::deviceErrorFor("No such device"), device_error::BadDeviceId);
    EXPECT_EQ(audio::deviceErrorFor("Out of memory"), device_error::NoMemory);
    EXPECT_EQ(audio::deviceErrorFor("Unsupported audio format"), device_error::BadFormat);
    EXPECT_EQ(audio::deviceErrorFor("Audio subsystem is not initialized"), device_error::NoDriver);
    EXPECT_EQ(audio::deviceErrorFor("something else"), device_error::Error);
}

TEST(AlsaMixer, NamesAndVolumesWhenThereIsAMixer)
{
    audio::AlsaMixer mixer;
    const int n = mixer.count();
    // Holds with or without a mixer on the host. With none, `count` is 0 and only the out-of-range
    // checks run.
    ASSERT_GE(n, 0);
    for (int i = 0; i < n; ++i) {
        const auto caps = mixer.caps(i);
        ASSERT_TRUE(caps.has_value());
        EXPECT_FALSE(caps->name.empty());
        uint32_t v = 0;
        EXPECT_TRUE(mixer.getVolume(i, v));
    }
    // Index `n`, one past the end, must give no caps and a false `getVolume`.
    EXPECT_FALSE(mixer.caps(n).has_value());
    uint32_t v = 0;
    EXPECT_FALSE(mixer.getVolume(n, v));
}

}  // namespace
}  // namespace sonorell::testing
