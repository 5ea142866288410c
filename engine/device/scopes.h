#pragma once
// The Device Controls window's scopes and panel, as plain arithmetic: the traces of the
// amplitude and spectral scopes around a play position, the scope picture drawn pixel by
// pixel (erasing the previous trace by drawing it again in the background colour, the
// dotted grid, the new trace as a polyline), the window's geometry for each graph type
// and length, and the texts of the volume, balance and speed displays.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/sound.h"
#include "device/spectrum.h"

namespace sonorell::device {

inline constexpr int kScopeHeight = 64;
inline constexpr int kScopePoints = 256;
inline constexpr int kAmplitudeBaseline = 32;
inline constexpr int kSpectralBaseline = 63;

struct ScopePoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScopePoint&) const = default;
};
using ScopePoints = std::array<ScopePoint, kScopePoints>;

// The n frames before position p of one channel (2: the second sample of a frame; 0 and
// 1: the first), one point per frame: 8-bit (256 − b) >> shift, 16-bit
// (128 − (v >> 8)) >> shift. Frames before the sound's start or past its end give the
// centre line, 256 >> (shift + 1).
void fillAmplitudeScope(Sound& sound, ScopePoints& points, int32_t p, int n, int shift, int channel);

// The spectrum of the N frames before p (N = 2^order of the state): point i is bin i at
// (256 − level) >> shift. Within the last N frames of the sound (or with an unusable
// state) every point lies on the bottom edge, 256 >> shift.
void fillSpectrumScope(Sound& sound, ScopePoints& points, int32_t p, SpectrumState& state, int shift, int channel);

// A colour: red in bits 0-7, green in 8-15, blue in 16-23 (as the settings hold it).
using Colour = uint32_t;

// One scope's picture. Width 256 or 128 (or 0 while no graph is shown), 64 pixels high.
class ScopeCanvas {
public:
    ScopeCanvas();

    int width() const { return width_; }
    int height() const { return kScopeHeight; }
    // Row-major pixels.
    const std::vector<Colour>& pixels() const { return pixels_; }
    Colour pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }

    Colour background = 0;
    Colour trace = 0xFFFFFF;
    Colour gridColour = 0x808080;
    bool showGrid = true;
    int baseline = kAmplitudeBaseline;

    // A new size: the picture is cleared to the background.
    void setWidth(int width);
    // The array the next trace goes into.
    ScopePoints& toFill() { return points_[static_cast<std::size_t>(current_)]; }
    // The array drawn last.
    const ScopePoints& drawn() const { return points_[static_cast<std::size_t>(1 - current_)]; }
    // Every point i of the array to fill becomes (i, baseline), a flat trace.
    void reset();
    // Both arrays flat.
    void resetBoth();
    // Erases the previous trace, draws the grid and the new trace, and swaps the arrays.
    void draw();
    // The whole picture anew: background, grid, the last trace.
    void paint();
    // The loudness scope instead of a trace: the picture anew with a bar `length` pixels
    // long from the left edge, rows kBarTop … kBarBottom, and, with the grid, a dotted line
    // at every tenth of the scale from −60 to 0 LUFS that is a whole 10 LU.
    void drawBar(int length);
    static constexpr int kBarTop = 26;
    static constexpr int kBarBottom = 45;

private:
    void polyline(const ScopePoints& points, Colour colour);
    void drawGrid();
    void plot(int x, int y, Colour colour);
    int points() const { return width_ < kScopePoints ? width_ : kScopePoints; }

    int width_ = 0;
    std::vector<Colour> pixels_;
    std::array<ScopePoints, 2> points_{};
    int current_ = 0;
};

// ---------------------------------------------------------------- the window's geometry

inline constexpr int kPanelWidth = 150;

struct DeviceWindowLayout {
    int scopeWidth = 0;   // 0, 128 or 256
    int width = kPanelWidth;
    int panelLeft = 0;    // x0: the control panel takes the right 150 pixels
};
// Graph type none: no scopes, 150 wide; else 150 + scope width + 16.
DeviceWindowLayout deviceWindowLayout(int16_t graphType, bool longGraph);

// The displays: "%03d" of the volume; '<', ' ' or '>' and "%03d" of |balance|; the
// speed bar's position p in sixteenths as "p ÷ 16 . (p mod 16) × 25 ÷ 4" ("1.00").
std::string volumeText(int volume);
std::string balanceText(int balance);
std::string speedText(int position);

}  // namespace sonorell::device
