#pragma once
// A main window for widget tests: its settings file and the undo file live in a fresh
// directory, messages are recorded (answered from a script, never shown), and the
// clipboard starts empty. Helpers write small WAVE files, open them, size a sound
// window's graph, mark blocks and run the real command-line tool for comparison.

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/main_frame.h"
#include "soundwin/sound_window.h"
#include "support/fakes.h"

namespace sonorell::testing {

// Lets queued events (layout, activation, repaints) run.
void settle(int rounds = 5);

// The samples of a WAVE file as 16-bit values (8-bit: (b − 128) × 256), read by the engine.
std::vector<int32_t> waveFileSamples(const std::filesystem::path& path);

// A test signal: frames × channels values; channel c of frame i follows a slow sine whose
// amplitude grows along the sound, within ±scale.
std::vector<int32_t> rampedSine(int frames, int channels, int32_t scale);

// Runs sonorell-cli with the arguments (each quoted); its exit status.
int runCli(const std::vector<std::string>& arguments);

// Waits (in the event loop of whatever dialog runs then) for a modal widget of type T that
// is not `notThis`, and hands it to `act`. Gives up after a few seconds, failing the test.
void whenModal(const char* typeName, std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act,
               QWidget* notThis = nullptr);

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the main window (the settings file may be prepared before). Called by the
    // first use of frame().
    void makeFrame();
    ui::MainFrame& frame();
    std::filesystem::path settingsPath() const { return dir / "sonorell.ini"; }

    // A PCM WAVE file of 16-bit values (8-bit files take (v >> 8) + 128).
    std::filesystem::path writeWave(const std::string& name, int bits, int channels, int32_t rate,
                                    const std::vector<int32_t>& values);
    // Opens a file as the Open command does after its dialog; the new window, or nullptr.
    ui::SoundWindow* open(const std::filesystem::path& path);
    // Writes and opens a WAVE file.
    ui::SoundWindow* openWave(const std::string& name, int bits, int channels, int32_t rate,
                              const std::vector<int32_t>& values);

    // Sizes the window so that its graph is w × h (the Part's w = right − left, h = bottom − top).
    void setGraphSize(ui::SoundWindow* window, int w, int h);
    // Marks frames s .. e of a window's sound and lets the window show it.
    void setBlock(ui::SoundWindow* window, int32_t s, int32_t e);
    void activate(ui::SoundWindow* window);

    // The command through its menu item (as a click on it would run it: nothing when greyed).
    void trigger(int id);
    bool enabled(int id) { return frame().isCommandEnabled(id); }
    bool buttonEnabled(int number) { return frame().isButtonEnabled(number); }
    void clickButton(int number);
    // A key press sent to the frame's focus widget (shortcuts reach the menu items).
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    std::vector<std::string> captions() const;
    std::string status(int field) { return frame().statusText(field).toStdString(); }

    TempDir dir;
    RecordingMessages messages;

private:
    ServicesOverride services_;
    std::optional<std::string> oldTmpDir_;
    std::unique_ptr<ui::MainFrame> frame_;
};

}  // namespace sonorell::testing
