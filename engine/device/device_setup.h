#pragma once
// What the Device Window Setup dialog changes when it is accepted. Loop, region and
// positioning choices are the engine's own fields, changed by the dialog directly; the
// graph type and length, the grid, the spectral window and the two times are copies that
// take effect here, in this order, and tell the window what it has to redo.

#include <cstdint>
#include <string>

#include "device/device_engine.h"

namespace sonorell::device {

inline constexpr double kMinSeekTime = 0.01;
inline constexpr double kMaxSeekTime = 10.0;
inline constexpr const char* kSeekTimeFormat = "%3.2lf";

// The copies the dialog edits.
struct SetupCopies {
    int16_t graphType = 0;
    int16_t longGraph = 0;   // 1 long, 0 short
    double fastTime = 3.0;   // seconds
    double rewindTime = 1.0;
    bool windowedFft = true;
    bool grid = true;
    bool save = false;       // "&Save setup", clear at every opening
};
SetupCopies setupCopiesOf(const DeviceEngine& engine);

// A time as the dialog shows it ("%3.2lf" in the C form).
std::string seekTimeText(double seconds);
// The speed (1/256 s) for a time the user accepted. A time that shows as the old speed
// does keeps the old speed, so that OK without a change never changes a value.
int16_t seekSpeedFor(double seconds, int16_t oldSpeed);

struct SetupEffects {
    bool relayout = false;        // the scope width changed (the spectrum is rebuilt with it)
    bool createSpectrum = false;  // spectral now, same width, no spectrum state yet
    bool resetScopes = false;     // colours, grid and baseline again; draw both scopes
    bool setWindowed = false;     // only the spectral window changed (on an existing state)
    bool save = false;            // write the "Device" setup keys
};

// Applies an accepted dialog's copies to the engine. `hasSpectrum`: a spectrum state
// exists now.
SetupEffects acceptSetup(DeviceEngine& engine, const SetupCopies& copies, bool hasSpectrum);

}  // namespace sonorell::device
