#pragma once
// The Device Controls window: a small tool window of the frame that lives for the whole
// run. It holds the transport buttons (rewind, pause, fast forward over play, stop,
// record), the volume, balance and speed bars with their displays, the setup button and
// up to two scopes (amplitude or spectrum around the play position, one per channel).
// It serves one current sound, normally the frame's active sound window, and drives the
// playback engine (engine/device); a 54 ms timer moves the play cursor and the scopes
// while the engine runs. The device's completions reach it as queued calls.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "commands/command_table.h"
#include "device/aux_volume.h"
#include "device/device_engine.h"
#include "device/live_loudness.h"
#include "device/scopes.h"
#include "device/spectrum.h"
#include "program/settings.h"

class QScrollBar;

namespace sonorell {
class BitmapButton;
}

namespace sonorell::ui {

class MainFrame;
class SoundWindow;
class ScopeView;

// Control ids of the window.
namespace device_id {
// The transport buttons carry the numbers of their commands.
inline constexpr int Rewind = cmd::Rewind, Pause = cmd::Pause, FastForward = cmd::FastForward, Play = cmd::Play,
                     Stop = cmd::Stop, Record = cmd::Record, Setup = 1590, VolumeBar = 600, BalanceBar = 601, SpeedBar = 602;
}

inline constexpr const char* kDeviceControlsCaption = "Device Controls";
inline constexpr int kTimerMs = 54;

class DeviceControls final : public QWidget {
    Q_OBJECT
public:
    // `audio`: the wave devices (the SDL ones in the program). Reads the "Device" section
    // and "ScopePos" from the frame's settings.
    DeviceControls(MainFrame& frame, std::unique_ptr<device::AudioDevice> audio);
    ~DeviceControls() override;

    // Both pick the devices first when that has not been done yet.
    device::DeviceEngine& engine()
    {
        ensureDevices();
        return *engine_;
    }
    device::AudioDevice& audio()
    {
        ensureDevices();
        return *audio_;
    }
    // The engine whether or not its devices are picked yet: enough for the playback
    // interlock and for stopping, which need no device list.
    device::DeviceEngine& engineAsIs() { return *engine_; }

    // The sound window becomes the current sound when there is none or the engine is
    // stopped; then the controls follow (none without a window).
    void setCurrentSound(SoundWindow* window);
    SoundWindow* currentWindow() const;
    // Enables each control whose bit is in `mask` and allowed now.
    void enableControls(uint16_t mask);
    // The marked block of a sound changed.
    void selectionChanged(Sound& sound);
    // What a button does (the sound window's keys send the same ids).
    void pressButton(int id);
    // The whole program is closing; only then does the window close.
    void setClosing(bool closing) { engine_->closing = closing; }

    void relayout();
    void resetScopes();
    void drawScopes();
    void startTimer();
    bool timerRunning() const { return timer_.isActive(); }

    // ---- for tests and screenshots
    BitmapButton* button(int id) const;
    QScrollBar* bar(int id) const;
    ScopeView* scope(int index) const { return scopes_[static_cast<std::size_t>(index)]; }
    const device::SpectrumState* spectrum() const { return spectrum_.get(); }
    // One timer tick now.
    void tick();
    // A completion as the device sends it.
    void deviceDone(device::Direction direction);
    // The Device Window Setup dialog's effects (used by the setup button).
    void runSetup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Picks the output and input devices by their stored names, once, and enables the
    // controls again. Asking the audio system for its devices starts it, which takes
    // tens of milliseconds, so this waits until the frame has been painted once, unless
    // something needs the devices before: a button, a dialog.
    void ensureDevices();
    void buildControls();
    void endOfPlay();
    void showPlayError(uint16_t code);
    void barMoved(int id, int value);
    void focusControl(int id);
    void rebuildSpectrum();
    // The loudness scope: the momentary loudness above, the short-term below.
    void showLoudness(const device::LoudnessReading& reading);
    QRect valueRect(int row) const;

    MainFrame& frame_;
    std::unique_ptr<device::AudioDevice> audio_;
    std::unique_ptr<device::DeviceEngine> engine_;
    std::unique_ptr<device::SpectrumState> spectrum_;
    device::LiveLoudness loudness_;
    std::array<BitmapButton*, 6> buttons_{};
    BitmapButton* setupButton_ = nullptr;
    QScrollBar* volumeBar_ = nullptr;
    QScrollBar* balanceBar_ = nullptr;
    QScrollBar* speedBar_ = nullptr;
    std::array<ScopeView*, 2> scopes_{};
    QTimer timer_;
    std::optional<DeviceSettings> devicesToPick_;
    int layoutWidth_ = device::kPanelWidth;
};

// One scope: its picture (engine/device ScopeCanvas) shown 1:1.
class ScopeView final : public QWidget {
    Q_OBJECT
public:
    explicit ScopeView(QWidget* parent);
    device::ScopeCanvas& canvas() { return canvas_; }
    // The picture as it is now.
    QImage image() const;
    // A text drawn over the picture at its top left in the trace's colour (the loudness
    // scope's readout); empty for none.
    void setReadout(const QString& text);
    const QString& readout() const { return readout_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    device::ScopeCanvas canvas_;
    QString readout_;
};

}  // namespace sonorell::ui
