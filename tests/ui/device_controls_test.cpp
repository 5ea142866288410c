// The Device Controls window inside a real frame, with a scripted device: created at
// start-up with its controls off, the active sound becomes the current sound, the sound
// window's keys work the transport, errors show their message under "Device Controls",
// the scopes and the window's width follow the setup, the device dialogs write their
// choice, a completion after the playing window closed is harmless, and "ScopePos" is
// written at shutdown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include "device/device_controls.h"
#include "device/device_dialogs.h"
#include "dialog_driver.h"
#include "drawing/bitmap_button.h"
#include "frame/main_frame.h"
#include "program/ini_file.h"
#include "soundwin/sound_window.h"
#include "support/fake_audio_device.h"
#include "support/fakes.h"

namespace sonorell::testing {
namespace {

using namespace device;
using ui::DeviceControls;
using ui::MainFrame;
namespace id = ui::device_id;

class FakeAux final : public AuxiliaryDevices {
public:
    std::vector<AuxCaps> devices;
    std::vector<uint32_t> volumes;
    int countOverride = -1;
    int count() override { return countOverride >= 0 ? countOverride : static_cast<int>(devices.size()); }
    std::optional<AuxCaps> caps(int i) override
    {
        if (i < 0 || i >= static_cast<int>(devices.size())) return std::nullopt;
        return devices[static_cast<std::size_t>(i)];
    }
    bool getVolume(int i, uint32_t& v) override
    {
        v = volumes[static_cast<std::size_t>(i)];
        return true;
    }
    bool setVolume(int i, uint32_t v) override
    {
        volumes[static_cast<std::size_t>(i)] = v;
        return true;
    }
};

// Hands every call to the test's own record, which outlives the dialog's devices.
class ForwardingAux final : public AuxiliaryDevices {
public:
    explicit ForwardingAux(FakeAux& target) : target_(target) {}
    int count() override { return target_.count(); }
    std::optional<AuxCaps> caps(int i) override { return target_.caps(i); }
    bool getVolume(int i, uint32_t& v) override { return target_.getVolume(i, v); }
    bool setVolume(int i, uint32_t v) override { return target_.setVolume(i, v); }

private:
    FakeAux& target_;
};

class DeviceControlsTest : public ::testing::Test {
protected:
    DeviceControlsTest()
    {
        services().messages = &messages;
        MainFrame::setAudioFactories(
            [this] {
                auto d = std::make_unique<FakeAudioDevice>();
                d->outputs = outputs;
                device = d.get();
                return d;
            },
            [this] { return std::make_unique<ForwardingAux>(aux); });
    }
    ~DeviceControlsTest() override
    {
        frame.reset();
        MainFrame::setAudioFactories([] { return std::make_unique<FakeAudioDevice>(); }, [] { return std::make_unique<FakeAux>(); });
    }

    void makeFrame()
    {
        // An existing settings file: the options of the first release (Record does not ask).
        if (!std::filesystem::exists(settingsPath)) writeText(settingsPath, "");
        frame = std::make_unique<MainFrame>(settingsPath);
        frame->resize(900, 600);
        frame->show();
        QApplication::processEvents();
    }
    // A 16-bit mono sound of a low square wave, opened in a window.
    ui::SoundWindow* openSound(int channels = 1)
    {
        std::vector<int32_t> values;
        for (int i = 0; i < 8000 * channels; ++i) values.push_back((i / 40) % 2 ? 20000 : -20000);
        auto sound = makeTestSound(SampleWidth::Bits16, channels, 8000, values);
        const auto path = dir / "square.wav";
        writeWave(*sound, path);
        EXPECT_TRUE(frame->openSoundFile(QString::fromStdString(path.string())));
        QApplication::processEvents();
        return frame->activeSoundWindow();
    }
    static void writeWave(Sound& sound, const std::filesystem::path& path)
    {
        std::vector<uint8_t> bytes = blockBytes(sound);
        writeFile(path.string() + ".raw", bytes);
        ASSERT_EQ(runCommand("sox -q -t raw -e signed-integer -b 16 -c " + std::to_string(sound.channels) +
                             " -r 8000 '" + path.string() + ".raw' '" + path.string() + "'"),
                  0);
    }
    DeviceControls& controls() { return *frame->deviceControls(); }
    DeviceEngine& engine() { return controls().engine(); }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(frame->activeSoundWindow()->graphView(), static_cast<Qt::Key>(k), mods);
    }

    ServicesOverride override_;
    RecordingMessages messages;
    TempDir dir;
    std::filesystem::path settingsPath = dir / "sonorell.ini";
    std::vector<DeviceCaps> outputs{fakeOutputCaps()};
    FakeAux aux;
    FakeAudioDevice* device = nullptr;
    std::unique_ptr<MainFrame> frame;
};

TEST_F(DeviceControlsTest, CreatedAtStartUpWithItsControlsOff)
{
    makeFrame();
    DeviceControls& c = controls();
    EXPECT_EQ(c.windowTitle(), "Device Controls");
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(services().player, &engine());
    for (int b = id::Rewind; b <= id::Record; ++b) EXPECT_FALSE(c.button(b)->isEnabled()) << b;
    EXPECT_FALSE(c.bar(id::VolumeBar)->isEnabled());
    EXPECT_TRUE(c.button(id::Setup)->isEnabled());
    EXPECT_EQ(c.width(), 294);  // short amplitude scopes by default
}

TEST_F(DeviceControlsTest, TheSoundWindowsKeysWorkTheTransport)
{
    makeFrame();
    ui::SoundWindow* window = openSound();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(engine().currentSound(), &window->sound());
    EXPECT_TRUE(controls().button(id::Play)->isEnabled());
    EXPECT_TRUE(controls().button(id::Record)->isEnabled());
    EXPECT_FALSE(controls().button(id::Stop)->isEnabled());

    key(Qt::Key_Space);
    EXPECT_EQ(engine().state(), TransportState::Playing);
    EXPECT_TRUE(controls().timerRunning());
    EXPECT_FALSE(controls().button(id::Record)->isEnabled());
    EXPECT_FALSE(controls().button(id::Setup)->isEnabled());
    device->positionFrames = 1000;
    controls().tick();
    EXPECT_EQ(window->sound().playCursor, 1000);
    key(Qt::Key_F6);
    EXPECT_EQ(engine().state(), TransportState::Paused);
    key(Qt::Key_Pause);
    EXPECT_EQ(engine().state(), TransportState::Playing);
    key(Qt::Key_F7);
    EXPECT_EQ(engine().state(), TransportState::FastForwarding);
    key(Qt::Key_F5);
    EXPECT_EQ(engine().state(), TransportState::Rewinding);
    key(Qt::Key_F4);
    EXPECT_EQ(engine().state(), TransportState::Playing);
    key(Qt::Key_Escape);
    EXPECT_EQ(engine().state(), TransportState::Stopped);
    QApplication::processEvents();  // the completions
    EXPECT_FALSE(controls().timerRunning());
    EXPECT_EQ(window->sound().playCursor, -1);
    EXPECT_EQ(engine().pendingStops(), 0);
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(engine().state(), TransportState::Recording);
    key(Qt::Key_F8);
    EXPECT_EQ(engine().state(), TransportState::Stopped);
    // With Shift the keys are not the transport's.
    key(Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(engine().state(), TransportState::Stopped);
    QApplication::processEvents();
}

TEST_F(DeviceControlsTest, APlayErrorShowsItsMessage)
{
    makeFrame();
    openSound();
    device->openOutputError = device_error::Allocated;
    QTest::mouseClick(controls().button(id::Play), Qt::LeftButton);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Device Controls");
    EXPECT_EQ(messages.messages[0].text, "Device is currently in use by another application.");
    EXPECT_EQ(messages.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(engine().state(), TransportState::Stopped);
}

TEST_F(DeviceControlsTest, ScopesDrawTheSoundAroundThePlayPosition)
{
    makeFrame();
    openSound(2);
    key(Qt::Key_Space);
    device->positionFrames = 3000;
    controls().tick();
    for (int s = 0; s < 2; ++s) {
        const QImage image = controls().scope(s)->image();
        ASSERT_EQ(image.size(), QSize(128, 64));
        // The square wave: +20000 is at y (128 − 78) >> 2 = 12, −20000 at (128 + 79) >> 2 = 51.
        int top = 0, bottom = 0;
        for (int x = 0; x < 127; ++x) {
            top += image.pixel(x, 12) == qRgb(255, 255, 255);
            bottom += image.pixel(x, 51) == qRgb(255, 255, 255);
        }
        EXPECT_GT(top, 40) << s;
        EXPECT_GT(bottom, 40) << s;
    }
    key(Qt::Key_Escape);
    QApplication::processEvents();
}

TEST_F(DeviceControlsTest, TheSetupChangesTheScopesAndSavesOnRequest)
{
    makeFrame();
    const int right = controls().geometry().right();
    driveDialog([&] { controls().pressButton(id::Setup); return 0; },
                [](QDialog* d) {
                    clickControl(d, ui::setup_id::Spectral);
                    clickControl(d, ui::setup_id::Long);
                    clickControl(d, ui::setup_id::LoopPlay);
                    clickControl(d, ui::setup_id::Save);
                    typeInto(ui::findControl<QLineEdit>(d, ui::setup_id::FastTime), "0.01");
                    clickOk(d);
                });
    EXPECT_EQ(engine().graphType, graph_type::Spectral);
    EXPECT_TRUE(engine().longGraph);
    EXPECT_TRUE(engine().loopPlay);
    EXPECT_EQ(engine().fastSpeed, 2);
    EXPECT_EQ(controls().width(), 422);
    EXPECT_EQ(controls().geometry().right(), right);  // grows to the left
    ASSERT_NE(controls().spectrum(), nullptr);
    EXPECT_EQ(controls().spectrum()->order(), 9);
    const DeviceSettings saved = loadDeviceSettings(SettingsStore(settingsPath));
    EXPECT_EQ(saved.graphType, 1);
    EXPECT_TRUE(saved.longGraph);
    EXPECT_EQ(saved.fastSpeed, 2);

    // Out of range: the dialog stays open with the message naming the field; Cancel changes nothing.
    driveDialog([&] { controls().pressButton(id::Setup); return 0; },
                [&](QDialog* d) {
                    clickControl(d, ui::setup_id::NoGraph);
                    clickControl(d, ui::setup_id::LoopPlay);
                    typeInto(ui::findControl<QLineEdit>(d, ui::setup_id::RewindTime), "11");
                    clickOk(d);
                    EXPECT_TRUE(d->isVisible());
                    clickCancel(d);
                });
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_NE(messages.messages.back().text.find("Rewind time"), std::string::npos);
    EXPECT_EQ(engine().graphType, graph_type::Spectral);
    EXPECT_TRUE(engine().loopPlay);
}

TEST_F(DeviceControlsTest, TheOutputDeviceDialogWritesTheChosenName)
{
    outputs = {fakeOutputCaps("First speakers"), fakeOutputCaps("alsa_output.pci-0000_00_1f.3.analog-stereo.long-name")};
    makeFrame();
    driveDialog([&] { frame->runCommand(cmd::OutputDevice); return 0; },
                [](QDialog* d) {
                    auto* list = ui::findControl<QListWidget>(d, ui::device_dialog_id::List);
                    ASSERT_NE(list, nullptr);
                    EXPECT_EQ(list->count(), 2);
                    EXPECT_EQ(list->currentRow(), 0);
                    EXPECT_TRUE(ui::findControl<QCheckBox>(d, 112)->isChecked());
                    list->setCurrentRow(1);
                    clickOk(d);
                });
    EXPECT_EQ(engine().outputDevice, 1);
    EXPECT_EQ(SettingsStore(settingsPath).readProfileString("Device", "Out Device", "", kDeviceNameBuffer),
              "alsa_output.pci-0000_00_1f.3.analog-stereo.long-name");
}

TEST_F(DeviceControlsTest, MissingDevicesAreSaid)
{
    outputs.clear();
    makeFrame();
    frame->runCommand(cmd::OutputDevice);
    frame->runCommand(cmd::AuxVolume);
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].caption, "Missing Device");
    EXPECT_EQ(messages.messages[0].text, "This system does not support sound wave output.");
    EXPECT_EQ(messages.messages[1].caption, "Missing Device");
    EXPECT_EQ(messages.messages[1].text, "This system has no auxiliary devices.");
}

TEST_F(DeviceControlsTest, AuxiliaryVolumesAreSetOnOk)
{
    aux.devices = {{"Master", aux_support::Volume | aux_support::LeftRightVolume}, {"Beep", 0}};
    aux.volumes = {0xFFFF0000u, 0};
    makeFrame();
    driveDialog([&] { frame->runCommand(cmd::AuxVolume); return 0; },
                [](QDialog* d) {
                    auto* left = ui::findControl<QScrollBar>(d, ui::device_dialog_id::LeftBar);
                    auto* right = ui::findControl<QScrollBar>(d, ui::device_dialog_id::RightBar);
                    EXPECT_EQ(left->value(), 0);
                    EXPECT_EQ(right->value(), 100);
                    left->setValue(50);
                    auto* list = ui::findControl<QListWidget>(d, ui::device_dialog_id::List);
                    list->setCurrentRow(1);
                    EXPECT_FALSE(left->isEnabled());
                    EXPECT_FALSE(right->isEnabled());
                    clickOk(d);
                });
    EXPECT_EQ(aux.volumes[0], 0xFFFF0000u | 32767u);
    EXPECT_EQ(aux.volumes[1], 0u);
}

TEST_F(DeviceControlsTest, ClosingThePlayingWindowLeavesNothingBehind)
{
    makeFrame();
    ui::SoundWindow* window = openSound();
    key(Qt::Key_Space);
    ASSERT_EQ(engine().state(), TransportState::Playing);
    window->forceClose();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();  // the completion arrives after the sound has gone
    EXPECT_EQ(engine().state(), TransportState::Stopped);
    EXPECT_EQ(engine().currentSound(), nullptr);
    EXPECT_EQ(engine().pendingStops(), 0);
    EXPECT_FALSE(controls().timerRunning());
    EXPECT_FALSE(controls().button(id::Play)->isEnabled());
}

TEST_F(DeviceControlsTest, ScopePositionIsWrittenAtShutdown)
{
    makeFrame();
    controls().move(100, 200);
    frame->close();
    const auto pos = readScopePosition(SettingsStore(settingsPath));
    ASSERT_TRUE(pos.has_value());
    EXPECT_EQ(pos->x, controls().frameGeometry().right() + 1);
    EXPECT_EQ(pos->y, controls().frameGeometry().top());
}

}  // namespace
}  // namespace sonorell::testing

namespace sonorell::testing {
namespace {

// Setup's Loudness: the two scopes show the momentary and the short-term loudness of what
// has played, as a bar and a readout; saved as Graph Type 0 with Loudness Graph=1.
TEST_F(DeviceControlsTest, TheLoudnessScopeShowsWhatHasPlayed)
{
    makeFrame();
    driveDialog([&] { controls().pressButton(id::Setup); return 0; },
                [](QDialog* d) {
                    clickControl(d, ui::setup_id::Loudness);
                    clickControl(d, ui::setup_id::Save);
                    clickOk(d);
                });
    EXPECT_EQ(engine().graphType, graph_type::Loudness);
    EXPECT_EQ(controls().width(), 294);  // as the short amplitude scope
    IniFile ini(settingsPath);
    EXPECT_EQ(ini.read("Device", "Graph Type"), "0");
    EXPECT_EQ(ini.read("Device", "Loudness Graph"), "1");
    EXPECT_EQ(controls().scope(0)->readout().toStdString(), "M  -inf");

    openSound(2);
    key(Qt::Key_Space);
    device->positionFrames = 6000;
    controls().tick();
    // The square wave of ±20000 in both channels: a steady loudness in both scopes.
    const Sound& sound = frame->activeSoundWindow()->sound();
    ASSERT_EQ(sound.frameCount, 8000);
    for (int s = 0; s < 2; ++s) {
        const std::string readout = controls().scope(s)->readout().toStdString();
        ASSERT_EQ(readout.substr(0, 2), s == 0 ? "M " : "S ");
        const double lufs = std::stod(readout.substr(2));
        EXPECT_GT(lufs, -10.0) << readout;
        EXPECT_LT(lufs, 0.0) << readout;
        const QImage image = controls().scope(s)->image();
        const int length = loudnessBarLength(lufs, 128);
        EXPECT_EQ(image.pixel(length - 2, 35), qRgb(255, 255, 255)) << s;
        EXPECT_EQ(image.pixel(length + 2, 35), qRgb(0, 0, 0)) << s;
    }
    key(Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(controls().scope(0)->readout().toStdString(), "M  -inf");

    // Back to amplitude: the key goes.
    driveDialog([&] { controls().pressButton(id::Setup); return 0; },
                [](QDialog* d) {
                    clickControl(d, ui::setup_id::Amplitude);
                    clickControl(d, ui::setup_id::Save);
                    clickOk(d);
                });
    EXPECT_EQ(IniFile(settingsPath).read("Device", "Loudness Graph"), std::nullopt);
    EXPECT_EQ(controls().scope(0)->readout().toStdString(), "");
}

}  // namespace
}  // namespace sonorell::testing
