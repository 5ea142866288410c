// Screenshots of the Device Controls window (each graph type and length, while playing)
// and of its dialogs, on a real X server. Run only on request: tools/dialog-screenshots.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QListWidget>
#include <QTest>

#include <cstdlib>

#include "device/device_controls.h"
#include "device/device_dialogs.h"
#include "dialogs/message_box.h"
#include "frame/main_frame.h"
#include "soundwin/sound_window.h"
#include "support/fake_audio_device.h"
#include "support/fakes.h"
#include "ui/dialog_driver.h"

namespace sonorell::testing {
namespace {

using namespace device;

// Auxiliary-device fake with three fixed lines, so the aux volume dialog has rows to draw. Every
// volume read succeeds with the same value, and every write is accepted without being stored.
class GalleryAux final : public AuxiliaryDevices {
public:
    int count() override { return 3; }
    // Indexes the name table directly, so i must be below the 3 that count() reports. The third
    // line reports plain volume only; the first two also report left and right volumes.
    std::optional<AuxCaps> caps(int i) override
    {
        const char* names[] = {"Master", "PCM", "Line"};
        return AuxCaps{names[i], i == 2 ? aux_support::Volume : aux_support::Volume | aux_support::LeftRightVolume};
    }
    bool getVolume(int, uint32_t& v) override
    {
        // Puts 0xC000 in the high 16 bits and 0x8000 in the low 16 bits, so the two halves differ,
        // for whichever line is asked.
        v = 0xC000u << 16 | 0x8000u;
        return true;
    }
    bool setVolume(int, uint32_t) override { return true; }
};

// gtest runs a DISABLED_ test only when disabled tests are asked for explicitly, so ordinary suite
// runs never take screenshots.
TEST(DialogGallery, DISABLED_DeviceWindows)
{
    const char* dir = std::getenv("SONORELL_SHOTS_DIR");
    if (!dir || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server and SONORELL_SHOTS_DIR";
    ServicesOverride override_;
    ui::ScopedMessageSink messages;
    TempDir temp;
    FakeAudioDevice* device = nullptr;
    // The device factory records the raw pointer of each device it creates in `device`, which it
    // captures by reference. The frame takes ownership, and the test later sets the position and
    // the open error through that pointer.
    ui::MainFrame::setAudioFactories(
        [&] {
            auto d = std::make_unique<FakeAudioDevice>();
            d->outputs = {fakeOutputCaps("System default output"),
                          fakeOutputCaps("Built-in Audio Analog Stereo"),
                          fakeOutputCaps("alsa_output.usb-Generic_USB_Audio-00.analog-stereo")};
            d->inputs = {fakeInputCaps("System default input"), fakeInputCaps("Built-in Audio Analog Stereo")};
            // Only the second output gets a formats value of its own. It is row 1, the row
            // selected in the output dialog further down.
            d->outputs[1].formats = 0x0AAA;
            device = d.get();
            return d;
        },
        [] { return std::make_unique<GalleryAux>(); });
    // Waits 400 ms so pending repaints land, then grabs the whole root window with ImageMagick's
    // import into dir/name.png. A non-zero exit fails only that expectation, not the rest of the
    // test.
    auto shoot = [&](const std::string& name) {
        QTest::qWait(400);
        EXPECT_EQ(runCommand("import -window root '" + std::string(dir) + "/" + name + ".png'"), 0) << name;
    };
    {
        // The frame lives in this block, so it is destroyed before the factories are replaced at
        // the end.
        ui::MainFrame frame(temp / "sonorell.ini");
        frame.setGeometry(10, 30, 700, 450);
        frame.show();
        const auto wav = temp / "chord.wav";
        // sox writes a 3 second stereo 16-bit chord at 22050 Hz. ASSERT, because every later step
        // needs the sound to be open.
        ASSERT_EQ(runCommand("sox -q -n -r 22050 -c 2 -b 16 '" + wav.string() +
                             "' synth 3 sine 220 sine 330 vol 0.8"), 0);
        ASSERT_TRUE(frame.openSoundFile(QString::fromStdString(wav.string())));
        ui::DeviceControls& c = *frame.deviceControls();
        c.move(720, 500);
        DeviceEngine& e = c.engine();
        uint32_t shift = 0;  // a tick draws only when the position has moved
        // Each call adds 100 more frames than the previous one, so five requests for 12000 become
        // 12000, 12100, 12200, 12300 and 12400.
        auto playAt = [&](uint32_t frames) {
            frames += shift;
            shift += 100;
            c.pressButton(ui::device_id::Play);
            device->positionFrames = frames;
            c.tick();
        };
        struct Look {
            const char* name;
            int16_t type;
            bool longGraph;
        };
        for (const Look& look : {Look{"device-amplitude-short", 0, false}, Look{"device-amplitude-long", 0, true},
                                 Look{"device-spectral-long", 1, true}, Look{"device-spectral-short", 1, false},
                                 Look{"device-none", 2, false}}) {
            // Stops playback before switching the graph type and length, then relayouts so the
            // window takes the new graph size before Play.
            c.pressButton(ui::device_id::Stop);
            QTest::qWait(50);
            e.graphType = look.type;
            e.longGraph = look.longGraph;
            c.relayout();
            playAt(12000);
            shoot(look.name);
        }
        c.pressButton(ui::device_id::Stop);
        QTest::qWait(50);
        // The lambda returns 0 only because driveDialog needs a result. shoot runs while the modal
        // dialog is up, and driveDialog cancels the dialog afterwards.
        driveDialog([&] { c.pressButton(ui::device_id::Setup); return 0; }, [&](QDialog*) { shoot("device-setup"); });
        driveDialog([&] { frame.runCommand(cmd::OutputDevice); return 0; },
                    [&](QDialog* d) {
                        ui::findControl<QListWidget>(d, ui::device_dialog_id::List)->setCurrentRow(1);
                        shoot("device-output");
                    });
        driveDialog([&] { frame.runCommand(cmd::InputDevice); return 0; }, [&](QDialog*) { shoot("device-input"); });
        driveDialog([&] { frame.runCommand(cmd::AuxVolume); return 0; }, [&](QDialog*) { shoot("device-aux"); });
        // Pressing Play raises a modal error that blocks this thread. A background shell therefore
        // grabs the screen after one second and presses Return. It has to be started before the
        // press.
        runCommand("(sleep 1; import -window root '" + std::string(dir) + "/device-error.png'; xdotool key Return) &");
        // Makes the next output open fail with device_error::Allocated, so the Play press below
        // shows the error message.
        device->openOutputError = device_error::Allocated;
        c.pressButton(ui::device_id::Play);
    }
    // Replaces the factories because the earlier device factory captures the local `device` by
    // reference, and that variable ends with this test.
    ui::MainFrame::setAudioFactories([] { return std::make_unique<FakeAudioDevice>(); }, [] { return std::make_unique<GalleryAux>(); });
}

}  // namespace
}  // namespace sonorell::testing
