/*
 * Copies the engine's setup fields into the Device Window Setup dialog's copies, and applies
 * accepted copies back while reporting what the window must redo. Seek speeds are kept in 1/256 s
 * and edited as seconds, so a speed of 768 is shown as 3.00.
 */
#include "device/device_setup.h"

#include <cmath>
#include <cstdio>

#include "device/scopes.h"

namespace sonorell::device {

SetupCopies setupCopiesOf(const DeviceEngine& engine)
{
    SetupCopies c;
    c.graphType = engine.graphType;
    c.longGraph = engine.longGraph ? 1 : 0;
    c.fastTime = engine.fastSpeed / 256.0;
    c.rewindTime = engine.rewindSpeed / 256.0;
    c.windowedFft = engine.windowedFft;
    c.grid = engine.grid;
    c.save = false;
    return c;
}

std::string seekTimeText(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, kSeekTimeFormat, seconds);
    return text;
}

int16_t seekSpeedFor(double seconds, int16_t oldSpeed)
{
    // The shown texts are compared, not the numbers. Speed 100 is 0.390625 s and shows as 0.39;
    // accepting that unchanged would give trunc(99.84) = 99, but the texts match, so 100 stays.
    if (seekTimeText(seconds) == seekTimeText(oldSpeed / 256.0)) return oldSpeed;
    return static_cast<int16_t>(std::trunc(seconds * 256.0));
}

SetupEffects acceptSetup(DeviceEngine& engine, const SetupCopies& c, bool hasSpectrum)
{
    SetupEffects fx;
    const bool newLong = c.longGraph != 0;
    if (c.graphType != engine.graphType || newLong != engine.longGraph || c.grid != engine.grid) {
        const int oldWidth = deviceWindowLayout(engine.graphType, engine.longGraph).scopeWidth;
        const int newWidth = deviceWindowLayout(c.graphType, newLong).scopeWidth;
        engine.graphType = c.graphType;
        engine.longGraph = newLong;
        if (oldWidth != newWidth) {
            engine.windowedFft = c.windowedFft;
            fx.relayout = true;
        } else if (c.graphType == graph_type::Spectral && !hasSpectrum) {
            engine.windowedFft = c.windowedFft;
            fx.createSpectrum = true;
        }
        engine.grid = c.grid;
        fx.resetScopes = true;
    }
    // This test fails when a width change or a new spectrum has already taken the flag above. So
    // setWindowed reports only a flag change on an existing spectrum state.
    if (c.windowedFft != engine.windowedFft) {
        engine.windowedFft = c.windowedFft;
        fx.setWindowed = hasSpectrum;
    }
    engine.fastSpeed = seekSpeedFor(c.fastTime, engine.fastSpeed);
    engine.rewindSpeed = seekSpeedFor(c.rewindTime, engine.rewindSpeed);
    fx.save = c.save;
    return fx;
}

}  // namespace sonorell::device
