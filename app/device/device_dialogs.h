#pragma once
// The device dialogs: Device Window Setup (the setup button of the Device Controls
// window), Output device and Input device (Options menu 502 and 501) and Auxiliary
// Volume (Options menu 504).

#include <functional>
#include <memory>

#include "device/aux_volume.h"
#include "device/device_engine.h"
#include "device/device_setup.h"
#include "program/settings.h"

class QWidget;

namespace sonorell::ui {

class DeviceControls;

namespace setup_id {
inline constexpr int Amplitude = 100, Spectral = 101, NoGraph = 102, FastTime = 103, RewindTime = 104, Long = 105,
                     Short = 106, LoopPlay = 107, LoopRecord = 108, Milliseconds = 109, Estimate = 110, Samples = 111,
                     Bytes = 112, All = 113, Window = 114, Selected = 115, Windowed = 116, Grid = 117, Save = 118,
                     FollowPlayback = 119, Loudness = 120;
}
namespace device_dialog_id {
inline constexpr int List = 100, FirstFormat = 101;  // formats 101 … 112
inline constexpr int LeftBar = 102, RightBar = 103, LeftValue = 104, RightValue = 105;
}

// "Device Window Setup": the loop, region and positioning choices (and "Follow
// playback") go straight to the engine on OK; the others into `copies` (acceptSetup applies them). False: cancelled.
bool runDeviceSetupDialog(QWidget* parent, device::DeviceEngine& engine, device::SetupCopies& copies);

// "Output Device" / "Input Device": on OK the chosen device becomes the Device Controls
// window's, its name is written under "Out Device" / "In Device" and the controls are
// enabled again. A message instead when the system has no such device.
void runOutputDeviceDialog(QWidget* parent, DeviceControls& controls, SettingsStore& settings);
void runInputDeviceDialog(QWidget* parent, DeviceControls& controls, SettingsStore& settings);

// "Auxiliary Volume" over the given devices; a message when there are none.
void runAuxVolumeDialog(QWidget* parent, device::AuxiliaryDevices& devices);

}  // namespace sonorell::ui
